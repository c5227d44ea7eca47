// The controller model alone: request bytes in, reply bytes out.
#include "Simcontroller.h"
#include "Simframe.h"
#include "Simjson.h"
#include "Simoptions.h"
#include "Simserver.h"
#include "Simstore.h"
#include "Vartekconv.h"
#include "Vartekdata.h"
#include "Vartekreply.h"
#include "Vartekrequest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds frames the request builders have no method for.
class TRawRequest : public TVartekRequest {
public:
    using TVartekRequest::TVartekRequest;
    // Hands an arbitrary command code and payload to the protected Build. The vector is taken by
    // value, so its data stays alive for the whole call; the result is whatever Build reports.
    bool Make(int code, std::vector<uint8_t> own) { return Build(code, own.data(), static_cast<int>(own.size())); }
};

// Switches the request to its packed wire form, in which the frame's bytes are stuffed, and copies
// those bytes out. This leaves the request packed, so callers use it only once it is fully built.
std::vector<uint8_t> Wire(TVartekRequest& r)
{
    r.SetPacked(true);
    return {r.GetPtr(), r.GetPtr() + r.GetLength()};
}

struct Core {
    TManualClock clock{EncodeDate(2024, 3, 10) + EncodeTime(12, 0, 0)};
    TSimSettings settings;
    std::unique_ptr<TSimController> c;

    // tune runs after the defaults are set and before the controller is built, so it can override
    // any of them. A null tune keeps the defaults, which is what the ErrorCase entries with
    // nullptr rely on.
    explicit Core(std::function<void(TSimSettings&)> tune = nullptr)
    {
        settings.Name = "t";
        settings.Addr = 5;
        settings.Cells = 100;
        if (tune)
            tune(settings);
        c = std::make_unique<TSimController>(settings, clock);
        c->SetEndpoint("127.0.0.5", 4005);
    }

    // Sends what build makes of a fresh request; the reply comes back
    // collected and unpacked (empty reply when none came).
    TVartekReply Ask(const std::function<bool(TVartekRequest&)>& build, const std::string& auth = "",
                     const TSimPeer& peer = {})
    {
        // The request goes to settings.Addr, so the controller treats it as its own; a frame for
        // another address gets no answer at all.
        TVartekRequest r(settings.Addr, auth);
        EXPECT_TRUE(build(r));
        // Silence comes back as an empty vector (after a restart, a bad FCS, a filtered peer or a
        // dropped reply). The reply then holds no bytes and GetLength() is 0, which is how the
        // tests check for silence.
        auto bytes = c->ExchangePacked(Wire(r), peer);
        TVartekReply reply;
        reply.Acquire(bytes.data(), static_cast<int>(bytes.size()));
        // Acquire takes the bytes as they came off the wire; switching to unpacked gives the form
        // the As* decoders and GetDataLen read.
        reply.SetPacked(false);
        return reply;
    }

    // Same path as Ask, but the frame is built from a raw command code and payload. It covers what
    // the builders cannot make: unknown commands, truncated records, invalid dates and polls with
    // extra bytes.
    TVartekReply AskRaw(int code, std::vector<uint8_t> own, const std::string& auth = "")
    {
        TRawRequest r(settings.Addr, auth);
        EXPECT_TRUE(r.Make(code, std::move(own)));
        auto bytes = c->ExchangePacked(Wire(r));
        TVartekReply reply;
        reply.Acquire(bytes.data(), static_cast<int>(bytes.size()));
        reply.SetPacked(false);
        return reply;
    }
};

// -99 lies outside every code the cases expect (0 to 3). A reply that is not an error reply
// therefore never matches an expected code, whether AsError fails or leaves e unset.
int ErrorOf(TVartekReply& r)
{
    int e = -99;
    return r.AsError(e) ? e : -99;
}

}  // namespace

// ---- error replies ----

struct ErrorCase {
    // Used both as the failure message and, after sanitising, as the generated test name.
    const char* name;
    // May be nullptr; Core then keeps its defaults.
    std::function<void(TSimSettings&)> tune;
    std::function<TVartekReply(Core&)> ask;
    // Expected error code. In the cases below, 0 is an unknown or unsupported command, 1 a bad or
    // out-of-range parameter, 2 a wrong or missing code and 3 a level too low for the command.
    int error;
};

class ErrorReplies : public ::testing::TestWithParam<ErrorCase> {};

// Each case builds its own Core, so memory edits made by one case (for example AddUsers) never
// reach another.
TEST_P(ErrorReplies, CarryTheirCode)
{
    const ErrorCase& tc = GetParam();
    Core core(tc.tune);
    TVartekReply r = tc.ask(core);
    // Validity is asserted first so the address and code checks never run on a frame that failed
    // to parse. The address check shows that error replies still come from bus address 5.
    ASSERT_TRUE(r.GetValid()) << tc.name;
    EXPECT_EQ(r.GetAddr(), 5);
    EXPECT_EQ(ErrorOf(r), tc.error) << tc.name;
}

namespace {

// Old switches to the old controller kind; Guarded sets a code, so every request must authorise
// and "4711" is the administrator code in the tests below.
auto Old = [](TSimSettings& s) { s.OldKind = true; };
auto Guarded = [](TSimSettings& s) { s.AuthCode = "4711"; };

// Slot 1: a plain user with code "user"; slot 2: a power user "power".
void AddUsers(Core& core)
{
    // Auth slots are edited directly in memory and then MemoryChanged is called, as every test
    // here does after touching Auth or Net.
    auto& m = core.c->Memory();
    // Levels as used here: 0 user, 1 power user, 2 administrator (slot 3 below), 255 inactive
    // slot.
    m.Auth[1] = TSimAuthSlot{0, "user"};
    m.Auth[2] = TSimAuthSlot{1, "power"};
    core.c->MemoryChanged();
}

// One holiday with flags 1 (defined) on 2024-01-01; flags 0 would leave it undefined, as the
// BadHoliday test shows.
TVartekData Holiday(int num)
{
    TVartekData d;
    d.AddHoliday(num, 1, EncodeDate(2024, 1, 1));
    return d;
}

}  // namespace

