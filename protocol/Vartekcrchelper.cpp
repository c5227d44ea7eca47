/*
 * Computes the RFC 1662 FCS-16 through a 256-entry table that the compiler builds from the
 * reflected polynomial, and exposes that table as FcsTable.
 */
#include "Vartekcrchelper.h"

#include <array>

namespace Vartekcrchelper {

namespace {

constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned v = b;
        for (int i = 0; i < 8; ++i)
            v = (v & 1) ? (v >> 1) ^ 0x8408 : v >> 1;
        t[b] = static_cast<uint16_t>(v);
    }
    return t;
}

constexpr auto Table = MakeTable();
static_assert(Table[1] == 0x1189);

}  // namespace

const uint16_t FcsTable[256] = {
#define R(i) Table[i], Table[i + 1], Table[i + 2], Table[i + 3], Table[i + 4], Table[i + 5], Table[i + 6], Table[i + 7]
    R(0),   R(8),   R(16),  R(24),  R(32),  R(40),  R(48),  R(56),  R(64),  R(72),  R(80),
    R(88),  R(96),  R(104), R(112), R(120), R(128), R(136), R(144), R(152), R(160), R(168),
    R(176), R(184), R(192), R(200), R(208), R(216), R(224), R(232), R(240), R(248),
#undef R
};

uint16_t Fcs16(uint16_t crc, const uint8_t* data, int count)
{
    for (int i = 0; i < count; ++i)
        crc = static_cast<uint16_t>(FcsTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

}  // namespace Vartekcrchelper
