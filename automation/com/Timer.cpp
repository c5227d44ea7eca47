// Per-thread timers. Each thread's timers live in thread-local storage, so a
// timer can only fire inside its own thread's pump. A timerfd armed at the
// earliest due time lets a host loop wait on the thread's timers.
#include "Comtimer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <vector>

#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {

int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Timer {
    int64_t intervalNs = 0;
    int64_t dueNs = 0;
    // Shared so that a callback that kills or resets its own timer stays alive while it runs.
    std::shared_ptr<std::function<void()>> callback;
};

std::atomic<UINT_PTR> nextId{1};

struct ThreadTimers {
    int fd = -1;
    std::map<UINT_PTR, Timer> timers;

    ~ThreadTimers()
    {
        if (fd >= 0)
            close(fd);
    }

    bool EnsureFd()
    {
        if (fd < 0)
            fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        return fd >= 0;
    }

    int64_t EarliestDue() const
    {
        int64_t due = INT64_MAX;
        for (const auto& [id, t] : timers)
            due = std::min(due, t.dueNs);
        return due;
    }

    // Arms the descriptor for the earliest due time, or disarms it.
    void Arm()
    {
        if (fd < 0)
            return;
        uint64_t expirations = 0;
        while (read(fd, &expirations, sizeof expirations) > 0) {
        }
        itimerspec spec{};
        if (!timers.empty()) {
            const int64_t due = std::max<int64_t>(EarliestDue(), 1);
            spec.it_value.tv_sec = due / 1000000000;
            spec.it_value.tv_nsec = due % 1000000000;
        }
        timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    int RunDue()
    {
        const int64_t now = NowNs();
        std::vector<UINT_PTR> due;
        for (const auto& [id, t] : timers)
            if (t.dueNs <= now)
                due.push_back(id);
        std::sort(due.begin(), due.end(), [this](UINT_PTR a, UINT_PTR b) { return timers[a].dueNs < timers[b].dueNs; });
        int fired = 0;
        for (const UINT_PTR id : due) {
            // An earlier callback may have killed or reset this one.
            auto it = timers.find(id);
            if (it == timers.end() || it->second.dueNs > now)
                continue;
            // The next period starts now; missed periods are not made up.
            it->second.dueNs = now + it->second.intervalNs;
            const auto callback = it->second.callback;
            Arm();
            try {
                (*callback)();
            } catch (...) {
                // A timer callback has nobody to report to.
            }
            ++fired;
        }
        Arm();
        return fired;
    }
};

thread_local ThreadTimers threadTimers;

UINT_PTR Set(UINT_PTR id, UINT elapse, std::function<void()> callback)
{
    ThreadTimers& tt = threadTimers;
    if (!callback || !tt.EnsureFd())
        return 0;
    const int64_t interval = static_cast<int64_t>(std::max(elapse, VCOM_TIMER_MINIMUM)) * 1000000;
    if (id != 0) {
        auto it = tt.timers.find(id);
        if (it == tt.timers.end())
            return 0;
        it->second.intervalNs = interval;
        it->second.dueNs = NowNs() + interval;
        it->second.callback = std::make_shared<std::function<void()>>(std::move(callback));
    } else {
        id = nextId++;
        tt.timers[id] =
            Timer{interval, NowNs() + interval, std::make_shared<std::function<void()>>(std::move(callback))};
    }
    tt.Arm();
    return id;
}

}  // namespace

extern "C" {

VCOM_API UINT_PTR VcomSetTimer(UINT_PTR idEvent, UINT uElapse, VCOM_TIMERPROC proc, void* context)
{
    if (!proc)
        return 0;
    // The id is known only after creation; the callback looks it up then.
    auto id = std::make_shared<UINT_PTR>(idEvent);
    *id = Set(idEvent, uElapse, [proc, context, id] { proc(context, *id); });
    return *id;
}

VCOM_API BOOL VcomKillTimer(UINT_PTR idEvent)
{
    ThreadTimers& tt = threadTimers;
    if (tt.timers.erase(idEvent) == 0)
        return FALSE;
    tt.Arm();
    return TRUE;
}

VCOM_API INT VcomPumpMessages(DWORD timeout_ms)
{
    ThreadTimers& tt = threadTimers;
    const int64_t start = NowNs();
    const int64_t deadline =
        timeout_ms == VCOM_INFINITE ? INT64_MAX : start + static_cast<int64_t>(timeout_ms) * 1000000;
    for (;;) {
        const int fired = tt.RunDue();
        if (fired > 0 || tt.timers.empty())
            return fired;
        const int64_t now = NowNs();
        if (now >= deadline)
            return 0;
        const int64_t until = std::min(tt.EarliestDue(), deadline) - now;
        const int waitMs = static_cast<int>(std::min<int64_t>((until + 999999) / 1000000, 60000));
        pollfd p{tt.fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) < 0 && errno != EINTR)
            return -1;
    }
}

VCOM_API INT VcomTimerFd(void)
{
    return threadTimers.EnsureFd() ? threadTimers.fd : -1;
}

}  // extern "C"

namespace vcom {

VCOM_API UINT_PTR SetTimer(UINT interval_ms, std::function<void()> callback, UINT_PTR id)
{
    return Set(id, interval_ms, std::move(callback));
}

}  // namespace vcom
