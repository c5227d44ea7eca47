/*
 * Keeps one process-wide interface language and the translators that carry it. Russian needs no
 * translator of its own because the sources are Russian, so it installs only Qt's Russian texts.
 * English installs only the built-in resource. Each SetInterfaceLanguage call first removes both
 * earlier translators, and the user's choice is kept as an integer under one settings key.
 */
#include "Ulanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

namespace {

const QString kLanguageKey = QStringLiteral("Interface/Language");

// Read by InterfaceIsRussian. It is set even when the matching translator fails to load.
bool g_russian = true;
QTranslator* g_ours = nullptr;
QTranslator* g_qt = nullptr;

// Uninstalls before deleting, so the application is never left holding a deleted translator. The
// pointer is reset to null, so a second Drop does nothing.
void Drop(QTranslator*& t)
{
    if (t) {
        QCoreApplication::removeTranslator(t);
        delete t;
        t = nullptr;
    }
}

QSettings OpenSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Norvix"),
                     QStringLiteral("VartekCfg"));
}

}  // namespace

bool SystemLocaleIsRussian()
{
    // The order of setlocale(): the first non-empty one decides.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        // An empty variable is skipped, not treated as a decision. With LC_ALL=C and LANG=ru_RU
        // the result is English, because LC_ALL comes first.
        if (!value.isEmpty())
            return value.startsWith("ru");
    }
    return false;
}

bool ChoiceIsRussian(TLanguageChoice choice)
{
    switch (choice) {
    case TLanguageChoice::Russian: return true;
    case TLanguageChoice::English: return false;
    case TLanguageChoice::System: break;
    }
    return SystemLocaleIsRussian();
}

void SetInterfaceLanguage(bool russian)
{
    Drop(g_ours);
    Drop(g_qt);
    g_russian = russian;
    auto* app = QCoreApplication::instance();
    if (russian) {
        // Qt's own buttons and dialogs ("Да", "Отмена") in Russian as well.
        g_qt = new QTranslator(app);
        if (g_qt->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(g_qt);
        else
            Drop(g_qt);
    } else {
        g_ours = new QTranslator(app);
        if (g_ours->load(QStringLiteral(":/i18n/vartek_en.qm")))
            QCoreApplication::installTranslator(g_ours);
        else
            Drop(g_ours);
    }
}

bool InterfaceIsRussian()
{
    return g_russian;
}

TLanguageChoice StoredLanguageChoice()
{
    // Any value but 1 or 2 reads as System, and a missing key reads as 0.
    const int value = OpenSettings().value(kLanguageKey, 0).toInt();
    return value == 1 ? TLanguageChoice::Russian : value == 2 ? TLanguageChoice::English : TLanguageChoice::System;
}

void StoreLanguageChoice(TLanguageChoice choice)
{
    QSettings s = OpenSettings();
    s.setValue(kLanguageKey, int(choice));
}

void SetupInterfaceLanguage(bool useStored)
{
    // Without useStored the settings are not read at all; the locale alone decides.
    SetInterfaceLanguage(ChoiceIsRussian(useStored ? StoredLanguageChoice() : TLanguageChoice::System));
}
