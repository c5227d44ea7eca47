// Replies pacing the bulk phases: the same exchanges in far fewer timer
// ticks, no extra steps outside the bulk phases, and timeouts that still
// count the timer's ticks only.
#include "TransferUtil.h"

#include "OpRecorder.h"

#include "Urdrmodeop.h"
#include "Urelayop.h"
#include "Urestartop.h"
#include "Uvartekdownloadop.h"
#include "Uvartekeventsop.h"
#include "Uvartekinfoop.h"
#include "Uvartektimeop.h"
#include "Uvartekupgradeop.h"
#include "Uvartekuploadop.h"

#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace {

// Timer ticks and exchanges of one run of an operation.
struct TRunCount {
    int Ticks = 0;
    int DataSteps = 0;
    int64_t Exchanges = 0;
    bool Ok = false;
    // Exchanges of the operation's own requests (no polls, no clock readings).
    int64_t Data = 0;
};

int64_t DataExchanges(const TSimController& c)
{
    return c.Requests() - c.Count(VartekCmd::Poll) - c.Count(VartekCmd::GetTime);
}

// One operation from start to end against a fresh simulator, paced as asked.
using TOpRun = std::function<TRunCount(bool replyPaced)>;

template <class Op>
TRunCount RunTransfer(TOpsHarness& h, Op& op, bool replyPaced, int maxSteps)
{
    h.Prepare(op.Conn());
    op.Conn().SetReplyPaced(replyPaced);
    int done = -1;
    QObject::connect(&op, &TVartekOperation::Finished, [&](const TOpResult& end) {
        const bool ok = end.IsOk();
        done = ok ? 1 : 0;
    });
    EXPECT_TRUE(op.Start());
    bool ended = h.RunUntil(
        op.Conn(), [&] { return done >= 0; }, maxSteps);
    return TRunCount{op.Conn().TickCount(), op.Conn().DataSteps(), h.ctl->Requests(), ended && done == 1,
                     DataExchanges(*h.ctl)};
}

TRunCount DownloadRun(bool replyPaced)
{
    TOpsHarness h;
    h.Start(TransferSpec(3000));
    FillSimMemory(*h.ctl);
    TVartekDownloadOp op(h.UdpRec());
    return RunTransfer(h, op, replyPaced, 2000);
}

TRunCount UploadRun(bool replyPaced)
{
    TOpsHarness h;
    h.Start(TransferSpec(3000));
    TVartekUploadOp op(h.UdpRec());
    // The controller's own contents with every cell marked: all written,
    // all read back.
    auto image = ImageOfSim(*h.ctl);
    for (int i = 0; i < image->CellCount; ++i)
        image->Cells[size_t(i)].Changed = true;
    op.Image() = *image;
    op.SetFull(true);
    return RunTransfer(h, op, replyPaced, 2000);
}

TRunCount EventsRun(bool replyPaced)
{
    TOpsHarness h;
    TSimControllerSpec spec = TransferSpec(1000, false, 56, "127.0.0.4");
    spec.Settings.Events = 10000;
    h.Start(spec);
    h.ctl->FillJournal(1, 9000, 26);
    TVartekEventsOp op(h.UdpRec(3));
    h.Prepare(op.Conn());
    op.Conn().SetReplyPaced(replyPaced);
    EXPECT_TRUE(op.Start());
    bool ended = h.RunUntil(
        op.Conn(), [&] { return op.State() == TVartekEventsOp::Idle && op.Events().RecordCount() > 0; }, 2000);
    return TRunCount{op.Conn().TickCount(), op.Conn().DataSteps(), h.ctl->Requests(),
                     ended && op.Events().RecordCount() == 9000, DataExchanges(*h.ctl)};
}