// Every case expects an error reply; "wrong code before an unknown command" yields 2, not 0, so
// the code check comes before the command is looked up.
INSTANTIATE_TEST_SUITE_P(
    Controller, ErrorReplies,
    ::testing::Values(
        ErrorCase{"unknown command 31", nullptr, [](Core& c) { return c.AskRaw(31, {}); }, 0},
        ErrorCase{"unknown command 77", nullptr, [](Core& c) { return c.AskRaw(77, {}); }, 0},
        ErrorCase{"version on the old kind", Old, [](Core& c) { return c.Ask([](auto& r) { return r.GetVersion(); }); }, 0},
        ErrorCase{"journal request on an empty journal", nullptr,
                  [](Core& c) { return c.Ask([](auto& r) { return r.GetEvents(1, 1); }); }, 1},
        ErrorCase{"holiday 32", nullptr, [](Core& c) { return c.Ask([](auto& r) { return r.GetHolidays(32); }); }, 1},
        ErrorCase{"zones 16-31 on the old kind", Old,
                  [](Core& c) { return c.Ask([](auto& r) { return r.GetTimeZone(254); }); }, 1},
        ErrorCase{"zone 16 on the old kind", Old,
                  [](Core& c) { return c.Ask([](auto& r) { return r.GetTimeZone(16); }); }, 1},
        ErrorCase{"reader 4", nullptr, [](Core& c) { return c.Ask([](auto& r) { return r.GetRdrCfg(4); }); }, 1},
        ErrorCase{"link 100", nullptr, [](Core& c) { return c.Ask([](auto& r) { return r.GetLink(100); }); }, 1},
        ErrorCase{"cell 0", nullptr, [](Core& c) { return c.Ask([](auto& r) { return r.GetCells(0, 0); }); }, 1},
        ErrorCase{"cell beyond TotalCards", nullptr,
                  [](Core& c) { return c.Ask([](auto& r) { return r.GetCells(101, 1); }); }, 1},
        ErrorCase{"cells written past TotalCards", nullptr,
                  [](Core& c) {
                      // The write starts at cell 100 with two cells. Cell 100 exists but cell 101
                      // is past TotalCards (100), so the whole write is refused.
                      TVartekData d;
                      d.AddDbCell(1, 7, 0, 0, 0, 1, 1, 1, 1, 255);
                      d.AddDbCell(1, 8, 0, 0, 0, 1, 1, 1, 1, 255);
                      return c.Ask([&](auto& r) { return r.SetCells(100, &d); });
                  },
                  1},
        ErrorCase{"a cell with 31 February", nullptr,
                  [](Core& c) { return c.AskRaw(7, {1, 0, 1, 7, 0, 0, 0, 31, 2, 24, 0xFF, 0xFF, 0xFF, 0, 0, 1, 1, 1, 1, 255}); },
                  1},
        ErrorCase{"clock set to 30 February", nullptr, [](Core& c) { return c.AskRaw(9, {30, 2, 24, 10, 0, 0}); }, 1},
        ErrorCase{"holiday record cut short", nullptr, [](Core& c) { return c.AskRaw(11, {3, 1, 1, 1}); }, 1},
        ErrorCase{"parameters with 20001 cells", nullptr,
                  [](Core& c) {
                      TVartekData d;
                      // The second-to-last argument is TotalCards (compare 20 in the resize test
                      // below); 20001 is refused here, just as it is in a memory file.
                      d.AddConfig(0, 4, 0, 15, 0, 0, 0, 16, 8, 0, 16, 20001, 100);
                      return c.Ask([&](auto& r) { return r.SetCfg(&d); });
                  },
                  1},
        ErrorCase{"network settings with gateway on the old kind", Old,
                  [](Core& c) {
                      // The last argument is the gateway; the old kind has no gateway field, so it
                      // refuses the settings (its network block is 12 bytes, not 16).
                      TVartekData d;
                      d.AddNet("127.0.0.5", "255.0.0.0", 4005, 5, 0, "127.0.0.1");
                      return c.Ask([&](auto& r) { return r.SetNetCfg(&d); });
                  },
                  1},
        ErrorCase{"memory outside the map", nullptr,
                  [](Core& c) { return c.Ask([](auto& r) { return r.GetMem(0x10000000, 16); }); }, 1},
        ErrorCase{"memory block across the end of the firmware region", nullptr,
                  [](Core& c) { return c.Ask([](auto& r) { return r.GetMem(int(0xC005FFF0u), 32); }); }, 1},
        ErrorCase{"reader mode 9", nullptr, [](Core& c) { return c.Ask([](auto& r) { return r.SetRdrModes(0, 9, 0, 0); }); }, 1},
        ErrorCase{"relay 4", nullptr, [](Core& c) { return c.Ask([](auto& r) { return r.RelayCtl(2, 4, 1); }); }, 1},
        ErrorCase{"restart type 5", nullptr, [](Core& c) { return c.Ask([](auto& r) { return r.Restart(5); }); }, 1},
        ErrorCase{"authorization level 4", nullptr,
                  [](Core& c) {
                      // Level 4 lies beyond the administrator level 2, so the slot write is
                      // refused with 1, not stored.
                      TVartekData d;
                      d.AddAuth(0, 4, "x");
                      return c.Ask([&](auto& r) { return r.SetAuth(&d); });
                  },
                  1},
        ErrorCase{"poll with extra bytes", nullptr, [](Core& c) { return c.AskRaw(0, {1}); }, 1},
        ErrorCase{"wrong code", Guarded, [](Core& c) { return c.Ask([](auto& r) { return r.Poll(); }, "4712"); }, 2},
        ErrorCase{"empty code", Guarded, [](Core& c) { return c.Ask([](auto& r) { return r.GetTime(); }); }, 2},
        ErrorCase{"wrong code before an unknown command", Guarded,
                  [](Core& c) { return c.AskRaw(31, {}, "nope"); }, 2},
        ErrorCase{"user writes holidays", Guarded,
                  [](Core& c) {
                      AddUsers(c);
                      TVartekData d = Holiday(1);
                      return c.Ask([&](auto& r) { return r.SetHolidays(&d); }, "user");
                  },
                  3},
        ErrorCase{"user reads codes", Guarded,
                  [](Core& c) {
                      AddUsers(c);
                      return c.Ask([](auto& r) { return r.GetAuth(255); }, "user");
                  },
                  3},
        ErrorCase{"power user restarts", Guarded,
                  [](Core& c) {
                      AddUsers(c);
                      return c.Ask([](auto& r) { return r.Restart(0); }, "power");
                  },
                  3},
        ErrorCase{"power user writes memory", Guarded,
                  [](Core& c) {
                      AddUsers(c);
                      uint8_t b[4] = {1, 2, 3, 4};
                      return c.Ask([&](auto& r) { return r.SetMem(int(0xC0020000u), 4, b); }, "power");
                  },
                  3}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) {
        // gtest only accepts letters, digits and underscores in parameter names, so "unknown
        // command 31" becomes "unknown_command_31". Names that collide after this would clash.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// Each level is shown doing the most it is allowed: the user reads a table, the power user writes
// one, and the administrator reads the code table, which the user case above is refused.
TEST(ControllerRights, EachLevelReachesWhatItMayAndTheAdministratorEverything)
{
    Core core(Guarded);
    AddUsers(core);
    TVartekData d = Holiday(2);
    // The user reads, the power user writes tables, the administrator all.
    TVartekReply r1 = core.Ask([](auto& r) { return r.GetHolidays(255); }, "user");
    EXPECT_EQ(r1.GetCode(), VartekReplyCode::Holidays);
    TVartekReply r2 = core.Ask([&](auto& r) { return r.SetHolidays(&d); }, "power");
    EXPECT_EQ(r2.GetCode(), VartekReplyCode::Holidays);
    TVartekReply r3 = core.Ask([](auto& r) { return r.GetAuth(255); }, "4711");
    EXPECT_EQ(r3.GetCode(), VartekReplyCode::Auth);
    // Codes are compared on the first 8 characters, as the block carries them.
    core.c->Memory().Auth[3] = TSimAuthSlot{2, "12345678"};
    core.c->MemoryChanged();
    TVartekReply r4 = core.Ask([](auto& r) { return r.GetTime(); }, "123456789");
    EXPECT_EQ(r4.GetCode(), VartekReplyCode::Time);
}

// The write goes to slot 0 at administrator level. The echo shows the stored string, but the old
// code keeps working until the restart.
TEST(ControllerAuthorization, WrittenCodesTakeEffectAtTheNextRestart)
{
    Core core(Guarded);
    TVartekData d;
    d.AddAuth(0, 2, "newcode");
    TVartekReply w = core.Ask([&](auto& r) { return r.SetAuth(&d); }, "4711");
    TVartekAuthData echo[4];
    int n = 0;
    ASSERT_TRUE(w.AsAuth(echo, n));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(echo[0].AuthStr, "newcode");
    // Still the old code until the restart...
    EXPECT_EQ(core.Ask([](auto& r) { return r.Poll(); }, "4711").GetCode(), VartekReplyCode::State);
    // A restart gets no reply. Advancing by SilenceMs ends the silent period, so the next poll is
    // answered again.
    TVartekReply none = core.Ask([](auto& r) { return r.Restart(0); }, "4711");
    EXPECT_EQ(none.GetLength(), 0);
    core.clock.Advance(core.settings.SilenceMs);
    // ...then only the new one.
    TVartekReply old = core.Ask([](auto& r) { return r.Poll(); }, "4711");
    EXPECT_EQ(ErrorOf(old), 2);
    EXPECT_EQ(core.Ask([](auto& r) { return r.Poll(); }, "newcode").GetCode(), VartekReplyCode::State);
}

// With slot 0 set to 255 (inactive) and no other slot filled, the controller asks for no code, and
// even a made-up one is accepted.
TEST(ControllerAuthorization, WithEverySlotInactiveNoCodeIsAsked)
{
    Core core(Guarded);
    core.c->Memory().Auth[0].Level = 255;
    core.c->MemoryChanged();
    EXPECT_EQ(core.Ask([](auto& r) { return r.Poll(); }, "anything").GetCode(), VartekReplyCode::State);
}

TEST(ControllerIpFilter, RequestsFromAddressesOutsideTheListGetNoAnswer)
{
    Core core;
    auto& m = core.c->Memory();
    m.Net[11] = 2;  // filter on
    // The first list entry is the four bytes of 127.0.0.9.
    m.IpList[0] = 127, m.IpList[1] = 0, m.IpList[2] = 0, m.IpList[3] = 9;
    core.c->MemoryChanged();
    auto poll = [](auto& r) { return r.Poll(); };
    EXPECT_EQ(core.Ask(poll, "", TSimPeer{true, "127.0.0.1"}).GetLength(), 0);
    EXPECT_EQ(core.Ask(poll, "", TSimPeer{true, "127.0.0.9"}).GetCode(), VartekReplyCode::State);
    // The serial line knows no addresses.
    EXPECT_EQ(core.Ask(poll, "", TSimPeer{false, ""}).GetCode(), VartekReplyCode::State);
}

// ---- tables ----

TEST(ControllerTables, SelectorsReachWholeTablesAndTimeZoneBlocks)
{
    // Each selector from 255 down picks a block of 16 zones: 255 gives 0..15, 254 gives 16..31,
    // 253 gives 32..47 and 252 gives 48..63, which is the (255 - sel) * 16 checked below.
    Core core;
    for (int sel : {255, 254, 253, 252}) {
        TVartekReply r = core.Ask([&](auto& q) { return q.GetTimeZone(sel); });
        TVartekTzData z[16];
        int n = 0;
        ASSERT_TRUE(r.AsTimeZones(z, n));
        ASSERT_EQ(n, 16);
        EXPECT_EQ(z[0].TzNum, (255 - sel) * 16);
        EXPECT_EQ(z[15].TzNum, (255 - sel) * 16 + 15);
    }
    // Selector 255 returns all 100 links, numbered 0..99; an unused link reports event code 255.
    TVartekLinkData links[100];
    int n = 0;
    ASSERT_TRUE(core.Ask([](auto& q) { return q.GetLink(255); }).AsLinks(links, n));
    EXPECT_EQ(n, 100);
    EXPECT_EQ(links[99].LinkNum, 99);
    EXPECT_EQ(links[99].EvCode, 255);
    TVartekHolidayData hol[32];
    // A number below 32 selects one holiday; holidays run 0..31, which is why 32 is an error
    // above.
    ASSERT_TRUE(core.Ask([](auto& q) { return q.GetHolidays(31); }).AsHolidays(hol, n));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(hol[0].HNum, 31);
}

// Every byte of a full 18-byte cell needs stuffing, so the packed frame is about twice the data
// length. The batch is cut at 56 cells: 56 * 18 + 2 = 1010 data bytes (57 cells would give 1028,
// over 1024), and the packed length must still stay within BufSize.
TEST(ControllerTables, CellBatchesNeverOutgrowOneFrame)
{
    // Full cells whose bytes all need stuffing: the batch stops where the
    // frame would overflow, whatever batch size is asked.
    Core core([](TSimSettings& s) {
        s.Cells = 400;
        s.Batch = 255;
    });
    for (auto& cell : core.c->Memory().Cells)
        cell.fill(0xF3);  // bit 0 set: used; every byte needs stuffing
    TVartekReply r = core.Ask([](auto& q) { return q.GetCells(1, 0); });
    ASSERT_TRUE(r.GetValid());
    EXPECT_LE(r.GetDataLen(), 1024);
    EXPECT_EQ((r.GetDataLen() - 2) % 18, 0);
    EXPECT_EQ((r.GetDataLen() - 2) / 18, 56);
    r.SetPacked(true);
    EXPECT_LE(r.GetLength(), TVartekBase::BufSize);
    // More than 2 * 56 * 18 = 2016 bytes shows that the stuffing really doubled the frame.
    EXPECT_GT(r.GetLength(), 2 * 56 * 18);
    int first = 0, n = 0;
    // Static because 1024 cell records are too large to put on the test's stack.
    static TVartekCellData cells[1024];
    // Empty cells are one byte each: a batch of 255 of them fits.
    Core sparse([](TSimSettings& s) {
        s.Cells = 400;
        s.Batch = 255;
    });
    // From cell 100 a batch of 255 covers cells 100..354, well inside 400 cells.
    ASSERT_TRUE(sparse.Ask([](auto& q) { return q.GetCells(100, 0); }).AsCells(first, cells, n));
    EXPECT_EQ(first, 100);
    EXPECT_EQ(n, 255);
    // The last batch ends at TotalCards.
    ASSERT_TRUE(sparse.Ask([](auto& q) { return q.GetCells(390, 0); }).AsCells(first, cells, n));
    EXPECT_EQ(n, 11);
}

TEST(ControllerTables, ParametersResizeTheCellTableAndTheJournal)
{
    // FillJournal(10, 50, …) leaves events 10..59. Shrinking the journal to 30 keeps the newest
    // 30, so events 30..59 remain.
    Core core;
    core.c->FillJournal(10, 50, 3);
    TVartekData d;
    // The first argument is the facility code (7); the last two are TotalCards (20) and the
    // journal size (30).
    d.AddConfig(7, 4, 0, 15, 0, 0, 0, 16, 8, 0, 16, 20, 30);
    TVartekCfgData cfg;
    ASSERT_TRUE(core.Ask([&](auto& q) { return q.SetCfg(&d); }).AsCfg(cfg));
    EXPECT_EQ(cfg.FacilityCode, 7);
    EXPECT_EQ(cfg.TotalCards, 20);
    EXPECT_EQ(core.c->Memory().Cells.size(), 20u);
    // The oldest events go first.
    EXPECT_EQ(core.c->Memory().Journal.size(), 30u);
    EXPECT_EQ(core.c->Memory().FirstSn(), 30);
    EXPECT_EQ(core.c->Memory().LastSn(), 59);
}

// The network block carries the gateway (16 bytes instead of 12) only from version 0x080F up and
// never on the old kind. 0x070F has the same low byte but a lower major part, so it still gets 12.
TEST(ControllerTables, NetworkSettingsCarryTheGatewayOnlyWhenTheVersionSaysSo)
{
    struct Case {
        int version;
        bool old;
        int dataLen;
    };
    for (Case tc : {Case{0x080F, false, 16}, Case{0x0810, false, 16}, Case{0x080E, false, 12}, Case{0x070F, false, 12},
                    Case{0x090F, true, 12}}) {
        Core core([&](TSimSettings& s) {
            s.Version = tc.version;
            s.OldKind = tc.old;
        });
        TVartekReply r = core.Ask([](auto& q) { return q.GetNetCfg(); });
        EXPECT_EQ(r.GetDataLen(), tc.dataLen) << std::hex << tc.version;
        TVartekNetData net;
        ASSERT_TRUE(r.AsNetCfg(net));
        EXPECT_EQ(net.IPAddr, "127.0.0.5");
        EXPECT_EQ(net.IPPort, 4005);
    }
}

// ---- journal, cards, clock ----

TEST(ControllerJournal, WrapsItsSerialNumbersAndServesOnlyWhatItHolds)
{
    // 137 events from 65500: 36 of them use 65500..65535, and the numbers then wrap to 0, so 101
    // more run 0..100.
    Core core;
    core.c->FillJournal(65500, 137, 4);
    TVartekState st;
    ASSERT_TRUE(core.Ask([](auto& q) { return q.Poll(); }).AsState(st));
    EXPECT_EQ(st.FirstEvent, 65500);
    EXPECT_EQ(st.LastEvent, 100);
    TVartekEvent ev[85];
    int n = 0;
    // Asking for 85 events from 49 returns only 49..100, 52 events, because the journal ends at
    // 100.
    ASSERT_TRUE(core.Ask([](auto& q) { return q.GetEvents(49, 85); }).AsEvents(ev, n));
    EXPECT_EQ(n, 52);
    EXPECT_EQ(ev[0].Sn, 49);
    EXPECT_EQ(ev[51].Sn, 100);
    // Across the wrap: 65535, 0, 1, so the third event is 1.
    ASSERT_TRUE(core.Ask([](auto& q) { return q.GetEvents(65535, 3); }).AsEvents(ev, n));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ev[2].Sn, 1);
    // 101 lies past the last event, 65499 before the first, and 30000 in the unused gap between
    // the two.
    for (int outside : {101, 65499, 30000}) {
        TVartekReply r = core.Ask([&](auto& q) { return q.GetEvents(outside, 1); });
        EXPECT_EQ(ErrorOf(r), 1) << outside;
    }
    // A full journal drops its oldest event for a new one.
    core.c->Memory().Cfg[14] = 137, core.c->Memory().Cfg[15] = 0;
    core.c->AddEvent(11, 0, 0);
    EXPECT_EQ(core.c->Memory().FirstSn(), 65501);
    EXPECT_EQ(core.c->Memory().LastSn(), 101);
}

TEST(ControllerCards, APresentedCardWaitsForTheHostsDecision)
{
    Core core;
    // Cell index 4 is marked used (bit 0 of byte 0), and its bytes 1..4 get card 4242, so the card
    // counts as known.
    core.c->Memory().Cells[4][0] = 3;
    uint32_t known = 4242;
    std::memcpy(&core.c->Memory().Cells[4][1], &known, 4);
    std::string error;
    // Arguments: reader, card, facility (-1 none) and the error text. Two cards are queued, on
    // readers 2 and 0.
    ASSERT_TRUE(core.c->PresentCard(2, 4242, -1, error));
    ASSERT_TRUE(core.c->PresentCard(0, 99, -1, error));
    TVartekAccessAck ack;
    // Until the host decides, every poll repeats the same access request instead of moving on to
    // the next card.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(core.Ask([](auto& q) { return q.Poll(); }).AsAccessAck(ack));
        EXPECT_EQ(ack.CardNum, 4242u);
        EXPECT_EQ(ack.RdrNum, 2);
        EXPECT_EQ(ack.EvCode, 0);  // known card
    }
    // Decision code 27 for card 4242 on reader 2; only after it does the second card's request
    // appear.
    EXPECT_EQ(core.Ask([](auto& q) { return q.AccessControl(4242, 2, 27); }).GetCode(), VartekReplyCode::Ok);
    ASSERT_TRUE(core.Ask([](auto& q) { return q.Poll(); }).AsAccessAck(ack));
    EXPECT_EQ(ack.CardNum, 99u);
    EXPECT_EQ(ack.EvCode, 3);  // unknown card
    EXPECT_EQ(core.Ask([](auto& q) { return q.AccessControl(99, 0, 3); }).GetCode(), VartekReplyCode::Ok);
    TVartekState st;
    ASSERT_TRUE(core.Ask([](auto& q) { return q.Poll(); }).AsState(st));
    const auto& j = core.c->Memory().Journal;
    ASSERT_EQ(j.size(), 2u);
    // Journal bytes 6 and 7 hold the decision code and the reader.
    EXPECT_EQ(j[0][6], 27);  // the decision is journalled with its code
    EXPECT_EQ(j[0][7], 2);
    EXPECT_EQ(j[1][6], 3);
    // Reader 4 does not exist (readers 0..3 are accepted), so presenting a card there fails.
    EXPECT_FALSE(core.c->PresentCard(4, 1, -1, error));
}

