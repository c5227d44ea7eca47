// Helpers of the fault tests: vartek-sim as a child process with its control
// channel, an event sink that records what the automation server fires, and
// a registry of the test's own. Every wait is bounded.
#pragma once

#include "Com.h"
#include "VartekControl.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace robust {

inline int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// count consecutive UDP ports on 127.0.0.1 that nobody holds right now,
// starting at a port that depends on the process (tests run in parallel).
inline int FreeUdpPorts(int count)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        int base = 20000 + int((getpid() * 7919 + attempt * 104729) % 30000);
        bool free = true;
        for (int i = 0; i < count && free; ++i) {
            int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(base + i));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            if (fd >= 0)
                close(fd);
        }
        if (free)
            return base;
    }
    return -1;
}

// vartek-sim with its control channel on a loopback TCP port.
class Simulator {
public:
    Simulator() = default;
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    ~Simulator()
    {
        if (control >= 0) {
            Command("shutdown");
            close(control);
        }
        if (pid > 0) {
            int64_t end = NowMs() + 3000;
            while (NowMs() < end && waitpid(pid, nullptr, WNOHANG) == 0)
                usleep(10000);
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        if (out >= 0)
            close(out);
    }

    bool Start(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--control", "tcp:127.0.0.1:0", "--search-port", "off"});
        int p[2];
        if (pipe(p) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        posix_spawn_file_actions_addclose(&fa, p[0]);
        args.insert(args.begin(), VARTEK_SIM_EXE);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid, VARTEK_SIM_EXE, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(p[1]);
        out = p[0];
        if (rc != 0) {
            pid = -1;
            return false;
        }
        std::string buf;
        int64_t end = NowMs() + 20000;
        while (NowMs() < end) {
            pollfd pf{out, POLLIN, 0};
            if (poll(&pf, 1, 100) <= 0)
                continue;
            char chunk[4096];
            ssize_t n = read(out, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buf.append(chunk, size_t(n));
            size_t nl;
            while ((nl = buf.find('\n')) != std::string::npos) {
                std::string line = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                if (line == "ready")
                    return ConnectControl();
                lines.push_back(line);
            }
        }
        return false;
    }

    // The UDP port of controller name ("controller NAME ... udp=IP:PORT").
    int UdpPort(const std::string& name) const
    {
        for (const auto& l : lines) {
            if (l.rfind("controller " + name + " ", 0) != 0)
                continue;
            size_t at = l.find("udp=");
            size_t colon = at == std::string::npos ? at : l.find(':', at);
            if (colon != std::string::npos)
                return std::atoi(l.c_str() + colon + 1);
        }
        return -1;
    }

    // One command, one answer line (empty on a timeout).
    std::string Command(const std::string& cmd)
    {
        std::string line = cmd + "\n";
        if (send(control, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
            return {};
        std::string answer;
        int64_t end = NowMs() + 10000;
        while (NowMs() < end) {
            pollfd pf{control, POLLIN, 0};
            if (poll(&pf, 1, 100) <= 0)
                continue;
            char c[4096];
            ssize_t n = recv(control, c, sizeof c, 0);
            if (n <= 0)
                break;
            answer.append(c, size_t(n));
            if (!answer.empty() && answer.back() == '\n') {
                answer.pop_back();
                return answer;
            }
        }
        return {};
    }

    // Requests received by a controller, all commands together.
    long Requests(const std::string& name)
    {
        std::string json = Command("counts " + name);
        long total = 0;
        // {"0":12,"8":1,...}
        for (size_t at = json.find(':'); at != std::string::npos; at = json.find(':', at + 1))
            total += std::atol(json.c_str() + at + 1);
        return total;
    }

private:
    bool ConnectControl()
    {
        int port = -1;
        for (const auto& l : lines)
            if (l.rfind("control tcp=", 0) == 0)
                port = std::atoi(l.c_str() + l.rfind(':') + 1);
        control = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return port > 0 && control >= 0 && connect(control, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }

    pid_t pid = -1;
    int out = -1;
    int control = -1;
    std::vector<std::string> lines;
};

// One fired event: its dispid and its arguments in parameter order.
struct Fired {
    DISPID Id = 0;
    std::vector<LONG> Args;  // integers; other types as 0

    LONG Who() const { return Args.empty() ? -1 : Args[0]; }
};

class EventSink final : public IDispatch {
public:
    std::vector<Fired> Events;
    ULONG Refs = 1;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_IVartekEasyInterfaceEvents) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++Refs; }
    ULONG Release() override { return --Refs; }
    HRESULT GetTypeInfoCount(UINT* n) override { return n ? (*n = 0, S_OK) : E_POINTER; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        Fired f;
        f.Id = id;
        for (UINT i = params ? params->cArgs : 0; i-- > 0;)
            f.Args.push_back(params->rgvarg[i].vt == VT_I4 ? params->rgvarg[i].lVal : 0);
        Events.push_back(std::move(f));
        return S_OK;
    }

    size_t Count(DISPID id, LONG who) const
    {
        size_t n = 0;
        for (const auto& e : Events)
            n += e.Id == id && e.Who() == who;
        return n;
    }
};

// The registry of this test in a folder of its own.
class TempRegistry {
public:
    TempRegistry()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vartek-robust-reg-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            Dir = pattern;
        setenv("VARTEK_REGISTRY_DIR", Dir.c_str(), 1);
    }
    ~TempRegistry()
    {
        unsetenv("VARTEK_REGISTRY_DIR");
        std::error_code ec;
        if (!Dir.empty())
            std::filesystem::remove_all(Dir, ec);
    }
    std::string Dir;
};

}  // namespace robust
