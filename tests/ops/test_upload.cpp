// The configuration upload against the simulated controller: full and
// partial transfers, the version's say on zones and gateway, the cell
// verification, restarts, differences and refusals.
#include "TransferUtil.h"
#include "Ucompare.h"
#include "Uvartekdownloadop.h"
#include "Uvartekuploadop.h"

#include "Vartekrequest.h"

namespace {

// Adds helpers that read the operation's own list of sent requests, in sending order.
struct UploadRun : TTransferRun<TVartekUploadOp> {
    using TTransferRun::TTransferRun;

    std::vector<const TVartekOperation::TSentRequest*> SentOf(int code) const
    {
        std::vector<const TVartekOperation::TSentRequest*> out;
        for (const auto& s : op.Sent())
            if (s.Code == code)
                out.push_back(&s);
        return out;
    }

    // (first cell, count) of the cell reads, first cell of the cell writes.
    std::vector<std::pair<int, int>> CellReads() const
    {
        std::vector<std::pair<int, int>> out;
        for (auto* s : SentOf(VartekCmd::GetCells))
            out.emplace_back(s->Own[0] | s->Own[1] << 8, s->Own[2]);
        return out;
    }
    std::vector<int> CellWrites() const
    {
        std::vector<int> out;
        for (auto* s : SentOf(VartekCmd::SetCells))
            out.push_back(s->Own[0] | s->Own[1] << 8);
        return out;
    }
};

// An image with every section different from the controller's start
// values: the memory of another controller filled with test contents.
std::unique_ptr<TVrkConfig> EditedImage(int cells, bool oldKind = false)
{
    // A separate clock and simulator with the same cell count supply the contents, so the harness
    // controller's memory is untouched.
    TManualClock clock;
    TSimSettings s;
    s.Cells = cells;
    s.OldKind = oldKind;
    TSimController other(s, clock);
    FillSimMemory(other);
    auto img = ImageOfSim(other);
    // Holidays and the configuration are marked by hand, so they are uploaded as well.
    for (auto& h : img->Holidays)
        h.Changed = true;
    img->Cfg.Changed = true;
    return img;
}

// The controller's own contents as an image without marks.
std::unique_ptr<TVrkConfig> Unchanged(TOpsHarness& h)
{
    // Partial uploads start from this image, so only the elements a test marks differ from the
    // controller.
    return ImageOfSim(*h.ctl);
}

// Runs a download against the same harness. The EXPECTs record a failure, but the image is
// returned anyway.
std::unique_ptr<TVrkConfig> Download(TOpsHarness& h, const TVartekRec& rec)
{
    TVartekDownloadOp op(rec);
    h.Prepare(op.Conn());
    bool ok = false, done = false;
    QObject::connect(&op, &TVartekOperation::Finished, [&](const TOpResult& end) {
        const bool r = end.IsOk();
        // ok and done are set together when Finished fires; done ends the wait.
        ok = r, done = true;
    });
    EXPECT_TRUE(op.Start());
    EXPECT_TRUE(h.RunUntil(
        op.Conn(), [&] { return done; }, 4000));
    EXPECT_TRUE(ok);
    return op.TakeImage();
}

}  // namespace

