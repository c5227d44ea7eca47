// The interface language: the locale's rule, the stored choice over it, and
// the English texts replacing the Russian ones of the sources.
#include "Dmappdata.h"
#include "Testappdata.h"
#include "Uctlvocab.h"
#include "Ulanguage.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// The locale variables of the test's own, put back afterwards.
class LocaleEnv {
public:
    // Saves the current state of all three variables, including whether each was set at all,
    // before applying the case's values.
    LocaleEnv(const char* all, const char* messages, const char* lang)
    {
        for (const char* name : kNames)
            Saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        Set("LC_ALL", all);
        Set("LC_MESSAGES", messages);
        Set("LANG", lang);
    }
    // Restores the saved values and unsets any variable that was unset before, so the test leaves
    // the process environment as it found it.
    ~LocaleEnv()
    {
        for (const auto& s : Saved)
            s.WasSet ? qputenv(s.Name, s.Value) : qunsetenv(s.Name);
    }

private:
    // An empty string unsets the variable rather than setting it to empty.
    static void Set(const char* name, const char* value)
    {
        if (*value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    struct TSaved {
        const char* Name;
        QByteArray Value;
        bool WasSet;
    };
    std::vector<TSaved> Saved;
};

class Language : public SettingsFixture {
protected:
    // Switches the interface back to Russian after each test, so later tests see the Russian
    // texts.
    void TearDown() override { SetInterfaceLanguage(true); }
};

}  // namespace

TEST_F(Language, TheLocaleDecidesLcAllThenLcMessagesThenLang)
{
    struct TCase {
        const char* All;
        const char* Messages;
        const char* Lang;
        bool Russian;
    };
    // LC_ALL wins over everything: "C" there hides a Russian LANG, and ru_UA there beats LANG=C.
    // Next comes LC_MESSAGES, then LANG. An unset or C locale gives English.
    const TCase cases[] = {
        {"", "", "ru_RU.UTF-8", true},       {"", "", "ru", true},
        {"", "", "en_US.UTF-8", false},      {"", "", "", false},
        {"", "", "C.UTF-8", false},          {"C", "", "ru_RU.UTF-8", false},
        {"ru_UA.UTF-8", "", "C", true},      {"", "ru_RU.UTF-8", "en_GB.UTF-8", true},
        {"", "de_DE.UTF-8", "ru_RU", false},
    };
    for (const TCase& c : cases) {
        LocaleEnv env(c.All, c.Messages, c.Lang);
        EXPECT_EQ(SystemLocaleIsRussian(), c.Russian) << c.All << " | " << c.Messages << " | " << c.Lang;
        EXPECT_EQ(ChoiceIsRussian(TLanguageChoice::System), c.Russian);
        // The explicit choices ignore the locale entirely.
        EXPECT_TRUE(ChoiceIsRussian(TLanguageChoice::Russian));
        EXPECT_FALSE(ChoiceIsRussian(TLanguageChoice::English));
    }
}

TEST_F(Language, TheStoredChoiceOverridesTheLocale)
{
    LocaleEnv env("", "", "ru_RU.UTF-8");
    EXPECT_EQ(StoredLanguageChoice(), TLanguageChoice::System);
    SetupInterfaceLanguage(true);
    EXPECT_TRUE(InterfaceIsRussian());

    StoreLanguageChoice(TLanguageChoice::English);
    // The choice is stored under Interface/Language, with English stored as 2.
    EXPECT_EQ(QSettings(SettingsFile(), QSettings::NativeFormat).value("Interface/Language").toInt(), 2);
    EXPECT_EQ(StoredLanguageChoice(), TLanguageChoice::English);
    SetupInterfaceLanguage(true);
    EXPECT_FALSE(InterfaceIsRussian());
    // vartek and the gateway have no settings window: the locale alone.
    SetupInterfaceLanguage(false);
    EXPECT_TRUE(InterfaceIsRussian());
}

TEST_F(Language, EnglishReplacesTheRussianTextsAndComesBack)
{
    struct TCase {
        QString (*Text)();
        const char* Russian;
        const char* English;
    };
    const TCase cases[] = {
        {[] { return TAppData::EventName(0); }, "Доступ предоставлен", "Access granted"},
        {[] { return TAppData::EventName(8); }, "Отказ дост.: карта потеряна/украдена",
         "Access denied: card lost/stolen"},
        {[] { return TAppData::EventSourceName(0, 1); }, "Считыватель 2", "Reader 2"},
        {[] { return VartekErrorText(2); }, "Неверный код авторизации!", "Invalid authorization code!"},
        {[] { return ReaderModeText(2); }, "Общий код", "Facility code"},
        {[] { return TAppData::AppTitle(); }, "Конфигуратор VARTEK Easy", "VARTEK Easy Configurator"},
    };
    // Switching back and forth twice checks that each language's texts fully replace the other's
    // both ways.
    for (bool russian : {false, true, false, true}) {
        SetInterfaceLanguage(russian);
        for (const TCase& c : cases)
            EXPECT_EQ(c.Text().toStdString(), russian ? c.Russian : c.English);
        // Dates follow: day first in both, the month by its name.
        EXPECT_EQ(InterfaceLocale().language(), russian ? QLocale::Russian : QLocale::English);
    }
}
