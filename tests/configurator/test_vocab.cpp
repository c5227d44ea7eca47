// Text forms of card numbers, intervals and dates, and the code-to-text tables.
#include "Dmappdata.h"
#include "Sysutils.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Parameterised tests pin down the static text conversions of TAppData. They cover card numbers in
// decimal, series,number and hexadecimal forms in both directions, and time zone intervals between
// their comma text, their display name and the six-byte record. They also cover the code-to-text
// vocabularies, the time zone choices and trimming. Each case table pairs an input with the exact
// expected output, and the text streamed after each check names the failing case. The round trip
// test ties StrToCardNum to CardNumToStr, so each display form must parse back to the number it
// came from.
struct CardParseCase {
    const char* Text;
    int32_t Expected;
};

class StrToCardNumTest : public ::testing::TestWithParam<CardParseCase> {};

TEST_P(StrToCardNumTest, Parses)
{
    EXPECT_EQ(TAppData::StrToCardNum(QString::fromUtf8(GetParam().Text)), GetParam().Expected) << GetParam().Text;
}

// Empty or blank text gives 0, while every failure gives -1. In the series,number form both parts
// must be in 0..65535 and are joined as series * 65536 + number, so "12,34567" gives 786432 +
// 34567 = 820999. Hex prefixes may be 0x, $ or x, in either case.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToCardNumTest,
    ::testing::Values(CardParseCase{"", 0}, CardParseCase{"   ", 0}, CardParseCase{"12,34567", 12 * 65536 + 34567},
                      CardParseCase{" 12 , 34567 ", 12 * 65536 + 34567}, CardParseCase{"012,00005", 12 * 65536 + 5},
                      CardParseCase{"12,70000", -1}, CardParseCase{"65536,1", -1}, CardParseCase{"-1,5", -1},
                      CardParseCase{"12,", -1}, CardParseCase{",5", -1}, CardParseCase{"0x1A", 26},
                      CardParseCase{"0X1a", 26}, CardParseCase{"$1A", 26}, CardParseCase{"x1A", 26},
                      CardParseCase{"X1a", 26}, CardParseCase{"0xFFFFFFFF", -1},  // all 32 bits: same as a failure
                      CardParseCase{"0x80000000", INT32_MIN},  // hexadecimal may give a negative number
                      CardParseCase{"0x100000000", -1}, CardParseCase{"4294967295", -1},
                      CardParseCase{"2147483647", INT32_MAX}, CardParseCase{"-2147483648", INT32_MIN},
                      CardParseCase{"2147483648", -1}, CardParseCase{"+42", 42}, CardParseCase{" 123456 ", 123456},
                      CardParseCase{"12a", -1}, CardParseCase{"abc", -1}, CardParseCase{"0x", -1},
                      CardParseCase{"Ф", -1}));

struct CardShowCase {
    int32_t Card;
    int Type;
    const char* Expected;
};

class CardNumToStrTest : public ::testing::TestWithParam<CardShowCase> {};

TEST_P(CardNumToStrTest, Shows)
{
    const auto& c = GetParam();
    EXPECT_EQ(TAppData::CardNumToStr(c.Card, c.Type), QString::fromUtf8(c.Expected));
}

// Type 0 is signed decimal. Type 1 splits the 32 bits, taken as unsigned, into a three-digit
// series and a five-digit number, so -1 shows 65535,65535. Type 2 is 0x with eight upper-case
// digits, and any other type gives empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardNumToStrTest,
    ::testing::Values(CardShowCase{12345, 0, "12345"},
                      CardShowCase{int32_t(0x80000001u), 0, "-2147483647"},  // bit 31 set shows negative
                      CardShowCase{-1, 0, "-1"}, CardShowCase{12 * 65536 + 34567, 1, "012,34567"},
                      CardShowCase{5, 1, "000,00005"},
                      CardShowCase{-1, 1, "65535,65535"},  // series as an unsigned value
                      CardShowCase{26, 2, "0x0000001A"}, CardShowCase{-1, 2, "0xFFFFFFFF"},
                      CardShowCase{int32_t(0xABCDEF12u), 2, "0xABCDEF12"}, CardShowCase{26, 3, ""}));

