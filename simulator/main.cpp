// vartek-sim: VARTEK controllers on loopback UDP ports and pseudo-terminals.
#include "Simserver.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void OnSignal(int)
{
    stopSignal = 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // --version is checked before option parsing, so it prints and exits 0 even when the other
    // arguments would be rejected.
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args)
        if (a == "--version") {
            std::puts("vartek-sim " VARTEK_VERSION);
            return 0;
        }
    TSimOptions options;
    std::string error;
    bool help = false;
    // Bad options and a failed Configure exit with 2; a failed Start and a failed save exit with
    // 1.
    if (!SimParseOptions(args, options, error, help)) {
        std::fprintf(stderr, "vartek-sim: %s\n", error.c_str());
        return 2;
    }
    if (help) {
        std::fputs(SimUsage().c_str(), stdout);
        return 0;
    }

    TSystemClock clock;
    TSimServer server(clock);
    if (!server.Configure(options, error)) {
        std::fprintf(stderr, "vartek-sim: %s\n", error.c_str());
        return 2;
    }
    if (!server.Start(error)) {
        std::fprintf(stderr, "vartek-sim: %s\n", error.c_str());
        return 1;
    }

    // The handler only sets stopSignal; the loop below sees it because each RunOnce call returns
    // and the condition is checked again.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, writing to a closed peer fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    for (const auto& line : server.Describe())
        std::printf("%s\n", line.c_str());
    std::printf("ready\n");
    // The flush makes the description lines and "ready" visible at once even when stdout is a pipe
    // and therefore buffered.
    std::fflush(stdout);

    while (!stopSignal && !server.StopRequested())
        server.RunOnce(200);

    // Pending control output is flushed before memory is saved; Stop still runs when saving fails,
    // and only the exit code changes.
    server.FlushControl(500);
    int rc = 0;
    if (!server.SaveAll(error)) {
        std::fprintf(stderr, "vartek-sim: saving memory failed: %s\n", error.c_str());
        rc = 1;
    }
    server.Stop();
    return rc;
}
