/*
 * Converts between UTF-16 and Windows-1251 one unit at a time. Bytes below 0x80 are ASCII,
 * 0xC0..0xFF map linearly onto U+0410..U+044F, and 0x80..0xBF go through a 64-entry table, which
 * FromUnicode scans entry by entry to map back.
 */
#include "Vartekcp1251.h"

#include <array>

namespace {

// Upper half of the code page below 0xC0; 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kHigh80 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

}  // namespace

namespace VartekCp1251 {

char16_t ToUnicode(unsigned char b)
{
    if (b < 0x80)
        return b;
    // Example: 0xC1 gives 0x0410 + 1 = U+0411.
    if (b >= 0xC0)
        return static_cast<char16_t>(0x0410 + (b - 0xC0));
    return kHigh80[b - 0x80];
}

char FromUnicode(char16_t c)
{
    if (c < 0x80)
        return static_cast<char>(c);
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<char>(0xC0 + (c - 0x0410));
    // A character outside ASCII and the linear block costs a scan of all 64 entries before it
    // falls back to '?'.
    for (size_t i = 0; i < kHigh80.size(); ++i)
        if (kHigh80[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace VartekCp1251

std::string Utf16ToCp1251(std::u16string_view text)
{
    using namespace VartekCp1251;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // A surrogate pair is one character, and none of the code page.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            ++i;
        out.push_back(FromUnicode(c));
    }
    return out;
}

std::u16string Cp1251ToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char ch : bytes)
        out.push_back(VartekCp1251::ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}
