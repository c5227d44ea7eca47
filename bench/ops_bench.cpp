// The configurator's bulk operations against a vartek-sim process over
// loopback UDP, each run timer-paced and reply-paced at the same timer
// period: wall time, exchanges (requests the simulator received) and the
// lower bound exchanges x round trip. Prints one table; not a test.
//
//   ops_bench [--quick] [--only download|upload|events|firmware]
//             [--timer MS] [--sim PATH]
#include "Testsim.h"
#include "Uvartekconnection.h"
#include "Uvartekdownloadop.h"
#include "Uvartekeventsop.h"
#include "Uvartekupgradeop.h"
#include "Uvartekuploadop.h"
#include "Varteklistitem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const Ip = "127.0.0.2";
const char* const Name = "c1";

// --quick swaps all three for 2000 cells, 8500 events and 32 KiB.
struct TSizes {
    int Cells = 20000;
    int Events = 65535;  // the journal's largest capacity
    int FirmwareBytes = 256 * 1024;
};

// Exchanges is the simulator's request count since the last resetcounts; Ok is the operation's own
// check.
struct TResult {
    double Seconds = 0;
    long Exchanges = 0;
    bool Ok = false;
};

// Sim is a reference, so the simulator must outlive the bench; every link gets BasePort and
// TimerMs through Setup.
struct TBench {
    vtest::TSimulator& Sim;
    TVartekRec Rec;
    int TimerMs = 55;
    int BasePort = 0;

    // Runs the event loop until done() holds (checked after every event),
    // at most limitMs.
    bool Loop(const std::function<bool()>& done, int limitMs = 30 * 60 * 1000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return done();
    }

    void Setup(TVartekConnection& conn, bool replyPaced)
    {
        conn.SetBasePort(BasePort);
        conn.SetTimerInterval(TimerMs);
        conn.SetLocalAddress("127.0.0.1");
        conn.SetReplyPaced(replyPaced);
    }

    // Mean time of one status poll and its reply, over a burst of polls
    // sent as soon as the previous reply is in.
    double RoundTripUs(int polls)
    {
        TVartekConnection conn(Rec);
        Setup(conn, false);
        // Timer 0 means nothing is sent on its own; every poll here comes from an explicit Tick.
        conn.SetTimerInterval(0);
        int replies = 0;
        conn.Events.OnState = [&](TVartekPoller*, int, TVartekState) { ++replies; };
        conn.Events.OnTime = [&](TVartekPoller*, int, TDateTime) { ++replies; };
        if (!conn.Open())
            return 0;
        auto waitReply = [&] {
            std::vector<int> fds = conn.Int().GetWatchDescriptors();
            if (fds.empty())
                return;
            // Only the first watched descriptor is polled, up to 1000 ms, for readable data; an
            // empty list returns at once.
            pollfd p{fds[0], POLLIN, 0};
            ::poll(&p, 1, 1000);
        };
        // Online first.
        for (int i = 0; i < 20 && replies < 5; ++i) {
            conn.Tick();
            waitReply();
        }
        conn.Tick();
        int first = replies;
        QElapsedTimer t;
        t.start();
        // Each pass waits for the reply to the previous tick before sending the next, so one
        // exchange is in flight at a time; 2000 replies in 100000 us give 50 us.
        for (int i = 0; i < polls; ++i) {
            waitReply();
            conn.Tick();
        }
        double us = double(t.nsecsElapsed()) / 1000.0;
        int got = replies - first;
        conn.Close();
        // 0 when no reply came; Row then prints bound and x bound as 0.
        return got > 0 ? us / got : 0;
    }

    // Runs a transfer to its result, timed from its start.
    TResult Transfer(TVartekOperation& op, bool replyPaced)
    {
        Setup(op.Conn(), replyPaced);
        // -1 while running, then 1 or 0 from Finished.
        int done = -1;
        QObject::connect(&op, &TVartekOperation::Finished, [&](const TOpResult& end) {
            const bool ok = end.IsOk();
            done = ok ? 1 : 0;
        });
        // Reset just before the start, so Exchanges covers this operation only.
        Sim.Command(std::string("resetcounts ") + Name);
        QElapsedTimer t;
        t.start();
        op.Start();
        Loop([&] { return done >= 0; });
        return TResult{t.nsecsElapsed() / 1e9, Sim.Requests(Name), done == 1};
    }

