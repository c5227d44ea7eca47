/*
 * Implements the real simulator clock using the host's steady clock and local wall time.
 */
#include "Simclock.h"

#include <chrono>

int64_t TSystemClock::MonoMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TDateTime TSystemClock::Wall()
{
    return Now();
}
