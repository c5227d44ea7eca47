// A serial transfer over a pseudo-terminal: the protocol library writes card
// cells to a simulated controller and reads them back, over a line that
// carries 9600 baud 8E1 (vartek-sim paces every byte), at a given timer
// period, with the line's descriptor watched (the bytes of a reply are taken
// as they come and a complete one runs the next exchange at once) and with
// the timer's ticks alone. Reported: bytes on the line (requests and
// replies) per second, as a fraction of what the line can carry
// (9600 / 11 = 872.7 bytes a second).
//
//   serial_bench [--sim PATH] [--cells N] [--interval MS]... [--baud N]
#include "Testsim.h"
#include "Vartekdata.h"
#include "Vartekint.h"
#include "Varteklist.h"
#include "Varteklistitem.h"
#include "Vartekrequest.h"
#include "Vartektransport.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef VARTEK_SIM_EXE
#define VARTEK_SIM_EXE "vartek-sim"
#endif

namespace {

constexpr int Com = 17;
constexpr int Batch = 56;  // cells in a reply to GetCells with count 0
// Cells in a write: a request short enough (about 300 bytes, 0.35 s at 9600
// baud) that the pseudo-terminal, which shows no output queue, does not make
// the poller give up while the line still carries it.
constexpr int WriteBatch = 12;

// The system's serial channel, counting the bytes that cross it.
class CountingTransport : public TVartekTransport {
public:
    CountingTransport(std::unique_ptr<TVartekTransport> inner, long& out, long& in)
        : Inner(std::move(inner)), Out(out), In(in)
    {}
    int OutQueue() override { return Inner->OutQueue(); }
    int InQueue() override { return Inner->InQueue(); }
    int WatchDescriptor() const override { return Inner->WatchDescriptor(); }
    int Read(uint8_t* buf, int count) override
    {
        int n = Inner->Read(buf, count);
        In += n > 0 ? n : 0;
        return n;
    }
    bool Send(const uint8_t* data, int count, const std::string& host, int port, bool& invalidHost) override
    {
        Out += count;
        return Inner->Send(data, count, host, port, invalidHost);
    }

private:
    std::unique_ptr<TVartekTransport> Inner;
    long& Out;
    long& In;
};

struct Result {
    bool ok = false;
    double seconds = 0;
    long out = 0, in = 0;
    int exchanges = 0;
    int ticks = 0;
};

Result Transfer(const std::string& pty, int cells, int intervalMs, bool watched)
{
    Result r;
    setenv(("VARTEK_COM" + std::to_string(Com)).c_str(), pty.c_str(), 1);
    TVartekList registry;
    auto entry = std::make_unique<TVartekListItem>(1, 1, Com, VartekConType::Serial, "");
    entry->AutoPoll = false;
    registry.Add(std::move(entry));
    TVartekInt vi;
    vi.SetTransportFactory([&](const TVartekChannelParams& p, std::string& error) -> std::unique_ptr<TVartekTransport> {
        auto inner = MakeSystemTransport(p, error);
        if (!inner)
            return nullptr;
        return std::make_unique<CountingTransport>(std::move(inner), r.out, r.in);
    });
    int received = 0;
    bool online = false;
    vi.Events.OnComm = [&](TVartekPoller*, int, int status) { online = status == 1; };
    vi.Events.OnCell = [&](TVartekPoller*, int, int, TVartekCellData) { ++received; };
    vi.Events.OnReply = [&](TVartekPoller*, int, TVartekReply*, bool&) { ++r.exchanges; };
    vi.SetList(&registry);
    vi.SetMaxTick(VartekPollLimits::Highest);
    if (!vi.CreatePollers())
        return r;
    vi.SetActive(true);
    {
        auto q = std::make_unique<TVartekRequest>(1, "");
        q->GetVersion();  // the command queue: no polling here
        vi.AddRequest(1, std::move(q));
    }

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(intervalMs);
    // A version reading brings the line up; the transfer is timed from the
    // first cell request on.
    auto next = Clock::now();
    for (int i = 0; i < 2000 && !online; ++i) {
        next += period;
        std::this_thread::sleep_until(next);
        vi.TimerTick();
    }
    if (!online)
        return r;
    r.out = r.in = 0;
    r.exchanges = 0;
    // Write the cells with card data, then read them back.
    auto queue = [&](std::unique_ptr<TVartekRequest> q) { vi.AddRequest(1, std::move(q)); };
    for (int cell = 1; cell <= cells;) {
        TVartekData d;
        int n = 0;
        while (cell + n <= cells && n < WriteBatch &&
               d.AddDbCell(3, 100000 + cell + n, 0, 0, 1000 + n, 1, 1, 1, 1, 255))
            ++n;
        auto q = std::make_unique<TVartekRequest>(1, "");
        q->SetCells(cell, &d);
        queue(std::move(q));
        cell += n;
    }
    for (int cell = 1; cell <= cells; cell += Batch) {
        auto q = std::make_unique<TVartekRequest>(1, "");
        q->GetCells(cell, 0);
        queue(std::move(q));
    }
    // Until the next tick: a step whenever the line has bytes for us. A step
    // that takes nothing from a line that stays readable (still sending)
    // leaves the line to the next tick rather than spin on it.
    bool muted = false;
    auto waitTick = [&](Clock::time_point until) {
        for (;;) {
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero())
                return;
            std::vector<pollfd> fds;
            if (watched && !muted)
                for (int fd : vi.GetWatchDescriptors())
                    fds.push_back(pollfd{fd, POLLIN, 0});
            if (fds.empty()) {
                std::this_thread::sleep_until(until);
                return;
            }
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
            const timespec timeout{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
            if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0)
                continue;
            if (!vi.DataTick()) {
                pollfd p{fds[0].fd, POLLIN, 0};
                muted = ::poll(&p, 1, 0) > 0;
            }
            if (received >= cells)
                return;
        }
    };
    auto start = Clock::now();
    const int limit = 60000 / intervalMs + 20 * cells;  // far beyond any transfer's ticks
    while (received < cells && r.ticks < limit) {
        next += period;
        waitTick(next);
        if (received >= cells)
            break;
        vi.TimerTick();
        muted = false;
        ++r.ticks;
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.ok = received >= cells;
    vi.SetActive(false);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string sim = VARTEK_SIM_EXE;
    int cells = 224;
    int baud = 9600;
    std::vector<int> intervals;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "usage: serial_bench [--sim PATH] [--cells N] [--interval MS]... [--baud N]\n");
            return 2;
        }
        if (a == "--sim")
            sim = argv[++i];
        else if (a == "--cells")
            cells = std::atoi(argv[++i]);
        else if (a == "--interval")
            intervals.push_back(std::atoi(argv[++i]));
        else if (a == "--baud")
            baud = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: serial_bench [--sim PATH] [--cells N] [--interval MS]... [--baud N]\n");
            return 2;
        }
    }
    if (intervals.empty())
        intervals = {55, 10};
    if (cells < Batch || cells > 20000 || baud < 300) {
        std::fprintf(stderr, "serial_bench: values out of range\n");
        return 2;
    }
    // One cell batch more than asked, so that the last request is a full one.
    vtest::TSimulator simulator(sim);
    if (!simulator.Start(
            {"-c", "pty=line,name=s,cells=" + std::to_string(cells + Batch) + ",baud=" + std::to_string(baud)})) {
        std::fprintf(stderr, "serial_bench: %s did not start\n", sim.c_str());
        return 1;
    }
    std::string pty = simulator.Process.Field("controller s ", "pty");
    if (pty.empty()) {
        std::fprintf(stderr, "serial_bench: no pseudo-terminal\n");
        return 1;
    }
    const double line = baud / 11.0;
    std::printf("| %-36s | %6s | %-7s | %9s | %9s | %10s | %8s |\n", "serial transfer (8E1)", "timer", "paced",
                "exchanges", "bytes", "bytes/s", "of line");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(38, '-').c_str(), std::string(8, '-').c_str(),
                std::string(9, '-').c_str(), std::string(11, '-').c_str(), std::string(11, '-').c_str(),
                std::string(12, '-').c_str(), std::string(10, '-').c_str());
    int failed = 0;
    for (int interval : intervals)
        for (bool watched : {true, false}) {
            Result r = Transfer(pty, cells, interval, watched);
            if (!r.ok) {
                std::fprintf(stderr, "serial_bench: transfer at %d ms (%s) did not complete\n", interval,
                             watched ? "reply" : "timer");
                ++failed;
                continue;
            }
            double rate = double(r.out + r.in) / r.seconds;
            std::string what = "write+read " + std::to_string(cells) + " cells, " + std::to_string(baud) + " baud";
            std::printf("| %-36s | %3d ms | %-7s | %9d | %9ld | %10.1f | %7.1f%% |\n", what.c_str(), interval,
                        watched ? "reply" : "timer", r.exchanges, r.out + r.in, rate, 100.0 * rate / line);
            std::fflush(stdout);
        }
    return failed ? 1 : 0;
}
