// The vartek-sim executable, started as a separate process: its command
// line, its control channel, its memory file, and the host library talking to
// it in real time over loopback UDP.
#include "SimHarness.h"
#include "Simjson.h"
#include "Testsim.h"
#include "Testsys.h"
#include "Vartekdata.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using vtest::NowMs;

// vartek-sim of this build, up to its "ready" line.
class TSimProcess : public vtest::TSimProcess {
public:
    // Every test starts the same executable, so only the command-line arguments differ between
    // cases.
    bool Start(const std::vector<std::string>& args) { return vtest::TSimProcess::Start(VARTEK_SIM_EXE, args, 5000); }
};

int PortOf(const std::string& hostPort)
{
    return std::atoi(hostPort.substr(hostPort.rfind(':') + 1).c_str());
}

// The control channel, with answers that carry JSON.
class TControl : public vtest::TControlLine {
public:
    // The JSON after "ok ".
    TJson Json(const std::string& line)
    {
        std::string answer = Ask(line);
        TJson j;
        std::string error;
        // These are EXPECT checks, not ASSERT, so a bad answer records a failure but the caller
        // still gets a (possibly empty) TJson back.
        EXPECT_EQ(answer.rfind("ok ", 0), 0u) << line << " -> " << answer;
        // An answer of just "ok" or "ok " has nothing to parse and returns a default-constructed
        // TJson.
        if (answer.size() > 3) {
            EXPECT_TRUE(TJson::Parse(answer.substr(3), j, error)) << error;
        }
        return j;
    }
};

// The host library on a real-time loop: tick, wait briefly for datagrams.
class TRealHost {
public:
    TVartekList registry;
    TVartekInt vi;
    TRecorder rec;

    TRealHost(const std::string& ip, int port, int addr)
    {
        // The recorder is attached before SetActive, so events raised from activation onwards are
        // recorded.
        rec.Attach(vi.Events);
        // Entry id 1 is the line number that AddRequest(1, ...) and LastOnline(1) refer to later;
        // addr must match the simulator's controller address.
        registry.Add(std::make_unique<TVartekListItem>(1, addr, port, VartekConType::Udp, ip));
        vi.SetLocalAddress("127.0.0.1");
        vi.SetBasePort(FreeUdpPort());
        // A range of one port keeps the host on the single free port just chosen.
        vi.SetPortRange(1);
        vi.SetList(&registry);
        vi.CreatePollers();
        vi.SetActive(true);
    }
    ~TRealHost() { vi.Clear(); }

    template <class Done>
    bool RunUntil(Done done, int maxTicks = 300)
    {
        // Each pass checks done() before ticking and again after the loop, so a condition met by
        // the last drain still counts; a tick waits at most 20 ms in poll, which bounds 300 ticks
        // to roughly six seconds of waiting.
        for (int i = 0; i < maxTicks; ++i) {
            if (done())
                return true;
            vi.TimerTick();
            auto fds = vi.GetDescriptors();
            if (!fds.empty()) {
                pollfd p{fds[0], POLLIN, 0};
                // The poll result is ignored; DrainChannels runs whether data arrived or the wait
                // timed out.
                poll(&p, 1, 20);
            }
            vi.DrainChannels();
        }
        return done();
    }
};

}  // namespace

