// The interface language of VartekCfg, vartek and vartek-gateway: Russian
// (the texts of the sources) or English (translations/vartek_en.ts, built
// into the program as a resource).
#pragma once

#include <QString>

enum class TLanguageChoice { System = 0, Russian = 1, English = 2 };

// Russian when the first set one of LC_ALL, LC_MESSAGES, LANG names a
// Russian locale (ru, ru_RU.UTF-8, ...), English otherwise.
bool SystemLocaleIsRussian();
bool ChoiceIsRussian(TLanguageChoice choice);
// Installs the texts of one language for the whole program (ours and Qt's
// own dialogs); another call replaces them. Without any call the texts are
// the Russian ones of the sources.
void SetInterfaceLanguage(bool russian);
bool InterfaceIsRussian();
// The choice of the configurator's settings window ("Interface/Language").
TLanguageChoice StoredLanguageChoice();
void StoreLanguageChoice(TLanguageChoice choice);
// The program's start: the stored choice (useStored) or the locale's.
void SetupInterfaceLanguage(bool useStored);
