// Conversions shared by requests, replies and the programs.
#pragma once

#include <cstdint>
#include <string>

// Two upper-case hexadecimal digits.
std::string ByteToHex(uint8_t b);

// Dotted text to address, first octet in the low byte. Empty text gives 0.
// Raises Exception("Wrong IP!") for a part outside 0..255 and EConvertError
// for a part that is not a number (also a missing part).
uint32_t StrToIp(const std::string& text);

// Inverse of StrToIp: low byte first.
std::string IpToStr(uint32_t ip);

std::string BytesToIpStr(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// Writes the 10-byte authorization block of text at dest + offset.
void EncodeAuth(const std::string& text, uint8_t* dest, int offset);

// Reads the block back; ends at the first 0 or after 8 characters.
std::string DecodeAuth(const uint8_t* source, int offset);

// Seedable pseudo-random source of the key and filler bytes.
void RandomSeed(uint32_t seed);
// 0..n-1; 0 when n <= 0.
int RandomBelow(int n);
