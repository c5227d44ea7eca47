// Child processes for the tests of the server's programs: the registration
// tool, the sample client and vartek-sim. Every wait is bounded; a child
// still running when its object goes is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace autotest {

inline int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {out, err})
            if (fd >= 0)
                close(fd);
    }

    // Starts argv[0] with its stdout and stderr on pipes, in cwd when given.
    bool Start(const std::vector<std::string>& argv, const std::string& cwd = {})
    {
        int o[2], e[2];
        if (pipe2(o, O_CLOEXEC) != 0)
            return false;
        if (pipe2(e, O_CLOEXEC) != 0) {
            close(o[0]);
            close(o[1]);
            return false;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, o[1], 1);
        posix_spawn_file_actions_adddup2(&fa, e[1], 2);
        if (!cwd.empty())
            posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        std::vector<std::string> args = argv;
        std::vector<char*> raw;
        for (auto& a : args)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        const int rc = posix_spawn(&pid, raw[0], &fa, nullptr, raw.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(o[1]);
        close(e[1]);
        out = o[0];
        err = e[0];
        if (rc != 0)
            pid = -1;
        return rc == 0;
    }

    // Reads what the child writes until done(stdout so far) holds, the child
    // ends, or timeoutMs pass. True when done held.
    bool ReadUntil(const std::function<bool(const std::string&)>& done, int timeoutMs)
    {
        const int64_t end = NowMs() + timeoutMs;
        while (!done(stdoutText)) {
            const int64_t left = end - NowMs();
            if (left <= 0 || !Pump(static_cast<int>(std::min<int64_t>(left, 100))))
                return done(stdoutText);
        }
        return true;
    }

    // Waits for the end (killing the child after timeoutMs); -1 when killed
    // or ended by a signal, else the exit code.
    int Wait(int timeoutMs)
    {
        const int64_t end = NowMs() + timeoutMs;
        ReadUntil([](const std::string&) { return false; }, timeoutMs);
        if (pid <= 0)
            return -1;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (NowMs() >= end) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
                return -1;
            }
            usleep(5000);
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Asks the child to end (SIGTERM) and waits for it.
    int Stop(int timeoutMs)
    {
        if (pid > 0)
            kill(pid, SIGTERM);
        return Wait(timeoutMs);
    }

    std::string stdoutText, stderrText;

private:
    // One poll round; false once both pipes are closed.
    bool Pump(int ms)
    {
        pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        if (out < 0 && err < 0)
            return false;
        if (poll(fds, 2, ms) <= 0)
            return true;
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out : err;
            if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[4096];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? stdoutText : stderrText).append(chunk, size_t(n));
            } else {
                close(fd);
                fd = -1;
            }
        }
        return true;
    }

    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

struct Finished {
    int exitCode = -1;
    std::string out, err;
};

// Runs a program to its end (at most timeoutMs).
inline Finished RunProgram(const std::vector<std::string>& argv, const std::string& cwd = {}, int timeoutMs = 30000)
{
    Child child;
    Finished f;
    if (!child.Start(argv, cwd))
        return f;
    f.exitCode = child.Wait(timeoutMs);
    f.out = child.stdoutText;
    f.err = child.stderrText;
    return f;
}

}  // namespace autotest
