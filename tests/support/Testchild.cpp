/*
 * Runs a child program with stdout and stderr on two pipes and gathers both into strings. Start
 * spawns it, and Pump does one bounded poll-and-read round. ReadUntil repeats Pump until a
 * predicate over stdout holds, and Wait drains the pipes before it reaps the exit status. Each
 * path that ends the child (Wait on timeout, Reap, the destructor) sends SIGKILL and then waits.
 */
#include "Testchild.h"

#include "Testsys.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace vtest {

TChild::~TChild()
{
    if (pid > 0) {
        // Killing and then waiting reaps the child, so it is not left as a zombie.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    for (int fd : {out, err})
        if (fd >= 0)
            close(fd);
}

bool TChild::Start(const std::vector<std::string>& argv, const std::string& cwd)
{
    int o[2], e[2];
    // O_CLOEXEC keeps these ends out of the child; the dup2 onto 1 and 2 gives the child its own
    // copies without that flag.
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
    // A copy, because posix_spawn takes non-const char pointers.
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (auto& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    // raw[0] is taken as a path as given; posix_spawn does no PATH search.
    const int rc = posix_spawn(&pid, raw[0], &fa, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent drops the write ends so that a read returns end of file once the child closes its
    // own.
    close(o[1]);
    close(e[1]);
    out = o[0];
    err = e[0];
    if (rc != 0)
        pid = -1;
    return rc == 0;
}

bool TChild::ReadUntil(const std::function<bool(const std::string&)>& done, int timeoutMs)
{
    const int64_t end = NowMs() + timeoutMs;
    while (!done(stdoutText)) {
        const int64_t left = end - NowMs();
        if (left <= 0 || !Pump(static_cast<int>(std::min<int64_t>(left, 100))))
            return done(stdoutText);
    }
    return true;
}

int TChild::Wait(int timeoutMs)
{
    const int64_t end = NowMs() + timeoutMs;
    // The predicate is never true, so output is read until both pipes close or the time ends, and
    // the pipes cannot fill and block the child. end is taken first, so reading and reaping share
    // one bound.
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
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by SIGTERM (15), for example, gives 143.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int TChild::Stop(int timeoutMs)
{
    Signal(SIGTERM);
    return Wait(timeoutMs);
}

void TChild::Reap(int timeoutMs)
{
    if (pid <= 0)
        return;
    const int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end && waitpid(pid, nullptr, WNOHANG) == 0)
        usleep(10000);
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

void TChild::Signal(int sig)
{
    if (pid > 0)
        kill(pid, sig);
}

bool TChild::Pump(int ms)
{
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    if (out < 0 && err < 0)
        return false;
    // A timeout or a failed poll counts as a round with nothing read; poll ignores negative
    // descriptors, so a closed pipe is skipped.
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

TFinished RunProgram(const std::vector<std::string>& argv, const std::string& cwd, int timeoutMs)
{
    TChild child;
    TFinished f;
    if (!child.Start(argv, cwd))
        return f;
    f.exitCode = child.Wait(timeoutMs);
    f.out = child.stdoutText;
    f.err = child.stderrText;
    return f;
}

}  // namespace vtest