TEST(Upload, FullUploadOfAnEdited20000CellConfigurationReadsBackTheSame)
{
    TOpsHarness h;
    h.Start(TransferSpec(20000));
    UploadRun run(h, h.UdpRec());
    auto edited = EditedImage(20000);
    run.op.Image() = *edited;
    ASSERT_TRUE(run.Run(4000));
    EXPECT_EQ(run.done, 1);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].first, int(TOpIcon::Information));
    EXPECT_EQ(run.messages[0].second, "Загрузка конфигурации в контроллер закончена успешно.");
    EXPECT_EQ(run.op.ErrorCount(), 0);
    EXPECT_TRUE(run.op.Extended());
    EXPECT_TRUE(run.op.NewNetFormat());
    // The extended controller gets its time zones in four SetTimeZone requests; the old kind below
    // gets one.
    EXPECT_EQ(run.SentOf(VartekCmd::SetTimeZone).size(), 4u);
    EXPECT_EQ(run.SentOf(VartekCmd::Restart).size(), 1u);
    EXPECT_EQ(run.SentOf(VartekCmd::Restart)[0]->Own, (std::vector<uint8_t>{4}));
    // Payloads are filled up: no cell write is smaller than needed.
    std::vector<int> writes = run.CellWrites();
    ASSERT_GE(writes.size(), 2u);
    // The first cell write starts at cell 1.
    EXPECT_EQ(writes.front(), 1);
    EXPECT_EQ(run.CellReads().front(), (std::pair<int, int>{1, 0}));
    // One read per 56 cells, rounded up: (20000 + 55) / 56 = 358.
    EXPECT_EQ(static_cast<int>(run.CellReads().size()), (20000 + 55) / 56);

    // The controller comes back after its restart; a download gives the image.
    h.clock.Advance(5000);
    auto back = Download(h, h.UdpRec());
    TVrkConfig want = *edited;
    // The downloaded image carries no Changed marks, so they are cleared in the expected image
    // too.
    for (auto& hd : want.Holidays)
        hd.Changed = false;
    want.Cfg.Changed = false;
    EXPECT_TRUE(SameImage(want, *back));
}

TEST(Upload, WithoutNetworkSettingsStillRestartsAndLeavesThemOut)
{
    TOpsHarness h;
    h.Start(TransferSpec(300));
    UploadRun run(h, h.UdpRec());
    run.op.Image() = *EditedImage(300);
    run.op.SetWithoutNetSettings(true);
    ASSERT_TRUE(run.Run(1500));
    EXPECT_EQ(run.done, 1);
    // Authorization, IP list and network configuration are all left out, yet the closing restart
    // is still sent.
    EXPECT_TRUE(run.SentOf(VartekCmd::SetAuth).empty());
    EXPECT_TRUE(run.SentOf(VartekCmd::SetIPList).empty());
    EXPECT_TRUE(run.SentOf(VartekCmd::SetNetCfg).empty());
    EXPECT_EQ(run.SentOf(VartekCmd::Restart).size(), 1u);
    // One server pass delivers the restart frame before the performed restarts are counted.
    h.server.RunOnce(0);
    EXPECT_EQ(h.ctl->Restarts(), 1);
}

// The closing restart goes out once even while the link stays open longer
// than a reply wait (here the result waits on its delay) and the controller
// takes every restart frame it gets, back before the link is given up.
TEST(Upload, TheClosingRestartIsSentOnce)
{
    TOpsHarness h;
    h.Start(TransferSpec(300));
    // Every restart frame received would restart the simulator, so a resend would raise both
    // counts.
    h.ctl->Faults().RepeatRestarts = true;
    h.ctl->SetSilence(500, 0);
    UploadRun run(h, h.UdpRec());
    // With the real timer period the one-hour result delay keeps the operation open long past any
    // reply wait.
    run.op.Conn().SetTimerInterval(TLinkSettings::DefaultPeriod);  // the result waits for its delay
    run.op.SetResultDelay(3600000);
    run.op.Image() = *EditedImage(300);
    ASSERT_TRUE(run.op.Start());
    ASSERT_TRUE(h.RunUntil(
        run.op.Conn(), [&] { return !run.SentOf(VartekCmd::Restart).empty(); }, 1500));
    // 60 more steps give any resend a chance to happen before the counts are checked.
    for (int i = 0; i < 60; ++i)
        h.Step(run.op.Conn());
    h.server.RunOnce(0);
    EXPECT_EQ(run.SentOf(VartekCmd::Restart).size(), 1u);
    EXPECT_EQ(h.ctl->Count(VartekCmd::Restart), 1);
    EXPECT_EQ(h.ctl->Restarts(), 1);
    // done is still -1, so Finished has not fired.
    EXPECT_EQ(run.done, -1);  // still waiting for its delay
    // Cancel ends the operation, which is still open, before the harness goes.
    run.op.Cancel();
}

