// Following a controller's journal from the state's range alone: where the
// last event handed over stands, which block to ask for next, and when
// events went before they could be read. Serial numbers are 16-bit and wrap;
// the journal's oldest event is overwritten once it is full.
#pragma once

class TJournalFollower {
public:
    // What a state asks for: a block of Count events from Start (Start -1:
    // nothing now). Lost: the events after LostAfter are no longer in the
    // journal (overwritten, or the journal was cleared); reading goes on at
    // LostNext.
    struct TStep {
        int Start = -1;
        int Count = 0;
        bool Lost = false;
        int LostAfter = -1;
        int LostNext = -1;
    };

    // Events a state's range holds (0 for an empty journal).
    static int ExpectedEvents(int first, int last);
    // Where sn stands from first in a journal of count events, across the
    // wrap: 0..count-1 inside, negative before, count and more after.
    static int JournalPosition(int sn, int first, int count);

    // Following goes on after sn; -1: whatever comes first is new. observed:
    // sn is known to have been in the journal.
    void SetLast(int sn, bool observed);
    int Last() const { return FLast; }
    // The serial number the last block asked for begins with (-1 before).
    int Next() const { return FNext; }

    // The state's range; at most limit events are asked for (limit <= 0:
    // none, though a loss is still told).
    TStep OnState(int first, int last, int limit);
    // True for the event awaited next, which becomes the last; a late or
    // repeated one is refused, so that nothing is handed over twice.
    bool Accept(int sn);

private:
    int FLast = -1;
    int FNext = -1;
    bool FObserved = false;
};
