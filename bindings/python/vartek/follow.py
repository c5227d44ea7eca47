"""Where a journal follower stands: 16-bit serial numbers that wrap, a
journal whose oldest records are overwritten, positions kept across a lost
link so that no record is handed over twice or skipped unnoticed."""
from __future__ import annotations

from dataclasses import dataclass

SN_RANGE = 65536


@dataclass
class Step:
    """What one state asks for: ``count`` records from ``start`` (start -1:
    nothing now). ``lost``: the records after ``lost_after`` left the journal
    before they could be read; reading goes on at ``lost_next``."""
    start: int = -1
    count: int = 0
    lost: bool = False
    lost_after: int = -1
    lost_next: int = -1


def expected_events(first: int, last: int) -> int:
    """Records a state's range holds (0 for an empty journal)."""
    if first == 0 and last == 0:
        return 0
    return last - first + 1 if last >= first else last + SN_RANGE - first + 1


def journal_position(sn: int, first: int, count: int) -> int:
    """Where sn stands from first in a journal of count records, across the
    wrap: 0..count-1 inside, negative before, count and more after."""
    older = (SN_RANGE - count) // 2
    return (sn - first + older) % SN_RANGE - older


class JournalFollower:
    """The follower's position: the last record handed over and the one asked for next."""

    def __init__(self) -> None:
        self.last = -1
        self.next = -1
        self._observed = False

    def set_last(self, sn: int, observed: bool) -> None:
        """Following goes on after sn (-1: whatever comes first is new);
        observed: sn is known to have been in the journal."""
        self.last = -1 if sn < 0 else sn % SN_RANGE
        self._observed = sn >= 0 and observed

    def on_state(self, first: int, last: int, limit: int) -> Step:
        """The block to ask for after a state with this range (at most limit records)."""
        step = Step()
        count = expected_events(first, last)
        if count == 0:
            return step
        nxt = first
        if self.last >= 0:
            at = journal_position(self.last, first, count)
            if 0 <= at < count:
                self._observed = True
                if at == count - 1:
                    return step
                nxt = (self.last + 1) % SN_RANGE
            elif at < -1 or (at >= count and self._observed):
                # Gone before it could be read, or the journal went back
                # (cleared): nothing handed over comes again.
                if self._observed:
                    step.lost, step.lost_after, step.lost_next = True, self.last, first
                self.last = (first + SN_RANGE - 1) % SN_RANGE
            elif at >= count:
                return step  # a serial number still to come
        self.next = nxt
        if limit <= 0:
            return step
        step.start = nxt
        step.count = min(count - journal_position(nxt, first, count), limit)
        return step

    def accept(self, sn: int) -> bool:
        """True for the record awaited next, which becomes the last; a late or
        repeated one is refused."""
        if self.next < 0 or sn != self.next:
            return False
        self.last = sn
        self.next = (sn + 1) % SN_RANGE
        self._observed = True
        return True
