// Per-thread timers: they fire only inside their own thread's pump. The
// checks count firings; waits are bounded and never measured.
#include "Comtest.h"

#include <poll.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Waits (at most 2 s) until the thread's timer descriptor says a timer is due.
bool WaitUntilDue()
{
    // Polls the timer descriptor for readability: 1 means ready, and 0 means the 2000 ms timeout
    // passed.
    pollfd p{VcomTimerFd(), POLLIN, 0};
    return poll(&p, 1, 2000) == 1;
}

// Records every id it sets, so TearDown kills them all and no timer outlives its test.
struct Timers : ::testing::Test {
    std::vector<UINT_PTR> ids;
    UINT_PTR Set(UINT ms, std::function<void()> fn)
    {
        // Ids are recorded even if 0; VcomKillTimer(0) simply returns false.
        const UINT_PTR id = vcom::SetTimer(ms, std::move(fn));
        ids.push_back(id);
        return id;
    }
    void TearDown() override
    {
        for (const UINT_PTR id : ids)
            VcomKillTimer(id);
    }
};

TEST_F(Timers, FireOnlyInsideThePump)
{
    int fired = 0;
    ASSERT_NE(Set(10, [&] { ++fired; }), 0u);
    // The descriptor is ready, yet the callback has not run: readiness alone does nothing.
    ASSERT_TRUE(WaitUntilDue());
    EXPECT_EQ(fired, 0) << "due, but nobody pumped";
    // 40 ms spans four 10 ms periods.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(fired, 0);
    // The pump returns how many timers fired. Missed periods collapse into a single firing.
    EXPECT_EQ(VcomPumpMessages(0), 1) << "several periods missed, one firing";
    EXPECT_EQ(fired, 1);
    // A pump with a timeout returns once the timer has fired.
    EXPECT_EQ(VcomPumpMessages(5000), 1);
    EXPECT_EQ(fired, 2);
}

TEST_F(Timers, KilledTimersStaySilent)
{
    int fired = 0;
    const UINT_PTR id = Set(10, [&] { ++fired; });
    ASSERT_TRUE(WaitUntilDue());
    EXPECT_TRUE(VcomKillTimer(id));
    // A killed timer is not run even though it was already due.
    EXPECT_EQ(VcomPumpMessages(30), 0);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(VcomKillTimer(id)) << "already gone";
    EXPECT_FALSE(VcomKillTimer(0));
}

TEST_F(Timers, BelongToTheThreadThatSetThem)
{
    int fired = 0;
    std::thread::id firedOn;
    const UINT_PTR id = Set(10, [&] {
        ++fired;
        firedOn = std::this_thread::get_id();
    });
    bool otherKilled = true;
    int otherPumped = -1;
    // Another thread tries to kill the timer and to pump. Neither affects this thread's timer.
    std::thread other([&] {
        otherKilled = VcomKillTimer(id);
        otherPumped = VcomPumpMessages(50);
    });
    other.join();
    EXPECT_FALSE(otherKilled) << "another thread cannot kill it";
    EXPECT_EQ(otherPumped, 0) << "another thread's pump does not run it";
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(VcomPumpMessages(5000), 1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedOn, std::this_thread::get_id());
}

TEST_F(Timers, FasterTimerFiresMoreOften)
{
    int fast = 0, slow = 0;
    Set(10, [&] { ++fast; });
    Set(60000, [&] { ++slow; });
    // Stops once fast reaches 3, and is bounded by 50 pumps of up to 1 s each. That is under 60 s,
    // so the slow timer cannot come due.
    for (int i = 0; i < 50 && fast < 3; ++i)
        VcomPumpMessages(1000);
    EXPECT_EQ(fast, 3);
    EXPECT_EQ(slow, 0);
}

TEST_F(Timers, CallbacksMayKillResetAndPumpAgain)
{
    int selfKilling = 0, nested = 0, innerFired = -1;
    UINT_PTR killer = 0;
    // killer is captured by reference, so the lambda sees the id assigned after Set returns.
    killer = Set(10, [&] {
        ++selfKilling;
        VcomKillTimer(killer);
    });
    Set(10, [&] {
        ++nested;
        // The timer that is running is not due again inside its own callback.
        innerFired = VcomPumpMessages(0);
    });
    for (int i = 0; i < 50 && (selfKilling == 0 || nested == 0); ++i)
        VcomPumpMessages(1000);
    EXPECT_EQ(selfKilling, 1);
    EXPECT_GE(nested, 1);
    EXPECT_EQ(innerFired, 0);
    // Three more 20 ms pumps, each longer than a 10 ms period, would show a second firing if the
    // kill had not held.
    for (int i = 0; i < 3; ++i)
        VcomPumpMessages(20);
    EXPECT_EQ(selfKilling, 1) << "killed from its own callback";

    // Setting an existing id replaces its callback.
    int replaced = 0;
    // The throwing callback is replaced before it can run. Setting an existing id returns that
    // same id.
    const UINT_PTR id = Set(10, [] { throw std::runtime_error("swallowed"); });
    ASSERT_EQ(vcom::SetTimer(
                  10, [&] { ++replaced; }, id),
              id);
    for (int i = 0; i < 50 && replaced == 0; ++i)
        VcomPumpMessages(1000);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(vcom::SetTimer(
                  10, [] {}, 987654321),
              0u)
        << "an id this thread does not own";
}

TEST_F(Timers, ThrowingCallbackDoesNotStopTheOthers)
{
    int good = 0;
    // Both timers share one period. The throw in one must not prevent the other from running.
    Set(10, [] { throw std::runtime_error("callback failure"); });
    Set(10, [&] { ++good; });
    for (int i = 0; i < 50 && good == 0; ++i)
        VcomPumpMessages(1000);
    EXPECT_EQ(good, 1);
}

// The context pointer passed to VcomSetTimer comes back unchanged, here a vector collecting the
// ids that fired.
void CountingProc(void* context, UINT_PTR id)
{
    auto* seen = static_cast<std::vector<UINT_PTR>*>(context);
    seen->push_back(id);
}

TEST(TimerCApi, DeliversContextAndId)
{
    std::vector<UINT_PTR> seen;
    const UINT_PTR id = VcomSetTimer(0, 10, CountingProc, &seen);
    ASSERT_NE(id, 0u);
    // A null callback is refused with id 0.
    EXPECT_EQ(VcomSetTimer(0, 10, nullptr, &seen), 0u);
    for (int i = 0; i < 50 && seen.empty(); ++i)
        VcomPumpMessages(1000);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], id);
    EXPECT_TRUE(VcomKillTimer(id));
    EXPECT_EQ(VcomPumpMessages(100), 0) << "no timers: returns at once";
}

}  // namespace
