// A host (the protocol library's interface component) and an in-process
// simulator on loopback, stepped tick by tick on a manual clock: no waiting
// for timers, every loop bounded.
#pragma once

#include "Simserver.h"
#include "Vartekint.h"
#include "Varteklist.h"
#include "Varteklistitem.h"
#include "Vartekreply.h"
#include "Vartekrequest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Every event of the interface component, kept in arrival order.
struct TRecorder {
    std::vector<std::pair<int, int>> comm;  // id, online
    std::vector<TVartekState> states;
    std::vector<TVartekEvent> events;
    std::vector<TVartekAccessAck> acks;
    std::vector<std::pair<int, TVartekCellData>> cells;
    std::vector<TDateTime> times;
    std::vector<TVartekHolidayData> holidays;
    std::vector<TVartekTzData> zones;
    std::vector<TVartekRdrCfgData> readers;
    std::vector<TVartekCfgData> cfgs;
    std::vector<TVartekLinkData> links;
    std::vector<std::pair<long, std::vector<uint8_t>>> mems;
    std::vector<std::pair<int, int>> locats;
    std::vector<TVartekAuthData> auths;
    std::vector<TVartekIpList> iplists;
    std::vector<TVartekNetData> nets;
    std::vector<long> versions;
    std::vector<int> oks;                     // command codes acknowledged
    std::vector<std::pair<int, int>> errors;  // error, command code
    std::vector<int> sent;                    // command codes of requests sent
    std::vector<int> ids;                     // ids of the replies handled (by typed event)

    void Attach(TVartekEvents& ev)
    {
        ev.OnRequest = [this](TVartekPoller*, int, TVartekRequest* r) { sent.push_back(r->GetBuf(4)); };
        ev.OnComm = [this](TVartekPoller*, int id, int on) { comm.emplace_back(id, on); };
        ev.OnState = [this](TVartekPoller*, int id, TVartekState s) { states.push_back(s), ids.push_back(id); };
        ev.OnEvent = [this](TVartekPoller*, int, TVartekEvent e) { events.push_back(e); };
        ev.OnAccessAck = [this](TVartekPoller*, int, TVartekAccessAck a) { acks.push_back(a); };
        ev.OnCell = [this](TVartekPoller*, int, int n, TVartekCellData c) { cells.emplace_back(n, c); };
        ev.OnTime = [this](TVartekPoller*, int, TDateTime t) { times.push_back(t); };
        ev.OnHoliday = [this](TVartekPoller*, int, TVartekHolidayData h) { holidays.push_back(h); };
        ev.OnTimeZone = [this](TVartekPoller*, int, TVartekTzData z) { zones.push_back(z); };
        ev.OnRdrCfg = [this](TVartekPoller*, int, TVartekRdrCfgData r) { readers.push_back(r); };
        ev.OnCfg = [this](TVartekPoller*, int, TVartekCfgData c) { cfgs.push_back(c); };
        ev.OnLink = [this](TVartekPoller*, int, TVartekLinkData l) { links.push_back(l); };
        ev.OnMem = [this](TVartekPoller*, int, long a, const uint8_t* d, int n) {
            mems.emplace_back(a, std::vector<uint8_t>(d, d + n));
        };
        ev.OnLocat = [this](TVartekPoller*, int, int c, int a) { locats.emplace_back(c, a); };
        ev.OnAuth = [this](TVartekPoller*, int, TVartekAuthData a) { auths.push_back(a); };
        ev.OnIPList = [this](TVartekPoller*, int, TVartekIpList l) { iplists.push_back(l); };
        ev.OnNetCfg = [this](TVartekPoller*, int, TVartekNetData n) { nets.push_back(n); };
        ev.OnVersion = [this](TVartekPoller*, int id, long v) { versions.push_back(v), ids.push_back(id); };
        ev.OnOk = [this](TVartekPoller*, int, TVartekRequest* r) { oks.push_back(r->GetBuf(4)); };
        ev.OnError = [this](TVartekPoller*, int, int e, TVartekRequest* r) {
            errors.emplace_back(e, r ? r->GetBuf(4) : -1);
        };
    }

    int Count(int cmd) const
    {
        int n = 0;
        for (int c : sent)
            n += c == cmd;
        return n;
    }
    int LastOnline(int id) const
    {
        int last = -1;
        for (const auto& [i, on] : comm)
            if (i == id)
                last = on;
        return last;
    }
};

