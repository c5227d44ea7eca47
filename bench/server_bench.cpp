// The automation server polling many simulated controllers over loopback UDP:
// time until every controller answered once, then CPU time of its timer
// tick and resident memory. One vartek-sim process plays all the
// controllers. Beside the server, in turns with it a tick each: the same
// exchanges with no server around them (prebuilt poll frames sent and
// replies read through sockets of their own), and the server's own work
// (the same controllers behind channels that answer in memory).
//
//   server_bench [--sim PATH] [--controllers N] [--ports N] [--ticks N]
//                [--interval MS]
#include "Com.h"
#include "Testsim.h"
#include "Testsys.h"
#include "Testframes.h"
#include "Udpsocket.h"
#include "Vartekhooks.h"
#include "Vartekreply.h"
#include "VartekControl.h"
#include "Vartekcontrol_atl.h"
#include "Vartekrequest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#ifndef VARTEK_SIM_EXE
#define VARTEK_SIM_EXE "vartek-sim"
#endif

namespace {

struct Options {
    std::string sim = VARTEK_SIM_EXE;
    int controllers = 1000;
    int ports = 32;
    int ticks = 300;
    int interval = 55;
};

double ThreadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Runs a call once per timer period, on the period's grid; Tick returns the
// CPU time the call took on this thread, us.
class TPeriodicCall {
public:
    explicit TPeriodicCall(int periodMs) : period(periodMs), next(Clock::now()) {}

    template <class Call>
    double Tick(Call&& call)
    {
        next += period;
        std::this_thread::sleep_until(next);
        double before = ThreadCpuUs();
        call();
        return ThreadCpuUs() - before;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds period;
    Clock::time_point next;
};



BSTR Bstr(const std::string& text)
{
    std::u16string w(text.begin(), text.end());
    return SysAllocStringLen(w.data(), UINT(w.size()));
}

struct TickFigures {
    double mean = 0, median = 0, p95 = 0;
};

TickFigures Figures(std::vector<double> cpu)
{
    TickFigures f;
    if (cpu.empty())
        return f;
    std::sort(cpu.begin(), cpu.end());
    double sum = 0;
    for (double v : cpu)
        sum += v;
    auto at = [&](double q) { return cpu[std::min(cpu.size() - 1, size_t(q * double(cpu.size())))]; };
    f.mean = sum / double(cpu.size());
    f.median = at(0.5);
    f.p95 = at(0.95);
    return f;
}

// The exchanges alone: each port's socket reads what is waiting and sends
// the next controller its poll, once per tick, as the server's pollers do
// (controller i on port i mod ports). Sockets of their own, beside the
// server's, so that both take turns in one run.
class TBareExchanges {
public:
    bool Open(const Options& o, int base, const std::vector<int>& simPorts_)
    {
        simPorts = simPorts_;
        ports = std::vector<Port>(size_t(o.ports));
        for (int i = 0; i < o.controllers; ++i) {
            TVartekRequest poll(i % 250 + 1, "");
            poll.Poll();
            poll.SetPacked(true);
            frames.emplace_back(poll.GetPtr(), poll.GetPtr() + poll.GetLength());
            ports[size_t(i % o.ports)].controllers.push_back(i);
        }
        for (int p = 0; p < o.ports; ++p) {
            Port& port = ports[size_t(p)];
            if (!port.socket.Open("127.0.0.1", base + p)) {
                std::fprintf(stderr, "server_bench: port %d: %s\n", base + p, port.socket.LastError().c_str());
                return false;
            }
            port.socket.OnDataReceived = [this](TUdpSocket*, const uint8_t*, int, const std::string&, int) {
                ++replies;
            };
        }
        return true;
    }

    void Tick()
    {
        ++ticks;
        for (Port& port : ports) {
            port.socket.Drain();
            if (port.controllers.empty())
                continue;
            int c = port.controllers[port.next++ % port.controllers.size()];
            port.socket.RemoteHost = vtest::ControllerIp(c);
            port.socket.RemotePort = simPorts[size_t(c)];
            const std::vector<uint8_t>& frame = frames[size_t(c)];
            port.socket.Send(frame.data(), int(frame.size()));
        }
    }

