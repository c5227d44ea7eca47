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
#include "Testrecorder.h"
#include "Testsys.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using vtest::FreeUdpPort;
using vtest::TRecorder;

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
        auto e =
            std::make_unique<TVartekListItem>(id, c->Addr(), server.UdpPort(c), VartekConType::Udp, c->EndpointIp());
        e->Auth = auth;
        ASSERT_TRUE(registry.Add(std::move(e)));
    }

    // Registry entry for a serial controller: COM port number com maps to the
    // pseudo-terminal of the controller's line.
    void AddSerialEntry(int id, TSimController* c, int com, const std::string& auth = "")
    {
        std::string var = "VARTEK_COM" + std::to_string(com);
        setenv(var.c_str(), server.PtyPath(c).c_str(), 1);
        comVars.push_back(var);
        auto e = std::make_unique<TVartekListItem>(id, c->Addr(), com, VartekConType::Serial, "");
        e->Auth = auth;
        ASSERT_TRUE(registry.Add(std::move(e)));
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
    bool Queue(int id, std::unique_ptr<TVartekRequest> r) { return vi.AddRequest(id, std::move(r)); }

    bool Online(int id) { return rec.LastOnline(id) == 1; }
};

// A request for bus address addr with code auth.
inline std::unique_ptr<TVartekRequest> Req(int addr, const std::string& auth = "")
{
    return std::make_unique<TVartekRequest>(addr, auth);
}
