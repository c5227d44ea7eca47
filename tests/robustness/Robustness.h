// Helpers of the fault tests: vartek-sim as a child process with its control
// channel, an event sink that records what the automation server fires, and
// a registry of the test's own (from the shared test support).
#pragma once

#include "Com.h"
#include "Testdispatch.h"
#include "Testsim.h"
#include "Testsys.h"
#include "VartekControl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace robust {

using vtest::FreeUdpPorts;
using vtest::NowMs;

// vartek-sim with its control channel on a loopback TCP port.
class Simulator : public vtest::TSimulator {
public:
    Simulator() : TSimulator(VARTEK_SIM_EXE) {}
};

// One fired event: its dispid and its arguments in parameter order.
struct Fired {
    DISPID Id = 0;
    std::vector<LONG> Args;  // integers; other types as 0

    LONG Who() const { return Args.empty() ? -1 : Args[0]; }
};

class EventSink final : public vtest::TTestDispatch {
public:
    EventSink() { answersEvents = true; }

    std::vector<Fired> Events;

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
using TempRegistry = vtest::TTempRegistry;

}  // namespace robust
