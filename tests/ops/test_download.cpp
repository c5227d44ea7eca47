// The configuration download against the simulated controller: whole
// images compared field by field, the old controller kind, cell batches,
// refusals, cancel and link loss, and the same over a serial line.
#include "TransferUtil.h"
#include "Uvartekdownloadop.h"

#include "Vartekrequest.h"
#include "Xcommport.h"

#include <QSignalSpy>

#include <chrono>

namespace {

// Wraps a transfer run of the download operation and reads back the frames it sent.
struct DownloadRun : TTransferRun<TVartekDownloadOp> {
    using TTransferRun::TTransferRun;

    // First cell numbers of the cell requests sent, in order.
    std::vector<int> CellStarts() const
    {
        std::vector<int> starts;
        for (const auto& s : op.Sent())
            if (s.Code == VartekCmd::GetCells)
                starts.push_back(s.Own[0] | s.Own[1] << 8);
        return starts;
    }

    int SentCount(int code) const
    {
        int n = 0;
        for (const auto& s : op.Sent())
            n += s.Code == code;
        return n;
    }
};

}  // namespace

TEST(Download, FullControllerOf20000CellsEqualsItsMemory)
{
    TOpsHarness h;
    h.Start(TransferSpec(20000));
    FillSimMemory(*h.ctl);
    DownloadRun run(h, h.UdpRec());
    auto t0 = std::chrono::steady_clock::now();
    // Up to 4000 ticks are allowed. The timing check below guards only the test's own speed.
    ASSERT_TRUE(run.Run(4000));
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 20.0) << "a full download belongs in bench/ if it is this slow";
    EXPECT_EQ(run.done, 1);
    EXPECT_TRUE(run.messages.empty());
    EXPECT_TRUE(run.op.Extended());
    // The extended kind asks for its time zones in four requests.
    EXPECT_EQ(run.SentCount(VartekCmd::GetTimeZone), 4);
    EXPECT_EQ(run.op.CellsReceived(), 20000);
    // A batch of 56 cells after each status poll: two timer ticks a batch,
    // or a few ticks in all when replies pace the reading.
    if (OpsReplyPaced())
        EXPECT_LT(run.op.Conn().TickCount(), 20);
    else
        EXPECT_GT(run.op.Conn().TickCount(), 2 * 20000 / 56);
    // 20000 cells in batches of 56 make 357 full batches plus one batch of 8, so 358 cell requests
    // in all.
    EXPECT_EQ(run.CellStarts().size(), 358u);
    EXPECT_EQ(run.op.Progress(), 100);
    // The downloaded image must equal the simulator's memory, field by field.
    EXPECT_TRUE(SameImage(*ImageOfSim(*h.ctl), run.op.Image()));
    EXPECT_EQ(run.op.State(), TVartekDownloadOp::Idle);
    EXPECT_FALSE(run.op.Conn().IsOpen());
}

TEST(Download, OldKindGetsOneZoneRequestAndEmptyUpperZones)
{
    TOpsHarness h;
    // TransferSpec(200, true) builds the old controller kind with 200 cells.
    h.Start(TransferSpec(200, true));
    FillSimMemory(*h.ctl);
    DownloadRun run(h, h.UdpRec());
    ASSERT_TRUE(run.Run(600));
    EXPECT_EQ(run.done, 1);
    EXPECT_FALSE(run.op.Extended());
    EXPECT_EQ(run.SentCount(VartekCmd::GetVersion), 1);
    EXPECT_EQ(run.SentCount(VartekCmd::GetTimeZone), 1);
    // The expected replies add up to 200 + 140 + 16. Here 200 is the cell count and 16 the number
    // of zones the checks below find filled.
    EXPECT_EQ(run.op.RepliesExpected(), 200 + 140 + 16);
    const TVrkConfig& img = run.op.Image();
    // Zones 16 and up are never asked for. They keep their number and all-empty intervals, while
    // zone 3 holds data.
    for (int i = 16; i < VRK_TIMEZONES; ++i) {
        EXPECT_EQ(img.TimeZones[i].Num, i);
        EXPECT_EQ(img.TimeZones[i].Intervals, (std::array<TVrkInterval, 4>{})) << "zone " << i;
    }
    EXPECT_NE(img.TimeZones[3].Intervals[0], TVrkInterval{});
    EXPECT_EQ(img.Net.Gateway, "0.0.0.0");
    EXPECT_TRUE(SameImage(*ImageOfSim(*h.ctl), img));
}