    TResult Download(bool replyPaced, std::unique_ptr<TVrkConfig>* image)
    {
        TVartekDownloadOp op(Rec);
        TResult r = Transfer(op, replyPaced);
        // TakeImage is called only after a successful download; otherwise image stays unchanged.
        if (image && r.Ok)
            *image = op.TakeImage();
        return r;
    }

    TResult Upload(bool replyPaced, const TVrkConfig& image)
    {
        TVartekUploadOp op(Rec);
        op.Image() = image;
        op.SetFull(true);
        // The restart and the pause before the result are not the transfer.
        op.SetRestartAllowed(false);
        op.SetResultDelay(0);
        TResult r = Transfer(op, replyPaced);
        // Also failed when the op counted any error, even if Finished reported success.
        r.Ok = r.Ok && op.ErrorCount() == 0;
        return r;
    }

    TResult Events(bool replyPaced, int expected)
    {
        TVartekEventsOp op(Rec);
        Setup(op.Conn(), replyPaced);
        bool fetched = false;
        // The fetch is over when the op returns to Idle.
        QObject::connect(&op, &TVartekEventsOp::StateChanged, [&](int s) {
            if (s == TVartekEventsOp::Idle)
                fetched = true;
        });
        Sim.Command(std::string("resetcounts ") + Name);
        QElapsedTimer t;
        t.start();
        op.Start();
        Loop([&] { return fetched; });
        // Ok only when exactly expected events were fetched.
        TResult r{t.nsecsElapsed() / 1e9, Sim.Requests(Name), op.Events().RecordCount() == expected};
        op.Cancel();
        return r;
    }

    // From the operator's yes to the end of the verification (the restart
    // and the controller's silence after it are left out).
    TResult Firmware(bool replyPaced, const QString& path)
    {
        TVartekUpgradeOp op(Rec);
        Setup(op.Conn(), replyPaced);
        op.Start();
        // Connecting and loading the file stay outside the timed span; either failing gives an
        // empty result with Ok false.
        if (!Loop([&] { return op.CurrentState() == TVartekUpgradeOp::Connected; }, 10000) || !op.LoadImage(path))
            return {};
        Sim.Command(std::string("resetcounts ") + Name);
        QElapsedTimer t;
        t.start();
        op.BeginTransfer();
        // The span ends when the state leaves both Loading and Verifying; only Restarting counts
        // as success.
        Loop([&] {
            return op.CurrentState() != TVartekUpgradeOp::Loading && op.CurrentState() != TVartekUpgradeOp::Verifying;
        });
        TResult r{t.nsecsElapsed() / 1e9, Sim.Requests(Name), op.CurrentState() == TVartekUpgradeOp::Restarting};
        op.Cancel();
        return r;
    }
};

