// Small pieces of the test environment: the clock in ms, free loopback UDP
// ports, a registry folder of the test's own, a file-size limit.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vtest {

// Monotonic milliseconds, for bounding waits.
int64_t NowMs();

// Calls tick about once a millisecond until done() holds; the deadline only
// keeps a broken run finite. Returns done() as it stands at the end.
bool TickUntil(const std::function<void()>& tick, const std::function<bool()>& done, int deadlineMs);

// A UDP port nobody holds on ip right now (bound and released); -1 if none.
int FreeUdpPort(const char* ip = "127.0.0.1");

// count consecutive UDP ports on 127.0.0.1 that nobody holds right now,
// starting at a port that depends on the process (tests run in parallel).
int FreeUdpPorts(int count);

// A TCP port nobody holds on 127.0.0.1 right now; -1 if none.
int FreeTcpPort();

// Controller i (0-based) of a many-controller run on its own loopback
// address; its bus address is the last octet.
std::string ControllerIp(int i);

// This process's resident memory in KiB; -1 if unknown.
long ResidentKiB();

// UDP ports on 127.0.0.1 held by sockets of the test for the object's life
// (another program holding a host's local ports). Held() is false when one
// of them could not be bound.
class THeldUdpPorts {
public:
    THeldUdpPorts(int first, int count);
    ~THeldUdpPorts();
    THeldUdpPorts(const THeldUdpPorts&) = delete;
    THeldUdpPorts& operator=(const THeldUdpPorts&) = delete;

    bool Held() const { return FHeld; }

private:
    std::vector<int> FFds;
    bool FHeld = true;
};

// Points the registry (VARTEK_REGISTRY_DIR) at a fresh folder for the
// object's life.
class TTempRegistry {
public:
    explicit TTempRegistry(const std::string& prefix = "vartek-test-reg");
    ~TTempRegistry();
    TTempRegistry(const TTempRegistry&) = delete;
    TTempRegistry& operator=(const TTempRegistry&) = delete;

    std::string Dir;
};

// Writes past `bytes` fail with EFBIG (for root too) while the object lives.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FOld{};
    sighandler_t FOldHandler = nullptr;
};

}  // namespace vtest
