/*
 * Follows a journal whose 16-bit serial numbers wrap at 65536, using only the first and last
 * numbers of each state. OnState places the last handed-over event in that range and returns the
 * next block to ask for, or a loss; Accept advances the last event one serial number at a time.
 */
#include "Ujournalfollow.h"

#include <algorithm>

int TJournalFollower::ExpectedEvents(int first, int last)
{
    if (first == 0 && last == 0)
        return 0;
    // Across the wrap: first 65530 and last 5 give 5 + 65536 - 65530 + 1 = 12.
    return last >= first ? last - first + 1 : last + 65536 - first + 1;
}

int TJournalFollower::JournalPosition(int sn, int first, int count)
{
    // Distances are taken modulo 65536 and centred, so about half of the numbers outside the
    // journal count as before it. With count 12, older is 32762, and first - 3 gives -3.
    const int older = (65536 - count) / 2;
    return ((sn - first + older) % 65536 + 65536) % 65536 - older;
}

void TJournalFollower::SetLast(int sn, bool observed)
{
    FLast = sn < 0 ? -1 : sn % 65536;
    FObserved = sn >= 0 && observed;
}

TJournalFollower::TStep TJournalFollower::OnState(int first, int last, int limit)
{
    TStep step;
    const int count = ExpectedEvents(first, last);
    if (count == 0)
        return step;
    int next = first;
    if (FLast >= 0) {
        const int at = JournalPosition(FLast, first, count);
        if (at >= 0 && at < count) {
            FObserved = true;
            if (at == count - 1)
                return step;
            next = (FLast + 1) % 65536;
        } else if (at < -1 || (at >= count && FObserved)) {
            // Gone before it could be read, or the journal went back
            // (cleared): nothing of what was handed over comes again.
            if (FObserved) {
                step.Lost = true;
                step.LostAfter = FLast;
                step.LostNext = first;
            }
            FLast = (first + 65535) % 65536;
        } else if (at >= count) {
            return step;  // a serial number still to come
        }
    }
    FNext = next;
    if (limit <= 0)
        return step;
    const int left = count - JournalPosition(next, first, count);
    step.Start = next;
    step.Count = std::min(left, limit);
    return step;
}

bool TJournalFollower::Accept(int sn)
{
    if (FNext < 0 || sn != FNext)
        return false;
    FLast = sn;
    FNext = (FLast + 1) % 65536;
    FObserved = true;
    return true;
}
