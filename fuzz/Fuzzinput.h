// Reads a fuzz input as a stream of small decisions and byte runs. Reading
// past the end gives zeros and empty runs, so every input is a whole script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size) : Data(data), Size(size) {}

    bool Empty() const { return Pos >= Size; }
    size_t Left() const { return Size - Pos; }

    uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
    uint16_t Word()
    {
        uint16_t lo = Byte();
        return static_cast<uint16_t>(lo | (Byte() << 8));
    }
    uint32_t Dword()
    {
        uint32_t lo = Word();
        return lo | (static_cast<uint32_t>(Word()) << 16);
    }
    bool Bool() { return Byte() & 1; }
    // 0 .. n-1 (0 when n is 0).
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Word() % static_cast<unsigned>(n)); }

    // Up to max bytes, fewer when the input ends.
    std::vector<uint8_t> Bytes(size_t max)
    {
        size_t n = max < Left() ? max : Left();
        std::vector<uint8_t> out(Data + Pos, Data + Pos + n);
        Pos += n;
        return out;
    }
    // A run whose length comes first (one byte, or a word when long is asked).
    std::vector<uint8_t> Run(bool longRun = false) { return Bytes(longRun ? Word() : Byte()); }
    std::string Text(bool longRun = false)
    {
        auto b = Run(longRun);
        return std::string(b.begin(), b.end());
    }
    std::vector<uint8_t> Rest() { return Bytes(Left()); }

private:
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
};

// A broken promise of the unit under test: abort, so that the fuzzer keeps
// the input and a replay test fails loudly.
[[noreturn]] inline void FuzzFail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
#define FUZZ_CHECK(cond)     \
    do {                     \
        if (!(cond))         \
            FuzzFail(#cond); \
    } while (0)
