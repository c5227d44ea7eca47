// The automation server against a running vartek-sim over loopback UDP:
// an automation client with two controllers, one of which it addresses with
// a wrong authorization code.
#include "AutoTest.h"

#include "Datetime.h"
#include "Vartekrequest.h"

#include "Testsim.h"

#include <set>

namespace autotest {
namespace {

// Fixture for the end-to-end test. SetUp starts the simulator with two controllers, writes the
// local port settings, then creates the object and advises the sink. With OwnTimer switched off
// later, the object only advances when Drive calls TimerTick.
class E2eAutomation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Controller b is given the code secret, so the test's wrong code gets refused. Controller
        // a gets 1000 cells, enough room for the batched write of cells 1 to 1000.
        ASSERT_TRUE(sim.Start({"-c", "udp=127.0.0.2:0,name=a,cells=1000", "-c", "udp=127.0.0.3:0,name=b,auth=secret"}));
        portA = sim.UdpPort("a");
        portB = sim.UdpPort("b");
        ASSERT_GT(portA, 0);
        ASSERT_GT(portB, 0);

        // Both controllers on one local port of our own choosing.
        vcom::RegKey key;
        // The key is written before CreateObject, so the port settings already exist when the
        // object is made.
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Norvix\\VartekControl"), ERROR_SUCCESS);
        // A UDP port the test finds free locally; a non-positive result means no port was found.
        int local = vtest::FreeUdpPort();
        ASSERT_GT(local, 0);
        // BasePort is the found port and PortRange is 1, so both controllers share that one local
        // port.
        key.SetDword("BasePort", DWORD(local));
        key.SetDword("PortRange", 1);

        // The sink is advised before any controller exists, so the first OnComm of each controller
        // is recorded.
        obj = CreateObject();
        ASSERT_TRUE(obj);
        VartekSetLocalAddress(obj.Get(), "127.0.0.1");
        sink = MakeSink();
        Advise(obj.Get(), sink.Get());
    }

    // Ticks the object until done, at most timeoutMs.
    bool Drive(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        // TickUntil calls TimerTick repeatedly until done returns true or timeoutMs pass. Callers
        // wrap the result in ASSERT_TRUE, so a timeout fails the test.
        return vtest::TickUntil([&] { obj->TimerTick(); }, done, timeoutMs);
    }

    // Counts events with this dispid whose first argument is the given controller id. Every event
    // this test waits for carries the controller id in args[0].
    size_t Count(DISPID id, LONG who) const
    {
        size_t n = 0;
        for (const auto& e : sink->events)
            if (e.id == id && e.args[0].lVal == who)
                ++n;
        return n;
    }

    // Same filter as Count, but returns copies of the events in firing order, so [0] is the
    // earliest one.
    std::vector<FiredEvent> Of(DISPID id, LONG who) const
    {
        std::vector<FiredEvent> out;
        for (const auto& e : sink->events)
            if (e.id == id && e.args[0].lVal == who)
                out.push_back(e);
        return out;
    }

    // Declared before sim and obj, so the temporary registry is built before them and destroyed
    // after them.
    TempRegistryDir registryDir;
    vtest::TSimulator sim{VARTEK_SIM_EXE};
    int portA = -1, portB = -1;
    ComPtr<IVartekEasyInterface> obj;
    ComPtr<EventSink> sink;
};