TEST(Download, CellsComeInBatchesAfterStatusPollsAndTheEndFollowsTheLastCell)
{
    TOpsHarness h;
    // 100 cells read in batches of 30.
    h.Start(TransferSpec(100, false, 30));
    FillSimMemory(*h.ctl);
    DownloadRun run(h, h.UdpRec());
    int cellsAtDone = -1;
    QObject::connect(&run.op, &TVartekOperation::Finished,
                     [&](const TOpResult&) { cellsAtDone = run.op.CellsReceived(); });
    ASSERT_TRUE(run.Run(600));
    EXPECT_EQ(run.done, 1);
    // The batches start at 1, 31, 61 and 91, so the last batch covers cells 91 to 100.
    EXPECT_EQ(run.CellStarts(), (std::vector<int>{1, 31, 61, 91}));
    EXPECT_EQ(cellsAtDone, 100);
    // Done at the tick that brought cell 100: nothing more was asked for.
    EXPECT_EQ(run.op.Sent().back().Code, VartekCmd::GetCells);
    EXPECT_TRUE(SameImage(*ImageOfSim(*h.ctl), run.op.Image()));
}

TEST(Download, ControllerWithoutCellsEndsWhenEverySectionArrived)
{
    TOpsHarness h;
    h.Start(TransferSpec(0));
    FillSimMemory(*h.ctl);
    DownloadRun run(h, h.UdpRec());
    ASSERT_TRUE(run.Run(200));
    EXPECT_EQ(run.done, 1);
    // With no cells, no GetCells request goes out at all.
    EXPECT_EQ(run.SentCount(VartekCmd::GetCells), 0);
    EXPECT_EQ(run.op.Image().CellCount, 0);
    EXPECT_TRUE(SameImage(*ImageOfSim(*h.ctl), run.op.Image()));
}

TEST(Download, WrongAuthorizationCodeEndsWithTheTextOfError2)
{
    TOpsHarness h;
    TSimControllerSpec spec = TransferSpec(100);
    // The simulator holds code 4321 and the record carries 1234, so the run ends with one error
    // message and done stays 0.
    spec.Settings.AuthCode = "4321";
    h.Start(spec);
    DownloadRun run(h, h.UdpRec(1, "1234"));
    ASSERT_TRUE(run.Run(100));
    EXPECT_EQ(run.done, 0);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].first, int(TOpIcon::Error));
    EXPECT_EQ(run.messages[0].second, "Неверный код авторизации!");
    // After the refusal the status is hidden and the link is closed.
    EXPECT_FALSE(run.op.StatusVisible());
    EXPECT_FALSE(run.op.Conn().IsOpen());
}

TEST(Download, CancelEndsAtOnceWithoutMessage)
{
    TOpsHarness h;
    h.Start(TransferSpec(1000, false, 10));
    DownloadRun run(h, h.UdpRec());
    // The operation is started directly rather than through Run, so the test can cancel it
    // partway.
    ASSERT_TRUE(run.op.Start());
    ASSERT_TRUE(h.RunUntil(
        run.op.Conn(), [&] { return run.op.CellsReceived() > 20; }, 300));
    run.op.Cancel();
    // As these tests read it, done is -1 while the run is going and 0 after an unsuccessful end.
    // Cancel ends the run at once, without a message.
    EXPECT_EQ(run.done, 0);
    EXPECT_TRUE(run.messages.empty());
    EXPECT_EQ(run.op.State(), TVartekDownloadOp::Idle);
    EXPECT_FALSE(run.op.Conn().IsOpen());
    // Ticks after the end change nothing.
    int received = run.op.CellsReceived();
    for (int i = 0; i < 5; ++i)
        h.Step(run.op.Conn());
    EXPECT_EQ(run.op.CellsReceived(), received);
}