TEST(Upload, OldKindGets16ZonesAndNetworkSettingsWithoutGateway)
{
    TOpsHarness h;
    // The old kind controller gets the extended image made by EditedImage(100); the operation cuts
    // it down.
    h.Start(TransferSpec(100, true));
    UploadRun run(h, h.UdpRec());
    run.op.Image() = *EditedImage(100);
    ASSERT_TRUE(run.Run(1500));
    EXPECT_EQ(run.done, 1) << (run.messages.empty() ? "" : run.messages[0].second.toStdString());
    EXPECT_FALSE(run.op.Extended());
    auto zones = run.SentOf(VartekCmd::SetTimeZone);
    ASSERT_EQ(zones.size(), 1u);
    // All 16 zones go in a single request of 25 bytes each, and the first byte is 0.
    EXPECT_EQ(zones[0]->Own.size(), 16u * 25u);
    EXPECT_EQ(zones[0]->Own[0], 0);
    auto net = run.SentOf(VartekCmd::SetNetCfg);
    ASSERT_EQ(net.size(), 1u);
    // 12 bytes is the network form without a gateway; the form with a gateway has 16.
    EXPECT_EQ(net[0]->Own.size(), 12u);
}

TEST(Upload, VersionBytesChooseTheNetworkForm)
{
    struct Case {
        int version;
        bool gateway;
    } cases[] = {{0x080F, true}, {0x0910, true}, {0x080E, false}, {0x090E, false}, {0x070F, false}, {0x0710, false}};
    for (const Case& c : cases) {
        // Each version needs its own harness, because the version is fixed when the simulator
        // starts.
        TOpsHarness h;
        TSimControllerSpec spec = TransferSpec(50);
        spec.Settings.Version = c.version;
        h.Start(spec);
        UploadRun run(h, h.UdpRec());
        run.op.Image() = *EditedImage(50);
        ASSERT_TRUE(run.Run(800)) << std::hex << c.version;
        EXPECT_EQ(run.done, 1) << std::hex << c.version;
        EXPECT_EQ(run.op.NewNetFormat(), c.gateway) << std::hex << c.version;
        auto net = run.SentOf(VartekCmd::SetNetCfg);
        ASSERT_EQ(net.size(), 1u);
        EXPECT_EQ(net[0]->Own.size(), c.gateway ? 16u : 12u) << std::hex << c.version;
    }
}

TEST(Upload, PartialUploadOfCell5AndCells7To9)
{
    TOpsHarness h;
    h.Start(TransferSpec(100));
    UploadRun run(h, h.UdpRec());
    run.op.Image() = *Unchanged(h);
    run.op.SetFull(false);
    // Cell numbers count from 1, so cell n is at index n - 1.
    for (int n : {5, 7, 8, 9}) {
        TVrkCellRec& c = run.op.Image().Cells[n - 1];
        c.Flags = 3;
        c.CardNum = 1000 + n;
        c.Activate = EncodeDate(2025, 3, n);
        c.Changed = true;
    }
    ASSERT_TRUE(run.Run(400));
    EXPECT_EQ(run.done, 1);
    // Cells 7 to 9 are adjacent and go in one write; the unmarked cell 6 splits them from cell 5.
    EXPECT_EQ(run.CellWrites(), (std::vector<int>{5, 7}));
    // Each run is read back with its own count: 1 cell from 5, then 3 from 7.
    EXPECT_EQ(run.CellReads(), (std::vector<std::pair<int, int>>{{5, 1}, {7, 3}}));
    // Cell changes alone need no restart.
    EXPECT_TRUE(run.SentOf(VartekCmd::Restart).empty());
    EXPECT_EQ(run.op.ErrorCount(), 0);
    // Index 7 is cell 8. Its byte 0 holds the flags, and bytes 1 and 2 hold the card number, low
    // byte first: 1008.
    const auto& stored = h.ctl->Memory().Cells[7];
    EXPECT_EQ(stored[0], 3);
    EXPECT_EQ(stored[1] | stored[2] << 8, 1008);
}