TEST(E2eSimulator, ControlChannelAndTheHostLibraryTogether)
{
    TSimProcess sim;
    // Port 0 for both UDP and control lets the process pick free ports, which are read back from
    // its ready fields below.
    ASSERT_TRUE(
        sim.Start({"-c", "udp=127.0.0.6:0,name=door,cells=50", "--search-port", "off", "--control", "tcp:127.0.0.1:0"}))
        << sim.ErrText();
    std::string udp = sim.Field("controller door", "udp");
    ASSERT_EQ(udp.rfind("127.0.0.6:", 0), 0u) << udp;
    // The controller address is expected to equal the last octet of its loopback IP, 127.0.0.6.
    EXPECT_EQ(sim.Field("controller door", "addr"), "6");
    int controlPort = PortOf(sim.Field("control", "tcp"));
    ASSERT_GT(controlPort, 0);

    TControl ctl;
    ASSERT_TRUE(ctl.ConnectTcp(controlPort));
    TJson list = ctl.Json("list");
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list[0].Get("udp").AsString(), udp);
    // The card event is queued before the host exists; the first ack the host sees must carry it.
    EXPECT_EQ(ctl.Ask("card door 2 4242"), "ok");

    TRealHost host("127.0.0.6", PortOf(udp), 6);
    ASSERT_TRUE(host.RunUntil([&] { return !host.rec.acks.empty(); }));
    EXPECT_EQ(host.rec.acks[0].CardNum, 4242u);
    EXPECT_EQ(host.rec.acks[0].RdrNum, 1);
    auto r = std::make_unique<TVartekRequest>(6, "");
    r->AccessControl(4242, 1, 0);
    ASSERT_TRUE(host.vi.AddRequest(1, std::move(r)));
    // Answering the card with AccessControl is what produces the single journal event and the
    // single count under key "2" checked below.
    ASSERT_TRUE(host.RunUntil([&] { return !host.rec.oks.empty(); }));

    TJson journal = ctl.Json("get door journal");
    ASSERT_EQ(journal.Get("Count").AsNumber(), 1);
    EXPECT_EQ(journal.Get("Events")[0].Get("EvCode").AsNumber(), 0);
    EXPECT_EQ(journal.Get("Events")[0].Get("EvData").AsNumber(), 4242);
    TJson counts = ctl.Json("counts door");
    EXPECT_GE(counts.Get("0").AsNumber(), 1);  // polls
    EXPECT_EQ(counts.Get("2").AsNumber(), 1);  // the decision
    EXPECT_EQ(ctl.Json("get door params").Get("TotalCards").AsNumber(), 50);
    EXPECT_EQ(ctl.Ask("modes door"), "ok 1 1 1 1");
    EXPECT_EQ(ctl.Ask("setclock door 2033-04-05T06:07:08"), "ok");
    EXPECT_EQ(ctl.Ask("clock door").substr(0, 19), "ok 2033-04-05T06:07");
    EXPECT_EQ(ctl.Ask("get door colours").rfind("error unknown table", 0), 0u);
    EXPECT_EQ(ctl.Ask("card nobody 1 1").rfind("error no controller", 0), 0u);
    // Reader 5 is refused where reader 2 was accepted.
    EXPECT_EQ(ctl.Ask("card door 5 1").rfind("error", 0), 0u);

    // A fault switched on over the control channel reaches the host.
    EXPECT_EQ(ctl.Ask("fault door drop 1"), "ok");
    // 500 ticks instead of the default 300 leaves time for the host to notice the dropped line and
    // then its return.
    ASSERT_TRUE(host.RunUntil([&] { return host.rec.LastOnline(1) == 0; }, 500));
    EXPECT_EQ(ctl.Ask("fault door drop 0"), "ok");
    ASSERT_TRUE(host.RunUntil([&] { return host.rec.LastOnline(1) == 1; }, 500));
    EXPECT_EQ(ctl.Ask("fault door mem-flip 0xC0020080"), "ok");
    EXPECT_EQ(ctl.Ask("fault door no-restart 1"), "ok");
    EXPECT_EQ(ctl.Ask("fault door repeat-restarts 1"), "ok");
    // Out-of-range values are refused and leave the earlier setting in place, so the faults table
    // still shows 1 for repeat-restarts and 7 for bad-holiday.
    EXPECT_EQ(ctl.Ask("fault door repeat-restarts 2").rfind("error", 0), 0u);
    EXPECT_EQ(ctl.Ask("fault door bad-holiday 7"), "ok");
    EXPECT_EQ(ctl.Ask("fault door bad-holiday 32").rfind("error", 0), 0u);
    TJson faults = ctl.Json("get door faults");
    EXPECT_EQ(faults.Get("bad-holiday").AsNumber(), 7);
    // JSON numbers are doubles; 0xC0020080 fits exactly, so the equality comparison is exact.
    EXPECT_EQ(faults.Get("mem-flip").AsNumber(), double(0xC0020080u));
    EXPECT_EQ(faults.Get("no-restart").AsNumber(), 1);
    EXPECT_EQ(faults.Get("repeat-restarts").AsNumber(), 1);

    EXPECT_EQ(ctl.Ask("shutdown"), "ok");
    EXPECT_EQ(sim.Wait(), 0) << sim.ErrText();
}