TEST(Download, LinkLossShowsNoConnectionAndKeepsWaiting)
{
    TOpsHarness h;
    h.Start(TransferSpec(1000, false, 10));
    DownloadRun run(h, h.UdpRec());
    std::vector<QString> statuses;
    QObject::connect(&run.op, &TVartekOperation::StatusChanged, [&](const QString& t, bool) { statuses.push_back(t); });
    ASSERT_TRUE(run.op.Start());
    ASSERT_TRUE(h.RunUntil(
        run.op.Conn(), [&] { return run.op.CellsReceived() > 0; }, 300));
    EXPECT_EQ(run.op.StatusText(), TVartekDownloadOp::TextReading());
    // This silences the controller after the first cells have arrived.
    h.ctl->Faults().DropEvery = 1;
    ASSERT_TRUE(h.RunUntil(
        run.op.Conn(), [&] { return run.op.StatusText() == TVartekOperation::TextNoLink(); }, 100));
    EXPECT_TRUE(run.op.StatusVisible());
    // The operation stays in Reading and done stays -1: losing the link does not end the download.
    EXPECT_EQ(run.done, -1);
    EXPECT_EQ(run.op.State(), TVartekDownloadOp::Reading);
    // Only the first status is compared, and it must be the connecting text.
    EXPECT_EQ((std::vector<QString>{statuses.front()}), (std::vector<QString>{TVartekOperation::TextConnecting()}));
}

TEST(Download, ElementsOutsideTheirSectionsAreIgnored)
{
    TOpsHarness h;
    h.Start(TransferSpec(100));
    DownloadRun run(h, h.UdpRec());
    ASSERT_TRUE(run.op.Start());
    ASSERT_TRUE(h.RunUntil(
        run.op.Conn(), [&] { return run.op.State() == TVartekDownloadOp::Reading; }, 100));
    TVrkConfig before = run.op.Image();
    int counted = run.op.RepliesCounted();
    TVartekEvents& ev = run.op.Conn().Int().Events;
    TVartekCellData cell;
    cell.Flags = 1;
    // Cell numbers 0 and 20001 lie outside the cell range, and so do holiday 32, zones 64 and -1,
    // link 100, reader 4 and authorization 4 in their sections.
    ev.OnCell(nullptr, 1, 0, cell);
    ev.OnCell(nullptr, 1, 20001, cell);
    ev.OnHoliday(nullptr, 1, TVartekHolidayData{32, 1, 0});
    ev.OnTimeZone(nullptr, 1, TVartekTzData{64});
    ev.OnTimeZone(nullptr, 1, TVartekTzData{-1});
    ev.OnLink(nullptr, 1, TVartekLinkData{100});
    ev.OnRdrCfg(nullptr, 1, TVartekRdrCfgData{4});
    ev.OnAuth(nullptr, 1, TVartekAuthData{4, 0, "x"});
    // None of these elements is counted, and none lands in the image.
    EXPECT_EQ(run.op.RepliesCounted(), counted);
    EXPECT_EQ(run.op.CellsReceived(), 0);
    EXPECT_TRUE(run.op.Image() == before);
    // The download still ends normally afterwards.
    ASSERT_TRUE(h.RunUntil(
        run.op.Conn(), [&] { return run.done >= 0; }, 400));
    EXPECT_EQ(run.done, 1);
}

TEST(Download, OverASerialLine)
{
    TOpsHarness h;
    TSimControllerSpec spec;
    spec.Settings.Name = "door";
    spec.Udp = false;
    spec.Line = "bus";
    spec.Settings.Addr = 5;
    spec.Settings.Cells = 60;
    h.Start(spec);
    FillSimMemory(*h.ctl);
    DownloadRun run(h, h.SerialRec(7));
    ASSERT_TRUE(run.Run(1500));
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(run.op.CellsReceived(), 60);
    // Sixty cells over the serial line give the same image as the simulator's memory.
    EXPECT_TRUE(SameImage(*ImageOfSim(*h.ctl), run.op.Image()));
}

TEST(Download, OverAPseudoTerminalMappedAsComThree)
{
    TOpsHarness h;
    TSimControllerSpec spec;
    spec.Settings.Name = "door";
    spec.Udp = false;
    spec.Line = "bus";
    spec.Settings.Addr = 6;
    spec.Settings.Cells = 30;
    h.Start(spec);
    FillSimMemory(*h.ctl);
    // The port map wins over the environment, which points nowhere here.
    setenv("VARTEK_COM3", "/nonexistent/ttyS2", 1);
    TXCommPort::SetPortMap({{3, h.server.PtyPath(h.ctl)}});
    h.serial = true;
    DownloadRun run(h, TVartekRec{4, "door", VartekConType::Serial, "6", 3, ""});
    // The result is kept in a variable so the port map and the environment are restored before any
    // assertion can return.
    bool ran = run.Run(1500);
    TXCommPort::SetPortMap({});
    unsetenv("VARTEK_COM3");
    ASSERT_TRUE(ran);
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(run.op.CellsReceived(), 30);
    EXPECT_TRUE(SameImage(*ImageOfSim(*h.ctl), run.op.Image()));
}