TEST(ControllerCards, CardReadingModeJournalsCardsAndForeignFacilities)
{
    Core core;
    // The third argument sets reader 2 to mode 8, the card reading mode; the poll below reports it
    // as RdrMode3.
    TVartekReply ok = core.Ask([](auto& q) { return q.SetRdrModes(0, 0, 8, 0); });
    EXPECT_EQ(ok.GetCode(), VartekReplyCode::Ok);
    std::string error;
    ASSERT_TRUE(core.c->PresentCard(2, 12345, -1, error));
    ASSERT_TRUE(core.c->PresentCard(2, 12346, 0, error));   // own facility (0)
    ASSERT_TRUE(core.c->PresentCard(2, 12347, 99, error));  // foreign
    TVartekEvent ev[85];
    int n = 0;
    ASSERT_TRUE(core.Ask([](auto& q) { return q.GetEvents(1, 85); }).AsEvents(ev, n));
    ASSERT_EQ(n, 4);
    EXPECT_EQ(ev[0].EvCode, 19);  // the mode change
    EXPECT_EQ(ev[0].Device, 2);
    EXPECT_EQ(ev[0].EvData, 8u);
    EXPECT_EQ(ev[1].EvCode, 40);
    EXPECT_EQ(ev[1].EvData, 12345u);
    EXPECT_EQ(ev[2].EvCode, 40);
    EXPECT_EQ(ev[3].EvCode, 41);
    // Foreign facility 99 and card 12347 are packed as 99 * 65536 + 12347 = 6500411.
    EXPECT_EQ(ev[3].EvData, (99u << 16) | 12347u);
    // No access request is raised in card reading mode.
    TVartekState st;
    EXPECT_TRUE(core.Ask([](auto& q) { return q.Poll(); }).AsState(st));
    EXPECT_EQ(st.RdrMode3, 8);
}