TEST_F(E2eAutomation, TwoControllersOverLoopback)
{
    Client c(obj.Get(), Style::Late);
    // Arguments are id, address, port, 2, IP and code. Controller 1 has an empty code; controller
    // 2 gets wrong, while the simulator expects secret.
    ASSERT_EQ(c.Call("CreateVartek", {1, 2, portA, 2, "127.0.0.2", ""}), S_OK);
    ASSERT_EQ(c.Call("CreateVartek", {2, 3, portB, 2, "127.0.0.3", "wrong"}), S_OK);
    ASSERT_EQ(c.Call("CreatePollers", {}), S_OK);
    // Generous limits: this loop ticks every millisecond.
    ASSERT_EQ(c.Put("MaxTick", 100), S_OK);
    ASSERT_EQ(c.Put("MaxConnect", 100), S_OK);
    ASSERT_EQ(c.Put("OwnTimer", 0), S_OK);
    ASSERT_EQ(c.Put("Active", 1), S_OK);

    // Both come online; the clock reading of activation and polls answer.
    ASSERT_TRUE(Drive([&] {
        // Controller 2 is online but refuses everything, so an OnError for it is awaited alongside
        // the events of controller 1.
        return Count(VARTEK_DISPID_OnComm, 1) && Count(VARTEK_DISPID_OnComm, 2) && Count(VARTEK_DISPID_OnTime, 1) &&
               Count(VARTEK_DISPID_OnState, 1) && Count(VARTEK_DISPID_OnError, 2);
    }));
    // The second argument of OnComm is the link state; 1 means online.
    EXPECT_EQ(Of(VARTEK_DISPID_OnComm, 1)[0].args[1].lVal, 1);
    // Automation dates count days, so a tolerance of 1.0 accepts any clock reading within a day of
    // now.
    EXPECT_NEAR(Of(VARTEK_DISPID_OnTime, 1)[0].args[1].dblVal, Now(), 1.0);
    LONG status = 0;
    ASSERT_EQ(obj->IsOnline(1, &status), S_OK);
    EXPECT_EQ(status, 1);

    // The wrong authorization code: every request is refused with error 2.
    ASSERT_EQ(obj->GetCfg(2), S_OK);
    // Waits for the refusal of this particular GetCfg, which is told apart from poll refusals by
    // the command code in args[2].
    ASSERT_TRUE(Drive([&] {
        for (const auto& e : Of(VARTEK_DISPID_OnError, 2))
            if (e.args[2].lVal == VartekCmd::GetCfg)
                return true;
        return false;
    }));
    // Every OnError of controller 2 is checked, poll refusals included, and each must carry error
    // code 2.
    for (const auto& e : Of(VARTEK_DISPID_OnError, 2))
        EXPECT_EQ(e.args[1].lVal, 2);
    EXPECT_EQ(Count(VARTEK_DISPID_OnCfg, 2), 0u);

    // 1000 cells, batched.
    const double activate = EncodeDate(2024, 1, 15);
    // Cells 1 to 1000 are consecutive, and card 500000+n names each cell. Since n is below 10000,
    // n % 10000 is simply n.
    for (LONG n = 1; n <= 1000; ++n)
        ASSERT_EQ(obj->SetCell(1, n, 1, 500000 + n, activate, 0, n % 10000, 1, 2, 3, 4, 0), S_OK) << n;
    ASSERT_EQ(obj->Flush(1), S_OK);
    // Ceiling of 1000/56: 1055/56 gives 18 batches, 17 full ones plus 48 cells in the last.
    const size_t batches = (1000 + 55) / 56;
    auto setCellsOks = [&] {
        size_t n = 0;
        for (const auto& e : Of(VARTEK_DISPID_OnOk, 1))
            n += e.args[1].lVal == VartekCmd::SetCells;
        return n;
    };
    ASSERT_TRUE(Drive([&] { return setCellsOks() >= batches; }));
    // The earlier wait only required at least 18; this check rules out extra batches.
    EXPECT_EQ(setCellsOks(), batches);
    EXPECT_EQ(Count(VARTEK_DISPID_OnError, 1), 0u);
    // Each stored record contains the text CellNum once. Searching again from at+1 moves past the
    // previous match, so the loop counts every record.
    std::string stored = sim.Command("get a cells 1 1000");
    size_t used = 0;
    for (size_t at = stored.find("CellNum"); at != std::string::npos; at = stored.find("CellNum", at + 1))
        ++used;
    EXPECT_EQ(used, 1000u);

    // Read back.
    for (LONG first = 1; first <= 1000; first += 56)
        ASSERT_EQ(obj->GetCells(1, first, 56), S_OK);
    ASSERT_TRUE(Drive([&] { return Count(VARTEK_DISPID_OnCell, 1) >= 1000; }));
    std::set<LONG> seen;
    for (const auto& e : Of(VARTEK_DISPID_OnCell, 1)) {
        LONG cell = e.args[1].lVal;
        seen.insert(cell);
        EXPECT_EQ(e.args[3].lVal, 500000 + cell);
        EXPECT_EQ(e.args[4].vt, VT_R8);
        EXPECT_DOUBLE_EQ(e.args[4].dblVal, activate);
        EXPECT_EQ(e.args[6].lVal, cell % 10000);
        EXPECT_EQ(e.args[10].lVal, 4);
    }
    // 1000 distinct numbers whose smallest is 1 and largest is 1000 must be exactly cells 1 to
    // 1000.
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 1000);

    // A journal event.
    std::string added = sim.Command("event a 5 1 1234");
    // The simulator answers with ok followed by the new serial. rfind at position 0 is a prefix
    // test, and atoi then reads the number after the three characters.
    ASSERT_EQ(added.rfind("ok ", 0), 0u) << added;
    LONG sn = std::atoi(added.c_str() + 3);
    // Asks for one record starting at that serial.
    ASSERT_EQ(obj->GetEvents(1, sn, 1), S_OK);
    ASSERT_TRUE(Drive([&] { return Count(VARTEK_DISPID_OnEvent, 1) >= 1; }));
    auto ev = Of(VARTEK_DISPID_OnEvent, 1)[0];
    EXPECT_EQ(ev.args[1].lVal, sn);
    EXPECT_EQ(ev.args[2].vt, VT_R8);
    EXPECT_NEAR(ev.args[2].dblVal, Now(), 1.0);
    EXPECT_EQ(ev.args[3].lVal, 5);
    EXPECT_EQ(ev.args[4].lVal, 1);
    EXPECT_EQ(ev.args[5].lVal, 1234);

    // A card at reader 1 waits for the host's decision.
    ASSERT_EQ(sim.Command("card a 1 500005"), "ok");
    ASSERT_TRUE(Drive([&] { return Count(VARTEK_DISPID_OnAccessAck, 1) >= 1; }));
    auto ack = Of(VARTEK_DISPID_OnAccessAck, 1)[0];
    EXPECT_EQ(ack.args[1].lVal, 500005);
    // Cell 5 was written with card 500005 above.
    EXPECT_EQ(ack.args[3].lVal, 0) << "the card is in the cell table";
    // Taken before answering, so OnOk events from earlier requests cannot satisfy the wait.
    size_t oksBefore = Count(VARTEK_DISPID_OnOk, 1);
    // The card and the value from args[2] of the ack are passed back unchanged, with 0 as the last
    // argument.
    ASSERT_EQ(obj->AccessControl(1, ack.args[1].lVal, ack.args[2].lVal, 0), S_OK);
    ASSERT_TRUE(Drive([&] {
        auto oks = Of(VARTEK_DISPID_OnOk, 1);
        for (size_t i = oksBefore; i < oks.size(); ++i)
            if (oks[i].args[1].lVal == VartekCmd::AccessControl)
                return true;
        return false;
    }));
    // Answered: no more access requests for it.
    size_t acks = Count(VARTEK_DISPID_OnAccessAck, 1);
    // A waiting card answers every poll, so five more OnState events with no new OnAccessAck show
    // the answer took effect.
    size_t states = Count(VARTEK_DISPID_OnState, 1);
    ASSERT_TRUE(Drive([&] { return Count(VARTEK_DISPID_OnState, 1) >= states + 5; }));
    EXPECT_EQ(Count(VARTEK_DISPID_OnAccessAck, 1), acks);

    // Switching Active off at the end leaves the object inactive before the fixture is torn down.
    ASSERT_EQ(c.Put("Active", 0), S_OK);
}

}  // namespace
}  // namespace autotest
