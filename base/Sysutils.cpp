/*
 * Parses and trims text: Trim removes bytes up to and including space at both ends, TryStrToInt
 * reads decimal or "$"/"0x" hexadecimal into 32 bits with range checks, and StrToInt turns a
 * failed parse into EConvertError.
 */
#include "Sysutils.h"

#include <cctype>

std::string Trim(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    // Bytes above 127 count as text, so UTF-8 characters at the ends are kept.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

bool TryStrToInt(const std::string& s, int32_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, a lone sign or a bare prefix such as "$" or "-0x" has no digits and fails.
    if (i >= s.size())
        return false;
    int64_t acc = 0;
    for (; i < s.size(); ++i) {
        int c = static_cast<unsigned char>(s[i]);
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return false;
        acc = acc * base + digit;
        // Hexadecimal may spell the full 32-bit pattern; decimal must fit int32.
        if (acc > (base == 16 ? int64_t(0xFFFFFFFF) : int64_t(0x80000000)))
            return false;
    }
    if (base == 16) {
        uint32_t bits = static_cast<uint32_t>(acc);
        // Hexadecimal keeps the 32-bit pattern: "$FFFFFFFF" gives -1, and "-$1" also gives -1.
        value = negative ? -static_cast<int32_t>(bits) : static_cast<int32_t>(bits);
        return true;
    }
    if (negative)
        acc = -acc;
    if (acc > INT32_MAX || acc < INT32_MIN)
        return false;
    value = static_cast<int32_t>(acc);
    return true;
}

int32_t StrToInt(const std::string& s)
{
    int32_t v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError("'" + s + "' is not a valid integer value");
    return v;
}