TEST(Upload, AnUnusedCellEchoedWithOtherFieldsCountsAsEqual)
{
    TOpsHarness h;
    h.Start(TransferSpec(100));
    FillSimMemory(*h.ctl);
    UploadRun run(h, h.UdpRec());
    run.op.Image() = *Unchanged(h);
    run.op.SetFull(false);
    // Cell 2 is used in the controller; the image frees it but leaves
    // fields behind that never travel with a free cell.
    ASSERT_EQ(h.ctl->Memory().Cells[1][0] & 1, 1);
    TVrkCellRec& c = run.op.Image().Cells[1];
    // Flags 0 frees the cell while card 77 and the other fields stay. The echo still counts as
    // equal, because the fields of a free cell are not compared.
    c = TVrkCellRec{2, 0, 77, 45000, 0, 1234, {0, 1, 2, 3}, 9, true};
    ASSERT_TRUE(run.Run(200));
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(run.CellReads(), (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(run.op.ErrorCount(), 0);
    // The controller now stores cell 2 with flags 0.
    EXPECT_EQ(h.ctl->Memory().Cells[1][0], 0);
}

TEST(Upload, PartialRunsSplitAtGapsAndFullPayloadsAndReadBackInRunsOf56)
{
    TOpsHarness h;
    h.Start(TransferSpec(400));
    UploadRun run(h, h.UdpRec());
    run.op.Image() = *Unchanged(h);
    run.op.SetFull(false);
    // 120 used cells in a row (a payload holds 56), then one after a gap.
    for (int n = 11; n <= 130; ++n) {
        TVrkCellRec& c = run.op.Image().Cells[n - 1];
        c.Flags = 1, c.CardNum = n, c.Tzr = {1, 2, 3, 4}, c.Changed = true;
    }
    // Cell 200 keeps its values but is marked, so it is written and read as its own run after the
    // gap.
    run.op.Image().Cells[199].Changed = true;
    ASSERT_TRUE(run.Run(600));
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(run.CellWrites(), (std::vector<int>{11, 67, 123, 200}));
    EXPECT_EQ(run.CellReads(), (std::vector<std::pair<int, int>>{{11, 56}, {67, 56}, {123, 8}, {200, 1}}));
    EXPECT_EQ(run.op.ErrorCount(), 0);
}

TEST(Upload, HolidaysOnlyNeedNoVerificationAndNoRestart)
{
    TOpsHarness h;
    h.Start(TransferSpec(100));
    UploadRun run(h, h.UdpRec());
    run.op.Image() = *Unchanged(h);
    run.op.SetFull(false);
    TVrkHolidayRec& hd = run.op.Image().Holidays[3];
    hd = TVrkHolidayRec{3, 1, EncodeDate(2026, 5, 9), true};
    ASSERT_TRUE(run.Run(200));
    EXPECT_EQ(run.done, 1);
    ASSERT_EQ(run.op.Sent().size(), 2u);  // the version, then the holiday
    EXPECT_EQ(run.op.Sent()[1].Code, VartekCmd::SetHolidays);
    EXPECT_FALSE(run.op.VerifyWanted());
    EXPECT_FALSE(run.op.RestartWanted());
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].second, TVartekUploadOp::TextSuccess());
}

TEST(Upload, AHolidayStoredWronglyIsCountedAndTheResultIsCancel)
{
    TOpsHarness h;
    h.Start(TransferSpec(100));
    // The simulator stores holiday 6 wrongly, and holiday 6 is one of the four marked here.
    h.ctl->Faults().BadHoliday = 6;
    UploadRun run(h, h.UdpRec());
    run.op.Image() = *Unchanged(h);
    run.op.SetFull(false);
    for (int i = 4; i < 8; ++i)
        run.op.Image().Holidays[i] = TVrkHolidayRec{uint8_t(i), 1, EncodeDate(2026, 1, 10 + i), true};
    ASSERT_TRUE(run.Run(200));
    // done 0 with one error counted is the Cancel result named by the test.
    EXPECT_EQ(run.done, 0);
    EXPECT_EQ(run.op.ErrorCount(), 1);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].first, int(TOpIcon::Error));
    EXPECT_EQ(run.messages[0].second, "Верификация переданных данных закончилась с ошибками!\nКоличество ошибок: 1");
}

