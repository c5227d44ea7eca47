// The host library's interface component talks to the in-process simulator
// over loopback UDP, stepped tick by tick.
#include "SimHarness.h"
#include "Simstore.h"
#include "Vartekconv.h"
#include "Vartekdata.h"

#include <poll.h>

#include <cstring>
#include <functional>

namespace {

// One controller on 127.0.0.2, online.
class UdpHost : public ::testing::Test {
protected:
    THarness h;
    TSimController* c = nullptr;

    void Open(std::function<void(TSimControllerSpec&)> tune = nullptr, int maxTick = 10, int maxConnect = 3,
              int maxError = 10, const std::string& auth = "")
    {
        // The spec is built before tune runs, so tune may override any field, the address
        // included.
        TSimControllerSpec spec = UdpSpec("c1", "127.0.0.2");
        if (tune)
            tune(spec);
        c = h.Add(spec);
        ASSERT_NE(c, nullptr);
        h.Start();
        // Every test of the fixture addresses this entry as id 1, while its requests carry bus
        // address 2 from Req(2).
        h.AddUdpEntry(1, c, auth);
        // The defaults 10, 3 and 10 are the limits most tests use; the fault tests pass smaller
        // ones so a link loss comes after few exchanges.
        h.Activate(maxTick, maxConnect, maxError);
    }

    // Same as Open with the default limits, then steps until entry 1 reports online, so requests
    // queued afterwards are not held back by the first connect.
    void OpenOnline(std::function<void(TSimControllerSpec&)> tune = nullptr)
    {
        Open(tune);
        ASSERT_TRUE(h.RunUntil([&] { return h.Online(1); }));
    }

    // Queues the request and steps until done() holds.
    template <class Done>
    void Do(std::unique_ptr<TVartekRequest> r, Done done, int maxSteps = 200)
    {
        // Queue must accept the request; RunUntil then steps the host and simulator until done()
        // holds or maxSteps steps pass, failing the test in the second case.
        ASSERT_TRUE(h.Queue(1, std::move(r)));
        ASSERT_TRUE(h.RunUntil(done, maxSteps));
    }
};

void ExpectSameZone(const TVartekTzData& a, const TVartekTzData& b)
{
    // Compares the 24 bytes of the record starting at SH1 in one memcmp, so it relies on the
    // fields from SH1 onward lying next to each other; a failure names the zone number of a.
    EXPECT_EQ(0, std::memcmp(&a.SH1, &b.SH1, 24)) << "zone " << a.TzNum;
}

}  // namespace

