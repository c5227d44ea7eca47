// The protocol's own conversions: authorization blocks and the random
// bytes they are made of.
#pragma once

// The address helpers were here first; their users still find them here.
#include "Addrtext.h"

#include <cstdint>
#include <string>

// Writes the 10-byte authorization block of text at dest + offset.
void EncodeAuth(const std::string& text, uint8_t* dest, int offset);

// Reads the block back; ends at the first 0 or after 8 characters.
std::string DecodeAuth(const uint8_t* source, int offset);

// Seedable pseudo-random source of the key and filler bytes.
void RandomSeed(uint32_t seed);
// 0..n-1; 0 when n <= 0.
int RandomBelow(int n);
