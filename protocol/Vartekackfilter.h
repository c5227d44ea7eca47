// Keeps a controller's repeated access requests from being reported again
// while it repeats them in answer to polls.
#pragma once

#include <cstdint>

class TVartekAckFilter {
public:
    static constexpr int Readers = 4;
    // State replies without the card before it is forgotten.
    static constexpr int HoldCount = 3;

    TVartekAckFilter() { Clear(); }

    void Clear();
    // True when the card is new at this reader (and remembers it).
    bool Check(uint32_t CardNum, int RdrNum);
    // Runs on every state reply.
    void CheckCounts();
    // Forgets the card once the host has answered it.
    void UnCheck(uint32_t CardNum, int RdrNum);
    uint32_t GetCardNum(int RdrNum) const;
    void SetCardNum(int RdrNum, uint32_t CardNum);
    int GetCount(int RdrNum) const;

private:
    static bool ValidReader(int r) { return r >= 0 && r < Readers; }

    uint32_t CardNums[Readers];
    int32_t Counts[Readers];
};
