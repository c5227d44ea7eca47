// A child process with its stdout and stderr on pipes. Every wait is
// bounded; a child still running when its object goes is killed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vtest {

class TChild {
public:
    TChild() = default;
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    ~TChild();

    // Starts argv[0], in cwd when given.
    bool Start(const std::vector<std::string>& argv, const std::string& cwd = {});

    // Reads what the child writes until done(stdout so far) holds, the child
    // closes its output, or timeoutMs pass. True when done held.
    bool ReadUntil(const std::function<bool(const std::string&)>& done, int timeoutMs);

    // Waits for the end, killing the child after timeoutMs: the exit code,
    // 128 + the signal that ended it, or -1 when it had to be killed.
    int Wait(int timeoutMs);

    // Asks the child to end (SIGTERM) and waits for it.
    int Stop(int timeoutMs);

    // Waits up to timeoutMs for the child to end by itself, then kills it.
    void Reap(int timeoutMs);

    void Signal(int sig);
    bool Running() const { return pid > 0; }

    std::string stdoutText, stderrText;

private:
    // One poll round; false once both pipes are closed.
    bool Pump(int ms);

    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

struct TFinished {
    int exitCode = -1;
    std::string out, err;
};

// Runs a program to its end (at most timeoutMs).
TFinished RunProgram(const std::vector<std::string>& argv, const std::string& cwd = {}, int timeoutMs = 30000);

}  // namespace vtest
