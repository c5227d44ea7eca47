/*
 * Helpers the tests share: a monotonic millisecond clock and a polling loop built on it, ways to
 * find or hold loopback ports, controller addresses, and the process's resident memory. Two scoped
 * objects also change process state: one points an environment variable at a temporary folder, the
 * other lowers the file size limit. Each destructor restores what its constructor changed.
 */
#include "Testsys.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vtest {

int64_t NowMs()
{
    using namespace std::chrono;
    // The steady clock is not moved by wall clock changes, so deadlines built on it hold.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TickUntil(const std::function<void()>& tick, const std::function<bool()>& done, int deadlineMs)
{
    const int64_t end = NowMs() + deadlineMs;
    while (NowMs() < end) {
        // done is checked before each tick and once more after the deadline, so a state reached by
        // the last tick still counts.
        if (done())
            return true;
        tick();
        usleep(1000);
    }
    return done();
}

namespace {

// Bound and released, so the port is free right now.
int FreePort(int type, const char* ip)
{
    int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    // The socket is closed before returning, so the port is only known to be free at this moment.
    close(fd);
    return port;
}

}  // namespace

int FreeUdpPort(const char* ip)
{
    return FreePort(SOCK_DGRAM, ip);
}

int FreeTcpPort()
{
    return FreePort(SOCK_STREAM, "127.0.0.1");
}

std::string ControllerIp(int i)
{
    return "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

long ResidentKiB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

int FreeUdpPorts(int count)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        // A base between 20000 and 49999, varied by process id and attempt so that parallel runs
        // try different ranges.
        int base = 20000 + int((getpid() * 7919 + attempt * 104729) % 30000);
        bool free = true;
        for (int i = 0; i < count && free; ++i) {
            int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(base + i));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Each of the count ports from base must bind on loopback; the sockets are closed
            // again, so the range is only free when checked.
            free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            if (fd >= 0)
                close(fd);
        }
        if (free)
            return base;
    }
    return -1;
}

THeldUdpPorts::THeldUdpPorts(int first, int count)
{
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(first + i));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            // FHeld turns false on any failure, while the ports that did bind stay held.
            FHeld = false;
            if (fd >= 0)
                close(fd);
            continue;
        }
        FFds.push_back(fd);
    }
}

THeldUdpPorts::~THeldUdpPorts()
{
    for (int fd : FFds)
        close(fd);
}

TTempRegistry::TTempRegistry(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()))
        Dir = pattern;
    // The variable names Dir for the object's lifetime; the destructor unsets it.
    setenv("VARTEK_REGISTRY_DIR", Dir.c_str(), 1);
}

TTempRegistry::~TTempRegistry()
{
    unsetenv("VARTEK_REGISTRY_DIR");
    std::error_code ec;
    if (!Dir.empty())
        std::filesystem::remove_all(Dir, ec);
}

TFileSizeLimit::TFileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process;
    // the old handler is kept for the destructor.
    FOldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = FOld;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

TFileSizeLimit::~TFileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    ::signal(SIGXFSZ, FOldHandler);
}

}  // namespace vtest