TEST(E2eSimulator, MemoryFileOutlivesTheProcess)
{
    char dirTemplate[] = "/tmp/vartek-sim-e2e-XXXXXX";
    // mkdtemp replaces the XXXXXX in dirTemplate in place, so dir holds the real path.
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    std::string dir = dirTemplate;
    std::string state = dir + "/door.json";
    std::string sock = dir + "/ctl.sock";
    // Both runs use the same arguments, so the second run reads the state file the first one
    // saved.
    std::vector<std::string> args = {
        "-c", "udp=127.0.0.7:0,name=d,state=" + state + ",save", "--search-port", "off", "--control", "unix:" + sock};
    {
        TSimProcess sim;
        ASSERT_TRUE(sim.Start(args)) << sim.ErrText();
        std::string udp = sim.Field("controller d", "udp");
        TRealHost host("127.0.0.7", PortOf(udp), 7);
        TVartekData hol;
        hol.AddHoliday(4, 1, EncodeDate(2027, 11, 4));
        auto r = std::make_unique<TVartekRequest>(7, "");
        r->SetHolidays(&hol);
        ASSERT_TRUE(host.vi.AddRequest(1, std::move(r)));
        ASSERT_TRUE(host.RunUntil([&] { return !host.rec.holidays.empty(); }));
        TControl ctl;
        ASSERT_TRUE(ctl.ConnectUnix(sock));
        EXPECT_EQ(ctl.Ask("journal d 65000 5 12"), "ok");
        EXPECT_EQ(ctl.Ask("shutdown"), "ok");
        ASSERT_EQ(sim.Wait(), 0) << sim.ErrText();
    }
    struct stat st;
    ASSERT_EQ(stat(state.c_str(), &st), 0);
    // The saved state file must be readable and writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(stat(sock.c_str(), &st), 0);  // the socket is removed on exit
    {
        TSimProcess sim;
        ASSERT_TRUE(sim.Start(args)) << sim.ErrText();
        TControl ctl;
        ASSERT_TRUE(ctl.ConnectUnix(sock));
        TJson hol = ctl.Json("get d holidays");
        EXPECT_EQ(hol[4].Get("Flags").AsNumber(), 1);
        EXPECT_EQ(hol[4].Get("HDate").AsString(), "2027-11-04");
        TJson journal = ctl.Json("get d journal");
        EXPECT_EQ(journal.Get("First").AsNumber(), 65000);
        EXPECT_EQ(journal.Get("Count").AsNumber(), 5);
        // The new event gets number 65005 = First 65000 + Count 5.
        EXPECT_EQ(ctl.Ask("event d 11 0 0"), "ok 65005");
        // A termination signal saves as well.
        sim.Signal(SIGTERM);
        ASSERT_EQ(sim.Wait(), 0) << sim.ErrText();
    }
    std::ifstream in(state);
    std::stringstream text;
    text << in.rdbuf();
    TJson saved;
    std::string error;
    ASSERT_TRUE(TJson::Parse(text.str(), saved, error)) << error;
    // Count 6 is the five journal entries loaded plus the one event added, which shows the SIGTERM
    // path wrote the file.
    EXPECT_EQ(saved.Get("journal").Get("Count").AsNumber(), 6);
    std::remove(state.c_str());
    // rmdir succeeds only on an empty directory, which holds once the state file is removed and
    // the socket was deleted on exit.
    rmdir(dir.c_str());
}

TEST(E2eSimulator, RefusesAddressesOutsideLoopbackAndBadCommandLines)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Every refused command line must make Start fail, exit with status 2 and name the cause on
    // stderr.
    for (const Case& tc : std::vector<Case>{
             {{"-c", "udp=10.1.2.3:4000"}, "not a loopback address"},
             {{"-c", "udp=127.0.0.8:0", "--control", "tcp:0.0.0.0:0"}, "not a loopback address"},
             {{"-c", "udp=127.0.0.8:0,state=/nonexistent/vartek.json"}, "/nonexistent/vartek.json"},
             {{"--frobnicate"}, "unknown option"},
         }) {
        TSimProcess sim;
        EXPECT_FALSE(sim.Start(tc.args));
        EXPECT_EQ(sim.Wait(), 2);
        EXPECT_NE(sim.ErrText().find(tc.message), std::string::npos) << sim.ErrText();
    }
    TSimProcess help;
    // --help prints no ready line, so Start fails, but the process exits with 0 rather than 2.
    EXPECT_FALSE(help.Start({"--help"}));
    EXPECT_EQ(help.Wait(), 0);
}
