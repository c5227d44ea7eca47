/*
 * Reads a one-time snapshot of a controller: Begin queues the version and network requests, while
 * state and clock come from the connection's own polling. Each handler fills its part of FInfo and
 * sets a flag, and CheckComplete finishes with success once all four flags are set. A lost link
 * ends the operation, and any error reply other than the version refusal ends it as refused.
 */
#include "Uvartekinfoop.h"

#include "Uctlvocab.h"
#include "Vartekrequest.h"

TVartekInfoOp::TVartekInfoOp(const TVartekRec& rec, const TLinkSettings& link, QObject* parent)
    : TVartekOperation(rec, link, parent)
{
    SetStopOnLinkLoss(true);
    TVartekEvents& ev = Conn().Events;
    // Only the status is hidden; the snapshot waits for the replies themselves.
    ev.OnComm = [this](TVartekPoller*, int, int online) {
        if (online)
            HideStatus();
    };
    ev.OnState = [this](TVartekPoller*, int, TVartekState s) {
        // Later polls overwrite these fields, and a repeated CheckComplete after Finish does
        // nothing because Finish runs only once.
        FInfo.Csw = s.CSW;
        FInfo.Io = s.IOStat;
        FInfo.IoEx = s.IOStatEx;
        FInfo.ReaderModes = {s.RdrMode1, s.RdrMode2, s.RdrMode3, s.RdrMode4};
        FInfo.FirstEvent = s.FirstEvent;
        FInfo.LastEvent = s.LastEvent;
        FState = true;
        CheckComplete();
    };
    ev.OnTime = [this](TVartekPoller*, int, TDateTime t) {
        FInfo.Time = t;
        FTime = true;
        CheckComplete();
    };
    ev.OnVersion = [this](TVartekPoller*, int, long v) {
        FInfo.Version = v;
        FVersion = true;
        CheckComplete();
    };
    ev.OnNetCfg = [this](TVartekPoller*, int, TVartekNetData n) {
        FInfo.Ip = QString::fromStdString(n.IPAddr);
        FInfo.Subnet = QString::fromStdString(n.SubNet);
        FInfo.Port = n.IPPort;
        FInfo.NetFlags = n.Flags;
        FInfo.Gateway = QString::fromStdString(n.Gateway);
        FNet = true;
        CheckComplete();
    };
    ev.OnError = [this](TVartekPoller*, int, int code, TVartekRequest* r) {
        // An old controller refuses the version command: that is its answer.
        if (r && r->GetCode() == VartekCmd::GetVersion) {
            // A refused version counts as its answer, so the snapshot can still complete.
            FInfo.Version = -1;
            FVersion = true;
            CheckComplete();
            return;
        }
        Finish(TOpResult::Refused(code, VartekErrorText(code)));
    };
}

void TVartekInfoOp::Begin()
{
    SetStatus(TextConnecting());
    // State and clock come from the entry's own polling.
    if (auto r = NewRequest(); r && r->GetVersion())
        Queue(std::move(r));
    if (auto r = NewRequest(); r && r->GetNetCfg())
        Queue(std::move(r));
}

void TVartekInfoOp::CheckComplete()
{
    // All four parts are needed; a missing one leaves the operation waiting until it is silenced
    // or cancelled.
    if (FState && FTime && FVersion && FNet)
        Finish(TOpResult::Success());
}

void TVartekInfoOp::PollAnswered()
{
    // Without the state there is no status to report.
    if (!FState && CardKeepsWaiting())
        Finish(TOpResult::Refused(-1, WaitingCardText()));
}
