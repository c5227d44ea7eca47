// System calls for TXCommPort tests: a log of what the port asked for, and
// either a fake device (Fake = true) or the real calls behind the log.
#pragma once

#include "Xcommport.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <sys/ioctl.h>
#include <termios.h>
#include <vector>

class FakeCommSys : public TCommSys {
public:
    // One recorded system call; only the fields that fit its kind are filled in.
    struct Call {
        Call(std::string kind, unsigned long req = 0) : what(std::move(kind)), request(req) {}
        std::string what;           // "open", "close", "ioctl", "tcsetattr", "write", "drain", "flush", ...
        unsigned long request = 0;  // ioctl request or flush queue
        int arg = 0;                // ioctl int argument
        termios attr{};             // for tcsetattr
        std::vector<uint8_t> data;  // for write
    };

    // attr starts in raw mode, so TcGetAttr on the fake device returns raw settings until a
    // TcSetAttr changes them.
    explicit FakeCommSys(bool fake) : fake(fake) { cfmakeraw(&attr); }

    bool fake;
    // Fake device state.
    termios attr{};
    int modemBits = 0;
    int outQueue = 0;     // TIOCOUTQ answer
    int writeChunk = -1;  // bytes one write takes; -1 all, 0 none (EAGAIN)
    int writeLimit = -1;  // bytes the device takes in all; -1 no limit
    bool openFails = false;
    bool setAttrFails = false;
    tcflag_t dropCflag = 0;  // c_cflag bits the driver does not keep
    int64_t clock = 0;       // fake milliseconds
    std::vector<Call> calls;
    int opened = 0, closed = 0;

    // Returns the matching calls in the order they were recorded; a call appears twice if its kind
    // is listed twice.
    std::vector<Call> Only(const std::vector<std::string>& kinds) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            for (const std::string& k : kinds)
                if (c.what == k)
                    out.push_back(c);
        return out;
    }

    int Count(const std::string& kind) const { return int(Only({kind}).size()); }

    // Every attempt is logged, but opened counts only the ones that succeed; the fake gives
    // descriptor 100, or -1 with ENOENT when openFails is set.
    int Open(const char* path, int flags) override
    {
        calls.push_back({"open"});
        int fd = -1;
        if (!fake)
            fd = TCommSys::Open(path, flags);
        else if (!openFails)
            fd = 100;
        else
            errno = ENOENT;
        if (fd >= 0)
            ++opened;
        return fd;
    }

    // Counted and logged whatever the result.
    int Close(int fd) override
    {
        calls.push_back({"close"});
        ++closed;
        return fake ? 0 : TCommSys::Close(fd);
    }

    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        Call c{"ioctl", request};
        // Only TIOCMBIS and TIOCMBIC carry an int bit mask worth recording; the call is logged
        // before it goes to the real device as well.
        if (arg && (request == TIOCMBIS || request == TIOCMBIC))
            c.arg = *static_cast<int*>(arg);
        calls.push_back(c);
        if (!fake)
            return TCommSys::Ioctl(fd, request, arg);
        // Modem bits set by TIOCMBIS or cleared by TIOCMBIC are what a later TIOCMGET reads;
        // FIONREAD always reports no bytes, and any other request succeeds without doing anything.
        if (request == TIOCMGET)
            *static_cast<int*>(arg) = modemBits;
        else if (request == TIOCOUTQ)
            *static_cast<int*>(arg) = outQueue;
        else if (request == FIONREAD)
            *static_cast<int*>(arg) = 0;
        else if (request == TIOCMBIS)
            modemBits |= c.arg;
        else if (request == TIOCMBIC)
            modemBits &= ~c.arg;
        return 0;
    }

    int Flock(int fd, int operation) override
    {
        calls.push_back({"flock"});
        return fake ? 0 : TCommSys::Flock(fd, operation);
    }

    int TcGetAttr(int fd, termios* t) override
    {
        calls.push_back({"tcgetattr"});
        if (!fake)
            return TCommSys::TcGetAttr(fd, t);
        *t = attr;
        return 0;
    }

    int TcSetAttr(int fd, int actions, const termios* t) override
    {
        Call c{"tcsetattr"};
        c.attr = *t;
        calls.push_back(c);
        if (!fake)
            return TCommSys::TcSetAttr(fd, actions, t);
        if (setAttrFails) {
            errno = EIO;
            return -1;
        }
        // The stored settings lose the dropCflag bits, so a later TcGetAttr shows them missing; a
        // request that asked for one of them also fails with EINVAL after it was stored.
        attr = *t;
        attr.c_cflag &= ~dropCflag;
        if (t->c_cflag & dropCflag) {
            errno = EINVAL;  // as the C library reports a dropped bit
            return -1;
        }
        return 0;
    }

    ssize_t Read(int fd, void* buffer, size_t count) override
    {
        calls.push_back({"read"});
        if (!fake)
            return TCommSys::Read(fd, buffer, count);
        // The fake device never has data to read.
        errno = EAGAIN;
        return -1;
    }

    ssize_t Write(int fd, const void* buffer, size_t count) override
    {
        // A real write logs only the bytes actually written, none when it fails.
        if (!fake) {
            ssize_t n = TCommSys::Write(fd, buffer, count);
            Call c{"write"};
            if (n > 0)
                c.data.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
            calls.push_back(c);
            return n;
        }
        // n is the smallest of count, writeChunk and what is left of writeLimit: with writeChunk 4
        // and writeLimit 6, three writes of 10 bytes take 4, then 2, then 0, and the last one
        // fails with EAGAIN.
        size_t n = writeChunk < 0 ? count : std::min(count, size_t(writeChunk));
        if (writeLimit >= 0) {
            n = std::min(n, size_t(writeLimit));
            writeLimit -= int(n);
        }
        Call c{"write"};
        c.data.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
        calls.push_back(c);
        if (n == 0) {
            errno = EAGAIN;
            return -1;
        }
        return ssize_t(n);
    }

    int TcDrain(int fd) override
    {
        calls.push_back({"drain"});
        return fake ? 0 : TCommSys::TcDrain(fd);
    }

    int TcFlush(int fd, int queue) override
    {
        calls.push_back({"flush", static_cast<unsigned long>(queue)});
        return fake ? 0 : TCommSys::TcFlush(fd, queue);
    }

    int Poll(int fd, short events, int timeoutMs) override
    {
        calls.push_back({"poll"});
        if (!fake)
            return TCommSys::Poll(fd, events, timeoutMs);
        // Time passes by the whole timeout with no event, so a loop that waits for room ends on
        // the fake clock instead of the wall clock.
        clock += timeoutMs;  // the device never makes room
        return 0;
    }

    // The fake clock moves only through Poll and SleepMs.
    int64_t NowMs() override { return fake ? clock : TCommSys::NowMs(); }

    void SleepMs(int ms) override
    {
        calls.push_back({"sleep"});
        if (fake)
            clock += ms;
        else
            TCommSys::SleepMs(ms);
    }
};