// A free port on a loopback address (bound and released).
inline int FreeUdpPort(const char* ip = "127.0.0.1")
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

inline TSimControllerSpec UdpSpec(const std::string& name, const std::string& ip, int addr = -1)
{
    TSimControllerSpec spec;
    spec.Settings.Name = name;
    spec.Udp = true;
    spec.Ip = ip;
    spec.Port = 0;
    spec.Settings.Addr = addr >= 0 ? addr : std::atoi(ip.substr(ip.rfind('.') + 1).c_str());
    return spec;
}

inline TSimControllerSpec PtySpec(const std::string& name, const std::string& line, int addr)
{
    TSimControllerSpec spec;
    spec.Settings.Name = name;
    spec.Udp = false;
    spec.Line = line;
    spec.Settings.Addr = addr;
    return spec;
}

class THarness {
public:
    static constexpr int TickMs = 55;

    TManualClock clock;
    TSimServer server{clock};
    TVartekList registry;
    TVartekInt vi;
    TRecorder rec;
    std::vector<TSimController*> ptyCtls;
    std::vector<std::string> comVars;
    bool serial = false;

    THarness() { rec.Attach(vi.Events); }
    ~THarness()
    {
        vi.Clear();
        for (const auto& v : comVars)
            unsetenv(v.c_str());
    }

    TSimController* Add(const TSimControllerSpec& spec)
    {
        std::string error;
        TSimController* c = server.Add(spec, error);
        EXPECT_NE(c, nullptr) << error;
        return c;
    }

    void Start()
    {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
    }

    // Registry entry for a UDP controller of the server (after Start).
    void AddUdpEntry(int id, TSimController* c, const std::string& auth = "")
    {
        auto* e = new TVartekListItem(id, c->Addr(), server.UdpPort(c), VartekConType::Udp, c->EndpointIp());
        e->Auth = auth;
        ASSERT_TRUE(registry.Add(e));
    }

    // Registry entry for a serial controller: COM port number com maps to the
    // pseudo-terminal of the controller's line.
    void AddSerialEntry(int id, TSimController* c, int com, const std::string& auth = "")
    {
        std::string var = "VARTEK_COM" + std::to_string(com);
        setenv(var.c_str(), server.PtyPath(c).c_str(), 1);
        comVars.push_back(var);
        auto* e = new TVartekListItem(id, c->Addr(), com, VartekConType::Serial, "");
        e->Auth = auth;
        ASSERT_TRUE(registry.Add(e));
        ptyCtls.push_back(c);
        serial = true;
    }

    void Activate(int maxTick = 10, int maxConnect = 3, int maxError = 10, int portRange = 16)
    {
        vi.SetLocalAddress("127.0.0.1");
        vi.SetBasePort(FreeUdpPort());
        vi.SetPortRange(portRange);
        vi.SetMaxTick(maxTick);
        vi.SetMaxConnect(maxConnect);
        vi.SetMaxError(maxError);
        vi.SetList(&registry);
        ASSERT_TRUE(vi.CreatePollers());
        vi.SetActive(true);
    }

    TVartekListItem* Entry(int id) { return registry.Find(id); }

    // One timer tick of the host, then the simulator serves what came in.
    void Step()
    {
        size_t before = rec.sent.size();
        vi.TimerTick();
        bool sent = rec.sent.size() > before;
        int64_t out = server.SentCount();
        server.RunOnce(sent ? 200 : 0);
        // A request may reach a line in pieces; finish reading it.
        for (int i = 0; i < 5 && serial && sent && server.SentCount() == out && server.RunOnce(20) > 0; ++i) {
        }
        if (serial && server.SentCount() > out)
            for (TSimController* c : ptyCtls)
                if (server.WaitPtyReadable(c, 200))
                    break;
        vi.DrainChannels();
        clock.Advance(TickMs);
    }

    template <class Done>
    bool RunUntil(Done done, int maxSteps = 400)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (done())
                return true;
            Step();
        }
        return done();
    }

    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            Step();
    }

    // Queues a request for id; returns false when the registry refused it.
    bool Queue(int id, TVartekRequest* r)
    {
        bool ok = vi.AddRequest(id, r);
        if (!ok)
            delete r;
        return ok;
    }

    bool Online(int id) { return rec.LastOnline(id) == 1; }
};

// A request for bus address addr with code auth.
inline TVartekRequest* Req(int addr, const std::string& auth = "")
{
    return new TVartekRequest(addr, auth);
}
