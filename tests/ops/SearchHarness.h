// The network search against an in-process simulator on loopback: the
// simulator's search socket on a free port of 127.0.0.1, served from the test
// thread together with the main thread's hand-overs. Every wait is bounded.
#pragma once

#include "Simserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TSearchHarness {
public:
    static constexpr const char* Ip = "127.0.0.1";

    TManualClock clock;
    TSimServer server{clock};
    std::vector<TSimController*> ctls;

    // broadcast: the simulator also listens on 127.255.255.255.
    explicit TSearchHarness(bool broadcast = false) { server.SetSearch(0, broadcast); }

    // A UDP controller on its own free port of 127.0.0.1 answering the search
    // with this MAC and device type.
    TSimController* Add(const std::string& mac, int type)
    {
        TSimControllerSpec spec;
        spec.Settings.Name = "c" + std::to_string(ctls.size() + 1);
        spec.Udp = true;
        spec.Ip = Ip;
        spec.Port = 0;
        spec.Settings.Addr = static_cast<int>(ctls.size()) + 1;
        spec.Settings.Mac = mac;
        spec.Settings.SearchType = type;
        std::string error;
        TSimController* c = server.Add(spec, error);
        EXPECT_NE(c, nullptr) << error;
        if (c)
            ctls.push_back(c);
        return c;
    }

    bool Start()
    {
        std::string error;
        bool ok = server.Start(error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    int Port() const { return server.SearchPort(); }

    // Serves the simulator and the main thread's queued calls until done()
    // or maxMs have passed.
    template <class Done>
    bool ServeUntil(Done done, int maxMs = 2000, bool handOvers = true)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > maxMs)
                return done();
            server.RunOnce(5);
            if (handOvers)
                QCoreApplication::processEvents();
        }
        return true;
    }
};