TEST(Upload, NothingToWriteEndsAtOnceWithAMessage)
{
    TOpsHarness h;
    h.Start(TransferSpec(100));
    UploadRun run(h, h.UdpRec());
    run.op.Image() = *Unchanged(h);
    // Both marked sections are network settings, which SetWithoutNetSettings leaves out, so
    // nothing remains to write.
    run.op.Image().Auths[1].Changed = true;
    run.op.Image().Net.Changed = true;
    run.op.SetFull(false);
    run.op.SetWithoutNetSettings(true);
    ASSERT_TRUE(run.Run(100));
    EXPECT_EQ(run.done, 0);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].first, int(TOpIcon::Information));
    EXPECT_EQ(run.messages[0].second, TVartekUploadOp::TextNothing());
    // Only the version request goes out before the operation ends.
    ASSERT_EQ(run.op.Sent().size(), 1u);
    EXPECT_EQ(run.op.Sent()[0].Code, VartekCmd::GetVersion);
}

TEST(Upload, OldKindZonesAboveSixteenAloneSendNoEmptyRequest)
{
    TOpsHarness h;
    h.Start(TransferSpec(100, true));
    UploadRun run(h, h.UdpRec());
    run.op.Image() = *Unchanged(h);
    // The old kind gets only 16 zones, so zone index 20 is never sent and no empty zone request is
    // made; the marked link is still written.
    run.op.Image().TimeZones[20].Changed = true;
    run.op.Image().Links[2].Changed = true;
    run.op.SetFull(false);
    ASSERT_TRUE(run.Run(200));
    EXPECT_EQ(run.done, 1);
    EXPECT_TRUE(run.SentOf(VartekCmd::SetTimeZone).empty());
    EXPECT_EQ(run.SentOf(VartekCmd::SetLink).size(), 1u);
}

TEST(Upload, ErrorReplyEndsWithItsText)
{
    TOpsHarness h;
    TSimControllerSpec spec = TransferSpec(100);
    // The controller expects 777 while the run signs in with 778.
    spec.Settings.AuthCode = "777";
    h.Start(spec);
    UploadRun run(h, h.UdpRec(1, "778"));
    run.op.Image() = *EditedImage(100);
    ASSERT_TRUE(run.Run(100));
    EXPECT_EQ(run.done, 0);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].second, "Неверный код авторизации!");
}

TEST(Upload, EchoOutsideItsSectionIsADifference)
{
    TOpsHarness h;
    h.Start(TransferSpec(100));
    UploadRun run(h, h.UdpRec());
    run.op.Image() = *Unchanged(h);
    for (int i = 0; i < 3; ++i)
        run.op.Image().Links[i].Changed = true;
    run.op.SetFull(false);
    ASSERT_TRUE(run.op.Start());
    ASSERT_TRUE(h.RunUntil(
        run.op.Conn(), [&] { return run.op.State() == TVartekUploadOp::Transferring; }, 100));
    TVartekEvents& ev = run.op.Conn().Int().Events;
    // Holiday 200 and link -3 lie outside their sections. Each reply is counted as received and as
    // a difference.
    ev.OnHoliday(nullptr, 1, TVartekHolidayData{200, 1, 0});
    ev.OnLink(nullptr, 1, TVartekLinkData{-3, 255});
    EXPECT_EQ(run.op.ErrorCount(), 2);
    EXPECT_EQ(run.op.RepliesCounted(), 2);
    ASSERT_TRUE(h.RunUntil(
        run.op.Conn(), [&] { return run.done >= 0; }, 100));
    EXPECT_EQ(run.done, 0);
    // The error text ends with the error count.
    EXPECT_EQ(run.messages.back().second, TVartekUploadOp::TextErrors() + "2");
}

// The link comes back: the upload goes on, and its success means every
// element was confirmed (the loss itself ends nothing).
TEST(Upload, LinkLossMidWayIsShownAndEndsOnlyWhenAllIsConfirmed)
{
    TOpsHarness h;
    h.Start(TransferSpec(2000));
    UploadRun run(h, h.UdpRec());
    run.op.Image() = *EditedImage(2000);
    ASSERT_TRUE(run.op.Start());
    ASSERT_TRUE(h.RunUntil(
        run.op.Conn(), [&] { return run.op.RepliesCounted() > 40; }, 200));
    // DropEvery is set to 1 only until the status reports no link, then set back to 0 so the
    // upload can finish.
    h.ctl->Faults().DropEvery = 1;
    ASSERT_TRUE(h.RunUntil(
        run.op.Conn(), [&] { return run.op.StatusText() == TVartekOperation::TextNoLink(); }, 100));
    h.ctl->Faults().DropEvery = 0;
    EXPECT_TRUE(run.op.StatusVisible());
    // The loss comes before all replies are in, so success below means the missing ones were
    // confirmed after the link returned.
    EXPECT_LT(run.op.RepliesCounted(), run.op.RepliesExpected());
    ASSERT_TRUE(h.RunUntil(
        run.op.Conn(), [&] { return run.done >= 0; }, 3000));
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(run.op.ErrorCount(), 0);
    EXPECT_EQ(run.op.RepliesCounted(), run.op.RepliesExpected());
}