TEST(CardNumbers, EveryDisplayFormParsesBack)
{
    // -1 is left out because it is also the parser's failure result. 0x80000000 shows as
    // -2147483648, 32768,00000 and 0x80000000, and all three must give it back.
    for (int32_t card : {0, 1, 26, 65535, 65536, 12 * 65536 + 34567, 0x7FFFFFFE, int32_t(0x80000000u)})
        for (int type = 0; type <= 2; ++type)
            EXPECT_EQ(TAppData::StrToCardNum(TAppData::CardNumToStr(card, type)), card) << card << " type " << type;
}

struct IntervalCase {
    const char* Text;
    const char* Name;
};

class IntervalNameTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(IntervalNameTest, Names)
{
    EXPECT_EQ(TAppData::IntervalName(QString::fromUtf8(GetParam().Text)), QString::fromUtf8(GetParam().Name))
        << GetParam().Text;
}

// The text holds six byte values, and the name is built from the first four as start and end
// times. It is empty when both times are 00:00 or any hour or minute is out of range, and it needs
// exactly six parts. The end may be earlier than the start, as in 23:59 - 00:00.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntervalNameTest,
    ::testing::Values(IntervalCase{"0,0,0,0,127,3", ""},  // days set but no times
                      IntervalCase{"8,0,17,30,31,0", "08:00 - 17:30"},
                      IntervalCase{"25,0,26,0,1,0", ""},  // hour above 23
                      IntervalCase{"8,60,17,0,1,0", ""},  // minute above 59
                      IntervalCase{"0,0,0,1,0,0", "00:00 - 00:01"}, IntervalCase{"23,59,0,0,0,0", "23:59 - 00:00"},
                      IntervalCase{"264,0,17,0,1,0", "08:00 - 17:00"},      // stored as a byte: 264 -> 8
                      IntervalCase{"", ""}, IntervalCase{"8,0,17,30", ""},  // missing commas
                      IntervalCase{"8,0,17,30,31,x", ""},
                      IntervalCase{"8,0,17,30,31,0,5", ""}));  // the sixth part is "0,5"

TEST(Intervals, TextFormRoundTrip)
{
    // IntervalToStr writes the six bytes as decimals joined by commas, and StrToInterval reads
    // them back into an equal record.
    TVrkInterval in{8, 0, 17, 30, 31, 0};
    EXPECT_EQ(TAppData::IntervalToStr(in), "8,0,17,30,31,0");
    EXPECT_EQ(TAppData::StrToInterval("8,0,17,30,31,0"), in);
    EXPECT_EQ(TAppData::IntervalToStr(TVrkInterval{}), "0,0,0,0,0,0");
    EXPECT_EQ(TAppData::IntervalToStr(TVrkInterval{255, 255, 255, 255, 255, 255}), "255,255,255,255,255,255");
    // Empty text is the one input that gives the all-zero interval instead of an error.
    EXPECT_EQ(TAppData::StrToInterval(""), TVrkInterval{});
    // Each part is cut to its low 8 bits, so -1 becomes 255.
    EXPECT_EQ(TAppData::StrToInterval("-1,0,0,0,0,0")[0], 255);  // low 8 bits
}

TEST(Intervals, MalformedTextRaisesConversionError)
{
    // Unlike empty text, blank text, five or seven parts, an empty last part or a letter all throw
    // EConvertError.
    for (const char* text : {"1,2,3,4,5", "1,2,3,4,5,", "a,0,0,0,0,0", "1,2,3,4,5,6,7", " "})
        EXPECT_THROW(TAppData::StrToInterval(QString::fromUtf8(text)), EConvertError) << text;
}

struct TextCase {
    const char* Kind;
    int A;
    int B;
    const char* Expected;
};