TEST(ControllerClock, SetTimeAnswersWithTheNewTimeAndTheClockRunsOn)
{
    Core core;
    // 23:59:58 on the last day of 2031 plus 3 s crosses into 2032-01-01 00:00:01, checking that
    // the clock rolls over day, month and year.
    TDateTime set = EncodeDate(2031, 12, 31) + EncodeTime(23, 59, 58);
    TDateTime t = 0;
    ASSERT_TRUE(core.Ask([&](auto& q) { return q.SetTime(set); }).AsTime(t));
    EXPECT_DOUBLE_EQ(t, set);
    core.clock.Advance(3000);
    ASSERT_TRUE(core.Ask([](auto& q) { return q.GetTime(); }).AsTime(t));
    EXPECT_DOUBLE_EQ(t, EncodeDate(2032, 1, 1) + EncodeTime(0, 0, 1));
}

TEST(ControllerRelays, APulseSwitchesTheRelayOffAfterItsDuration)
{
    Core core;
    // The pulse sets bit 9 of IOStat; within 2000 ms of clock time it is switched off again, and
    // both changes are journalled (codes 13 and 14).
    EXPECT_EQ(core.Ask([](auto& q) { return q.RelayCtl(3, 1, 20); }).GetCode(), VartekReplyCode::Ok);
    TVartekState st;
    ASSERT_TRUE(core.Ask([](auto& q) { return q.Poll(); }).AsState(st));
    EXPECT_EQ(st.IOStat, 1 << 9);
    core.clock.Advance(2000);
    ASSERT_TRUE(core.Ask([](auto& q) { return q.Poll(); }).AsState(st));
    EXPECT_EQ(st.IOStat, 0);
    const auto& j = core.c->Memory().Journal;
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0][6], 13);
    EXPECT_EQ(j[1][6], 14);
}

