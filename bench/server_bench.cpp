// The automation server polling many simulated controllers over loopback UDP:
// CPU time of its timer tick, time until every controller answered once, and
// resident memory. One vartek-sim process plays all the controllers. Then
// the same exchanges with no server around them (prebuilt poll frames sent
// and replies read through the same sockets): what the exchanges alone cost.
//
//   server_bench [--sim PATH] [--controllers N] [--ports N] [--ticks N]
//                [--interval MS]
#include "Com.h"
#include "Testsim.h"
#include "Testsys.h"
#include "Udpsocket.h"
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
// the next controller its poll, once per period, as the server's pollers do
// (controller i on port i mod ports). Returns the CPU of each measured tick;
// repliesPerTick tells whether the controllers answered.
std::vector<double> ExchangesAlone(const Options& o, int base, const std::vector<int>& simPorts,
                                   double& repliesPerTick)
{
    struct Port {
        TUdpSocket socket;
        std::vector<int> controllers;
        size_t next = 0;
    };
    std::vector<Port> ports(size_t(o.ports));
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < o.controllers; ++i) {
        TVartekRequest poll(i % 250 + 1, "");
        poll.Poll();
        poll.SetPacked(true);
        frames.emplace_back(poll.GetPtr(), poll.GetPtr() + poll.GetLength());
        ports[size_t(i % o.ports)].controllers.push_back(i);
    }
    long replies = 0;
    for (int p = 0; p < o.ports; ++p) {
        Port& port = ports[size_t(p)];
        if (!port.socket.Open("127.0.0.1", base + p)) {
            std::fprintf(stderr, "server_bench: port %d: %s\n", base + p, port.socket.LastError().c_str());
            return {};
        }
        port.socket.OnDataReceived = [&](TUdpSocket*, const uint8_t*, int, const std::string&, int) { ++replies; };
    }
    TPeriodicCall timer(o.interval);
    std::vector<double> cpu;
    const int warmup = 20;
    for (int tick = 0; tick < warmup + o.ticks; ++tick) {
        double spent = timer.Tick([&] {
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
        });
        if (tick >= warmup)
            cpu.push_back(spent);
    }
    repliesPerTick = double(replies) / double(warmup + o.ticks);
    return cpu;
}

bool Ok(const char* what, HRESULT hr)
{
    if (SUCCEEDED(hr))
        return true;
    std::fprintf(stderr, "server_bench: %s failed (0x%08X)\n", what, unsigned(hr));
    return false;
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

    int base = vtest::FreeUdpPorts(o.ports);
    if (base <= 0) {
        std::fprintf(stderr, "server_bench: no %d free local ports\n", o.ports);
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

    IVartekEasyInterface* obj = nullptr;
    if (!Ok("create", VartekCreateEasyInterface(nullptr, IID_IVartekEasyInterface, reinterpret_cast<void**>(&obj))))
        return 1;
    BSTR noAuth = Bstr("");
    std::vector<int> simPorts;
    for (int i = 0; i < o.controllers; ++i) {
        int port = sim.UdpPort("c" + std::to_string(i + 1));
        simPorts.push_back(port);
        BSTR ip = Bstr(vtest::ControllerIp(i));
        HRESULT hr = obj->CreateVartek(i + 1, i % 250 + 1, port, 2, ip, noAuth);
        SysFreeString(ip);
        if (port <= 0 || !Ok("CreateVartek", hr))
            return 1;
    }
    SysFreeString(noAuth);
    if (!Ok("CreatePollers", obj->CreatePollers()) || !Ok("OwnTimer", obj->put_OwnTimer(0)) ||
        !Ok("Active", obj->put_Active(1)))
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
    std::vector<double> cpu;
    const int maxWarmup = 4000;
    for (int tick = 0; tick < maxWarmup + o.ticks; ++tick) {
        double spent = timer.Tick([&] { obj->TimerTick(); });
        if (allOnlineTick < 0) {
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
            continue;
        }
        cpu.push_back(spent);
        if (int(cpu.size()) >= o.ticks)
            break;
    }
    long rss = vtest::ResidentKiB();
    long answered = 0;
    for (int i = 0; i < o.controllers; i += std::max(1, o.controllers / 10))
        answered += sim.Requests("c" + std::to_string(i + 1)) > 0;
    obj->put_Active(0);
    obj->Release();
    double aloneReplies = 0;
    std::vector<double> aloneCpu = ExchangesAlone(o, base, simPorts, aloneReplies);
    if (aloneCpu.empty())
        return 1;
    TickFigures alone = Figures(aloneCpu);

    if (allOnlineTick < 0) {
        std::fprintf(stderr, "server_bench: only %d of %d controllers answered within %d ticks\n", onlineCount,
                     o.controllers, maxWarmup);
        return 1;
    }
    TickFigures server = Figures(cpu);
    std::printf("| %-44s | %12s |\n", "automation server", "value");
    std::printf("|%s|%s|\n", std::string(46, '-').c_str(), std::string(14, '-').c_str());
    std::printf("| %-44s | %12d |\n", "controllers", o.controllers);
    std::printf("| %-44s | %12d |\n", "local ports", o.ports);
    std::printf("| %-44s | %12d |\n", "timer period, ms", o.interval);
    std::printf("| %-44s | %12.1f |\n", "every controller polled once, ms", allOnlineMs);
    std::printf("| %-44s | %12d |\n", "every controller polled once, ticks", allOnlineTick);
    std::printf("| %-44s | %12zu |\n", "ticks measured (all online)", cpu.size());
    std::printf("| %-44s | %12.1f |\n", "CPU per tick, mean, us", server.mean);
    std::printf("| %-44s | %12.1f |\n", "CPU per tick, median, us", server.median);
    std::printf("| %-44s | %12.1f |\n", "CPU per tick, 95th percentile, us", server.p95);
    std::printf("| %-44s | %12ld |\n", "resident memory, KiB", rss);
    std::printf("| %-44s | %12ld |\n", "sampled controllers polled (of 10)", answered);
    std::printf("| %-44s | %12.1f |\n", "exchanges alone: CPU per tick, mean, us", alone.mean);
    std::printf("| %-44s | %12.1f |\n", "exchanges alone: CPU per tick, median, us", alone.median);
    std::printf("| %-44s | %12.1f |\n", "exchanges alone: CPU per tick, 95th pct, us", alone.p95);
    std::printf("| %-44s | %12.2f |\n", "exchanges alone: replies per tick", aloneReplies);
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
