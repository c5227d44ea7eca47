// The gateway in this process against a mosquitto broker and one vartek-sim
// process playing many controllers, all on loopback. A producer thread adds
// events to the simulated journals at a steady rate, round robin over the
// controllers; the gateway's acknowledgement probe times each event from its
// arrival at the gateway and from its creation in the journal. Then a burst
// shows the throughput. Prints a table.
//
//   gateway_bench [--controllers N] [--ports N] [--rate EV/S] [--seconds S]
//                 [--period MS] [--burst N]
#include "Dmappdata.h"
#include "Gwgateway.h"
#include "Testchild.h"
#include "Testsim.h"
#include "Testsys.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#ifndef VARTEK_SIM_EXE
#define VARTEK_SIM_EXE "vartek-sim"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Defaults when a flag is absent: 1000 controllers over 32 local UDP ports, 100 events per second
// for 30 s, a 50 ms gateway timer and a burst of 5000 events.
struct Options {
    int controllers = 1000;
    int ports = 32;
    int rate = 100;
    int seconds = 30;
    int period = 50;
    int burst = 5000;
};

// CPU time of the calling thread only, in ms. Run calls it on the thread that spins the gateway's
// event loop, so the producer thread's work is left out.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}




// Takes v by value, so sorting leaves the caller's vector as it was; an empty sample gives -1,
// printed as -1.0. The index is q times the size, clamped to the last element: with 200 samples,
// 0.5 picks index 100, 0.99 picks 198 and 1.0 clamps 200 to 199, the maximum.
double Quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// Runs the event loop until done or ms have passed (done is looked at every
// 20 ms: the loop sleeps in between as the daemon's would).
bool Spin(QCoreApplication&, const std::function<bool()>& done, int ms)
{
    // The deadline is fixed before the loop starts, so ms bounds the whole wait.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || Clock::now() >= end)
            loop.quit();
    });
    check.start(20);
    // When done already holds, exec is skipped and no event is processed.
    if (!done())
        loop.exec();
    return done();
}