// ---- restart ----

struct RestartCase {
    // What each restart type must wipe: configuration tables, authorisation slots, network
    // settings.
    int type;
    bool configReset, authReset, netReset;
};

class RestartTypes : public ::testing::TestWithParam<RestartCase> {};

// Every area is first given a non-default value, so that it is clear afterwards which ones the
// restart put back.
TEST_P(RestartTypes, ResetWhatTheirTypeSaysAndStaySilentMeanwhile)
{
    RestartCase tc = GetParam();
    // SilenceMs of 1500: still silent at 1499 ms, answering at exactly 1500 ms.
    Core core([](TSimSettings& s) { s.SilenceMs = 1500; });
    auto& m = core.c->Memory();
    m.Hol[3][1] = 1, m.Hol[3][2] = 1, m.Hol[3][3] = 5, m.Hol[3][4] = 24;
    m.Cells[0][0] = 1;
    m.Auth[1] = TSimAuthSlot{1, "abc"};
    m.Net[8] = 0x22;
    m.IpList[0] = 127;
    m.Modes[1] = 7;
    uint8_t fw[4] = {1, 2, 3, 4};
    // A marker at the start of the firmware region; no restart type may clear it.
    std::memcpy(core.c->MemAt(TSimMemory::FirmwareBase, 4), fw, 4);
    // Five events plus the restart event make the six journal entries checked below.
    core.c->FillJournal(1, 5, 2);

    TVartekReply r = core.Ask([&](auto& q) { return q.Restart(tc.type); });
    EXPECT_EQ(r.GetLength(), 0);  // no answer to a restart
    EXPECT_EQ(core.Ask([](auto& q) { return q.Poll(); }).GetLength(), 0);
    core.clock.Advance(1499);
    EXPECT_EQ(core.Ask([](auto& q) { return q.Poll(); }).GetLength(), 0);
    core.clock.Advance(1);
    EXPECT_EQ(core.Ask([](auto& q) { return q.Poll(); }).GetCode(), VartekReplyCode::State);

    // Reset values: holiday byte 0, cell byte 0, reader mode 1, auth level 255 (inactive), IP list
    // byte 0, and a changed net byte.
    EXPECT_EQ(m.Hol[3][1] == 0, tc.configReset);
    EXPECT_EQ(m.Cells[0][0] == 0, tc.configReset);
    EXPECT_EQ(m.Modes[1] == 1, tc.configReset);
    EXPECT_EQ(m.Auth[1].Level == 255, tc.authReset);
    EXPECT_EQ(m.Net[8] != 0x22, tc.netReset);
    EXPECT_EQ(m.IpList[0] == 0, tc.netReset);
    EXPECT_EQ(core.c->MemAt(TSimMemory::FirmwareBase, 1)[0], 1);  // firmware stays
    ASSERT_EQ(m.Journal.size(), 6u);                              // the journal stays
    // The restart is journalled as event 38, with its type in byte 8.
    EXPECT_EQ(m.Journal.back()[6], 38);
    EXPECT_EQ(m.Journal.back()[8], tc.type);
}

// Types 0 and 4 reset nothing, 1 the configuration, 2 also the codes, 3 also the network settings.
INSTANTIATE_TEST_SUITE_P(Controller, RestartTypes,
                         ::testing::Values(RestartCase{0, false, false, false}, RestartCase{1, true, false, false},
                                           RestartCase{2, true, true, false}, RestartCase{3, true, true, true},
                                           RestartCase{4, false, false, false}));

// The repeated frame of an unanswered restart: ignored by default, another
// restart with repeat-restarts (what a real controller does).
TEST(ControllerRestart, SilenceCountedInRequestsAndTheRepeatedFrame)
{
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "repeat-restarts" : "repeats detected");
        Core core([repeat](TSimSettings& s) {
            // Silence is counted in requests rather than time: the clock never moves here, yet the
            // fourth poll is answered.
            s.SilenceRequests = 3;
            s.Faults.RepeatRestarts = repeat;
        });
        TVartekRequest restart(5, "");
        ASSERT_TRUE(restart.Restart(0));
        auto wire = Wire(restart);
        EXPECT_TRUE(core.c->ExchangePacked(wire).empty());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(core.Ask([](auto& q) { return q.Poll(); }).GetLength(), 0) << i;
        EXPECT_EQ(core.Ask([](auto& q) { return q.Poll(); }).GetCode(), VartekReplyCode::State);
        // The host repeats the unanswered request byte for byte.
        EXPECT_TRUE(core.c->ExchangePacked(wire).empty());
        TVartekReply after = core.Ask([](auto& q) { return q.Poll(); });
        if (repeat)
            EXPECT_EQ(after.GetLength(), 0);  // silent again
        else
            EXPECT_EQ(after.GetCode(), VartekReplyCode::State);
        EXPECT_EQ(core.c->Restarts(), repeat ? 2 : 1);
        // Both restart frames are counted under key 30 in either mode; only the restart count
        // differs.
        EXPECT_EQ(core.c->Counts().at(30), 2);
    }
}

