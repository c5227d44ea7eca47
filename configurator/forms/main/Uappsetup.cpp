#include "Uappsetup.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

void SetupApplication(QApplication& app)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Norvix"));
    QCoreApplication::setApplicationName(QStringLiteral("VartekCfg"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARTEK_VERSION));

    // "Да", "Нет", "Отмена" on the standard buttons, whatever the locale.
    auto* qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    // Offscreen and on bare desktops there is no theme; the pictures come
    // from the fallback theme then.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory))
        if (!paths.contains(dir))
            paths << dir;
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor"))
        QIcon::setThemeName(QLatin1String(kFallbackIconTheme));
    QIcon::setFallbackThemeName(QLatin1String(kFallbackIconTheme));

    app.setWindowIcon(AppIcon());
}

QIcon AppIcon()
{
    QIcon icon(QStringLiteral(":/icons/vartekcfg.png"));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("vartekcfg"));
    return icon;
}