TRunCount FirmwareRun(bool replyPaced)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.9");
    TVartekUpgradeOp op(h.UdpRec());
    h.Prepare(op.Conn());
    op.Conn().SetReplyPaced(replyPaced);
    QTemporaryDir dir;
    QFile f(dir.filePath("fw.bin"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(128 * 150, '\x5A'));
    f.close();
    op.Start();
    EXPECT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.CurrentState() == TVartekUpgradeOp::Connected; }, 50));
    EXPECT_TRUE(op.LoadImage(f.fileName()));
    EXPECT_TRUE(op.BeginTransfer());
    bool ended = h.RunUntil(
        op.Conn(),
        [&] {
            return op.CurrentState() != TVartekUpgradeOp::Loading && op.CurrentState() != TVartekUpgradeOp::Verifying;
        },
        2000);
    return TRunCount{op.Conn().TickCount(), op.Conn().DataSteps(), h.ctl->Requests(),
                     ended && op.CurrentState() == TVartekUpgradeOp::Restarting, DataExchanges(*h.ctl)};
}

// Timer ticks an operation took from its start until done() held, and the
// steps replies ran meanwhile; Ticks is -1 when done() never held.
struct TPhaseRun {
    int Ticks = -1;
    int DataSteps = 0;
    int64_t Requests = 0;
};

// The simulator answers and the replies run their steps, with no tick, for
// as long as each reply brings another.
void Settle(TOpsHarness& h, TVartekConnection& conn)
{
    h.server.RunOnce(0);
    for (int i = 0; i < TOpsHarness::MaxRepliesPerStep && conn.Watching(); ++i) {
        const int before = conn.DataSteps();
        QCoreApplication::processEvents();
        if (conn.DataSteps() == before)
            break;
        h.server.RunOnce(0);
    }
}

template <class Op, class Done>
TPhaseRun RunPhases(TOpsHarness& h, Op& op, bool replyPaced, Done done)
{
    h.Prepare(op.Conn());
    op.Conn().SetReplyPaced(replyPaced);
    TPhaseRun run;
    if (!op.Start())
        return run;
    Settle(h, op.Conn());
    if (!h.RunUntil(op.Conn(), done, 200))
        return run;
    run.Ticks = op.Conn().TickCount();
    run.DataSteps = op.Conn().DataSteps();
    run.Requests = h.ctl->Requests();
    return run;
}

// Each case: one operation against a fresh simulator, run until its work is
// done (for a restart: until the controller has the request; it takes it in
// silence, which only the timer can tell).
using TPhaseCase = std::function<TPhaseRun(bool replyPaced)>;

TPhaseRun DownloadPhases(bool replyPaced)
{
    TOpsHarness h;
    h.Start(TransferSpec(200));
    TVartekDownloadOp op(h.UdpRec());
    TOpRecorder rec(op);
    return RunPhases(h, op, replyPaced, [&] { return rec.Result == true; });
}

TPhaseRun UploadPhases(bool replyPaced)
{
    TOpsHarness h;
    h.Start(TransferSpec(200));
    TVartekUploadOp op(h.UdpRec());
    op.Image() = *ImageOfSim(*h.ctl);
    op.SetFull(true);
    TOpRecorder rec(op);
    TPhaseRun run =
        RunPhases(h, op, replyPaced, [&] { return rec.Result == true && h.ctl->Count(VartekCmd::Restart) == 1; });
    EXPECT_TRUE(op.RestartWanted());
    return run;
}

TPhaseRun EventsPhases(bool replyPaced)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.4");
    h.ctl->FillJournal(1, 500, 26);
    TVartekEventsOp op(h.UdpRec(3));
    op.SetReadOnce(true);
    TOpRecorder rec(op);
    TPhaseRun run = RunPhases(h, op, replyPaced, [&] { return rec.Result == true; });
    EXPECT_EQ(op.Events().RecordCount(), 500);
    return run;
}

TPhaseRun InfoPhases(bool replyPaced)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.5");
    TVartekInfoOp op(h.UdpRec());
    TOpRecorder rec(op);
    return RunPhases(h, op, replyPaced, [&] { return rec.Result == true; });
}

TPhaseRun RelayPhases(bool replyPaced)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.6");
    TRelayOp op(h.UdpRec());
    op.SetCommand(0, TRelayOp::On, 0);
    TOpRecorder rec(op);
    return RunPhases(h, op, replyPaced, [&] { return rec.Result == true; });
}

TPhaseRun ClockPhases(bool replyPaced)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.7");
    TVartekTimeOp op(h.UdpRec());
    op.SetTask(TVartekTimeOp::Read);
    TOpRecorder rec(op);
    return RunPhases(h, op, replyPaced, [&] { return rec.Result == true; });
}