    // Whether the controllers answered: replies read per tick.
    double RepliesPerTick() const { return ticks ? double(replies) / double(ticks) : 0; }

private:
    struct Port {
        TUdpSocket socket;
        std::vector<int> controllers;
        size_t next = 0;
    };
    std::vector<Port> ports;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> simPorts;
    long replies = 0;
    long ticks = 0;
};

// The server's own work: a second server with the same controllers behind
// channels that answer each request at once in memory (a state reply to a
// poll, the clock to a clock reading): no system call in the figure.
class TInstantChannel : public TVartekTransport {
public:
    bool Send(const uint8_t* data, int count, const std::string& host, int, bool& invalidHost) override
    {
        invalidHost = false;
        // Address and code: header bytes, never stuffed here.
        const int addr = count > 1 ? data[1] : 0;
        const int code = count > 4 ? data[4] : -1;
        pending = code == VartekCmd::GetTime
                      ? vtest::ReplyFrame(addr, VartekReplyCode::Time, {31, 12, 99, 23, 59, 58})
                      : vtest::ReplyFrame(addr, VartekReplyCode::State, {1, 0x34, 0x12, 5, 1, 2, 3, 4, 0, 0, 0, 0});
        from = host;
        return true;
    }
    void Drain() override
    {
        if (!pending.empty() && OnDatagram)
            OnDatagram(this, pending.data(), int(pending.size()), from, 2048);
        pending.clear();
    }

private:
    std::vector<uint8_t> pending;
    std::string from;
};

bool Ok(const char* what, HRESULT hr)
{
    if (SUCCEEDED(hr))
        return true;
    std::fprintf(stderr, "server_bench: %s failed (0x%08X)\n", what, unsigned(hr));
    return false;
}

// A server object with the controllers; ports: the simulator's UDP port of
// each controller (any number for the instant channels).
IVartekEasyInterface* MakeServer(const Options& o, const std::vector<int>& ports, TVartekTransportFactory factory)
{
    IVartekEasyInterface* obj = nullptr;
    if (!Ok("create", VartekCreateEasyInterface(nullptr, IID_IVartekEasyInterface, reinterpret_cast<void**>(&obj))))
        return nullptr;
    if (factory)
        VartekSetTransportFactory(obj, std::move(factory));
    BSTR noAuth = Bstr("");
    bool ok = true;
    for (int i = 0; i < o.controllers && ok; ++i) {
        BSTR ip = Bstr(vtest::ControllerIp(i));
        ok = Ok("CreateVartek", obj->CreateVartek(i + 1, i % 250 + 1, ports[size_t(i)], 2, ip, noAuth));
        SysFreeString(ip);
    }
    SysFreeString(noAuth);
    if (ok && Ok("CreatePollers", obj->CreatePollers()) && Ok("OwnTimer", obj->put_OwnTimer(0)) &&
        Ok("Active", obj->put_Active(1)))
        return obj;
    obj->Release();
    return nullptr;
}

int Run(const Options& o)
{
    vtest::TTempRegistry registry("vartek-bench-reg");
    vtest::TSimulator sim(o.sim);
    std::vector<std::string> args;
    for (int i = 0; i < o.controllers; ++i) {
        args.push_back("-c");
        args.push_back("udp=" + vtest::ControllerIp(i) + ":0,name=c" + std::to_string(i + 1));
    }
    if (!sim.Start(args)) {
        std::fprintf(stderr, "server_bench: %s did not start\n", o.sim.c_str());
        return 1;
    }

    // The server's ports, then those of the bare exchanges.
    int base = vtest::FreeUdpPorts(2 * o.ports);
    if (base <= 0) {
        std::fprintf(stderr, "server_bench: no %d free local ports\n", 2 * o.ports);
        return 1;
    }
    vcom::RegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, "Software\\Norvix\\VartekControl") != ERROR_SUCCESS ||
        key.SetDword("BasePort", DWORD(base)) != ERROR_SUCCESS ||
        key.SetDword("PortRange", DWORD(o.ports)) != ERROR_SUCCESS ||
        key.SetString("LocalAddress", "127.0.0.1") != ERROR_SUCCESS) {
        std::fprintf(stderr, "server_bench: cannot store the server's settings\n");
        return 1;
    }

    std::vector<int> simPorts;
    for (int i = 0; i < o.controllers; ++i) {
        simPorts.push_back(sim.UdpPort("c" + std::to_string(i + 1)));
        if (simPorts.back() <= 0) {
            std::fprintf(stderr, "server_bench: controller c%d has no port\n", i + 1);
            return 1;
        }
    }
    IVartekEasyInterface* obj = MakeServer(o, simPorts, nullptr);
    if (!obj)
        return 1;