void Row(const char* what, const char* mode, const TResult& r, double rttUs, double speedup)
{
    // The time exchanges would take back to back at the measured round trip: 40000 exchanges at 50
    // us give 2.0 s, and a 6 s wall time then shows 3.0 in x bound.
    double bound = r.Exchanges * rttUs / 1e6;
    char ratio[32] = "";
    // The speedup column stays empty for timer-paced rows, which pass 0.
    if (speedup > 0)
        std::snprintf(ratio, sizeof ratio, "%.1fx", speedup);
    std::printf("| %-38s | %-5s | %9.3f | %9ld | %10.3f | %7.1f | %7s |%s\n", what, mode, r.Seconds, r.Exchanges, bound,
                bound > 0 ? r.Seconds / bound : 0.0, ratio, r.Ok ? "" : " FAILED");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    TSizes sizes;
    std::string only;
    std::string simExe = VARTEK_SIM_EXE;
    int timerMs = 55;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--quick") {
            sizes = TSizes{2000, 8500, 32 * 1024};
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--sim" && i + 1 < argc) {
            simExe = argv[++i];
        } else if (a == "--timer" && i + 1 < argc) {
            timerMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: ops_bench [--quick] [--only download|upload|events|firmware] [--timer MS] "
                                 "[--sim PATH]\n");
            return 2;
        }
    }
    // Without --only every operation runs.
    auto wanted = [&](const char* name) { return only.empty() || only == name; };

    vtest::TSimulator sim(simExe);
    std::string spec = std::string("udp=") + Ip + ":0,name=" + Name + ",cells=" + std::to_string(sizes.Cells) +
                       ",events=" + std::to_string(sizes.Events) + ",silence=1";
    if (!sim.Start({"-c", spec})) {
        std::fprintf(stderr, "ops_bench: %s does not start\n", simExe.c_str());
        return 1;
    }
    // BasePort is set right after, from the process id.
    TBench bench{sim,
                 TVartekRec{1, QStringLiteral("bench"), VartekConType::Udp, QString::fromLatin1(Ip), sim.UdpPort(Name),
                            QString()},
                 timerMs, 0};
    // A free range of local ports for the links (one at a time).
    bench.BasePort = 42000 + int(::getpid() % 1000) * 16;

    // Measured once before the table; every row's bound uses this value.
    double rtt = bench.RoundTripUs(2000);
    std::printf("vartek-sim over loopback UDP, timer %d ms; round trip of a status poll %.1f us "
                "(mean of a burst of 2000)\n\n",
                timerMs, rtt);
    std::printf("| %-38s | %-5s | %9s | %9s | %10s | %7s | %7s |\n", "operation", "paced", "wall s", "exchanges",
                "bound s", "x bound", "speedup");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(7, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(12, '-').c_str(),
                std::string(9, '-').c_str(), std::string(9, '-').c_str());
    std::fflush(stdout);

    // Timer-paced first, then reply-paced; speedup is timer wall over reply wall, so 12 s and 3 s
    // give 4.0x.
    auto pair = [&](const std::string& what, const std::function<TResult(bool)>& run) {
        TResult timer = run(false);
        TResult reply = run(true);
        Row(what.c_str(), "timer", timer, rtt, 0);
        Row(what.c_str(), "reply", reply, rtt, reply.Seconds > 0 ? timer.Seconds / reply.Seconds : 0);
    };

    std::unique_ptr<TVrkConfig> image;
    // An untimed reply-paced download captures the image; without one the upload rows are skipped.
    if (wanted("download") || wanted("upload"))
        bench.Download(true, &image);  // the image the upload writes back
    if (wanted("download"))
        pair("download, " + std::to_string(sizes.Cells) + " cells",
             [&](bool replyPaced) { return bench.Download(replyPaced, nullptr); });
    if (wanted("upload") && image)
        pair("upload + verification, " + std::to_string(sizes.Cells) + " cells",
             [&](bool replyPaced) { return bench.Upload(replyPaced, *image); });
    if (wanted("events")) {
        // Filled before both runs; each run must fetch exactly sizes.Events events.
        sim.Command(std::string("journal ") + Name + " 1 " + std::to_string(sizes.Events) + " 26");
        pair("journal, " + std::to_string(sizes.Events) + " events",
             [&](bool replyPaced) { return bench.Events(replyPaced, sizes.Events); });
    }
    if (wanted("firmware")) {
        QTemporaryDir dir;
        QString path = dir.filePath("fw.bin");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            QByteArray bytes(sizes.FirmwareBytes, '\0');
            // Values 1 to 251 repeating, never zero: byte 250 is 251 and byte 251 wraps to 1. The
            // folder lives until this block ends, after both runs.
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char(1 + i % 251);
            f.write(bytes);
            f.close();
        }
        pair("firmware, " + std::to_string(sizes.FirmwareBytes / 1024) + " KiB (write + read back)",
             [&](bool replyPaced) { return bench.Firmware(replyPaced, path); });
    }
    std::printf("\nexchanges: requests the simulator received (each answered once); bound: exchanges x round "
                "trip; x bound: wall / bound; speedup: timer-paced wall / reply-paced wall\n");
    if (wanted("download")) {
        // The worst case of a card waiting for an access decision: every poll
        // is answered by its access request, and none may call the next.
        sim.Command(std::string("card ") + Name + " 1 1234567");
        TResult r = bench.Download(true, nullptr);
        const std::string json = sim.Command(std::string("counts ") + Name);
        long polls = 0;
        // Reads the number after the key "0" in the counts reply; when the key is absent polls
        // stays 0 and every request counts as data.
        if (size_t at = json.find("\"0\":"); at != std::string::npos)
            polls = std::atol(json.c_str() + at + 4);
        const long data = r.Exchanges - polls;
        std::printf("\ncard waiting, reply-paced download of %d cells: %s in %.3f s, %ld requests for %ld data "
                    "replies: %.2f requests per data reply (at most 2)\n",
                    sizes.Cells, r.Ok ? "complete" : "FAILED", r.Seconds, r.Exchanges, data,
                    data > 0 ? double(r.Exchanges) / double(data) : 0.0);
    }
    // Always 0; failures show only as FAILED in the table.
    return 0;
}