TPhaseRun ReaderModesPhases(bool replyPaced)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.8");
    TRdrModeOp op(h.UdpRec());
    op.SetTask(TRdrModeOp::Read);
    TOpRecorder rec(op);
    return RunPhases(h, op, replyPaced, [&] { return rec.Result == true; });
}

TPhaseRun FirmwareConnectPhases(bool replyPaced)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.10");
    TVartekUpgradeOp op(h.UdpRec());
    return RunPhases(h, op, replyPaced, [&] { return op.CurrentState() == TVartekUpgradeOp::Connected; });
}

TPhaseRun RestartPhases(bool replyPaced)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.9");
    TRestartOp op(h.UdpRec());
    h.Prepare(op.Conn());
    op.Conn().SetReplyPaced(replyPaced);
    TPhaseRun run;
    op.Execute(2);
    Settle(h, op.Conn());
    if (!h.RunUntil(
            op.Conn(), [&] { return h.ctl->Count(VartekCmd::Restart) == 1; }, 200))
        return run;
    return TPhaseRun{op.Conn().TickCount(), op.Conn().DataSteps(), h.ctl->Requests()};
}

}  // namespace

// Every phase that waits for the controller runs on its replies: the whole
// operation (connecting, parameters, version, the transfer, a closing
// restart) takes only the timer's first tick, which comes at the start,
// where the timer alone takes a tick or more per phase. Each request still
// follows a reply or a tick.
TEST(Pacing, EveryPhaseWaitingForTheControllerRunsOnItsReplies)
{
    struct Case {
        const char* name;
        TPhaseCase run;
    };
    const Case cases[] = {
        {"download", DownloadPhases}, {"upload", UploadPhases},     {"events", EventsPhases},
        {"info", InfoPhases},         {"relay", RelayPhases},       {"clock", ClockPhases},
        {"reader modes", ReaderModesPhases}, {"firmware, connecting", FirmwareConnectPhases},
        {"restart", RestartPhases},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPhaseRun timer = c.run(false);
        TPhaseRun reply = c.run(true);
        ASSERT_GE(timer.Ticks, 0);
        ASSERT_GE(reply.Ticks, 0);
        EXPECT_EQ(timer.DataSteps, 0);
        EXPECT_EQ(reply.Ticks, 1) << "timer-paced: " << timer.Ticks;
        EXPECT_GT(timer.Ticks, 1);
        EXPECT_LE(reply.Requests, reply.Ticks + reply.DataSteps);
    }
}

TEST(Pacing, RepliesCarryTheSameExchangesInAFractionOfTheTimerTicks)
{
    struct Case {
        const char* name;
        TOpRun run;
    };
    const Case cases[] = {
        {"download", DownloadRun},
        {"upload", UploadRun},
        {"events", EventsRun},
        {"firmware", FirmwareRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRunCount timer = c.run(false);
        TRunCount reply = c.run(true);
        ASSERT_TRUE(timer.Ok);
        ASSERT_TRUE(reply.Ok);
        EXPECT_EQ(timer.DataSteps, 0);
        // The same work; polls that would only follow polls wait for the timer.
        EXPECT_EQ(reply.Data, timer.Data);
        EXPECT_LE(reply.Exchanges, timer.Exchanges);
        EXPECT_GT(timer.Exchanges, 100);
        // Timer-paced: at least one tick an exchange.
        EXPECT_GE(timer.Ticks, timer.Exchanges);
        // Reply-paced: only the phases around the bulk one wait for ticks.
        EXPECT_LT(reply.Ticks * 10, timer.Ticks) << reply.Ticks << " vs " << timer.Ticks;
        EXPECT_GE(reply.DataSteps, reply.Exchanges - reply.Ticks);
    }
}

// Outside a bulk phase the link is polled at the timer's pace even with
// pacing on: a journal read to its end leaves an idle controller polled once
// a tick, no step between ticks.
TEST(Pacing, AnIdleControllerIsPolledOnlyByTheTimer)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.4");
    h.ctl->FillJournal(1, 300, 26);
    TVartekEventsOp op(h.UdpRec(3));
    h.Prepare(op.Conn());
    op.Conn().SetReplyPaced(true);
    ASSERT_TRUE(op.Start());
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.State() == TVartekEventsOp::Idle && op.Events().RecordCount() == 300; }, 200));
    EXPECT_FALSE(op.Conn().Bulk());
    EXPECT_FALSE(op.Conn().Watching());
    const int steps = op.Conn().DataSteps();
    const int64_t before = h.ctl->Requests();
    const int ticks = 40;
    for (int i = 0; i < ticks; ++i) {
        h.Step(op.Conn());
        // Whatever the event loop holds runs too: nothing may step the link.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(op.Conn().DataSteps(), steps);
    const int64_t polled = h.ctl->Requests() - before;
    EXPECT_LE(polled, ticks);
    EXPECT_GE(polled, ticks / 2);
}

