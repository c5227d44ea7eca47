#pragma once

#include "Vartekbase.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// "F2 01 0A" -> bytes
inline std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok)
        out.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
    return out;
}

// The frame as held, byte by byte.
inline std::vector<uint8_t> Held(const TVartekBase& f)
{
    return std::vector<uint8_t>(f.GetPtr(), f.GetPtr() + f.GetLength());
}