// ---- faults at the frame level ----

TEST(ControllerFaults, ShapeTheReplyFrame)
{
    Core core;
    auto time = [](auto& q) { return q.GetTime(); };
    // The reply claims address 9 instead of 5 and is still a valid frame.
    core.c->Faults().FromAddr = 9;
    TVartekReply from = core.Ask(time);
    EXPECT_TRUE(from.GetValid());
    EXPECT_EQ(from.GetAddr(), 9);
    core.c->Faults() = TSimFaults{};
    // CorruptEvery 2 spoils every second reply after the counter reset: the first is valid, the
    // second complete but invalid.
    core.c->ResetCounts();  // "every Nth" counts from here
    core.c->Faults().CorruptEvery = 2;
    EXPECT_TRUE(core.Ask(time).GetValid());
    TVartekReply bad = core.Ask(time);
    EXPECT_FALSE(bad.GetIncomplete());
    EXPECT_FALSE(bad.GetValid());
    core.c->Faults() = TSimFaults{};
    core.c->Faults().ShortState = true;
    // ShortState cuts the state reply down to 11 data bytes.
    EXPECT_EQ(core.Ask([](auto& q) { return q.Poll(); }).GetDataLen(), 11);
    core.c->Faults() = TSimFaults{};
    core.c->ResetCounts();
    // DropEvery 3 over 9 requests drops 3 of them, leaving 6 answered.
    core.c->Faults().DropEvery = 3;
    int answered = 0;
    for (int i = 0; i < 9; ++i)
        answered += core.Ask(time).GetValid();
    EXPECT_EQ(answered, 6);
}

