#include "Uappsetup.h"

#include "Uctlvocab.h"
#include "Ulanguage.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QLocale>
#include <QStandardPaths>

void SetupApplication(QApplication& app)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Norvix"));
    QCoreApplication::setApplicationName(QStringLiteral("VartekCfg"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARTEK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(VARTEK_APP_ID));

    // The settings window's choice, else the locale's language; Qt's own
    // buttons and dialogs follow it.
    SetupInterfaceLanguage(true);
    QLocale::setDefault(InterfaceLocale());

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

// The picture of vartekcfg.svg (installed for the desktop), drawn here so
// that the program needs no image plugin for it.
QImage DrawAppIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    const QColor ink(0x0f, 0x27, 0x42);

    QLinearGradient bg(0, 8, 0, 248);
    bg.setColorAt(0, QColor(0x3a, 0x6f, 0xb0));
    bg.setColorAt(1, QColor(0x1d, 0x3f, 0x6e));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 40, 40);

    // A controller box with its status light.
    p.setPen(QPen(ink, 6));
    p.setBrush(QColor(0xe8, 0xed, 0xf3));
    p.drawRoundedRect(QRectF(40, 52, 112, 152), 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2b, 0x4f, 0x7d));
    p.drawRoundedRect(QRectF(60, 76, 72, 36), 4, 4);
    p.setPen(QPen(ink, 5));
    p.setBrush(QColor(0x43, 0xb0, 0x47));
    p.drawEllipse(QPointF(96, 160), 18, 18);

    // A card held to it.
    p.translate(180, 150);
    p.rotate(-18);
    p.translate(-180, -150);
    p.setPen(QPen(ink, 6));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(132, 100, 88, 124), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0xa0, 0x20));
    p.drawRect(QRectF(135, 124, 82, 16));
    QPen v(QColor(0x1d, 0x3f, 0x6e), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(v);
    p.setBrush(Qt::NoBrush);
    const QPointF vee[] = {{152, 160}, {176, 204}, {200, 160}};
    p.drawPolyline(vee, 3);
    return img;
}

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    return icon;
}
