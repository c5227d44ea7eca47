/*
 * Builds and reads the 10-byte authorization blocks of requests. One generator behind one mutex
 * supplies their key and filler bytes, and it starts from seed 1 until RandomSeed is called.
 */
#include "Vartekconv.h"

#include <mutex>
#include <random>

namespace {

std::mutex randomLock;
std::mt19937& Generator()
{
    static std::mt19937 gen(1);
    return gen;
}

// The caller holds randomLock.
uint8_t RandomByteLocked()
{
    // x % 254 + 1 yields 1..254, so key and filler bytes are never 0 or 255.
    return static_cast<uint8_t>(Generator()() % 254u + 1);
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
    // One lock for the block: every request sent takes one.
    std::lock_guard<std::mutex> lock(randomLock);
    uint8_t k[2] = {RandomByteLocked(), RandomByteLocked()};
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
            p = RandomByteLocked();
        // Positions alternate between keys k[0] and k[1]. For "AB" the terminator at position 2 is
        // stored as k[0] itself, positions 3..7 are random, and text beyond 8 characters is cut
        // off.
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