TEST(ControllerFaults, MemoryFlipAndNoRestart)
{
    Core core;
    const uint32_t base = TSimMemory::FirmwareBase;
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Flipping the byte at base + 6 affects reads only, never the stored memory.
    core.c->Faults().MemFlip = base + 6;
    EXPECT_EQ(core.Ask([&](auto& r) { return r.SetMem(int(base), 8, block); }).GetCode(), VartekReplyCode::Ok);
    // The memory holds what was written; only reads covering the address differ.
    EXPECT_EQ(core.c->MemAt(base + 6, 1)[0], 7);
    auto read = [&](uint32_t at, int size) {
        TVartekReply r = core.Ask([&](auto& q) { return q.GetMem(int(at), size); });
        uint8_t data[1024];
        long addr = 0;
        int n = 0;
        EXPECT_TRUE(r.AsMem(addr, data, n));
        return std::vector<uint8_t>(data, data + n);
    };
    // The stored 7 is read back bitwise inverted: ~0x07 = 0xF8.
    EXPECT_EQ(read(base, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0xF8, 8}));
    // A 6-byte read ends before base + 6, so it is untouched.
    EXPECT_EQ(read(base, 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

    // With NoRestart the restart is answered with Ok, no restart is counted, and the next poll is
    // answered at once.
    core.c->Faults().NoRestart = true;
    EXPECT_EQ(core.Ask([](auto& q) { return q.Restart(3); }).GetCode(), VartekReplyCode::Ok);
    EXPECT_EQ(core.c->Restarts(), 0);
    EXPECT_EQ(core.Ask([](auto& q) { return q.Poll(); }).GetCode(), VartekReplyCode::State);
}

TEST(ControllerFaults, BadHolidayStoresAnotherDayOfADefinedHoliday)
{
    Core core;
    // BadHoliday 2 stores holiday 2 with the wrong day: the 28th becomes the 1st, and the echo
    // shows the stored date.
    core.c->Faults().BadHoliday = 2;
    TVartekData data;
    data.AddHoliday(1, 1, EncodeDate(2026, 5, 9));
    data.AddHoliday(2, 1, EncodeDate(2026, 5, 28));
    data.AddHoliday(3, 1, EncodeDate(2026, 5, 10));
    TVartekReply r = core.Ask([&](auto& q) { return q.SetHolidays(&data); });
    TVartekHolidayData items[32];
    int n = 0;
    ASSERT_TRUE(r.AsHolidays(items, n));
    ASSERT_EQ(n, 3);
    EXPECT_EQ(items[0].HDate, EncodeDate(2026, 5, 9));
    EXPECT_EQ(items[1].HDate, EncodeDate(2026, 5, 1));  // stored wrongly, and echoed as stored
    EXPECT_EQ(items[2].HDate, EncodeDate(2026, 5, 10));
    EXPECT_EQ(core.c->Memory().Hol[2][2], 1);
    // A holiday that is not defined has no date to spoil.
    data.Clear();
    data.AddHoliday(2, 0, EncodeDate(2026, 5, 28));
    core.Ask([&](auto& q) { return q.SetHolidays(&data); });
    EXPECT_EQ(core.c->Memory().Hol[2][2], 28);
}

TEST(ControllerFaults, DelayAndChunksSetWhenThePiecesLeave)
{
    Core core;
    core.c->Faults().DelayMs = 300;
    core.c->Faults().ChunkSize = 5;
    core.c->Faults().ChunkGapMs = 40;
    TVartekRequest r(5, "");
    ASSERT_TRUE(r.GetTime());
    r.SetPacked(true);
    TVartekRequest copy(r);
    copy.SetPacked(false);
    std::vector<uint8_t> frame(copy.GetPtr(), copy.GetPtr() + copy.GetLength());
    // Exchange takes the unpacked frame and returns the reply in pieces, each with the time at
    // which it leaves.
    auto out = core.c->Exchange(frame.data(), static_cast<int>(frame.size()), {});
    ASSERT_GE(out.size(), 3u);
    std::vector<uint8_t> all;
    for (size_t i = 0; i < out.size(); ++i) {
        // Piece i leaves at DelayMs + ChunkGapMs * i: 300, 340, 380, …, and none exceeds ChunkSize
        // bytes.
        EXPECT_EQ(out[i].DueMs, 300 + 40 * static_cast<int64_t>(i));
        EXPECT_LE(out[i].Bytes.size(), 5u);
        all.insert(all.end(), out[i].Bytes.begin(), out[i].Bytes.end());
    }
    TVartekReply reply;
    reply.Acquire(all.data(), static_cast<int>(all.size()));
    TDateTime t;
    // The pieces put back together form the whole reply, which still decodes as a time.
    EXPECT_TRUE(reply.AsTime(t));
}

// ---- frames ----

TEST(SimFrames, TheReaderFindsRequestsInNoiseAndStuffing)
{
    TVartekRequest a(3, ""), b(3, "");
    // Both 16-bit cell numbers and the count contain bytes that must be stuffed on the wire.
    ASSERT_TRUE(a.GetCells(0xF1F2, 0xF3));  // own bytes that need stuffing
    ASSERT_TRUE(b.Poll());
    // Noise first, then bytes that look like the start of a reply, which the reader must not treat
    // as a request.
    std::vector<uint8_t> stream = {0x00, 0x55, 0xF2, 0x01, 0x02};  // noise, then a reply's start
    auto wa = Wire(a), wb = Wire(b);
    // The first 6 bytes of a are followed by a new frame start, so the reader abandons a and
    // begins b.
    stream.insert(stream.end(), wa.begin(), wa.begin() + 6);  // a cut short...
    stream.insert(stream.end(), wb.begin(), wb.end());        // ...by a new start
    stream.insert(stream.end(), wa.begin(), wa.end());
    std::vector<std::vector<uint8_t>> frames;
    TSimFrameReader reader;
    // Fed byte by byte, as a serial line may deliver it.
    for (uint8_t byte : stream)
        reader.Feed(&byte, 1, [&](const uint8_t* f, int n) { frames.emplace_back(f, f + n); });
    // Only b (command 0, poll) and the complete a (command 6) come out; byte 4 holds the command.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][4], 0);
    EXPECT_EQ(frames[1][4], 6);
    // Bytes 15..17 are a's payload with the stuffing removed: 0xF1F2 low byte first, then 0xF3.
    EXPECT_EQ(frames[1][15], 0xF2);
    EXPECT_EQ(frames[1][16], 0xF1);
    EXPECT_EQ(frames[1][17], 0xF3);
    EXPECT_TRUE(FrameIntact(frames[1].data(), static_cast<int>(frames[1].size())));
    // Not busy means no half-read frame is left over after the last complete one.
    EXPECT_FALSE(reader.Busy());
}

TEST(SimFrames, ABadFcsGetsNoAnswerAndIsCounted)
{
    Core core;
    TVartekRequest r(5, "");
    ASSERT_TRUE(r.Poll());
    auto wire = Wire(r);
    // Flipping one bit near the end breaks the frame check; the controller stays silent and counts
    // a bad frame.
    wire[wire.size() - 2] ^= 0x01;
    EXPECT_TRUE(core.c->ExchangePacked(wire).empty());
    EXPECT_EQ(core.c->BadFrames(), 1);
    // Frames for other bus addresses are not ours to answer.
    TVartekRequest other(6, "");
    ASSERT_TRUE(other.Poll());
    EXPECT_TRUE(core.c->ExchangePacked(Wire(other)).empty());
}

// ---- JSON and memory files ----

TEST(SimJson, ReadsWhatItWritesAndSaysWhereTextIsWrong)
{
    TJson j = TJson::Object();
    // Quotes, a backslash, a newline, control byte 0x01 and a lone byte 0xE9 must all survive a
    // dump and a parse.
    j.Set("text", std::string("a\"b\\c\n\x01") + char(0xE9));
    j.Set("n", -12.5);
    // 4294967295 is too large for 32 bits and must come back as the exact number.
    j.Set("big", int64_t(4294967295LL));
    TJson a = TJson::Array();
    a.Push(TJson());
    a.Push(true);
    j.Set("list", a);
    // The compact and pretty forms must both parse back to the same compact dump.
    for (const std::string& text : {j.Dump(), j.DumpPretty()}) {
        TJson back;
        std::string error;
        ASSERT_TRUE(TJson::Parse(text, back, error)) << error;
        EXPECT_EQ(back.Get("text").AsString(), j.Get("text").AsString());
        EXPECT_EQ(back.Get("n").AsNumber(), -12.5);
        EXPECT_EQ(back.Get("big").AsNumber(), 4294967295.0);
        EXPECT_TRUE(back.Get("list")[0].IsNull());
        EXPECT_EQ(back.Dump(), j.Dump());
    }
    TJson u;
    std::string error;
    ASSERT_TRUE(TJson::Parse(R"("\u0416\ud83d\ude00")", u, error));
    EXPECT_EQ(u.AsString(), "\xD0\x96\xF0\x9F\x98\x80");
    // Trailing commas, missing separators, unclosed strings, bad numbers, extra brackets and a
    // cut-short literal are all refused, and each error names line and column.
    for (const char* bad : {"{\"a\":1,}", "[1 2]", "\"open", "01x", "{\"a\" 1}", "[1]]", "nul"}) {
        EXPECT_FALSE(TJson::Parse(bad, u, error)) << bad;
        EXPECT_EQ(error.rfind("line 1, column ", 0), 0u) << error;
    }
    // An unclosed run of 200 brackets must be refused rather than accepted.
    std::string deep(200, '[');
    EXPECT_FALSE(TJson::Parse(deep, u, error));
}

TEST(SimStore, MemorySurvivesAFileAndABadFileChangesNothing)
{
    Core core([](TSimSettings& s) { s.Cells = 50; });
    TVartekData cells;
    // Flags 1 | 2 with a card, an activation date, a PIN and per-reader zones, written at cell 17
    // and read back from the loaded copy below.
    cells.AddDbCell(1 | 2, 123456, EncodeDate(2024, 1, 2), 0, 4321, 1, 2, 254, 255, 7);
    ASSERT_EQ(core.Ask([&](auto& q) { return q.SetCells(17, &cells); }).GetCode(), VartekReplyCode::Ok);
    TVartekData hol;
    hol.AddHoliday(4, 3, EncodeDate(2025, 5, 9));
    core.Ask([&](auto& q) { return q.SetHolidays(&hol); });
    auto& m = core.c->Memory();
    m.Tz[40][5] = 31;
    m.Link[7][1] = 12;
    m.Auth[2] = TSimAuthSlot{1, "pw"};
    m.Areas[16] = 3;
    m.Modes[3] = 6;
    m.Ram[10] = 0x42;
    core.c->MemAt(TSimMemory::FirmwareBase + 256, 1)[0] = 0x11;
    // 10 events from 65530: 65530..65535, then 0..3, which the loaded copy must report as first
    // 65530 and last 3.
    core.c->FillJournal(65530, 10, 9);
    core.c->SetClock(EncodeDate(2030, 6, 1) + EncodeTime(8, 0, 0));

    char dir[] = "/tmp/vartek-sim-store-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/mem.json";
    std::string error;
    ASSERT_TRUE(SimSaveFile(*core.c, path, error)) << error;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The saved file must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Core other([](TSimSettings& s) { s.Cells = 50; });
    ASSERT_TRUE(SimLoadFile(*other.c, path, error)) << error;
    // Comparing the two full dumps checks every part at once, including the edits made directly in
    // memory.
    EXPECT_EQ(SimMemoryJson(*other.c).Dump(), SimMemoryJson(*core.c).Dump());
    TVartekCellData got[4];
    int first = 0, n = 0;
    ASSERT_TRUE(other.Ask([](auto& q) { return q.GetCells(17, 1); }).AsCells(first, got, n));
    EXPECT_EQ(got[0].CardNum, 123456u);
    EXPECT_EQ(got[0].PIN, 4321);
    EXPECT_EQ(got[0].Activate, EncodeDate(2024, 1, 2));
    EXPECT_EQ(got[0].TzRdr3, 254);
    TVartekState state;
    ASSERT_TRUE(other.Ask([](auto& q) { return q.Poll(); }).AsState(state));
    EXPECT_EQ(state.FirstEvent, 65530);
    EXPECT_EQ(state.LastEvent, 3);

    // Each broken file is refused with a message and leaves memory as it was.
    std::string before = SimMemoryJson(*other.c).Dump();
    struct BadFile {
        const char* text;
        const char* message;
    };
    // TotalCards over the limit, a cell past TotalCards (50), 30 February, a code longer than 8
    // characters, a three-part IP, an address outside the map, an unknown key, and cells given as
    // a number: each message names the bad field.
    for (BadFile bf : {BadFile{R"({"params": {"TotalCards": 20001}})", "TotalCards"},
                       BadFile{R"({"cells": [{"CellNum": 51, "CardNum": 1}]})", "cells[0]"},
                       BadFile{R"({"holidays": [{"HNum": 1, "Flags": 1, "HDate": "2024-02-30"}]})", "holidays[0]"},
                       BadFile{R"({"auth": [{"AuthNum": 0, "Level": 2, "AuthStr": "123456789"}]})", "AuthStr"},
                       BadFile{R"({"network": {"IPAddr": "1.2.3"}})", "network.IPAddr"},
                       BadFile{R"({"memory": {"00001000": "00"}})", "outside the memory map"},
                       BadFile{R"({"colour": 1})", "unknown part"},
                       BadFile{R"({"params": {"PinDigits": 4}, "cells": 5})", "cells"}}) {
        TJson j;
        ASSERT_TRUE(TJson::Parse(bf.text, j, error)) << bf.text;
        // Cleared so the message found below comes from this load, not an earlier one.
        error.clear();
        EXPECT_FALSE(SimLoadMemory(*other.c, j, error)) << bf.text;
        EXPECT_NE(error.find(bf.message), std::string::npos) << error;
        EXPECT_EQ(SimMemoryJson(*other.c).Dump(), before) << bf.text;
    }
    EXPECT_FALSE(SimLoadFile(*other.c, std::string(dir) + "/missing.json", error));
    std::remove(path.c_str());
    rmdir(dir);
}

// ---- command line ----

TEST(SimOptions, RefuseEveryAddressOutsideLoopback)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    for (const Case& tc : std::vector<Case>{
             {{"-c", "udp=10.0.0.1:4000"}, "not a loopback address"},
             {{"-c", "udp=0.0.0.0:4000"}, "not a loopback address"},
             {{"-c", "udp=localhost:4000"}, "not a loopback address"},
             {{"-c", "udp=127.0.0.256:4000"}, "not a loopback address"},
             {{"-c", "udp=127.1:4000"}, "not a loopback address"},
             {{"-c", "udp=127.0.0.2:4000", "--control", "tcp:192.168.1.5:0"}, "not a loopback address"},
             {{"-c", "udp=127.0.0.2:70000"}, "port 0..65535"},
             {{"-c", "udp=127.0.0.2:1,pty=x"}, "one of udp= and pty="},
             {{"-c", "addr=3"}, "is required"},
             {{"-c", "pty=l,addr=300"}, "addr takes"},
             {{"-c", "pty=l,colour=red"}, "unknown key"},
             {{"-c", "pty=l,save"}, "needs state=FILE"},
             {{"-c", "pty=l", "-c", "pty=l,addr=1"}, "two controllers answer"},
             {{"-c", "pty=l,name=a", "-c", "pty=m,name=a"}, "named"},
             {{"-c", "udp=127.0.0.2:0,baud=9600"}, "baud is for pty lines"},
             {{"-c", "pty=l,baud=fast"}, "baud takes a number"},
             {{}, "no controller"},
         }) {
        TSimOptions o;
        std::string error;
        bool help;
        EXPECT_FALSE(SimParseOptions(tc.args, o, error, help)) << tc.message;
        EXPECT_NE(error.find(tc.message), std::string::npos) << error;
    }
    // The in-process server refuses them as well.
    TManualClock clock;
    TSimServer server(clock);
    TSimControllerSpec spec;
    spec.Ip = "192.168.0.10";
    spec.Settings.Name = "x";
    std::string error;
    EXPECT_EQ(server.Add(spec, error), nullptr);
    EXPECT_NE(error.find("not a loopback address"), std::string::npos) << error;
    spec.Ip = "127.0.0.2";
    ASSERT_NE(server.Add(spec, error), nullptr) << error;
    server.SetControlTcp("0.0.0.0", 0);
    EXPECT_FALSE(server.Start(error));
    EXPECT_NE(error.find("not a loopback address"), std::string::npos) << error;
}

