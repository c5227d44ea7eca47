// Every event of the protocol library's interface component, kept in
// arrival order. Inline: include it where the protocol library is available.
#pragma once

#include "Vartekevents.h"
#include "Vartekreply.h"
#include "Vartekrequest.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vtest {

// Every event of the interface component, kept in arrival order.
struct TRecorder {
    // Pairs of controller id and online flag in the order OnComm reported them; LastOnline reads
    // the latest one per id.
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
    // The address and a copy of the n bytes, so an entry does not depend on the buffer passed to
    // the callback.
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

    // Sets every handler on ev and replaces any set before. The lambdas keep this, so the recorder
    // must outlive any event ev can still raise.
    void Attach(TVartekEvents& ev)
    {
        ev.OnRequest = [this](TVartekPoller*, int, TVartekRequest* r) {
            // The command code is read from the request's frame at VartekFrame::CodeAt, the same
            // place OnOk and OnError read it, so sent, oks and errors compare directly.
            sent.push_back(r->GetBuf(VartekFrame::CodeAt));
        };
        ev.OnComm = [this](TVartekPoller*, int id, int on) { comm.emplace_back(id, on); };
        // Only OnState and OnVersion add to ids, so ids follows those two events interleaved in
        // arrival order.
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
        ev.OnOk = [this](TVartekPoller*, int, TVartekRequest* r) { oks.push_back(r->GetBuf(VartekFrame::CodeAt)); };
        ev.OnError = [this](TVartekPoller*, int, int e, TVartekRequest* r) {
            // An error that comes with no request is stored with code -1.
            errors.emplace_back(e, r ? r->GetBuf(VartekFrame::CodeAt) : -1);
        };
    }

    // How many requests with command code cmd were sent; with sent {0, 8, 0}, Count(0) is 2 and
    // Count(5) is 0.
    int Count(int cmd) const
    {
        int n = 0;
        for (int c : sent)
            n += c == cmd;
        return n;
    }
    // The online flag of the last comm event for id, found by scanning all of them; -1 when id
    // never had one.
    int LastOnline(int id) const
    {
        int last = -1;
        for (const auto& [i, on] : comm)
            if (i == id)
                last = on;
        return last;
    }
};

}  // namespace vtest