TEST(Compare, RulesOfEachSection)
{
    TVrkCellRec free{};  // flags 0, zones 0: what an editor may leave in a free cell
    TVartekCellData echoFree;
    // A free cell's echo has every zone byte and UseLimit at 255, and this still matches a record
    // with zeros.
    echoFree.TzRdr1 = echoFree.TzRdr2 = echoFree.TzRdr3 = echoFree.TzRdr4 = 255;
    echoFree.UseLimit = 255;
    EXPECT_TRUE(SameCell(free, echoFree));
    // The card number of a free cell is not compared either.
    echoFree.CardNum = 77;
    EXPECT_TRUE(SameCell(free, echoFree));
    // A card of -2 matches the 32-bit echo 0xFFFFFFFE, the same bits read unsigned.
    TVrkCellRec used{1, 3, -2, 45000, 0, 1234, {1, 2, 254, 255}, 9, true};
    TVartekCellData echo{3, 0xFFFFFFFEu, 45000, 0, 1234, 1, 2, 254, 255, 9};
    EXPECT_TRUE(SameCell(used, echo));
    echo.TzRdr3 = 253;
    EXPECT_FALSE(SameCell(used, echo));
    EXPECT_FALSE(SameCell(used, echoFree));

    // With 255 in the second field, the remaining link fields are not compared.
    EXPECT_TRUE(SameLink(TVrkLinkRec{1, 255, 4, 5}, TVartekLinkData{1, 255, 0, 0}));
    EXPECT_FALSE(SameLink(TVrkLinkRec{1, 3, 4, 5}, TVartekLinkData{1, 3, 4, 6}));
    // With 255 in the second field the code is not compared. Otherwise case matters, and only the
    // first 8 characters count.
    EXPECT_TRUE(SameAuth(TVrkAuthRec{0, 255, "abc"}, TVartekAuthData{0, 255, "xyz"}));
    EXPECT_FALSE(SameAuth(TVrkAuthRec{0, 1, "abc"}, TVartekAuthData{0, 1, "ABC"}));
    EXPECT_TRUE(SameAuth(TVrkAuthRec{0, 1, "abcdefghij"}, TVartekAuthData{0, 1, "abcdefgh"}));
    // A holiday whose second field is 0 ignores its date.
    EXPECT_TRUE(SameHoliday(TVrkHolidayRec{2, 0, 1234}, TVartekHolidayData{2, 0, 0}));
    EXPECT_FALSE(SameHoliday(TVrkHolidayRec{2, 1, 1234}, TVartekHolidayData{2, 1, 1235}));
    EXPECT_TRUE(SameReader(TVrkRdrRec{0, 1, 2, 0, 3}, TVartekRdrCfgData{3, 1, 2, 3}));

    TVrkNetRec net{"10.0.0.01", "255.255.255.0", 2048, 5, 1, "10.0.0.254"};
    TVartekNetData n{"10.0.0.1", "255.255.255.0", 2048, 9, 1, "0.0.0.0"};
    // The third argument asks for the gateway to be compared. Here the gateways differ, and
    // without that argument the records match.
    EXPECT_FALSE(SameNet(net, n, true));
    EXPECT_TRUE(SameNet(net, n, false));  // serial address never compared
    n.Gateway = "10.0.0.254";
    EXPECT_TRUE(SameNet(net, n, true));
    TVrkIpRec ips;
    ips.Addr[0] = "1.2.3.4";
    TVartekIpList list{"1.2.3.4", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"};
    EXPECT_TRUE(SameIpList(ips, list));
    list.IP8 = "1.1.1.1";
    EXPECT_FALSE(SameIpList(ips, list));
}
