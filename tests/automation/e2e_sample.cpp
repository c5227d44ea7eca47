// The sample client against a running vartek-sim over loopback UDP: the
// server registered with vartek-regsvr in a fresh registry, created by its
// ProgID, polling one controller that has a card waiting at a reader.
#include "AutoTest.h"
#include "Process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <regex>

namespace autotest {
namespace {

namespace fs = std::filesystem;

// One command on vartek-sim's control channel; its answer line.
std::string SimCommand(int port, const std::string& command)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return "error socket";
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    const std::string line = command + "\n";
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
        const int64_t end = NowMs() + 5000;
        char c = 0;
        while (NowMs() < end) {
            pollfd pf{fd, POLLIN, 0};
            if (poll(&pf, 1, 100) <= 0)
                continue;
            if (recv(fd, &c, 1, 0) != 1 || c == '\n')
                break;
            answer += c;
        }
    }
    close(fd);
    return answer;
}

// The port after "<key>=IP:" on the simulator's line that starts with prefix.
int PortOf(const std::string& out, const std::string& prefix, const std::string& key)
{
    std::smatch m;
    const std::regex re("(^|\n)" + prefix + "[^\n]*" + key + "=[0-9.]+:([0-9]+)");
    return std::regex_search(out, m, re) ? std::stoi(m[2]) : -1;
}

TEST(E2eSample, PollsASimulatedControllerThroughTheRegistry)
{
    TempRegistryDir registry;
    Child sim;
    ASSERT_TRUE(sim.Start({VARTEK_SIM_EXE, "-c", "udp=127.0.0.2:0,name=door", "--control", "tcp:127.0.0.1:0",
                           "--search-port", "off"}));
    ASSERT_TRUE(sim.ReadUntil([](const std::string& out) { return out.find("ready\n") != std::string::npos; }, 10000))
        << sim.stdoutText << sim.stderrText;
    const int udp = PortOf(sim.stdoutText, "controller door", "udp");
    const int control = PortOf(sim.stdoutText, "control", "tcp");
    ASSERT_GT(udp, 0) << sim.stdoutText;
    ASSERT_GT(control, 0) << sim.stdoutText;
    ASSERT_EQ(SimCommand(control, "card door 1 500005"), "ok");

    const fs::path module = fs::path(registry.dir) / "Vartek Server" / "libVartekControl.so";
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