int Run(QCoreApplication& app, const Options& o)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The broker, without persistence: only the gateway is measured.
    const int brokerPort = vtest::FreeTcpPort();
    {
        QFile f(dir.filePath("mosquitto.conf"));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        // The broker runs under the effective user's name; root is written only when getpwuid
        // finds no entry.
        const passwd* pw = ::getpwuid(::geteuid());
        f.write(QStringLiteral("user %1\nlistener %2 127.0.0.1\nallow_anonymous true\nmax_queued_messages 0\n")
                    .arg(pw ? pw->pw_name : "root")
                    .arg(brokerPort)
                    .toUtf8());
    }
    vtest::TChild broker;
    if (!broker.Start({VARTEK_MOSQUITTO_EXE, "-c", dir.filePath("mosquitto.conf").toStdString()})) {
        std::fprintf(stderr, "gateway_bench: mosquitto did not start\n");
        return 1;
    }
    vtest::TSimulator sim(VARTEK_SIM_EXE);
    std::vector<std::string> args;
    // Each controller is a pair of arguments, "-c" and a spec; i = 0 gives port 0 and the name c1.
    // The name is what UdpPort and the event commands refer to later.
    for (int i = 0; i < o.controllers; ++i) {
        args.push_back("-c");
        args.push_back("udp=" + vtest::ControllerIp(i) + ":0,name=c" + std::to_string(i + 1));
    }
    if (!sim.Start(args)) {
        std::fprintf(stderr, "gateway_bench: vartek-sim did not start\n");
        return 1;
    }
    {
        TAppData data(nullptr, dir.path());
        data.SaveOnDestroy = false;
        for (int i = 0; i < o.controllers; ++i) {
            TVartekRow row;
            // Id i+1 matches the simulator name c(i+1), so an acknowledgement for id 7 and an
            // event added to c7 share one key in created.
            row.VARTEK_ID = int16_t(i + 1);
            row.NAME = QStringLiteral("Door %1").arg(i + 1);
            row.CON_TYPE = 2;
            row.ADDR = QString::fromStdString(vtest::ControllerIp(i));
            // The port is read back from the running simulator, so sim.Start must succeed before
            // this table is built.
            row.PORT = sim.UdpPort("c" + std::to_string(i + 1));
            data.cdsVartek.Append(std::move(row));
        }
        // The gateway reads this file through cfg.Controllers below; data goes out of scope before
        // the gateway is built.
        if (!data.SaveControllers(dir.filePath("controllers.dat"), true))
            return 1;
    }
    TGatewayConfig cfg;
    cfg.Host = "127.0.0.1";
    cfg.Port = brokerPort;
    cfg.ClientId = "gateway-bench";
    cfg.StateDir = dir.filePath("state").toStdString();
    cfg.Controllers = dir.filePath("controllers.dat").toStdString();
    cfg.PeriodMs = o.period;
    // The gateway gets a base found free for o.ports ports, with PortRange the same count, so by
    // default 1000 controllers share 32 local ports.
    cfg.BasePort = vtest::FreeUdpPorts(o.ports);
    cfg.PortRange = o.ports;
    cfg.LocalAddress = "127.0.0.1";

    TGateway gw(cfg);
    std::string error;
    bool configError = false;
    // Load must succeed before Start; either failure reports the text left in error.
    if (!gw.Load(error, configError) || !gw.Start(error)) {
        std::fprintf(stderr, "gateway_bench: %s\n", error.c_str());
        return 1;
    }
    bool ready = false;
    // The handler only sets a flag; it can run only while Spin below runs the event loop, within
    // 120 s.
    gw.OnReady = [&] { ready = true; };
    const auto t0 = Clock::now();
    if (!Spin(app, [&] { return ready; }, 120000)) {
        std::fprintf(stderr, "gateway_bench: not every controller came online in 120 s\n");
        return 1;
    }
    const double readyS = std::chrono::duration<double>(Clock::now() - t0).count();

    // Creation times of the events, by (controller, serial number).
    std::mutex lock;
    // The producer thread inserts and OnAcked, on the event-loop thread, erases; both hold lock.
    // Entries still here after the steady phase are reported as never acknowledged.
    std::map<std::pair<int, int>, Clock::time_point> created;
    std::vector<double> sinceArrival, sinceCreation;
    std::atomic<long> acked{0};
    // ns runs from the event's arrival at the gateway; the creation latency is taken here from the
    // producer's timestamp. An ack whose key is not in created adds to sinceArrival only.
    gw.OnAcked = [&](int id, int sn, qint64 ns) {
        ++acked;
        sinceArrival.push_back(double(ns) / 1e6);
        std::lock_guard<std::mutex> g(lock);
        auto it = created.find({id, sn});
        if (it != created.end()) {
            sinceCreation.push_back(std::chrono::duration<double, std::milli>(Clock::now() - it->second).count());
            created.erase(it);
        }
    };
    // Adds count events, one simulator command each. With rate > 0 event k is due at start +
    // k/rate seconds on an absolute schedule: at 100 per second event 250 is due at 2.5 s, and a
    // late command delays no later event's due time. Rate 0 sends back to back.
    auto produce = [&](int count, double rate, std::atomic<bool>& done) {
        const auto start = Clock::now();
        for (int k = 0; k < count; ++k) {
            if (rate > 0)
                std::this_thread::sleep_until(start + std::chrono::microseconds(long(k * 1e6 / rate)));
            // Round robin: with 1000 controllers k = 0 goes to c1, k = 999 to c1000 and k = 1000
            // back to c1.
            const int c = k % o.controllers + 1;
            const std::string r = sim.Command("event c" + std::to_string(c) + " 11 0 0");
            // A reply not starting with "ok " adds no entry, so that event never gets a creation
            // latency.
            if (r.rfind("ok ", 0) != 0)
                continue;
            std::lock_guard<std::mutex> g(lock);
            // The serial number follows "ok "; stoi reads from character 3.
            created[{c, std::stoi(r.substr(3))}] = Clock::now();
        }
        done = true;
    };

    // Steady: the rate of the goal.
    const int steadyCount = o.rate * o.seconds;
    std::atomic<bool> produced{false};
    const double cpu0 = ThreadCpuMs();
    const auto s0 = Clock::now();
    std::thread producer(produce, steadyCount, double(o.rate), std::ref(produced));
    Spin(app, [&] { return produced && acked >= steadyCount; }, (o.seconds + 30) * 1000);
    producer.join();
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
    // CPU and wall time both span from just before the producer starts to its join.
    const double cpuMs = ThreadCpuMs() - cpu0;
    const long steadyAcked = acked;
    // Read after the join and outside Spin, when neither the producer nor OnAcked can touch
    // created.
    const size_t lateMissing = created.size();
    const std::vector<double> steadyArrival = sinceArrival, steadyCreation = sinceCreation;
    const long rss = vtest::ResidentKiB();

    // Burst: events as fast as the control channel adds them.
    sinceArrival.clear();
    sinceCreation.clear();
    // acked and produced are reset so the burst waits for o.burst new acknowledgements; created
    // keeps what the steady phase left.
    acked = 0;
    produced = false;
    const auto b0 = Clock::now();
    std::thread burster(produce, o.burst, 0.0, std::ref(produced));
    Spin(app, [&] { return produced && acked >= o.burst; }, 120000);
    burster.join();
    const double burstS = std::chrono::duration<double>(Clock::now() - b0).count();
    const long burstAcked = acked;

    gw.Stop();
    broker.Stop(5000);

    // Timer ticks in the steady span: 30000 ms of wall time at a 50 ms period is 600 ticks, and
    // CPU ms over that gives the cost per tick.
    const double ticks = wallMs / o.period;
    std::printf("controllers %d on %d local UDP ports, timer %d ms; all online after %.1f s\n", o.controllers, o.ports,
                o.period, readyS);
    std::printf("steady: %d events at %d/s over %.1f s, %ld acknowledged, %zu never\n", steadyCount, o.rate,
                wallMs / 1e3, steadyAcked, lateMissing);
    std::printf("  %-44s %8s %8s %8s\n", "latency, ms", "median", "p99", "max");
    std::printf("  %-44s %8.1f %8.1f %8.1f\n", "arrival at the gateway -> broker ack", Quantile(steadyArrival, 0.5),
                Quantile(steadyArrival, 0.99), Quantile(steadyArrival, 1.0));
    std::printf("  %-44s %8.1f %8.1f %8.1f\n", "written to the journal -> broker ack", Quantile(steadyCreation, 0.5),
                Quantile(steadyCreation, 0.99), Quantile(steadyCreation, 1.0));
    std::printf("  gateway thread CPU: %.1f %% of one core, %.3f ms per %d ms tick\n", 100.0 * cpuMs / wallMs,
                cpuMs / ticks, o.period);
    std::printf("  resident memory: %.1f MiB\n", double(rss) / 1024.0);
    std::printf("burst: %d events added as fast as the simulator takes them, %ld acknowledged in %.1f s: %.0f events/s\n",
                o.burst, burstAcked, burstS, double(burstAcked) / burstS);
    // The exit status follows only the steady phase: 0 when at least steadyCount acknowledgements
    // came.
    return steadyAcked >= steadyCount ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument as the value; a flag given last exits with status 2. atoi
        // yields 0 for non-numeric text.
        auto value = [&]() -> int {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "gateway_bench: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return std::atoi(argv[++i]);
        };
        if (a == "--controllers")
            o.controllers = value();
        else if (a == "--ports")
            o.ports = value();
        else if (a == "--rate")
            o.rate = value();
        else if (a == "--seconds")
            o.seconds = value();
        else if (a == "--period")
            o.period = value();
        else if (a == "--burst")
            o.burst = value();
        else {
            std::fprintf(stderr,
                         "usage: gateway_bench [--controllers N] [--ports N] [--rate EV/S] [--seconds S] "
                         "[--period MS] [--burst N]\n");
            return 2;
        }
    }
    // The gateway's own lines (states of 1000 links) would drown the table.
    std::fflush(stderr);
    QCoreApplication app(argc, argv);
    return Run(app, o);
}
