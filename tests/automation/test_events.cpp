// Events: what each reply becomes at a sink, the connection point's
// protocol, and sinks that misbehave or call back into the object.
#include "AutoTest.h"

#include "Datetime.h"
#include "Vartekconv.h"
#include "Vartekrequest.h"

namespace autotest {
namespace {

// An expected argument: a long, an automation date (VT_R8) or a UTF-16 text.
struct Want {
    // Only the field that matches vt is compared.
    VARTYPE vt;
    LONG l = 0;
    double d = 0;
    std::u16string s;
};
Want L(LONG v)
{
    return {VT_I4, v, 0, {}};
}
Want R(double v)
{
    return {VT_R8, 0, v, {}};
}
Want S(std::u16string v)
{
    return {VT_BSTR, 0, 0, std::move(v)};
}

// The argument count is checked first. A wrong type stops the check at that argument, since the
// ASSERT returns. Texts are compared over their full BSTR length.
void ExpectArgs(const FiredEvent& e, const std::vector<Want>& want)
{
    ASSERT_EQ(e.args.size(), want.size()) << "event " << e.id;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(e.id) + " argument " + std::to_string(i));
        ASSERT_EQ(e.args[i].vt, want[i].vt);
        if (want[i].vt == VT_I4)
            EXPECT_EQ(e.args[i].lVal, want[i].l);
        else if (want[i].vt == VT_R8)
            EXPECT_DOUBLE_EQ(e.args[i].dblVal, want[i].d);
        else
            EXPECT_EQ(std::u16string(e.args[i].bstrVal, SysStringLen(e.args[i].bstrVal)), want[i].s);
    }
}

// Number and level bytes followed by the ten-byte block from EncodeAuth, twelve bytes in all.
std::vector<uint8_t> AuthRecord(int num, int level, const std::string& code)
{
    std::vector<uint8_t> rec = {uint8_t(num), uint8_t(level)};
    uint8_t block[10];
    EncodeAuth(code, block, 0);
    rec.insert(rec.end(), block, block + 10);
    return rec;
}

constexpr LONG Id = 42;

// The sink is advised and the controller added, but nothing is started, so each test can set
// canned replies before Start.
class Events : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        sink = MakeSink();
        cookie = Advise(obj.Get(), sink.Get());
        ctl = &AddUdp(Id, 6, "127.0.0.1");
    }

    // Runs until the sink has seen n events with this dispid.
    std::vector<FiredEvent> Await(DISPID id, size_t n = 1)
    {
        // Returns every event with this dispid seen so far, earlier ones included, so callers
        // index from the start.
        EXPECT_TRUE(TickUntil([&] { return sink->Of(id).size() >= n; })) << "no event " << id;
        return sink->Of(id);
    }

    ComPtr<EventSink> sink;
    DWORD cookie = 0;
    FakeController* ctl = nullptr;
};

// A null call means the event needs no request of its own, since polls bring it. A requestCode of
// -1 installs no canned reply. Otherwise reply is given to the fake controller for that request
// code.
struct EventCase {
    const char* name;
    std::function<HRESULT(IVartekEasyInterface*)> call;
    int requestCode;
    Reply reply;
    DISPID event;
    std::vector<Want> args;
};

// Lets googletest print a case by its name instead of its raw bytes.
void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class EventConversion : public Events, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventConversion, ReplyArrivesWithTheArgumentsOfTheEventTable)
{
    const auto& c = GetParam();
    // The canned reply is installed before Start, so the first matching request already gets it.
    if (c.requestCode >= 0)
        ctl->replies[c.requestCode] = c.reply;
    Start();
    // The request is sent only after OnComm, once the controller is online.
    ASSERT_TRUE(TickUntil([&] { return !sink->Of(VARTEK_DISPID_OnComm).empty(); }));
    if (c.call) {
        ASSERT_EQ(c.call(obj.Get()), S_OK);
    }
    auto fired = Await(c.event);
    ASSERT_FALSE(fired.empty());
    // The last event is taken, because polls may already have fired the same dispid earlier.
    const auto& e = fired.back();
    // Every event is invoked as a method with lcid 0x0800 and no named arguments.
    EXPECT_EQ(e.lcid, 0x0800u);
    EXPECT_EQ(e.flags, DISPATCH_METHOD);
    EXPECT_EQ(e.named, 0u);
    ExpectArgs(e, c.args);
}

