// The sample client against a running vartek-sim over loopback UDP: the
// server registered with vartek-regsvr in a fresh registry, created by its
// ProgID, polling one controller that has a card waiting at a reader.
#include "AutoTest.h"
#include "Testsim.h"

namespace autotest {
namespace {

namespace fs = std::filesystem;

TEST(E2eSample, PollsASimulatedControllerThroughTheRegistry)
{
    TempRegistryDir registry;
    vtest::TSimProcess sim;
    ASSERT_TRUE(sim.Start(VARTEK_SIM_EXE,
                          {"-c", "udp=127.0.0.2:0,name=door", "--control", "tcp:127.0.0.1:0", "--search-port", "off"},
                          10000))
        << sim.ErrText();
    const int udp = sim.Port("controller door", "udp");
    ASSERT_GT(udp, 0);
    {
        vtest::TControlLine control;
        ASSERT_TRUE(control.ConnectTcp(sim.Port("control", "tcp")));
        ASSERT_EQ(control.Ask("card door 1 500005", 5000), "ok");
    }

    const fs::path module = fs::path(registry.Dir) / "Vartek Server" / "libVartekControl.so";
    fs::create_directories(module.parent_path());
    fs::copy_file(VARTEK_CONTROL_MODULE, module);
    auto reg = RunProgram({VARTEK_REGSVR_EXE, module.string()});
    ASSERT_EQ(reg.exitCode, 0) << reg.out << reg.err;

    auto run = RunProgram({VARTEK_SAMPLE_EXE, "--ip", "127.0.0.2", "--port", std::to_string(udp), "--ticks", "60",
                           "--interval", "20", "--local-address", "127.0.0.1", "--local-port", "0"},
                          {}, 30000);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* expected :
         {"server settings: LocalAddress=127.0.0.1 BasePort=", "polling controller 1 at 127.0.0.2:",
          "OnComm Id=1 Status=1\n", "OnTime Id=1 Value=", "OnVersion Id=1 Version=2063\n",
          // the waiting card answers every poll
          "OnAccessAck Id=1 CardNum=500005 "})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    EXPECT_NE(run.out.find("events: OnComm=1"), std::string::npos) << run.out;
    EXPECT_EQ(sim.Stop(5000), 0);
}

}  // namespace
}  // namespace autotest
