// FCS-16 of RFC 1662 (reflected polynomial 0x8408, preset 0xFFFF).
#pragma once

#include <cstdint>

namespace Vartekcrchelper {

// Generated from 0x8408; entry 1 is 0x1189.
extern const uint16_t FcsTable[256];

// Register after running count bytes through the table, no final complement.
uint16_t Fcs16(uint16_t crc, const uint8_t* data, int count);

constexpr uint16_t FcsInit = 0xFFFF;
constexpr uint16_t FcsGood = 0xF0B8;  // residue of an intact frame with its FCS

}  // namespace Vartekcrchelper