const double kDay = EncodeDate(2023, 3, 16);

INSTANTIATE_TEST_SUITE_P(
    Table, EventConversion,
    ::testing::Values(
        EventCase{"OnComm", nullptr, -1, {}, VARTEK_DISPID_OnComm, {L(Id), L(1)}},
        EventCase{"OnState", nullptr, 0, {1, {0x81, 0x34, 0x12, 0xA5, 1, 2, 3, 0xF4, 0x10, 0x80, 0xFF, 0xFF}},
                  VARTEK_DISPID_OnState,
                  {L(Id), L(0x81), L(0xA51234), L(1), L(2), L(3), L(0xF4), L(0x8010), L(0xFFFF)}},
        EventCase{"OnEvent", [](auto* o) { return o->GetEvents(Id, 300, 1); }, 1,
                  {2, {0x2C, 0x01, 16, 3, 23, 12, 30, 15, 200, 3, 0x78, 0x56, 0x34, 0xF2}}, VARTEK_DISPID_OnEvent,
                  {L(Id), L(300), R(kDay + EncodeTime(12, 30, 15)), L(200), L(3), L(LONG(0xF2345678u))}},
        EventCase{"OnAccessAck", nullptr, 0, {3, {0x78, 0x56, 0x34, 0x92, 2, 0xC8}}, VARTEK_DISPID_OnAccessAck,
                  {L(Id), L(LONG(0x92345678u)), L(2), L(0xC8)}},
        EventCase{"OnCell", [](auto* o) { return o->GetCells(Id, 0x1234, 2); }, 6,
                  {4, {0x34, 0x12, 0x00, 0x81, 0x39, 0x30, 0, 0x80, 16, 3, 23, 0xFF, 0xFF, 0xFF, 0x10, 0xA0, 1, 2, 3,
                       0xFE, 9}},
                  VARTEK_DISPID_OnCell,
                  {L(Id), L(0x1235), L(0x81), L(LONG(0x80003039u)), R(kDay), R(0), L(0xA010), L(1), L(2), L(3),
                   L(0xFE), L(9)}},
        EventCase{"OnTime", [](auto* o) { return o->GetTime(Id); }, 8, {5, {16, 3, 23, 7, 8, 9}}, VARTEK_DISPID_OnTime,
                  {L(Id), R(kDay + EncodeTime(7, 8, 9))}},
        EventCase{"OnHoliday", [](auto* o) { return o->GetHolidays(Id, 200); }, 10, {6, {200, 0x81, 16, 3, 23}},
                  VARTEK_DISPID_OnHoliday, {L(Id), L(200), L(0x81), R(kDay)}},
        EventCase{"OnTimeZone", [](auto* o) { return o->GetTimeZone(Id, 3); }, 12,
                  {7, [] {
                       // The first byte is 3, and the remaining 24 bytes take the values 231 to
                       // 254.
                       std::vector<uint8_t> d(25);
                       for (int i = 0; i < 25; ++i)
                           d[i] = uint8_t(i == 0 ? 3 : 230 + i);
                       return d;
                   }()},
                  VARTEK_DISPID_OnTimeZone,
                  [] {
                      // The expected arguments are the id, 3, then the same 24 values in order.
                      std::vector<Want> w{L(Id), L(3)};
                      for (int i = 1; i < 25; ++i)
                          w.push_back(L(230 + i));
                      return w;
                  }()},
        EventCase{"OnRdrCfg", [](auto* o) { return o->GetRdrCfg(Id, 2); }, 14,
                  {8, {2, 0x81, 3, 0x34, 0xB2, 5, 6, 7, 8, 0xF9}}, VARTEK_DISPID_OnRdrCfg,
                  {L(Id), L(2), L(0x81), L(3), L(0xB234), L(5), L(6), L(7), L(8), L(0xF9)}},
        EventCase{"OnCfg", [](auto* o) { return o->GetCfg(Id); }, 16,
                  {9, {0xFE, 0xFF, 4, 1, 15, 3, 0x80, 2, 0, 8, 8, 16, 0x20, 0x4E, 0x30, 0xF5}}, VARTEK_DISPID_OnCfg,
                  {L(Id), L(0xFFFE), L(4), L(1), L(15), L(3), L(0x80), L(2), L(0), L(8), L(8), L(16), L(20000),
                   L(0xF530)}},
        EventCase{"OnLink", [](auto* o) { return o->GetLink(Id, 99); }, 20, {10, {99, 1, 2, 3, 4, 5, 0xFF}},
                  VARTEK_DISPID_OnLink, {L(Id), L(99), L(1), L(2), L(3), L(4), L(5), L(255)}},
        EventCase{"OnLocat", [](auto* o) { return o->GetLocat(Id, 300); }, 24, {14, {0x2C, 0x01, 7}},
                  VARTEK_DISPID_OnLocat, {L(Id), L(300), L(7)}},
        EventCase{"OnAuth", [](auto* o) { return o->GetAuth(Id, 1); }, 26,
                  // "Ключ" in the Windows Cyrillic code page.
                  {12, AuthRecord(1, 3, "\xCA\xEB\xFE\xF7")}, VARTEK_DISPID_OnAuth,
                  {L(Id), L(1), L(3), S(u"Ключ")}},
        EventCase{"OnIPList", [](auto* o) { return o->GetIPList(Id); }, 28,
                  {13, [] {
                       // Eight four-byte addresses: the first and last are set and the rest are
                       // zero, which reads as 0.0.0.0.
                       std::vector<uint8_t> d(32, 0);
                       d[0] = 10;
                       d[3] = 1;
                       d[28] = 192;
                       d[29] = 168;
                       d[31] = 255;
                       return d;
                   }()},
                  VARTEK_DISPID_OnIPList,
                  {L(Id), S(u"10.0.0.1"), S(u"0.0.0.0"), S(u"0.0.0.0"), S(u"0.0.0.0"), S(u"0.0.0.0"), S(u"0.0.0.0"),
                   S(u"0.0.0.0"), S(u"192.168.0.255")}},
        EventCase{"OnNetCfg", [](auto* o) { return o->GetNetCfg(Id); }, 18,
                  {16, {127, 0, 0, 5, 255, 255, 255, 0, 0x00, 0x08, 7, 0x81}}, VARTEK_DISPID_OnNetCfg,
                  {L(Id), S(u"127.0.0.5"), S(u"255.255.255.0"), L(2048), L(7), L(0x81)}},
        EventCase{"OnOk", [](auto* o) { return o->RelayControl(Id, 1, 2, 3); }, -1, {}, VARTEK_DISPID_OnOk,
                  {L(Id), L(VartekCmd::RelayCtl)}},
        EventCase{"OnError", [](auto* o) { return o->GetCfg(Id); }, 16, {15, {7}}, VARTEK_DISPID_OnError,
                  {L(Id), L(7), L(VartekCmd::GetCfg)}},
        EventCase{"OnStateOfWrongLength", nullptr, 0, {1, {1, 2, 3}}, VARTEK_DISPID_OnError,
                  {L(Id), L(-1), L(VartekCmd::Poll)}},
        EventCase{"OnVersion", [](auto* o) { return o->GetVersion(Id); }, 32, {17, {0x0F, 0x08}},
                  VARTEK_DISPID_OnVersion, {L(Id), L(0x080F)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Events, LinkDownIsReported)
{
    // Limits of 1 make a silent controller count as lost after very few ticks.
    ASSERT_EQ(obj->put_MaxTick(1), S_OK);
    ASSERT_EQ(obj->put_MaxConnect(1), S_OK);
    Start();
    Await(VARTEK_DISPID_OnComm);
    ctl->silent = true;
    // The second OnComm is the drop, carrying state 0.
    auto comm = Await(VARTEK_DISPID_OnComm, 2);
    ExpectArgs(comm[1], {L(Id), L(0)});
}

TEST_F(Events, OkOfABatchCarriesItsSetCommand)
{
    Start();
    Await(VARTEK_DISPID_OnComm);
    // The cell goes out as a batch at Flush. Its OnOk names SetCells, not a per-cell command.
    ASSERT_EQ(obj->SetCell(Id, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0), S_OK);
    ASSERT_EQ(obj->Flush(Id), S_OK);
    auto ok = Await(VARTEK_DISPID_OnOk);
    ExpectArgs(ok[0], {L(Id), L(VartekCmd::SetCells)});
}

TEST_F(Events, SinkAdvisedTwiceHearsEverythingTwice)
{
    // Advising the same sink again yields a new cookie, so it holds two connections.
    DWORD second = Advise(obj.Get(), sink.Get());
    EXPECT_NE(second, cookie);
    auto once = MakeSink();
    Advise(obj.Get(), once.Get());
    Start();
    ASSERT_TRUE(TickUntil([&] { return once->Of(VARTEK_DISPID_OnState).size() >= 3; }));
    // The doubled sink hears exactly twice as much as the sink advised once.
    EXPECT_EQ(sink->events.size(), 2 * once->events.size());
    // Each event reaches both connections before the next one is fired.
    for (size_t i = 0; i < once->events.size(); ++i) {
        EXPECT_EQ(sink->events[2 * i].id, once->events[i].id);
        EXPECT_EQ(sink->events[2 * i + 1].id, once->events[i].id);
    }
    // Removing one of its two connections brings its count level with the other sink.
    ASSERT_EQ(PointOf(obj.Get())->Unadvise(second), S_OK);
    sink->events.clear();
    once->events.clear();
    Tick(4);
    EXPECT_FALSE(once->events.empty());
    EXPECT_EQ(sink->events.size(), once->events.size());
}

TEST_F(Events, FailingSinkDoesNotStopTheOthers)
{
    // This sink answers every event with E_FAIL. The second sink must still get the same number of
    // OnState events.
    sink->result = E_FAIL;
    auto second = MakeSink();
    Advise(obj.Get(), second.Get());
    Start();
    ASSERT_TRUE(TickUntil([&] { return second->Of(VARTEK_DISPID_OnState).size() >= 2; }));
    EXPECT_EQ(sink->Of(VARTEK_DISPID_OnState).size(), second->Of(VARTEK_DISPID_OnState).size());
}

TEST_F(Events, SinkMayCallBackIntoTheObject)
{
    // Reads cells block by block from inside OnCell (each reply one unused
    // cell from the start asked for), then unadvises itself.
    int blocks = 0;
    // Asks for cells 11 and 21 from inside the first two OnCell handlers, and on the third removes
    // its own connection.
    sink->onEvent = [&](const FiredEvent& e) {
        if (e.id != VARTEK_DISPID_OnCell)
            return;
        ++blocks;
        if (blocks < 3) {
            EXPECT_EQ(obj->GetCells(Id, 1 + 10 * blocks, 10), S_OK);
        } else {
            EXPECT_EQ(PointOf(obj.Get())->Unadvise(cookie), S_OK);
        }
    };
    auto later = MakeSink();
    Advise(obj.Get(), later.Get());
    Start();
    ASSERT_EQ(obj->GetCells(Id, 1, 10), S_OK);
    ASSERT_TRUE(TickUntil([&] { return blocks >= 3; }));
    auto gets = ctl->WithCode(VartekCmd::GetCells);
    ASSERT_EQ(gets.size(), 3u);
    // The third GetCells carries 21 as the first byte of its payload.
    EXPECT_EQ(gets[2].Own()[0], 21);
    // The sink after the one that left still got that event.
    EXPECT_EQ(later->Of(VARTEK_DISPID_OnCell).size(), 3u);
    // No fourth block arrives after the sink left: nothing asked for one, and it no longer
    // listens.
    Tick(10);
    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(sink->refs, 1u) << "the connection's reference was released";
}

TEST_F(Events, TeardownFromAnEventIsRefused)
{
    std::vector<std::string> errors;
    sink->onEvent = [&](const FiredEvent& e) {
        if (e.id != VARTEK_DISPID_OnTime)
            return;
        // Calls made from inside the OnTime handler, while the tick is still running.
        Client c(obj.Get(), Style::Early);
        EXPECT_EQ(c.Call("Clear", {}), DISP_E_EXCEPTION);
        errors.push_back(c.lastError);
        EXPECT_EQ(c.Put("Active", 0), DISP_E_EXCEPTION);
        errors.push_back(c.lastError);
        // Putting Active to the value it already holds is accepted.
        EXPECT_EQ(c.Put("Active", 1), S_OK) << "no change is harmless";
        // A nested tick would overlap this one.
        size_t before = ctl->requests.size();
        // The nested TimerTick reports S_OK but sends no request.
        EXPECT_EQ(obj->TimerTick(), S_OK);
        EXPECT_EQ(ctl->requests.size(), before);
    };
    Start();
    Await(VARTEK_DISPID_OnTime);
    EXPECT_EQ(errors, (std::vector<std::string>{"Clear is not allowed in an event handler!",
                                                "Switching Active is not allowed in an event handler!"}));
    // The refused switch left the object active.
    LONG active = 0;
    obj->get_Active(&active);
    EXPECT_EQ(active, 1);
    // Afterwards both work.
    sink->onEvent = nullptr;
    // Once the handler is gone, Clear succeeds.
    EXPECT_EQ(obj->Clear(), S_OK);
}

TEST_F(Events, LastReleaseInsideAnEventWaitsForTheTick)
{
    // Detached, so the ComPtr does not release the object a second time; the only release is the
    // one inside the handler.
    IVartekEasyInterface* raw = obj.Detach();
    bool released = false;
    sink->onEvent = [&](const FiredEvent& e) {
        if (e.id == VARTEK_DISPID_OnTime && !released) {
            released = true;
            raw->Release();
        }
    };
    ASSERT_EQ(raw->CreatePollers(), S_OK);
    ASSERT_EQ(raw->put_OwnTimer(0), S_OK);
    ASSERT_EQ(raw->put_Active(1), S_OK);
    // The ticks stop once the handler has run. The checks below need the module lock count at 0
    // and the sink back to its own single reference.
    for (int i = 0; i < 10 && !released; ++i)
        ASSERT_EQ(raw->TimerTick(), S_OK);
    EXPECT_TRUE(released);
    EXPECT_EQ(VartekModuleLockCount(), 0);
    EXPECT_EQ(sink->refs, 1u);
}

TEST_F(Events, OwnTimerTicksNeverOverlap)
{
    // A sink that pumps messages inside every event handler.
    int depth = 0, deepest = 0, nestedCallbacks = 0, calls = 0;
    // Every handler pumps messages for 70 ms. That would let the object's own timer start a tick
    // inside the running one if the object allowed it.
    sink->onEvent = [&](const FiredEvent&) {
        ++calls;
        deepest = std::max(deepest, ++depth);
        nestedCallbacks += VcomPumpMessages(70);
        --depth;
    };
    // OwnTimer is left on here, so pumping messages is what drives the ticks.
    ASSERT_EQ(obj->CreatePollers(), S_OK);
    ASSERT_EQ(obj->put_Active(1), S_OK);
    for (int i = 0; i < 40 && calls < 4; ++i)
        VcomPumpMessages(200);
    EXPECT_GE(calls, 4);
    // A depth of 1 and no counted callbacks inside handlers show that no tick ran inside another.
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(nestedCallbacks, 0);
}

TEST_F(Events, OwnTimerMayBeSwitchedInsideItsTick)
{
    int state = 0;
    sink->onEvent = [&](const FiredEvent&) {
        if (state == 0) {
            // Only the first event switches the timer off; later events just keep state at 1.
            EXPECT_EQ(obj->put_OwnTimer(0), S_OK);
        }
        state = 1;
    };
    ASSERT_EQ(obj->CreatePollers(), S_OK);
    ASSERT_EQ(obj->put_Active(1), S_OK);
    for (int i = 0; i < 20 && state == 0; ++i)
        VcomPumpMessages(200);
    ASSERT_EQ(state, 1);
    // 150 ms of pumping after that tick runs no timer callbacks at all.
    EXPECT_EQ(VcomPumpMessages(150), 0) << "the tick did not bring the timer back";
}

// ---------------------------------------------------------------- connection point

TEST_F(ServerTest, ConnectionPointProtocol)
{
    ComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(obj->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
    ComPtr<IConnectionPoint> cp;
    // Neither IDispatch nor the object's own interface has a connection point.
    EXPECT_EQ(cpc->FindConnectionPoint(IID_IDispatch, cp.Put()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(cp);
    EXPECT_EQ(cpc->FindConnectionPoint(IID_IVartekEasyInterface, cp.Put()), CONNECT_E_NOCONNECTION);

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(cpc->EnumConnectionPoints(points.Put()), S_OK);
    IConnectionPoint* got[2] = {};
    ULONG fetched = 0;
    // Asking for two points yields one and S_FALSE, so there is exactly one. The next call at the
    // end also gives S_FALSE.
    EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    cp.Attach(got[0]);
    EXPECT_EQ(points->Next(1, got, nullptr), S_FALSE);
    IID iid{};
    ASSERT_EQ(cp->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID_IVartekEasyInterfaceEvents);
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(cp->GetConnectionPointContainer(back.Put()), S_OK);
    EXPECT_EQ(back.Get(), cpc.Get());

    DWORD cookie = 77;
    // A null sink or a null cookie pointer gives E_POINTER before anything is stored.
    EXPECT_EQ(cp->Advise(nullptr, &cookie), E_POINTER);
    auto sink = MakeSink();
    EXPECT_EQ(cp->Advise(sink.Get(), nullptr), E_POINTER);
    auto plain = MakeSink();
    plain->answersEvents = false;
    // A sink that does not answer the events interface is refused, and refs 1 shows no reference
    // was kept.
    EXPECT_EQ(cp->Advise(plain.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(plain->refs, 1u);

    DWORD a = 0, b = 0;
    ASSERT_EQ(cp->Advise(sink.Get(), &a), S_OK);
    ASSERT_EQ(cp->Advise(sink.Get(), &b), S_OK);
    // One reference of its own plus one for each of the two connections.
    EXPECT_EQ(sink->refs, 3u);
    ComPtr<IEnumConnections> conns;
    ASSERT_EQ(cp->EnumConnections(conns.Put()), S_OK);
    CONNECTDATA cd[3] = {};
    // Enumerated pointers carry a reference each, which the test releases right after.
    ASSERT_EQ(conns->Next(3, cd, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(cd[0].dwCookie, a);
    EXPECT_EQ(cd[1].dwCookie, b);
    EXPECT_EQ(cd[0].pUnk, static_cast<IUnknown*>(sink.Get()));
    cd[0].pUnk->Release();
    cd[1].pUnk->Release();
    // A snapshot: unadvising does not change it.
    ASSERT_EQ(cp->Unadvise(a), S_OK);
    ComPtr<IEnumConnections> clone;
    ASSERT_EQ(conns->Clone(clone.Put()), S_OK);
    ASSERT_EQ(conns->Reset(), S_OK);
    ASSERT_EQ(conns->Skip(1), S_OK);
    ASSERT_EQ(conns->Next(1, cd, nullptr), S_OK);
    EXPECT_EQ(cd[0].dwCookie, b);
    cd[0].pUnk->Release();
    conns.Reset();
    clone.Reset();

    // Zero, an already-removed cookie, and numbers never handed out are all refused.
    for (DWORD bad : {DWORD(0), a, DWORD(101), DWORD(0xFFFFFFFF)})
        EXPECT_EQ(cp->Unadvise(bad), CONNECT_E_NOCONNECTION) << bad;
    ASSERT_EQ(cp->Unadvise(b), S_OK);
    // The sink is back to its own reference once both connections are gone.
    EXPECT_EQ(sink->refs, 1u);
}

TEST_F(ServerTest, HundredSinksAndNoMore)
{
    auto cp = PointOf(obj.Get());
    std::vector<ComPtr<EventSink>> sinks;
    std::vector<DWORD> cookies;
    for (int i = 0; i < 100; ++i) {
        sinks.push_back(MakeSink());
        DWORD c = 0;
        ASSERT_EQ(cp->Advise(sinks.back().Get(), &c), S_OK) << i;
        cookies.push_back(c);
    }
    auto extra = MakeSink();
    DWORD c = 5;
    // The 101st connection is refused, and the sink is left with only its own reference.
    EXPECT_EQ(cp->Advise(extra.Get(), &c), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(extra->refs, 1u) << "the refused sink is released";
    // The existing connections are untouched: every one hears the next event.
    AddUdp(1, 1, "127.0.0.1");
    Start();
    // The last sink hearing OnComm is the signal to check that every one of the hundred heard it
    // exactly once.
    ASSERT_TRUE(TickUntil([&] { return !sinks.back()->Of(VARTEK_DISPID_OnComm).empty(); }));
    for (auto& s : sinks)
        EXPECT_EQ(s->Of(VARTEK_DISPID_OnComm).size(), 1u);
    // A freed slot is taken again.
    ASSERT_EQ(cp->Unadvise(cookies[41]), S_OK);
    ASSERT_EQ(cp->Advise(extra.Get(), &c), S_OK);
    // The freed slot gives its cookie to the next Advise.
    EXPECT_EQ(c, cookies[41]);
}

TEST_F(ServerTest, ReleasingTheObjectReleasesItsSinks)
{
    auto sink = MakeSink();
    Advise(obj.Get(), sink.Get());
    // Advise holds one reference, and releasing the object gives it back.
    EXPECT_EQ(sink->refs, 2u);
    obj.Reset();
    EXPECT_EQ(sink->refs, 1u);
}

// ---------------------------------------------------------------- texts to the controller

TEST_F(ServerTest, TextsReachTheControllerInTheCyrillicCodePage)
{
    // The code given here reaches the first request at offset 5 of the frame, converted to the
    // single-byte code page.
    auto& ctl = AddUdp(1, 1, "127.0.0.1", "Пароль");
    Start();
    Tick(3);
    ASSERT_FALSE(ctl.requests.empty());
    EXPECT_EQ(DecodeAuth(ctl.requests[0].frame.data(), 5), "\xCF\xE0\xF0\xEE\xEB\xFC");
    Client c(obj.Get(), Style::Late);
    // Characters the code page lacks become '?'.
    ASSERT_EQ(c.Call("SetAuth", {1, 2, 3, std::string("Ёж€✓")}), S_OK);
    ASSERT_EQ(c.Call("Flush", {1}), S_OK);
    Settle();
    auto auth = ctl.WithCode(VartekCmd::SetAuth);
    ASSERT_EQ(auth.size(), 1u);
    auto own = auth[0].Own();
    // Two one-byte fields followed by the ten-byte text block, as in AuthRecord.
    ASSERT_EQ(own.size(), 12u);
    EXPECT_EQ(own[0], 2);
    EXPECT_EQ(own[1], 3);
    EXPECT_EQ(DecodeAuth(own.data(), 2), "\xA8\xE6\x88?");
}

TEST_F(ServerTest, DatesPassUnchanged)
{
    auto& ctl = AddUdp(1, 1, "127.0.0.1");
    Start();
    // Any form a script may pass: a date, a real number, a text.
    Client c(obj.Get(), Style::Late);
    // A leap day near midnight. The same value is passed three ways: as a date through Client, as
    // VT_R8 and as text.
    const double when = EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58);
    ASSERT_EQ(c.Call("SetTime", {1, Date{when}}), S_OK);
    DISPID id = 0;
    ASSERT_EQ(vcom::DispIdOf(obj.Get(), "SetTime", &id), S_OK);
    Variant args[2] = {Variant::I4(1), Variant::R8(when)};
    ASSERT_EQ(vcom::DispInvoke(obj.Get(), id, DISPATCH_METHOD, args, 2), S_OK);
    args[1] = Variant::Str("2024-02-29 23:59:58");
    ASSERT_EQ(vcom::DispInvoke(obj.Get(), id, DISPATCH_METHOD, args, 2), S_OK);
    Settle();
    auto sets = ctl.WithCode(VartekCmd::SetTime);
    // All three forms give the same six bytes: day, month, two-digit year, hour, minute, second.
    ASSERT_EQ(sets.size(), 3u);
    for (const auto& r : sets)
        EXPECT_EQ(r.Own(), (std::vector<uint8_t>{29, 2, 24, 23, 59, 58}));
}

}  // namespace
}  // namespace autotest
