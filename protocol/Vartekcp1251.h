// Windows-1251, the code page of every 8-bit text the controllers, the .vrk
// file and the server's clients exchange. Each program converts at its own
// border (QString, BSTR) through these. Characters that the code page lacks
// become '?'; 0x98 has no character and maps to U+0098 so that every byte
// survives a round trip.
#pragma once

#include <string>
#include <string_view>

namespace VartekCp1251 {

char16_t ToUnicode(unsigned char b);
// '?' for a character the code page lacks.
char FromUnicode(char16_t c);

inline bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace VartekCp1251

std::string Utf16ToCp1251(std::u16string_view text);
std::u16string Cp1251ToUtf16(std::string_view bytes);
