/*
 * Holds one controller's queues and current request and picks what goes out next. Enqueue sorts
 * requests by code into a status or a command queue; NextRequest alternates between them while
 * AutoPoll is on, otherwise takes commands only, and falls back to a poll of its own, rebuilt in
 * place. Reset returns the link to unknown with a clock reading queued.
 */
#include "Varteklistitem.h"

#include <typeinfo>

TVartekListItem::TVartekListItem(int Id_, int Addr_, int Port_, int ConType_, const std::string& IPAddr_)
    : Id(Id_), Addr(Addr_), Port(Port_), ConType(ConType_), IPAddr(IPAddr_)
{}

TVartekListItem::~TVartekListItem() = default;

void TVartekListItem::Enqueue(std::unique_ptr<TVartekRequest> request)
{
    if (!request)
        return;
    switch (request->GetCode()) {
    case VartekCmd::Poll:
    case VartekCmd::GetEvents:
    case VartekCmd::GetTime:
    case VartekCmd::SetTime: StatusQueue.Push(std::move(request)); break;
    default: CommandQueue.Push(std::move(request)); break;
    }
}

void TVartekListItem::NextRequest()
{
    // A status poll of our own that has had its answer is built again in
    // place rather than allocated anew: with nothing queued, that is every
    // exchange of every idle controller.
    std::unique_ptr<TVartekRequest> spare;
    // The exact typeid test keeps a subclass of TVartekRequest from being rebuilt as a plain poll.
    if (CurrentIsOwnPoll && CurrentRequest && typeid(*CurrentRequest) == typeid(TVartekRequest))
        spare = std::move(CurrentRequest);
    std::unique_ptr<TVartekRequest> request;
    if (!AutoPoll) {
        request = CommandQueue.Pop();
    } else if (Alternate) {
        Alternate = false;
        request = CommandQueue.Pop();
        if (!request)
            request = StatusQueue.Pop();
    } else {
        Alternate = true;
        request = StatusQueue.Pop();
    }
    bool ownPoll = false;
    if (!request && AutoPoll) {
        if (spare) {
            request = std::move(spare);
            request->SetAddress(Addr);
            request->SetAuthorization(Auth);
        } else {
            request = std::make_unique<TVartekRequest>(Addr, Auth);
        }
        // PollCount is incremented first: with PollClock on, own polls 1 to 10 ask for state, the
        // eleventh reads the clock, and counting restarts from 0.
        if (++PollCount > 10 && PollClock) {
            PollCount = 0;
            request->GetTime();
        } else {
            request->Poll();
        }
        ownPoll = true;
    }
    SetCurrent(std::move(request));
    // Set after SetCurrent, because SetCurrent clears the flag.
    CurrentIsOwnPoll = ownPoll;
}

void TVartekListItem::SetCurrent(std::unique_ptr<TVartekRequest> request)
{
    CurrentRequest = std::move(request);
    CurrentIsOwnPoll = false;
}

void TVartekListItem::Reset()
{
    ErrorCount = 0;
    NoAnswerCount = 0;
    PollCount = 0;
    SkipCount = 0;
    Online = -1;
    CurrentRequest.reset();
    CurrentIsOwnPoll = false;
    StatusQueue.Clear();
    CommandQueue.Clear();
    Alternate = false;
    if (AutoPoll) {
        auto request = std::make_unique<TVartekRequest>(Addr, Auth);
        request->GetTime();
        Enqueue(std::move(request));
    }
}

std::string TVartekListItem::GetSign() const
{
    switch (ConType) {
    case VartekConType::Serial: return "COM:" + std::to_string(Port);
    case VartekConType::Udp: return "UDP:" + std::to_string(LocalPort);
    default: return "UNK:" + std::to_string(Port);
    }
}
