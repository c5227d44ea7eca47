// vartek speaks the language of the locale: Russian for ru*, English
// otherwise, LC_ALL before LC_MESSAGES before LANG.
#include "CliFixture.h"

#include <gtest/gtest.h>

namespace {
// Both texts below are expected to exit with this code in every locale; only the words change with
// the language, never the exit code.
constexpr int BadInput = 2;
}

using CliLanguage = CliFixture;

TEST_F(CliLanguage, ErrorsFollowTheLocale)
{
    struct TCase {
        const char* All;
        const char* Messages;
        const char* Lang;
        bool Russian;
    };
    // Rows are LC_ALL, LC_MESSAGES, LANG, then the expected language. Row two: LC_ALL=C.UTF-8 wins
    // over a Russian LANG, so English. Row four: a Russian LC_MESSAGES wins over an English LANG,
    // so Russian. Row five: a Russian LC_ALL wins over a German LANG.
    const TCase cases[] = {
        {"", "", "ru_RU.UTF-8", true},
        {"C.UTF-8", "", "ru_RU.UTF-8", false},
        {"", "", "en_US.UTF-8", false},
        {"", "ru_RU.UTF-8", "en_US.UTF-8", true},
        {"ru_RU.UTF-8", "", "de_DE.UTF-8", true},
        {"", "", "", false},
    };
    // One text of the tool itself and one of the operations it runs.
    struct TText {
        QStringList Args;
        const char* Russian;
        const char* English;
    };
    const TText texts[] = {
        {{"modes", "set", "0", "0", "0", "0", "--udp", "127.0.0.1"},
         "Не указано изменение режима ни для одного считывателя!",
         "No mode change given for any reader!"},
        {{"firmware", "/nonexistent.bin", "--udp", "127.0.0.1"},
         "Указанный файл не существует!",
         "The file does not exist!"},
    };
    // Every locale row is run with every text: six rows by two texts gives twelve runs of the
    // tool.
    for (const TCase& c : cases) {
        Locale = {{"LC_ALL", c.All}, {"LC_MESSAGES", c.Messages}, {"LANG", c.Lang}};
        for (const TText& t : texts) {
            const TCliResult r = Run(t.Args, QByteArray(), 10000);
            // Standard error and output are joined, so the expected text counts wherever the tool
            // prints it.
            const QString said = r.err + r.out;
            const std::string where = std::string("LC_ALL=") + c.All + " LC_MESSAGES=" + c.Messages +
                                      " LANG=" + c.Lang + ": " + said.toStdString();
            EXPECT_EQ(r.code, BadInput) << where;
            EXPECT_TRUE(said.contains(QString::fromUtf8(c.Russian ? t.Russian : t.English))) << where;
            // The other language's text must be absent, so output that prints both languages fails
            // the check.
            EXPECT_FALSE(said.contains(QString::fromUtf8(c.Russian ? t.English : t.Russian))) << where;
        }
    }
}
