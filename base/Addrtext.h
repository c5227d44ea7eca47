// Address text and byte text: dotted IPv4 addresses as the controllers and
// the configuration files hold them, bytes as hexadecimal.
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
