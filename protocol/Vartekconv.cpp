#include "Vartekconv.h"

#include "Sysutils.h"

#include <mutex>
#include <random>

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

namespace {

std::mutex randomLock;
std::mt19937& Generator()
{
    static std::mt19937 gen(1);
    return gen;
}

uint8_t RandomByte()
{
    return static_cast<uint8_t>(RandomBelow(254) + 1);
}

}  // namespace

void RandomSeed(uint32_t seed)
{
    std::lock_guard<std::mutex> lock(randomLock);
    Generator().seed(seed);
}

int RandomBelow(int n)
{
    if (n <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(randomLock);
    return static_cast<int>(Generator()() % static_cast<uint32_t>(n));
}

void EncodeAuth(const std::string& text, uint8_t* dest, int offset)
{
    if (dest == nullptr)
        return;
    uint8_t k[2] = {RandomByte(), RandomByte()};
    uint8_t* block = dest + offset;
    block[0] = k[0];
    block[1] = k[1];
    for (int i = 0; i < 8; ++i) {
        uint8_t p;
        if (i < static_cast<int>(text.size()))
            p = static_cast<uint8_t>(text[i]);
        else if (i == static_cast<int>(text.size()))
            p = 0;
        else
            p = RandomByte();
        block[2 + i] = p ^ k[i & 1];
    }
}

std::string DecodeAuth(const uint8_t* source, int offset)
{
    if (source == nullptr)
        return {};
    const uint8_t* block = source + offset;
    std::string s;
    for (int i = 0; i < 8; ++i) {
        char c = static_cast<char>(block[2 + i] ^ block[i & 1]);
        if (c == 0)
            break;
        s += c;
    }
    return s;
}