QString Lookup(const TextCase& c)
{
    // Dispatches on the kind, so one case table can cover all eight vocabularies. B is passed only
    // to the source and device lookups, and an unknown kind gives a text no case expects.
    std::string kind = c.Kind;
    if (kind == "event")
        return TAppData::EventName(c.A);
    if (kind == "source")
        return TAppData::EventSourceName(c.A, c.B);
    if (kind == "action")
        return TAppData::ActionName(c.A);
    if (kind == "device")
        return TAppData::DeviceName(c.A, c.B);
    if (kind == "mode")
        return TAppData::ReaderModeName(c.A);
    if (kind == "error")
        return TAppData::ErrorText(c.A);
    if (kind == "contype")
        return TAppData::ConTypeName(c.A);
    if (kind == "status")
        return TAppData::CellStatusName(c.A);
    return QStringLiteral("?unknown kind");
}

class VocabularyTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(VocabularyTest, Text)
{
    const auto& c = GetParam();
    EXPECT_EQ(Lookup(c), QString::fromUtf8(c.Expected)) << c.Kind << " " << c.A << " " << c.B;
}

// Codes without a text give an empty string: events 29 to 31, 39 and from 42 up; actions 0 and 6;
// devices 0 and 5; modes 0 and 9; connection type 3. For sources and devices the number in the
// text is B plus one, so source 33 with B 63 names time zone 64. Error codes outside -1 to 3 all
// give the same unknown-code text.
INSTANTIATE_TEST_SUITE_P(
    Cases, VocabularyTest,
    ::testing::Values(
        TextCase{"event", 0, 0, "Доступ предоставлен"}, TextCase{"event", 8, 0, "Отказ дост.: карта потеряна/украдена"},
        TextCase{"event", 20, 0, "Взлом двери"}, TextCase{"event", 28, 0, "Отказ дост.: под принуждением"},
        TextCase{"event", 29, 0, ""}, TextCase{"event", 31, 0, ""}, TextCase{"event", 32, 0, "Сброс АПБ"},
        TextCase{"event", 37, 0, "Ошибка флеш-памяти"}, TextCase{"event", 39, 0, ""},
        TextCase{"event", 41, 0, "Введена карта с чужим общим кодом"}, TextCase{"event", 42, 0, ""},
        TextCase{"event", 255, 0, ""}, TextCase{"event", -1, 0, ""}, TextCase{"source", 0, 0, "Считыватель 1"},
        TextCase{"source", 10, 3, "Считыватель 4"}, TextCase{"source", 19, 1, "Считыватель 2"},
        TextCase{"source", 28, 0, "Считыватель 1"}, TextCase{"source", 35, 2, "Считыватель 3"},
        TextCase{"source", 41, 0, "Считыватель 1"}, TextCase{"source", 11, 0, "Доп.вход 1"},
        TextCase{"source", 12, 3, "Доп.вход 4"}, TextCase{"source", 13, 1, "Доп.выход2"},  // no blank before the number
        TextCase{"source", 14, 0, "Доп.выход1"}, TextCase{"source", 33, 63, "Временная зона 64"},
        TextCase{"source", 15, 7, "Контроллер"}, TextCase{"source", 38, 0, "Контроллер"}, TextCase{"source", 29, 0, ""},
        TextCase{"source", 32, 0, ""}, TextCase{"source", 39, 0, ""}, TextCase{"source", 255, 0, ""},
        TextCase{"action", 1, 0, "Выключить реле"}, TextCase{"action", 2, 0, "Включить реле"},
        TextCase{"action", 3, 0, "Импульс"}, TextCase{"action", 4, 0, "Изменить режим"},
        TextCase{"action", 5, 0, "Переместить всех абонентов"}, TextCase{"action", 6, 0, ""},
        TextCase{"action", 7, 0, "Предоставить доступ"}, TextCase{"action", 0, 0, ""},
        TextCase{"device", 1, 0, "Доп.выход 1"}, TextCase{"device", 3, 3, "Доп.выход 4"},
        TextCase{"device", 4, 1, "Считыватель 2"}, TextCase{"device", 7, 0, "Считыватель 1"},
        TextCase{"device", 5, 0, ""}, TextCase{"device", 0, 0, ""}, TextCase{"mode", 1, 0, "Карта"},
        TextCase{"mode", 2, 0, "Общий код"}, TextCase{"mode", 3, 0, "Карта или ПИН"},
        TextCase{"mode", 4, 0, "Карта и ПИН"}, TextCase{"mode", 5, 0, "ПИН"}, TextCase{"mode", 6, 0, "Разблокирован"},
        TextCase{"mode", 7, 0, "Заблокирован"}, TextCase{"mode", 8, 0, "Чтение карты"}, TextCase{"mode", 0, 0, ""},
        TextCase{"mode", 9, 0, ""}, TextCase{"error", -1, 0, "Неверный протокола обмена! Возможно это MORVEL."},
        TextCase{"error", 0, 0, "Неверный код команды!"}, TextCase{"error", 1, 0, "Неверные данные!"},
        TextCase{"error", 2, 0, "Неверный код авторизации!"},
        TextCase{"error", 3, 0, "Недостаточно прав для выполнения команды!"},
        TextCase{"error", 4, 0, "Неизвестный код ошибки!"}, TextCase{"error", -2, 0, "Неизвестный код ошибки!"},
        TextCase{"contype", 1, 0, "Последовательное"}, TextCase{"contype", 2, 0, "Ethernet (UDP)"},
        TextCase{"contype", 3, 0, ""}, TextCase{"status", 0, 0, ""},
        TextCase{"status", 2 | 8, 0, ""},  // free cell: bits 1 and 3 ignored
        TextCase{"status", 1 | 8, 0, "Потеряна/украдена"}, TextCase{"status", 1 | 2 | 8, 0, "Потеряна/украдена"},
        TextCase{"status", 1 | 2, 0, "Активна"}, TextCase{"status", 1 | 4 | 16, 0, "Неактивна"}));

