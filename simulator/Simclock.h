// Time as the simulator sees it: a monotonic count for delays and restart
// silence, and the host's wall clock that the controller clocks run from.
// Tests drive TManualClock so that nothing waits for real time.
#pragma once

#include "Datetime.h"

#include <cstdint>

class TSimClock {
public:
    virtual ~TSimClock() = default;
    // Milliseconds on a clock that never goes back.
    virtual int64_t MonoMs() = 0;
    // Local date and time of the host.
    virtual TDateTime Wall() = 0;
};

class TSystemClock : public TSimClock {
public:
    int64_t MonoMs() override;
    TDateTime Wall() override;
};

class TManualClock : public TSimClock {
public:
    explicit TManualClock(TDateTime wall = 45000.5) : wall(wall) {}
    int64_t MonoMs() override { return ms; }
    TDateTime Wall() override { return wall; }
    // Both clocks move together.
    void Advance(int64_t msecs)
    {
        ms += msecs;
        wall += static_cast<double>(msecs) / 86400000.0;
    }

private:
    int64_t ms = 0;
    TDateTime wall;
};