TEST_F(UdpHost, WriteThenReadBackEveryTable)
{
    OpenOnline();
    auto& rec = h.rec;

    TVartekData hol;
    hol.AddHoliday(3, 1, EncodeDate(2024, 5, 1));
    hol.AddHoliday(30, 3, EncodeDate(2025, 1, 7));
    auto r = Req(2);
    ASSERT_TRUE(r->SetHolidays(&hol));
    // The write reply is recorded as one entry per holiday written, so the two holidays appear at
    // indexes 0 and 1.
    Do(std::move(r), [&] { return rec.holidays.size() == 2; });
    EXPECT_EQ(rec.holidays[1].HNum, 30);
    EXPECT_EQ(rec.holidays[1].Flags, 3);
    EXPECT_EQ(rec.holidays[1].HDate, EncodeDate(2025, 1, 7));
    r = Req(2);
    r->GetHolidays(255);
    // Reading with 255 appends all 32 holidays after the two echoed ones, so holiday n sits at
    // index 2 + n; holiday 3 is at index 5, and holiday 31, never written, has flags 0.
    Do(std::move(r), [&] { return rec.holidays.size() == 2 + 32; });
    EXPECT_EQ(rec.holidays[2 + 3].HDate, EncodeDate(2024, 5, 1));
    EXPECT_EQ(rec.holidays[2 + 30].Flags, 3);
    EXPECT_EQ(rec.holidays[2 + 31].Flags, 0);

    int z20[24], z63[24];
    for (int i = 0; i < 24; ++i)
        z20[i] = i + 1, z63[i] = 50 - i;
    TVartekData tz;
    tz.AddTimeZone(20, z20);
    tz.AddTimeZone(63, z63);
    r = Req(2);
    r->SetTimeZone(&tz);
    Do(std::move(r), [&] { return rec.zones.size() == 2; });
    EXPECT_EQ(rec.zones[0].TzNum, 20);
    EXPECT_EQ(rec.zones[0].HM4, 24);
    EXPECT_EQ(rec.zones[1].SH1, 50);
    // Each selector returns 16 zones. As the checks below use them, 254 starts at zone 16 and 252
    // at zone 48, so zone 20 is at 2 + 4 and zone 63 at 2 + 16 + 15.
    for (int sel : {254, 252}) {
        r = Req(2);
        r->GetTimeZone(sel);
        size_t before = rec.zones.size();
        // before is taken inside the loop so the wait counts only the 16 zones of this selector.
        Do(std::move(r), [&] { return rec.zones.size() == before + 16; });
    }
    ExpectSameZone(rec.zones[2 + 4], rec.zones[0]);
    ExpectSameZone(rec.zones[2 + 16 + 15], rec.zones[1]);

    TVartekData rdr;
    rdr.AddReader(2, 3, 1, 0x142, 20, 7, 1, 2, 1);
    r = Req(2);
    r->SetRdrCfg(&rdr);
    Do(std::move(r), [&] { return rec.readers.size() == 1; });
    r = Req(2);
    r->GetRdrCfg(2);
    Do(std::move(r), [&] { return rec.readers.size() == 2; });
    // Both the write echo and the read back are checked field by field.
    for (const auto& x : rec.readers) {
        EXPECT_EQ(x.RdrNum, 2);
        EXPECT_EQ(x.Flags, 0x142);
        EXPECT_EQ(x.AreaEnter, 2);
    }

    TVartekData cfg;
    cfg.AddConfig(0x1234, 5, 1, 3, 2, 1, 4, 16, 8, 0, 16, 200, 500);
    r = Req(2);
    r->SetCfg(&cfg);
    Do(std::move(r), [&] { return rec.cfgs.size() == 1; });
    r = Req(2);
    r->GetCfg();
    Do(std::move(r), [&] { return rec.cfgs.size() == 2; });
    for (const auto& x : rec.cfgs) {
        EXPECT_EQ(x.FacilityCode, 0x1234);
        EXPECT_EQ(x.BroadcastRepeatCount, 4);
        EXPECT_EQ(x.TotalCards, 200);
        EXPECT_EQ(x.TotalEvents, 500);
    }

    TVartekData net;
    net.AddNet("127.0.0.2", "255.255.255.0", 4000, 5, 3, "127.0.0.254");
    r = Req(2);
    r->SetNetCfg(&net);
    Do(std::move(r), [&] { return rec.nets.size() == 1; });
    r = Req(2);
    r->GetNetCfg();
    Do(std::move(r), [&] { return rec.nets.size() == 2; });
    for (const auto& x : rec.nets) {
        EXPECT_EQ(x.SubNet, "255.255.255.0");
        EXPECT_EQ(x.IPPort, 4000);
        EXPECT_EQ(x.Flags, 3);
        EXPECT_EQ(x.Gateway, "127.0.0.254");
    }

    TVartekData links;
    links.AddLink(5, 0, 1, 2, 3, 30, 1);
    links.AddLink(99, 11, 0, 3, 1, 5, 0);
    r = Req(2);
    r->SetLink(&links);
    Do(std::move(r), [&] { return rec.links.size() == 2; });
    r = Req(2);
    r->GetLink(99);
    Do(std::move(r), [&] { return rec.links.size() == 3; });
    EXPECT_EQ(rec.links[2].EvCode, 11);
    EXPECT_EQ(rec.links[2].Data, 5);

    TVartekData auth;
    auth.AddAuth(1, 2, "secret1");
    auth.AddAuth(3, 0, "guest");
    r = Req(2);
    r->SetAuth(&auth);
    Do(std::move(r), [&] { return rec.auths.size() == 2; });
    r = Req(2);
    r->GetAuth(255);
    // Reading with 255 returns four slots after the two echoed ones, so slot n sits at index 2 +
    // n; slot 0 was never written and reads with level 255.
    Do(std::move(r), [&] { return rec.auths.size() == 6; });
    EXPECT_EQ(rec.auths[0].AuthStr, "secret1");
    EXPECT_EQ(rec.auths[2 + 1].AuthStr, "secret1");
    EXPECT_EQ(rec.auths[2 + 1].Level, 2);
    EXPECT_EQ(rec.auths[2 + 3].AuthStr, "guest");
    EXPECT_EQ(rec.auths[2 + 0].Level, 255);

    TVartekData ips;
    for (int i = 1; i <= 8; ++i)
        ips.AddIPList("127.0.1." + std::to_string(i));
    r = Req(2);
    r->SetIPList(&ips);
    Do(std::move(r), [&] { return rec.iplists.size() == 1; });
    r = Req(2);
    r->GetIPList();
    Do(std::move(r), [&] { return rec.iplists.size() == 2; });
    EXPECT_EQ(rec.iplists[1].IP1, "127.0.1.1");
    EXPECT_EQ(rec.iplists[1].IP8, "127.0.1.8");

    TVartekData cells;
    // Three cells are written from cell 10: a filled one, an all-zero one and one with only flags
    // and card number, so cells 10, 11 and 12 come back in that order.
    cells.AddDbCell(3, 1000001, EncodeDate(2024, 2, 1), EncodeDate(2026, 2, 1), 1234, 0, 1, 254, 255, 9);
    cells.AddDbCell(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    cells.AddDbCell(11, 1000003, 0, 0, 0, 5, 5, 5, 5, 255);
    r = Req(2);
    r->SetCells(10, &cells);
    Do(std::move(r), [&] { return rec.oks.size() == 1; });
    // The write is answered with an acknowledgement whose code the recorder keeps in oks.
    EXPECT_EQ(rec.oks[0], 7);
    r = Req(2);
    // A count of 3 reads exactly the three cells written, with cell numbers 10 to 12 recorded as
    // the first of each pair.
    r->GetCells(10, 3);
    Do(std::move(r), [&] { return rec.cells.size() == 3; });
    EXPECT_EQ(rec.cells[0].first, 10);
    EXPECT_EQ(rec.cells[0].second.CardNum, 1000001u);
    EXPECT_EQ(rec.cells[0].second.Deactivate, EncodeDate(2026, 2, 1));
    EXPECT_EQ(rec.cells[0].second.TzRdr3, 254);
    EXPECT_EQ(rec.cells[1].second.Flags, 0);
    EXPECT_EQ(rec.cells[2].first, 12);
    EXPECT_EQ(rec.cells[2].second.Flags, 11);
    EXPECT_EQ(rec.cells[2].second.Activate, 0);

    r = Req(2);
    r->SetLocat(12, 2);
    Do(std::move(r), [&] { return rec.oks.size() == 2; });
    r = Req(2);
    r->GetLocat(12);
    Do(std::move(r), [&] { return rec.locats.size() == 1; });
    EXPECT_EQ(rec.locats[0], std::make_pair(12, 2));

    uint8_t block[128];
    for (int i = 0; i < 128; ++i)
        block[i] = static_cast<uint8_t>(0xF0 + i % 5);  // bytes that need stuffing too
    r = Req(2);
    // The address is above the int range and is passed as int; the read back is cast to uint32_t
    // again to compare it with the original address.
    ASSERT_TRUE(r->SetMem(int(0xC0020080u), 128, block));
    Do(std::move(r), [&] { return rec.oks.size() == 3; });
    r = Req(2);
    r->GetMem(int(0xC0020080u), 128);
    Do(std::move(r), [&] { return rec.mems.size() == 1; });
    EXPECT_EQ(static_cast<uint32_t>(rec.mems[0].first), 0xC0020080u);
    EXPECT_EQ(rec.mems[0].second, std::vector<uint8_t>(block, block + 128));

    TDateTime set = EncodeDate(2029, 7, 14) + EncodeTime(6, 30, 0);
    r = Req(2);
    r->SetTime(set);
    // Periodic polls may also record clock readings, so the wait is for any new entry and the last
    // one is compared with the written time.
    size_t times = rec.times.size();
    Do(std::move(r), [&] { return rec.times.size() > times; });
    EXPECT_DOUBLE_EQ(rec.times.back(), set);
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(UdpHost, FullReadWithTheSelectorsOfTheDownload)
{
    // With 200 cells the single cell read below stops at the default batch of 56 instead of at the
    // total.
    OpenOnline([](TSimControllerSpec& s) { s.Settings.Cells = 200; });
    auto& rec = h.rec;
    auto r = Req(2);
    r->GetCfg();
    h.Queue(1, std::move(r));
    r = Req(2);
    r->GetVersion();
    h.Queue(1, std::move(r));
    r = Req(2);
    r->GetHolidays(255);
    h.Queue(1, std::move(r));
    for (int sel : {255, 254, 253, 252}) {
        r = Req(2);
        r->GetTimeZone(sel);
        h.Queue(1, std::move(r));
    }
    // Each lambda fills in one read, so the whole download is queued at once before any reply
    // arrives.
    for (auto build : std::vector<std::function<void(TVartekRequest*)>>{
             [](auto* q) { q->GetRdrCfg(255); }, [](auto* q) { q->GetLink(255); }, [](auto* q) { q->GetNetCfg(); },
             [](auto* q) { q->GetAuth(255); }, [](auto* q) { q->GetIPList(); }, [](auto* q) { q->GetCells(1, 0); }}) {
        r = Req(2);
        build(r.get());
        h.Queue(1, std::move(r));
    }
    // Only the last queued reply is awaited; the checks on the earlier tables rely on the queue
    // being served in order.
    ASSERT_TRUE(h.RunUntil([&] { return !rec.cells.empty(); }));
    ASSERT_EQ(rec.cfgs.size(), 1u);
    EXPECT_EQ(rec.cfgs[0].TotalCards, 200);
    ASSERT_EQ(rec.versions.size(), 1u);
    EXPECT_EQ(rec.versions[0], 0x080F);
    ASSERT_EQ(rec.holidays.size(), 32u);
    // Four selectors of 16 zones each give 64, numbered 0 to 63 in the order they arrive.
    ASSERT_EQ(rec.zones.size(), 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(rec.zones[i].TzNum, i);
    ASSERT_EQ(rec.readers.size(), 4u);
    EXPECT_EQ(rec.readers[3].RdrNum, 3);
    ASSERT_EQ(rec.links.size(), 100u);
    EXPECT_EQ(rec.links[42].EvCode, 255);
    ASSERT_EQ(rec.nets.size(), 1u);
    EXPECT_EQ(rec.nets[0].IPAddr, "127.0.0.2");
    // The reported port is the one the simulator actually bound, not a fixed value.
    EXPECT_EQ(rec.nets[0].IPPort, h.server.UdpPort(c));
    EXPECT_EQ(rec.nets[0].Gateway, "0.0.0.0");
    ASSERT_EQ(rec.auths.size(), 4u);
    ASSERT_EQ(rec.iplists.size(), 1u);
    ASSERT_EQ(rec.cells.size(), 56u);  // the default batch
    EXPECT_EQ(rec.cells.front().first, 1);
    EXPECT_EQ(rec.cells.back().first, 56);
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(UdpHost, TheOldKindFailsTheVersionAndServesSixteenZones)
{
    OpenOnline([](TSimControllerSpec& s) { s.Settings.OldKind = true; });
    c->Memory().Net[12] = 127, c->Memory().Net[15] = 1;  // a gateway it cannot report
    auto& rec = h.rec;
    for (auto build : std::vector<std::function<void(TVartekRequest*)>>{
             [](auto* q) { q->GetVersion(); }, [](auto* q) { q->GetTimeZone(255); },
             [](auto* q) { q->GetTimeZone(254); }, [](auto* q) { q->GetNetCfg(); }}) {
        auto r = Req(2);
        build(r.get());
        h.Queue(1, std::move(r));
    }
    ASSERT_TRUE(h.RunUntil([&] { return !rec.nets.empty(); }));
    // Two refusals are expected: the version request and the second zone selector, recorded as
    // (command index, code) pairs; only the first selector's 16 zones arrive.
    ASSERT_EQ(rec.errors.size(), 2u);
    EXPECT_EQ(rec.errors[0], std::make_pair(0, 32));
    EXPECT_EQ(rec.errors[1], std::make_pair(1, 12));
    EXPECT_EQ(rec.zones.size(), 16u);
    EXPECT_EQ(rec.nets[0].Gateway, "0.0.0.0");
    EXPECT_TRUE(rec.versions.empty());
}

TEST_F(UdpHost, CellWalkOfAHundredCellsInBatchesOfThirty)
{
    // Open rather than OpenOnline, so the cells are filled before the host is waited on.
    Open([](TSimControllerSpec& s) {
        s.Settings.Cells = 100;
        s.Settings.Batch = 30;
    });
    for (int n = 1; n <= 100; ++n) {
        auto& cell = c->Memory().Cells[static_cast<size_t>(n - 1)];
        // Each cell is written as a full raw record, then the card number 500000 + n is copied
        // into bytes 1 to 4 in host byte order.
        cell = TSimMemory::Cell{3, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 1, 1, 1, 1, 255};
        uint32_t card = 500000 + static_cast<uint32_t>(n);
        std::memcpy(&cell[1], &card, 4);
    }
    ASSERT_TRUE(h.RunUntil([&] { return h.Online(1); }));
    auto& rec = h.rec;
    std::vector<int> starts;
    // As the download does: the next batch from the cell after the last one.
    for (int round = 0; round < 10 && rec.cells.size() < 100; ++round) {
        size_t before = rec.cells.size();
        auto r = Req(2);
        // Each batch starts at the cell after the last received one, as the download does.
        r->GetCells(static_cast<int>(before) + 1, 0);
        ASSERT_TRUE(h.Queue(1, std::move(r)));
        ASSERT_TRUE(h.RunUntil([&] { return rec.cells.size() > before; }));
        starts.push_back(rec.cells[before].first);
    }
    EXPECT_EQ(starts, (std::vector<int>{1, 31, 61, 91}));
    ASSERT_EQ(rec.cells.size(), 100u);
    for (int n = 1; n <= 100; ++n) {
        EXPECT_EQ(rec.cells[static_cast<size_t>(n - 1)].first, n);
        EXPECT_EQ(rec.cells[static_cast<size_t>(n - 1)].second.CardNum, 500000u + static_cast<uint32_t>(n));
    }
}

TEST_F(UdpHost, JournalFrom65500To100In137Events)
{
    OpenOnline();
    // 137 events from serial 65500 wrap at 65536: 36 events up to 65535, then 101 events from 0 to
    // 100.
    c->FillJournal(65500, 137, 26);
    auto& rec = h.rec;
    // A poll already on its way may still report the empty journal.
    size_t seen = rec.states.size();
    // A state already on its way may show the old empty journal, so two new states are awaited
    // before reading the last one.
    ASSERT_TRUE(h.RunUntil([&] { return rec.states.size() > seen + 1; }));
    TVartekState st = rec.states.back();
    ASSERT_EQ(st.FirstEvent, 65500);
    ASSERT_EQ(st.LastEvent, 100);
    // As the journal dialog does: blocks of 85 from the oldest event.
    int expected =
        st.LastEvent >= st.FirstEvent ? st.LastEvent - st.FirstEvent + 1 : st.LastEvent + 65536 - st.FirstEvent + 1;
    ASSERT_EQ(expected, 137);
    // (137 + 84) / 85 = 2 blocks, starting at 65500 and at (65500 + 85) % 65536 = 49.
    for (int i = 0; i < (expected + 84) / 85; ++i) {
        auto r = Req(2);
        r->GetEvents((st.FirstEvent + 85 * i) % 65536, 85);
        ASSERT_TRUE(h.Queue(1, std::move(r)));
    }
    ASSERT_TRUE(h.RunUntil([&] { return rec.events.size() >= 137; }));
    // The extra steps show that no event arrives twice after the count is reached.
    h.Steps(20);
    ASSERT_EQ(rec.events.size(), 137u);
    for (size_t i = 0; i < rec.events.size(); ++i) {
        EXPECT_EQ(rec.events[i].Sn, static_cast<int>((65500 + i) % 65536));
        EXPECT_EQ(rec.events[i].EvCode, 26);
    }
    EXPECT_LT(rec.events.front().EvDateTime, rec.events.back().EvDateTime);
    EXPECT_EQ(h.rec.Count(1), 2);
    // A request outside the journal is refused with "invalid data".
    auto r = Req(2);
    // Serial 101 is one past LastEvent 100, so it lies outside the journal.
    r->GetEvents(101, 1);
    Do(std::move(r), [&] { return !rec.errors.empty(); });
    EXPECT_EQ(rec.errors[0], std::make_pair(1, 1));
}

TEST_F(UdpHost, RestartSilenceTakesTheControllerOfflineAndBackWithItsResets)
{
    // The controller stays silent for 2000 ms after a restart; with maxTick 3 and maxConnect 2 the
    // host notices the silence well before it ends.
    Open([](TSimControllerSpec& s) { s.Settings.SilenceMs = 2000; }, /*maxTick*/ 3, /*maxConnect*/ 2);
    ASSERT_TRUE(h.RunUntil([&] { return h.Online(1); }));
    auto& rec = h.rec;
    TVartekData hol;
    hol.AddHoliday(3, 1, EncodeDate(2024, 5, 1));
    auto r = Req(2);
    r->SetHolidays(&hol);
    Do(std::move(r), [&] { return rec.holidays.size() == 1; });
    // A holiday written before the restart shows later that the restart cleared the configuration.
    ASSERT_EQ(c->Memory().Hol[3][1], 1);

    r = Req(2);
    r->Restart(1);
    ASSERT_TRUE(h.Queue(1, std::move(r)));
    ASSERT_TRUE(h.RunUntil([&] { return rec.Count(30) == 1; }));
    int64_t restartAt = h.clock.MonoMs();
    ASSERT_TRUE(h.RunUntil([&] { return h.rec.LastOnline(1) == 0; }));
    int64_t offlineAt = h.clock.MonoMs();
    ASSERT_TRUE(h.RunUntil([&] { return h.Online(1); }));
    int64_t backAt = h.clock.MonoMs();
    // Offline must come while the controller is still silent, and back online no sooner than 2000
    // ms and within ten ticks after it ends.
    EXPECT_LT(offlineAt - restartAt, 2000);
    EXPECT_GE(backAt - restartAt, 2000);
    EXPECT_LT(backAt - restartAt, 2000 + 10 * THarness::TickMs);
    ASSERT_EQ(rec.comm.size(), 3u);  // up, down, up
    EXPECT_EQ(c->Restarts(), 1);
    EXPECT_EQ(c->Memory().Hol[3][1], 0);  // configuration reset
    EXPECT_EQ(c->Memory().Journal.back()[6], 38);
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(UdpHost, RestartSilenceCanBeCountedInRequests)
{
    // The silence here is counted in requests, not milliseconds; tick limit 2 and connect limit 2
    // make the host retry quickly.
    Open([](TSimControllerSpec& s) { s.Settings.SilenceRequests = 4; }, 2, 2);
    ASSERT_TRUE(h.RunUntil([&] { return h.Online(1); }));
    auto r = Req(2);
    r->Restart(0);
    ASSERT_TRUE(h.Queue(1, std::move(r)));
    ASSERT_TRUE(h.RunUntil([&] { return h.rec.LastOnline(1) == 0; }));
    // Up to 40 steps are allowed for the four ignored requests and the reconnect.
    ASSERT_TRUE(h.RunUntil([&] { return h.Online(1); }, 40));
    // The restart, then four ignored requests, then the answered one.
    EXPECT_GE(c->Requests(), 6);
    EXPECT_EQ(c->Restarts(), 1);
}

// ---- fault switches as the poller sees them ----

TEST_F(UdpHost, EveryReplyDroppedMeansOfflineAfterMaxConnect)
{
    // DropEvery 1 drops every reply, so after maxConnect 3 unanswered requests the entry goes
    // offline, recorded as the pair (1, 0).
    Open([](TSimControllerSpec& s) { s.Settings.Faults.DropEvery = 1; }, 3, 3);
    ASSERT_TRUE(h.RunUntil([&] { return !h.rec.comm.empty(); }));
    EXPECT_EQ(h.rec.comm[0], std::make_pair(1, 0));
    // Three unanswered clock readings, then the one queued by the reset
    // goes out at once.
    EXPECT_EQ(h.rec.Count(8), 3 + 1);
}

TEST_F(UdpHost, EverySecondReplyDroppedIsRepeatedAndStaysOnline)
{
    // DropEvery 2 drops every second reply; each dropped one is repeated and answered, so the link
    // never drops and only the first online report is recorded.
    Open([](TSimControllerSpec& s) { s.Settings.Faults.DropEvery = 2; }, 3, 3);
    ASSERT_TRUE(h.RunUntil([&] { return h.rec.states.size() >= 10; }));
    EXPECT_EQ(h.rec.comm.size(), 1u);
    EXPECT_TRUE(h.Online(1));
    // Each dropped reply costs one repetition of the same request.
    EXPECT_GE(h.rec.sent.size(), 2 * (h.rec.states.size() + h.rec.times.size()) - 1);
    EXPECT_GE(c->Replies(), static_cast<int64_t>(2 * h.rec.states.size()));
}

TEST_F(UdpHost, CorruptedFcsCountsAsErrorsUpToADisconnect)
{
    // Every reply has a bad check sum; with maxError 3 the fourth bad reply ends the link.
    Open([](TSimControllerSpec& s) { s.Settings.Faults.CorruptEvery = 1; }, 10, 3, /*maxError*/ 3);
    ASSERT_TRUE(h.RunUntil([&] { return !h.rec.comm.empty(); }));
    EXPECT_EQ(h.rec.comm[0], std::make_pair(1, 0));
    // Replies did arrive, only bad ones, so the no-answer count stays 0 and no clock reading is
    // ever recorded.
    EXPECT_EQ(h.rec.sent.size(), 4u + 1);  // MaxError + 1 bad replies, then the next request
    EXPECT_EQ(h.Entry(1)->NoAnswerCount, 0);
    EXPECT_TRUE(h.rec.times.empty());
}

TEST_F(UdpHost, EveryThirdCorruptedReplyIsRetriedWithoutALinkLoss)
{
    // Every third reply is corrupted; the retries mean more sends than recorded replies while the
    // link stays up.
    Open([](TSimControllerSpec& s) { s.Settings.Faults.CorruptEvery = 3; }, 10, 3, 3);
    ASSERT_TRUE(h.RunUntil([&] { return h.rec.states.size() >= 12; }));
    EXPECT_EQ(h.rec.comm.size(), 1u);
    EXPECT_TRUE(h.Online(1));
    EXPECT_GT(h.rec.sent.size(), h.rec.states.size() + h.rec.times.size());
}

TEST_F(UdpHost, RepliesFromAnotherAddressAreErrors)
{
    // Replies carry bus address 9 instead of the requested one; with maxError 4 the fifth such
    // reply ends the link, then one more request goes out, giving 6 sends.
    Open([](TSimControllerSpec& s) { s.Settings.Faults.FromAddr = 9; }, 10, 3, 4);
    ASSERT_TRUE(h.RunUntil([&] { return !h.rec.comm.empty(); }));
    EXPECT_EQ(h.rec.comm[0], std::make_pair(1, 0));
    EXPECT_EQ(h.rec.sent.size(), 5u + 1);
    EXPECT_TRUE(h.rec.times.empty());
}

TEST_F(UdpHost, AnElevenByteStateIsAnotherProtocol)
{
    // maxError 50 keeps the link up while errors gather, so the short states can be seen failing
    // one by one, each as the pair (-1, 0).
    Open([](TSimControllerSpec& s) { s.Settings.Faults.ShortState = true; }, 10, 3, 50);
    ASSERT_TRUE(h.RunUntil([&] { return h.rec.errors.size() >= 3; }));
    for (const auto& e : h.rec.errors)
        EXPECT_EQ(e, std::make_pair(-1, 0));
    EXPECT_TRUE(h.rec.states.empty());
    EXPECT_FALSE(h.rec.times.empty());  // other replies still pass
}

TEST_F(UdpHost, DelayedRepliesArriveTicksLaterOrTimeOut)
{
    // 200 ms at 55 ms a tick: within MaxTick 10, answered on the fourth tick.
    Open([](TSimControllerSpec& s) { s.Settings.Faults.DelayMs = 200; });
    ASSERT_TRUE(h.RunUntil([&] { return !h.rec.sent.empty(); }));
    int64_t sentAt = h.clock.MonoMs();
    ASSERT_TRUE(h.RunUntil([&] { return h.Online(1); }));
    // The reply took at least the configured 200 ms of harness clock.
    EXPECT_GE(h.clock.MonoMs() - sentAt, 200);
    for (int i = 0; i < 40; ++i) {
        h.Step();
        ASSERT_EQ(h.Entry(1)->NoAnswerCount, 0);
    }
    EXPECT_GE(h.rec.states.size(), 5u);
    // 1000 ms is beyond MaxTick: requests time out.
    c->Faults().DelayMs = 1000;
    ASSERT_TRUE(h.RunUntil([&] { return h.Entry(1)->NoAnswerCount > 0; }, 40));
}

TEST_F(UdpHost, ChunkedDatagramsAreCollectedIntoOneReply)
{
    // 23 stuffed bytes in pieces of 6 need at least 4 datagrams, each 60 ms apart.
    OpenOnline([](TSimControllerSpec& s) {
        s.Settings.Faults.ChunkSize = 6;
        s.Settings.Faults.ChunkGapMs = 60;
    });
    int64_t before = h.server.SentCount();
    auto r = Req(2);
    r->GetCfg();
    Do(std::move(r), [&] { return !h.rec.cfgs.empty(); });
    EXPECT_GE(h.server.SentCount() - before, 4);  // 23 stuffed bytes in pieces of 6
    EXPECT_EQ(h.rec.cfgs[0].TotalCards, 1000);
    EXPECT_EQ(h.rec.comm.size(), 1u);
}

// ---- authorization, cards ----

TEST_F(UdpHost, AWrongCodeIsRefusedAndTheRightOneServed)
{
    // The controller expects code 4711 while the host entry sends 9999, so the first request is
    // refused with the error pair (2, 8).
    Open([](TSimControllerSpec& s) { s.Settings.AuthCode = "4711"; }, 10, 3, 10, "9999");
    ASSERT_TRUE(h.RunUntil([&] { return !h.rec.errors.empty(); }));
    EXPECT_EQ(h.rec.errors[0], std::make_pair(2, 8));
    h.Entry(1)->Auth = "4711";
    // Switching the component off and on again makes it connect anew with the corrected code; a
    // new clock reading proves it is served.
    h.vi.SetActive(false);
    h.vi.SetActive(true);
    size_t times = h.rec.times.size();
    ASSERT_TRUE(h.RunUntil([&] { return h.rec.times.size() > times; }));
}

TEST_F(UdpHost, APresentedCardIsReportedOnceAndDecided)
{
    OpenOnline();
    std::string error;
    // The card is left waiting for a decision; -1 is passed as the third argument, which a later
    // test replaces with 200.
    ASSERT_TRUE(c->PresentCard(1, 12345, -1, error));
    auto& rec = h.rec;
    ASSERT_TRUE(h.RunUntil([&] { return !rec.acks.empty(); }));
    size_t states = rec.states.size();
    h.Steps(20);
    // Twenty further steps add neither a second report nor a new state, so the pending card is
    // reported only once.
    EXPECT_EQ(rec.acks.size(), 1u);  // the host's filter reports it once
    EXPECT_EQ(rec.states.size(), states);
    EXPECT_EQ(rec.acks[0].CardNum, 12345u);
    EXPECT_EQ(rec.acks[0].RdrNum, 1);
    auto r = Req(2);
    // Deciding the card empties the pending list and journals one event, seen as LastEvent 1 in
    // the next state.
    r->AccessControl(12345, 1, 0);
    Do(std::move(r), [&] { return !rec.oks.empty(); });
    ASSERT_TRUE(h.RunUntil([&] { return rec.states.size() > states; }));
    EXPECT_TRUE(c->Pending().empty());
    EXPECT_EQ(rec.states.back().LastEvent, 1);
}

TEST_F(UdpHost, RelaysAndInputMasksAreAcknowledgedAndShowInTheState)
{
    OpenOnline();
    auto& rec = h.rec;
    auto r = Req(2);
    // Input masks and relay commands are each answered with an acknowledgement, recorded with
    // codes 3 and 4.
    r->MaskInputs(1, 0, 1, 0);
    Do(std::move(r), [&] { return rec.oks.size() == 1; });
    r = Req(2);
    r->RelayCtl(2, 3, 0);  // relay 4 on
    Do(std::move(r), [&] { return rec.oks.size() == 2; });
    EXPECT_EQ(rec.oks, (std::vector<int>{3, 4}));
    EXPECT_EQ(c->Memory().InputMasks[2], 1);
    size_t states = rec.states.size();
    ASSERT_TRUE(h.RunUntil([&] { return rec.states.size() > states; }));
    // The relay shows in the state as bit 11 of IOStat.
    EXPECT_EQ(rec.states.back().IOStat, 1 << 11);
    EXPECT_EQ(rec.states.back().LastEvent, 1);  // "relay on" journalled
}

TEST_F(UdpHost, CardReadingModeAddsEventsTheHostFetches)
{
    OpenOnline();
    auto& rec = h.rec;
    auto r = Req(2);
    // Sets reader 2's mode to 8, as the next state shows in RdrMode2; in this mode presented cards
    // become journal events instead of pending reports.
    r->SetRdrModes(0, 8, 0, 0);
    Do(std::move(r), [&] { return !rec.oks.empty(); });
    ASSERT_TRUE(h.RunUntil([&] { return !rec.states.empty() && rec.states.back().RdrMode2 == 8; }));
    std::string error;
    ASSERT_TRUE(c->PresentCard(1, 777, -1, error));
    ASSERT_TRUE(c->PresentCard(1, 778, 200, error));
    // The two cards bring LastEvent to 3; their events are then fetched one by one as serials 2
    // and 3.
    ASSERT_TRUE(h.RunUntil([&] { return rec.states.back().LastEvent == 3; }));
    r = Req(2);
    r->GetEvents(2, 1);
    Do(std::move(r), [&] { return rec.events.size() == 1; });
    r = Req(2);
    r->GetEvents(3, 1);
    Do(std::move(r), [&] { return rec.events.size() == 2; });
    EXPECT_EQ(rec.events[0].EvCode, 40);
    EXPECT_EQ(rec.events[0].Device, 1);
    EXPECT_EQ(rec.events[0].EvData, 777u);
    EXPECT_EQ(rec.events[1].EvCode, 41);
    // No card was reported for a decision in this mode.
    EXPECT_TRUE(rec.acks.empty());
}

// ---- several controllers, LAN search ----

TEST(UdpControllers, TwoOnDistinctLoopbackAddressesShareOneHostPort)
{
    THarness h;
    TSimControllerSpec a = UdpSpec("a", "127.0.0.2");
    TSimControllerSpec b = UdpSpec("b", "127.0.0.3");
    a.Settings.Version = 0x0810;
    b.Settings.Version = 0x0711;
    TSimController* ca = h.Add(a);
    TSimController* cb = h.Add(b);
    h.Start();
    h.AddUdpEntry(10, ca);
    h.AddUdpEntry(20, cb);
    // A port range of 1 makes both entries share one poller, and so one host port.
    h.Activate(10, 3, 10, /*portRange*/ 1);
    ASSERT_EQ(h.vi.GetPollerCount(), 1);
    for (auto [id, addr] : {std::pair{10, 2}, std::pair{20, 3}}) {
        auto r = Req(addr);
        r->GetVersion();
        ASSERT_TRUE(h.Queue(id, std::move(r)));
    }
    ASSERT_TRUE(h.RunUntil([&] { return h.rec.versions.size() == 2; }));
    // Replies may arrive in either order, so each version is matched through the entry id recorded
    // beside it.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(h.rec.versions[i], h.rec.ids[i] == 10 ? 0x0810 : 0x0711);
    EXPECT_TRUE(h.Online(10));
    EXPECT_TRUE(h.Online(20));
}

TEST(UdpControllers, LanSearchIsAnsweredByBroadcastAndByAddress)
{
    TManualClock clock;
    TSimServer server(clock);
    std::string error;
    TSimControllerSpec a = UdpSpec("a", "127.0.0.2");
    TSimControllerSpec b = UdpSpec("b", "127.0.0.3");
    // Only a gets a fixed MAC; b gets SearchType 2, which shows as VartekType 2 against a's
    // default 3.
    a.Settings.Mac = "02-00-5E-10-00-01";
    b.Settings.SearchType = 2;
    ASSERT_NE(server.Add(a, error), nullptr) << error;
    ASSERT_NE(server.Add(b, error), nullptr) << error;
    server.SetSearch(0, true);
    ASSERT_TRUE(server.Start(error)) << error;
    int port = server.SearchPort();
    ASSERT_GT(port, 0);

    int s = socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    TVartekRequest search;
    ASSERT_TRUE(search.Search());
    search.SetPacked(true);

    // Sends one search, runs the server until it handles something, at most 10 rounds of 100 ms,
    // then reads up to 4 replies, stopping at the first 100 ms without one; only replies that
    // decode as search results are kept.
    auto ask = [&](const char* to) {
        sockaddr_in dst{};
        dst.sin_family = AF_INET;
        dst.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, to, &dst.sin_addr);
        sendto(s, search.GetPtr(), static_cast<size_t>(search.GetLength()), 0, reinterpret_cast<sockaddr*>(&dst),
               sizeof dst);
        for (int i = 0; i < 10 && server.RunOnce(100) == 0; ++i) {
        }
        std::vector<TVartekSearch> found;
        for (int i = 0; i < 4; ++i) {
            pollfd p{s, POLLIN, 0};
            if (poll(&p, 1, 100) != 1)
                break;
            uint8_t buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            TVartekReply reply;
            reply.Acquire(buf, static_cast<int>(n));
            TVartekSearch one;
            if (reply.AsSearch(one))
                found.push_back(one);
        }
        return found;
    };

    // The broadcast reaches both controllers; replies are sorted by address because their arrival
    // order is not fixed.
    auto all = ask("127.255.255.255");
    ASSERT_EQ(all.size(), 2u);
    std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.IpAddr < y.IpAddr; });
    EXPECT_EQ(all[0].MacAddr, "02-00-5E-10-00-01");
    EXPECT_EQ(all[0].IpAddr, "127.0.0.2");
    EXPECT_EQ(all[0].IpPort, server.UdpPort(server.Find("a")));
    EXPECT_EQ(all[0].VartekType, 3);
    EXPECT_EQ(all[1].IpAddr, "127.0.0.3");
    EXPECT_EQ(all[1].VartekType, 2);
    EXPECT_NE(all[1].MacAddr, all[0].MacAddr);

    // A search sent to one address is answered only by that controller.
    auto single = ask("127.0.0.3");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].IpAddr, "127.0.0.3");
    // b has now been reached by two searches, one broadcast and one direct, and its counter under
    // key 127 shows 2.
    EXPECT_EQ(server.Find("b")->Counts().at(127), 2);
    close(s);
}
