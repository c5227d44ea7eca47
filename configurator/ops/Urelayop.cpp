/*
 * Sends one relay command: when the controller answers, the link handler queues the command once;
 * the acknowledgement of a relay command ends in success, any controller error in refusal, and a
 * lost link only shows the no-link status.
 */
#include "Urelayop.h"

#include "Uctlvocab.h"
#include "Vartekrequest.h"

TRelayOp::TRelayOp(const TVartekRec& rec, const TLinkSettings& link, QObject* parent)
    : TVartekOperation(rec, link, parent)
{
    SetStopOnLinkLoss(true);
    TVartekEvents& ev = Conn().Events;
    ev.OnComm = [this](TVartekPoller*, int, int online) {
        if (online == 0) {
            SetStatus(TextNoLink());
            return;
        }
        HideStatus();
        // Begin clears FQueued, so a link coming back in the same run never sends the command
        // twice.
        if (FQueued)
            return;
        auto request = NewRequest();
        FQueued = request && request->RelayCtl(FCommand, FRelay, FPulse) && Queue(std::move(request));
        if (!FQueued)
            Finish(TOpResult::Failure(TOpResult::LocalError, QStringLiteral("relay command not queued")));
    };
    ev.OnOk = [this](TVartekPoller*, int, TVartekRequest* request) {
        if (request && request->GetCode() == VartekCmd::RelayCtl)
            Finish(TOpResult::Success());
    };
    ev.OnError = [this](TVartekPoller*, int, int error, TVartekRequest*) {
        Finish(TOpResult::Refused(error, VartekErrorText(error)));
    };
}

void TRelayOp::Begin()
{
    FQueued = false;
    SetStatus(TextConnecting());
}
