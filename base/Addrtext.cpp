/*
 * Turns dotted IPv4 text into a 32-bit value with the first octet in the low byte and back again,
 * and a byte into two hexadecimal digits.
 */
#include "Addrtext.h"

#include "Sysutils.h"

std::string ByteToHex(uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[b >> 4], digits[b & 0x0F]};
}

uint32_t StrToIp(const std::string& text)
{
    if (text.empty())
        return 0;
    std::string rest = text;
    uint32_t ip = 0;
    for (int i = 0; i < 4; ++i) {
        std::string part;
        auto dot = rest.find('.');
        if (dot != std::string::npos) {
            part = rest.substr(0, dot);
            rest = rest.substr(dot + 1);
        } else {
            part = rest;
            rest.clear();
        }
        int32_t v = StrToInt(Trim(part));
        if (v < 0 || v > 255)
            throw Exception("Wrong IP!");
        ip |= static_cast<uint32_t>(v) << (8 * i);
    }
    return ip;
}

std::string IpToStr(uint32_t ip)
{
    return BytesToIpStr(ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, (ip >> 24) & 0xFF);
}

std::string BytesToIpStr(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}