TEST(SimOptions, AcceptALineOfControllersAndPerControllerKeys)
{
    // One controller per -c; keys not given keep their defaults, and those defaults are checked on
    // the other controllers.
    TSimOptions o;
    std::string error;
    bool help = false;
    ASSERT_TRUE(SimParseOptions(
        {"-c",
         "udp=127.0.0.7:0,kind=old,cells=300,batch=30,drop=4,short-state,mem-flip=0xC0020005,no-restart,bad-holiday=5,"
         "repeat-restarts",
         "-c", "pty=bus,name=door,baud=9600", "-c", "pty=bus,version=0x0712,auth=1234", "--search-port", "off",
         "--control", "unix:/tmp/x.sock"},
        o, error, help))
        << error;
    ASSERT_EQ(o.Controllers.size(), 3u);
    const auto& a = o.Controllers[0];
    // With no addr given, the UDP controller takes its address from the last octet of 127.0.0.7.
    EXPECT_EQ(a.Settings.Addr, 7);
    EXPECT_TRUE(a.Settings.OldKind);
    EXPECT_EQ(a.Settings.Cells, 300);
    EXPECT_EQ(a.Settings.Batch, 30);
    EXPECT_EQ(a.Settings.Faults.DropEvery, 4);
    EXPECT_TRUE(a.Settings.Faults.ShortState);
    EXPECT_EQ(a.Settings.Faults.MemFlip, 0xC0020005);
    EXPECT_TRUE(a.Settings.Faults.NoRestart);
    EXPECT_TRUE(a.Settings.Faults.RepeatRestarts);
    EXPECT_FALSE(o.Controllers[1].Settings.Faults.RepeatRestarts);
    EXPECT_EQ(a.Settings.Faults.BadHoliday, 5);
    // -1 means the fault is off, as the unset BadHoliday and MemFlip show.
    EXPECT_EQ(o.Controllers[1].Settings.Faults.BadHoliday, -1);
    EXPECT_EQ(o.Controllers[1].Settings.Faults.MemFlip, -1);
    EXPECT_EQ(o.Controllers[1].Settings.Name, "door");
    // The two controllers on line "bus" get addresses 1 and 2, so they do not trip the "two
    // controllers answer" check.
    EXPECT_EQ(o.Controllers[1].Settings.Addr, 1);
    EXPECT_EQ(o.Controllers[1].Baud, 9600);
    EXPECT_EQ(o.Controllers[2].Baud, 0);
    EXPECT_EQ(o.Controllers[2].Settings.Addr, 2);
    EXPECT_EQ(o.Controllers[2].Settings.Version, 0x0712);
    // "off" for the search port is stored as -1.
    EXPECT_EQ(o.SearchPort, -1);
    EXPECT_EQ(o.ControlUnix, "/tmp/x.sock");
}
