// The automation server as a client uses it (early-bound calls, an event
// sink, TimerTick), against vartek-sim with its fault switches on: replies
// dropped, replies with a broken FCS, controllers that never answer.
#include "Robustness.h"

#include "Vartekcontrol_atl.h"
#include "Vartekhooks.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace robust {
namespace {

using vcom::ComPtr;

constexpr LONG kSetCells = 7;  // command code of SetCells

class FaultTest : public ::testing::Test {
protected:
    // One object with its pollers on `ports` local ports from a free base.
    void Open(int ports)
    {
        int base = FreeUdpPorts(ports);
        ASSERT_GT(base, 0);
        vcom::RegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Norvix\\VartekControl"), ERROR_SUCCESS);
        key.SetDword("BasePort", DWORD(base));
        key.SetDword("PortRange", DWORD(ports));
        ASSERT_EQ(VartekCreateEasyInterface(nullptr, IID_IVartekEasyInterface, obj.PutVoid()), S_OK);
        VartekSetLocalAddress(obj.Get(), "127.0.0.1");
        ComPtr<IConnectionPointContainer> cpc;
        ASSERT_EQ(obj->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
        ASSERT_EQ(cpc->FindConnectionPoint(DIID_IVartekEasyInterfaceEvents, point.Put()), S_OK);
        ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    }

    void TearDown() override
    {
        if (point)
            point->Unadvise(cookie);
        point = {};
        obj = {};
    }

    void Start(LONG maxConnect, LONG maxError)
    {
        ASSERT_EQ(obj->CreatePollers(), S_OK);
        ASSERT_EQ(obj->put_OwnTimer(0), S_OK);
        // This loop ticks every millisecond: a reply has 100 ticks to come.
        ASSERT_EQ(obj->put_MaxTick(100), S_OK);
        ASSERT_EQ(obj->put_MaxConnect(maxConnect), S_OK);
        ASSERT_EQ(obj->put_MaxError(maxError), S_OK);
        ASSERT_EQ(obj->put_Active(1), S_OK);
    }

    // Ticks until done holds; the deadline only keeps a broken run finite.
    bool Drive(const std::function<bool()>& done, int deadlineMs = 60000)
    {
        return vtest::TickUntil([&] { obj->TimerTick(); }, done, deadlineMs);
    }

    TempRegistry registry;
    Simulator sim;
    EventSink sink;
    ComPtr<IVartekEasyInterface> obj;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
};

// Used cells in the simulator's memory: cell number to card number.
std::map<LONG, LONG> StoredCells(Simulator& sim, const std::string& name)
{
    std::map<LONG, LONG> cells;
    std::string json = sim.Command("get " + name + " cells 1 20000");
    for (size_t at = json.find("\"CellNum\":"); at != std::string::npos; at = json.find("\"CellNum\":", at + 1)) {
        size_t end = json.find('}', at);
        size_t card = json.find("\"CardNum\":", at);
        EXPECT_TRUE(card != std::string::npos && card < end) << json.substr(at, 80);
        cells[std::atol(json.c_str() + at + 10)] = std::atol(json.c_str() + card + 10);
    }
    return cells;
}

struct CellsCase {
    const char* Name;
    int Drop, Corrupt;  // the simulator's fault switches
    LONG MaxConnect, MaxError;
    bool LinkLost;  // whether these limits must give up on the link
};

class CellsUnderFaults : public FaultTest, public ::testing::WithParamInterface<CellsCase> {};

// 1000 cells through SetCell and Flush. Every SetCells request the server
// queues ends in OnOk or OnError, or is dropped by a link loss that OnComm 0
// reports; what the simulator holds is exactly what was confirmed (the one
// request in flight at a link loss may or may not have arrived).
TEST_P(CellsUnderFaults, EveryBatchEndsReportedAndMemoryMatches)
{
    const CellsCase c = GetParam();
    ASSERT_TRUE(sim.Start({"-c", "udp=127.0.2.1:0,name=a,cells=1000,drop=" + std::to_string(c.Drop) +
                                     ",corrupt=" + std::to_string(c.Corrupt)}));
    int port = sim.UdpPort("a");
    ASSERT_GT(port, 0);
    Open(1);
    vcom::Bstr ip("127.0.2.1"), auth("");
    ASSERT_EQ(obj->CreateVartek(1, 1, port, 2, ip.Get(), auth.Get()), S_OK);
    Start(c.MaxConnect, c.MaxError);
    auto online = [&] {
        LONG s = 0;
        return obj->IsOnline(1, &s) == S_OK && s == 1;
    };
    ASSERT_TRUE(Drive(online));

    const size_t mark = sink.Events.size();
    constexpr LONG kCells = 1000, kPerBatch = 56;
    constexpr size_t kBatches = (kCells + kPerBatch - 1) / kPerBatch;
    for (LONG n = 1; n <= kCells; ++n)
        ASSERT_EQ(obj->SetCell(1, n, 1, 700000 + n, 45000.0, 0, n % 10000, 1, 2, 3, 4, 255), S_OK) << n;
    ASSERT_EQ(obj->Flush(1), S_OK);

    // Outcomes of the SetCells requests in the order they were queued, and
    // where the link was reported lost.
    struct Outcome {
        bool ok;
    };
    std::vector<Outcome> outcomes;
    std::optional<size_t> lostAfter;  // outcomes seen when the first link loss came
    size_t seen = mark;
    auto scan = [&] {
        for (; seen < sink.Events.size(); ++seen) {
            const Fired& e = sink.Events[seen];
            if (e.Who() != 1)
                continue;
            if ((e.Id == VARTEK_DISPID_OnOk && e.Args[1] == kSetCells) ||
                (e.Id == VARTEK_DISPID_OnError && e.Args[2] == kSetCells)) {
                EXPECT_FALSE(lostAfter) << "a SetCells outcome after the link loss that dropped the queue";
                outcomes.push_back({e.Id == VARTEK_DISPID_OnOk});
            } else if (e.Id == VARTEK_DISPID_OnComm && e.Args[1] == 0 && !lostAfter) {
                lostAfter = outcomes.size();
            }
        }
        return outcomes.size() == kBatches || lostAfter;
    };
    ASSERT_TRUE(Drive(scan)) << outcomes.size() << " of " << kBatches << " batches ended, no link loss reported";
    // A little longer: nothing may still arrive for a dropped batch.
    for (int i = 0; i < 300; ++i) {
        obj->TimerTick();
        usleep(1000);
    }
    scan();
    ASSERT_LE(outcomes.size(), kBatches);
    if (outcomes.size() < kBatches) {
        ASSERT_TRUE(lostAfter) << "batches " << outcomes.size() + 1 << ".." << kBatches << " ended silently";
    }

    // The simulator's memory against what was confirmed.
    std::map<LONG, LONG> stored = StoredCells(sim, "a");
    size_t expected = 0;
    for (size_t b = 0; b < kBatches; ++b) {
        LONG first = LONG(b) * kPerBatch + 1, last = std::min(kCells, first + kPerBatch - 1);
        size_t present = 0;
        for (LONG n = first; n <= last; ++n) {
            auto it = stored.find(n);
            if (it == stored.end())
                continue;
            ++present;
            EXPECT_EQ(it->second, 700000 + n) << "cell " << n;
        }
        const size_t size = size_t(last - first + 1);
        SCOPED_TRACE("batch " + std::to_string(b + 1));
        if (b < outcomes.size() && outcomes[b].ok) {
            EXPECT_EQ(present, size);
        } else if (b < outcomes.size() || b > outcomes.size()) {
            EXPECT_EQ(present, 0u);  // refused, or never sent after the loss
        } else {
            EXPECT_TRUE(present == 0 || present == size);  // in flight when the link went
        }
        expected += present;
    }
    EXPECT_EQ(stored.size(), expected) << "cells outside the written range";
    // Both ways out are really taken: retries that absorb every fault, and
    // a link loss in the middle of the batches.
    EXPECT_EQ(bool(lostAfter), c.LinkLost);
    if (!c.LinkLost) {
        EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(), [](auto o) { return o.ok; }), long(kBatches));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, CellsUnderFaults,
                         ::testing::Values(
                             // The case of the requirement: retries absorb every fault.
                             CellsCase{"Drop7Corrupt11", 7, 11, 3, 10, false},
                             // One lost reply ends the link: the rest of the queue is dropped, reported.
                             CellsCase{"Drop9Corrupt4OneChance", 9, 4, 1, 10, true}),
                         [](const ::testing::TestParamInfo<CellsCase>& info) { return std::string(info.param.Name); });

// 100 controllers spread over 16 local ports; 30 never answer. The 70 stay
// online and keep being served; the 30 are reported offline once and then
// get a turn only after being passed over five times, so each is asked far
// less often than the answering controllers of its rotation.
TEST_F(FaultTest, SilentControllersAreReportedAndPolledLessOften)
{
    constexpr int kControllers = 100, kPorts = 16;
    auto silent = [](int k) { return k % 10 == 3 || k % 10 == 6 || k % 10 == 9; };  // 30 of them
    std::vector<std::string> args;
    for (int k = 0; k < kControllers; ++k)
        args.insert(args.end(), {"-c", "udp=127.0.3." + std::to_string(k + 1) + ":0,name=k" + std::to_string(k) +
                                           (silent(k) ? ",drop=1" : "")});
    ASSERT_TRUE(sim.Start(args));
    Open(kPorts);
    for (int k = 0; k < kControllers; ++k) {
        int port = sim.UdpPort("k" + std::to_string(k));
        ASSERT_GT(port, 0);
        vcom::Bstr ip(("127.0.3." + std::to_string(k + 1)).c_str()), auth("");
        ASSERT_EQ(obj->CreateVartek(k, k + 1, port, 2, ip.Get(), auth.Get()), S_OK);
    }
    Start(3, 10);

    auto status = [&](int k) {
        LONG s = -3;
        EXPECT_EQ(obj->IsOnline(k, &s), S_OK);
        return s;
    };
    auto settled = [&] {
        for (int k = 0; k < kControllers; ++k)
            if (status(k) != (silent(k) ? 0 : 1))
                return false;
        return true;
    };
    ASSERT_TRUE(Drive(settled));

    // From here on, count what each controller is asked, and ask every
    // answering one something of our own as well.
    for (int k = 0; k < kControllers; ++k)
        ASSERT_EQ(sim.Command("resetcounts k" + std::to_string(k)), "ok");
    for (int k = 0; k < kControllers; ++k) {
        if (!silent(k)) {
            ASSERT_EQ(obj->GetVersion(k), S_OK);
        }
    }
    std::map<int, long> asked;
    int calls = 0;
    auto enough = [&] {
        // Counting over the control channel is slow: look now and then.
        if (++calls % 500 != 0)
            return false;
        for (int k = 0; k < kControllers; ++k)
            if (!silent(k) && sim.Requests("k" + std::to_string(k)) < 60)
                return false;
        return true;
    };
    ASSERT_TRUE(Drive(enough, 120000));
    for (int k = 0; k < kControllers; ++k)
        asked[k] = sim.Requests("k" + std::to_string(k));

    for (int k = 0; k < kControllers; ++k) {
        SCOPED_TRACE("controller " + std::to_string(k));
        if (silent(k)) {
            EXPECT_EQ(status(k), 0);
            EXPECT_EQ(sink.Count(VARTEK_DISPID_OnComm, k), 1u) << "reported offline once, never online";
            EXPECT_GE(asked[k], 1) << "still polled";
        } else {
            EXPECT_EQ(status(k), 1);
            EXPECT_EQ(sink.Count(VARTEK_DISPID_OnComm, k), 1u) << "online once, never lost";
            EXPECT_EQ(sink.Count(VARTEK_DISPID_OnVersion, k), 1u);
            EXPECT_EQ(sink.Count(VARTEK_DISPID_OnError, k), 0u);
        }
    }
    // Rotation by rotation (the controllers of one local port), a silent
    // controller gets about one turn for six of an answering one.
    for (int port = 0; port < kPorts; ++port) {
        long fewestAnswering = -1, mostSilent = -1;
        for (int k = port; k < kControllers; k += kPorts) {
            if (silent(k))
                mostSilent = std::max(mostSilent, asked[k]);
            else if (fewestAnswering < 0 || asked[k] < fewestAnswering)
                fewestAnswering = asked[k];
        }
        if (mostSilent >= 0) {
            EXPECT_LE(mostSilent * 3, fewestAnswering) << "local port " << port;
        }
    }
}

}  // namespace
}  // namespace robust
