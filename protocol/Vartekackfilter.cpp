/*
 * Remembers the last card number seen at each of four readers, together with a countdown. Check
 * stores the card and resets its countdown to HoldCount. CheckCounts lowers every running
 * countdown once per state reply and forgets the card when its countdown reaches zero. UnCheck
 * forgets the card at once.
 */
#include "Vartekackfilter.h"

void TVartekAckFilter::Clear()
{
    for (int i = 0; i < Readers; ++i) {
        CardNums[i] = 0;
        Counts[i] = 0;
    }
}

bool TVartekAckFilter::Check(uint32_t CardNum, int RdrNum)
{
    // Card 0 marks an empty slot, so it is never reported as new.
    if (!ValidReader(RdrNum) || CardNum == 0)
        return false;
    // The countdown is refreshed even for a repeat, so a card stays suppressed for as long as it
    // keeps coming. After three replies without it, the slot clears.
    Counts[RdrNum] = HoldCount;
    if (CardNums[RdrNum] == CardNum)
        return false;
    CardNums[RdrNum] = CardNum;
    return true;
}

void TVartekAckFilter::CheckCounts()
{
    for (int i = 0; i < Readers; ++i) {
        // Slots whose count is already 0 are left alone. A card placed by SetCardNum, which sets
        // no count, therefore stays until Check or UnCheck removes it.
        if (Counts[i] > 0 && --Counts[i] == 0)
            CardNums[i] = 0;
    }
}

void TVartekAckFilter::UnCheck(uint32_t CardNum, int RdrNum)
{
    // The slot is forgotten only if it still holds this same card.
    if (!ValidReader(RdrNum) || CardNum == 0 || CardNums[RdrNum] != CardNum)
        return;
    CardNums[RdrNum] = 0;
    Counts[RdrNum] = 0;
}

uint32_t TVartekAckFilter::GetCardNum(int RdrNum) const
{
    return ValidReader(RdrNum) ? CardNums[RdrNum] : 0;
}

void TVartekAckFilter::SetCardNum(int RdrNum, uint32_t CardNum)
{
    if (ValidReader(RdrNum))
        CardNums[RdrNum] = CardNum;
}

int TVartekAckFilter::GetCount(int RdrNum) const
{
    return ValidReader(RdrNum) ? Counts[RdrNum] : 0;
}
