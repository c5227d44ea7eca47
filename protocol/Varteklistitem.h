// Registry entry: how to reach one controller, its link state and the
// requests waiting for it.
#pragma once

#include "Vartekackfilter.h"
#include "Vartekqueue.h"
#include "Vartekrequest.h"

#include <memory>
#include <string>

namespace VartekConType {
enum : int { Serial = 1, Udp = 2 };
}

class TVartekListItem {
public:
    TVartekListItem(int Id, int Addr, int Port, int ConType, const std::string& IPAddr);
    TVartekListItem(const TVartekListItem&) = delete;
    TVartekListItem& operator=(const TVartekListItem&) = delete;
    ~TVartekListItem();

    int32_t Id;
    int32_t Addr;
    int32_t Port;
    int32_t LocalPort = 0;
    int32_t ConType;
    std::string IPAddr;
    std::string Auth;
    int32_t Online = -1;
    int32_t ErrorCount = 0;
    int32_t NoAnswerCount = 0;
    int32_t PollCount = 0;
    int32_t SkipCount = 0;
    // Since the entry was made, never reset (a host's statistics): replies
    // taken, requests given up on without a whole reply, frames refused
    // (checksum, length, another controller's address).
    uint64_t Replies = 0;
    uint64_t Timeouts = 0;
    uint64_t BadFrames = 0;
    bool Alternate = false;
    TVartekQueue StatusQueue;
    TVartekQueue CommandQueue;
    TVartekAckFilter AckFilter;
    std::unique_ptr<TVartekRequest> CurrentRequest;
    // The current request is a status poll NextRequest made itself.
    bool CurrentIsOwnPoll = false;
    // An idle controller gets status polls and clock readings; a host turns
    // this off while it alone must talk to the controller (firmware upload).
    bool AutoPoll = true;
    // Every eleventh poll of its own reads the clock instead; a host that
    // never shows the clock turns this off and gets a state every turn.
    bool PollClock = true;

    // Takes ownership; null is ignored. Poll, events and clock requests go to
    // the status queue, everything else to the command queue.
    void Enqueue(std::unique_ptr<TVartekRequest> request);
    // Makes the next request current (the previous one is destroyed).
    void NextRequest();
    void SetCurrent(std::unique_ptr<TVartekRequest> request);
    // Back to "not yet known" with empty queues and a clock reading queued.
    void Reset();
    // "COM:<port>", "UDP:<local port>" or "UNK:<port>".
    std::string GetSign() const;
    TVartekRequest* Current() const
    {
        return CurrentRequest.get();
    }
};
