// An operation's connection and an in-process simulator on loopback, stepped
// tick by tick on a manual clock: no waiting for timers, every loop bounded.
#pragma once

#include "Simserver.h"
#include "Testsys.h"
#include "Uvartekconnection.h"
#include "Varteklistitem.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// A free UDP port on a loopback address (bound and released).
inline int OpsFreeUdpPort(const char* ip = "127.0.0.1")
{
    return vtest::FreeUdpPort(ip);
}

// How Prepare paces the operations' links: VARTEK_OPS_PACING=reply lets
// replies pace the bulk phases (ctest runs the suite both ways), anything
// else leaves only the timer's ticks.
inline bool OpsReplyPaced()
{
    const char* v = std::getenv("VARTEK_OPS_PACING");
    return v && std::string(v) == "reply";
}

// A predicate that is never true: Step serves every reply.
inline bool OpsNever()
{
    return false;
}

class TOpsHarness {
public:
    static constexpr int TickMs = 55;

    TManualClock clock;
    TSimServer server{clock};
    TSimController* ctl = nullptr;
    std::string comVar;
    bool serial = false;

    ~TOpsHarness()
    {
        if (!comVar.empty())
            unsetenv(comVar.c_str());
    }

    // One UDP controller on ip (bus address = last octet), started.
    TSimController* StartUdp(const std::string& ip = "127.0.0.1", const std::string& auth = "")
    {
        TSimControllerSpec spec;
        spec.Settings.Name = "sim";
        spec.Udp = true;
        spec.Ip = ip;
        spec.Port = 0;
        spec.Settings.Addr = std::atoi(ip.substr(ip.rfind('.') + 1).c_str());
        spec.Settings.AuthCode = auth;
        return Start(spec);
    }

    TSimController* Start(const TSimControllerSpec& spec)
    {
        std::string error;
        ctl = server.Add(spec, error);
        EXPECT_NE(ctl, nullptr) << error;
        bool started = server.Start(error);
        EXPECT_TRUE(started) << error;
        return ctl;
    }

    // The directory record that reaches the simulated controller.
    TVartekRec UdpRec(int id = 1, const QString& auth = QString()) const
    {
        return TVartekRec{id,
                          QStringLiteral("Контроллер"),
                          VartekConType::Udp,
                          QString::fromStdString(ctl->EndpointIp()),
                          server.UdpPort(ctl),
                          auth};
    }

    // The record of a serial controller on the simulator's pseudo-terminal,
    // reached as COM port com.
    TVartekRec SerialRec(int com, int id = 1, const QString& auth = QString())
    {
        comVar = "VARTEK_COM" + std::to_string(com);
        setenv(comVar.c_str(), server.PtyPath(ctl).c_str(), 1);
        serial = true;
        return TVartekRec{id,  QStringLiteral("Контроллер"), VartekConType::Serial, QString::number(ctl->Addr()), com,
                          auth};
    }

    // A connection prepared for manual ticks on a free local port, paced as
    // the run asks (OpsReplyPaced).
    void Prepare(TVartekConnection& conn) const
    {
        conn.SetTimerInterval(0);
        conn.SetBasePort(OpsFreeUdpPort());
        conn.SetLocalAddress("127.0.0.1");
        conn.SetReplyPaced(OpsReplyPaced());
    }

    // Replies served within one timer period, at most.
    static constexpr int MaxRepliesPerStep = 200000;

    // One timer tick of the connection, then the simulator serves what came
    // in. While the link watches its channel (a bulk phase, paced by
    // replies), every reply runs a step through the event loop, and the
    // simulator answers again, until nothing more comes or done() holds.
    template <class Done>
    void Step(TVartekConnection& conn, Done done)
    {
        int64_t out = server.SentCount();
        conn.Tick();
        Serve(out);
        for (int i = 0; i < MaxRepliesPerStep && conn.Watching() && !done(); ++i) {
            int before = conn.DataSteps();
            out = server.SentCount();
            QCoreApplication::processEvents();
            if (conn.DataSteps() == before)
                break;
            Serve(out);
        }
        if (!conn.Watching())
            conn.Drain();
        clock.Advance(TickMs);
    }
    void Step(TVartekConnection& conn) { Step(conn, OpsNever); }

    template <class Done>
    bool RunUntil(TVartekConnection& conn, Done done, int maxSteps = 400)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (done())
                return true;
            Step(conn, done);
        }
        return done();
    }

private:
    // The simulator answers what was sent since it had sent out frames.
    void Serve(int64_t out)
    {
        // Loopback datagrams are queued by the time sendto returns, so the
        // simulator answers without waiting.
        server.RunOnce(0);
        if (serial && ctl) {
            for (int i = 0; i < 5 && server.SentCount() == out && server.RunOnce(20) > 0; ++i) {
            }
            if (server.SentCount() > out)
                server.WaitPtyReadable(ctl, 200);
        }
    }

public:
};