// A silent controller goes offline after the same number of timer ticks
// with pacing on, even while datagrams of another host keep waking the link.
TEST(Pacing, TimeoutsCountTimerTicksOnly)
{
    auto ticksToOffline = [](bool replyPaced, bool strays) {
        TOpsHarness h;
        h.StartUdp("127.0.0.1");
        TVartekConnection conn(h.UdpRec());
        h.Prepare(conn);
        conn.SetReplyPaced(replyPaced);
        int online = -1;
        conn.Events.OnComm = [&](TVartekPoller*, int, int on) { online = on; };
        EXPECT_TRUE(conn.Open());
        EXPECT_TRUE(h.RunUntil(
            conn, [&] { return online == 1; }, 20));
        conn.SetBulk(true);
        EXPECT_EQ(conn.Watching(), replyPaced);
        h.ctl->Faults().DropEvery = 1;
        int stray = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.99", &from.sin_addr);
        EXPECT_EQ(bind(stray, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        to.sin_port = htons(static_cast<uint16_t>(conn.Int().GetPoller(0)->GetPortNum()));
        const uint8_t junk[] = {0xF2, 0x01, 0x00, 0x00};
        int ticks = 0;
        for (; ticks < 200 && online != 0; ++ticks) {
            conn.Tick();
            h.server.RunOnce(0);
            for (int i = 0; strays && i < 3; ++i) {
                sendto(stray, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();
            h.clock.Advance(TOpsHarness::TickMs);
        }
        close(stray);
        EXPECT_EQ(online, 0);
        return std::pair<int, int>{ticks, conn.DataSteps()};
    };
    auto timer = ticksToOffline(false, true);
    auto quiet = ticksToOffline(true, false);
    auto woken = ticksToOffline(true, true);
    EXPECT_EQ(timer.second, 0);
    EXPECT_EQ(quiet.second, 0);
    EXPECT_GT(woken.second, 0);
    EXPECT_EQ(quiet.first, timer.first);
    EXPECT_EQ(woken.first, timer.first);
    // MaxConnect unanswered requests of MaxTick ticks each.
    EXPECT_GE(timer.first, 3 * 10);
}

// A lost link ends the bulk phase: an operation left in it (nothing queued
// any more) must not have the returning controller polled at reply speed.
TEST(Pacing, ALostLinkEndsTheBulkPhase)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.1");
    TVartekConnection conn(h.UdpRec());
    h.Prepare(conn);
    conn.SetReplyPaced(true);
    int online = -1;
    conn.Events.OnComm = [&](TVartekPoller*, int, int on) { online = on; };
    ASSERT_TRUE(conn.Open());
    ASSERT_TRUE(h.RunUntil(
        conn, [&] { return online == 1; }, 20));
    conn.SetBulk(true);
    EXPECT_TRUE(conn.Watching());
    h.ctl->Faults().DropEvery = 1;
    ASSERT_TRUE(h.RunUntil(
        conn, [&] { return online == 0; }, 100));
    EXPECT_FALSE(conn.Bulk());
    EXPECT_FALSE(conn.Watching());
    h.ctl->Faults().DropEvery = 0;
    ASSERT_TRUE(h.RunUntil(
        conn, [&] { return online == 1; }, 100));
    const int steps = conn.DataSteps();
    const int64_t before = h.ctl->Requests();
    for (int i = 0; i < 20; ++i)
        h.Step(conn);
    EXPECT_EQ(conn.DataSteps(), steps);
    EXPECT_LE(h.ctl->Requests() - before, 20);
}