TEST(EventNames, EveryDefinedCodeHasAText)
{
    // Counts every byte value with a non-empty name; the expected 38 is the sum of the ranges
    // below.
    int named = 0;
    for (int code = 0; code < 256; ++code)
        if (!TAppData::EventName(code).isEmpty())
            ++named;
    // 0..28, 32..38, 40, 41
    EXPECT_EQ(named, 29 + 7 + 2);
}

TEST(TzChoices, OrderValuesAndSelection)
{
    // The plain list starts with the two special values 255 and 254, then zones "1" to "64" stored
    // as values 0 to 63, 66 entries in all.
    auto plain = TAppData::FillTzCombo(false);
    ASSERT_EQ(plain.size(), 66u);
    EXPECT_EQ(plain[0].Text, "Никогда");
    EXPECT_EQ(plain[0].Value, 255);
    EXPECT_EQ(plain[1].Text, "Всегда");
    EXPECT_EQ(plain[1].Value, 254);
    EXPECT_EQ(plain[2].Text, "1");
    EXPECT_EQ(plain[2].Value, 0);
    EXPECT_EQ(plain[65].Text, "64");
    EXPECT_EQ(plain[65].Value, 63);

    // The search list puts value 256 in front, so every other entry moves down one place, to 67
    // entries.
    auto search = TAppData::FillTzCombo(true);
    ASSERT_EQ(search.size(), 67u);
    EXPECT_EQ(search[0].Text, "Любая");
    EXPECT_EQ(search[0].Value, 256);

    // SelectTzCombo returns the index of the entry holding the value, or -1. Value 63 sits at
    // index 66 in the search list; 256 exists only in the search list and 64 in neither.
    EXPECT_EQ(TAppData::SelectTzCombo(plain, 255), 0);
    EXPECT_EQ(TAppData::SelectTzCombo(plain, 0), 2);
    EXPECT_EQ(TAppData::SelectTzCombo(search, 63), 66);
    EXPECT_EQ(TAppData::SelectTzCombo(plain, 256), -1);
    EXPECT_EQ(TAppData::SelectTzCombo(plain, 64), -1);
}

TEST(TextHelpers, TrimRemovesBlanksAndControlCharactersOnly)
{
    // Tabs, control characters such as \x01, and CR LF are stripped from both ends.
    EXPECT_EQ(TAppData::TrimText(QString::fromUtf8("\t \x01Иван \r\n")), "Иван");
    // A no-break space is a character, not a blank.
    EXPECT_EQ(TAppData::TrimText(QString(QChar(0xA0)) + "a"), QString(QChar(0xA0)) + "a");
}

}  // namespace