    // The host's timer: one tick per period, the CPU of each tick measured on
    // this thread only (the simulator runs in its own process).
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    TPeriodicCall timer(o.interval);
    std::vector<char> online(size_t(o.controllers), 0);
    int onlineCount = 0;
    double allOnlineMs = -1;
    int allOnlineTick = -1;
    const int maxWarmup = 4000;
    for (int tick = 0; tick < maxWarmup && allOnlineTick < 0; ++tick) {
        timer.Tick([&] { obj->TimerTick(); });
        for (int i = 0; i < o.controllers; ++i) {
            LONG status = 0;
            if (!online[size_t(i)] && SUCCEEDED(obj->IsOnline(i + 1, &status)) && status == 1) {
                online[size_t(i)] = 1;
                ++onlineCount;
            }
        }
        if (onlineCount == o.controllers) {
            allOnlineTick = tick + 1;
            allOnlineMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
    }
    if (allOnlineTick < 0) {
        std::fprintf(stderr, "server_bench: only %d of %d controllers answered within %d ticks\n", onlineCount,
                     o.controllers, maxWarmup);
        obj->Release();
        return 1;
    }

    // The three take turns, a tick each, so that the machine's ups and downs
    // fall on all of them alike.
    TBareExchanges bare;
    IVartekEasyInterface* own = MakeServer(o, simPorts, [](const TVartekChannelParams&, std::string&) {
        return std::make_unique<TInstantChannel>();
    });
    if (!own || !bare.Open(o, base + o.ports, simPorts)) {
        obj->Release();
        if (own)
            own->Release();
        return 1;
    }
    std::vector<double> cpu, bareCpu, ownCpu;
    const int warmup = 2 * (o.controllers / o.ports + 1);
    for (int tick = 0; tick < warmup + o.ticks; ++tick) {
        double server = timer.Tick([&] { obj->TimerTick(); });
        double alone = timer.Tick([&] { bare.Tick(); });
        double itself = timer.Tick([&] { own->TimerTick(); });
        if (tick < warmup)
            continue;
        cpu.push_back(server);
        bareCpu.push_back(alone);
        ownCpu.push_back(itself);
    }
    long rss = vtest::ResidentKiB();
    long answered = 0;
    for (int i = 0; i < o.controllers; i += std::max(1, o.controllers / 10))
        answered += sim.Requests("c" + std::to_string(i + 1)) > 0;
    obj->put_Active(0);
    obj->Release();
    own->put_Active(0);
    own->Release();

    TickFigures server = Figures(cpu);
    TickFigures alone = Figures(bareCpu);
    TickFigures itself = Figures(ownCpu);
    std::printf("| %-48s | %12s |\n", "automation server", "value");
    std::printf("|%s|%s|\n", std::string(50, '-').c_str(), std::string(14, '-').c_str());
    std::printf("| %-48s | %12d |\n", "controllers", o.controllers);
    std::printf("| %-48s | %12d |\n", "local ports", o.ports);
    std::printf("| %-48s | %12d |\n", "timer period, ms", o.interval);
    std::printf("| %-48s | %12.1f |\n", "every controller polled once, ms", allOnlineMs);
    std::printf("| %-48s | %12d |\n", "every controller polled once, ticks", allOnlineTick);
    std::printf("| %-48s | %12zu |\n", "ticks measured (all online), each", cpu.size());
    std::printf("| %-48s | %12.1f |\n", "CPU per tick, mean, us", server.mean);
    std::printf("| %-48s | %12.1f |\n", "CPU per tick, median, us", server.median);
    std::printf("| %-48s | %12.1f |\n", "CPU per tick, 95th percentile, us", server.p95);
    std::printf("| %-48s | %12ld |\n", "resident memory, KiB", rss);
    std::printf("| %-48s | %12ld |\n", "sampled controllers polled (of 10)", answered);
    std::printf("| %-48s | %12.1f |\n", "exchanges alone: CPU per tick, mean, us", alone.mean);
    std::printf("| %-48s | %12.1f |\n", "exchanges alone: CPU per tick, median, us", alone.median);
    std::printf("| %-48s | %12.1f |\n", "exchanges alone: CPU per tick, 95th pct, us", alone.p95);
    std::printf("| %-48s | %12.2f |\n", "exchanges alone: replies per tick", bare.RepliesPerTick());
    std::printf("| %-48s | %12.2f |\n", "server / exchanges alone, mean", alone.mean > 0 ? server.mean / alone.mean : 0);
    std::printf("| %-48s | %12.1f |\n", "own work, no system calls: CPU per tick, mean, us", itself.mean);
    std::printf("| %-48s | %12.1f |\n", "own work, no system calls: median, us", itself.median);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "server_bench: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--sim")
            o.sim = value();
        else if (a == "--controllers")
            o.controllers = std::atoi(value());
        else if (a == "--ports")
            o.ports = std::atoi(value());
        else if (a == "--ticks")
            o.ticks = std::atoi(value());
        else if (a == "--interval")
            o.interval = std::atoi(value());
        else {
            std::fprintf(stderr, "usage: server_bench [--sim PATH] [--controllers N] [--ports N] [--ticks N] "
                                 "[--interval MS]\n");
            return 2;
        }
    }
    if (o.controllers < 1 || o.controllers > 250 * 250 || o.ports < 1 || o.ports > 32 || o.ticks < 1 ||
        o.interval < 1) {
        std::fprintf(stderr, "server_bench: values out of range\n");
        return 2;
    }
    return Run(o);
}
