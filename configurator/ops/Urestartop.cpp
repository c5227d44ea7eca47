/*
 * Restarts a controller once: Execute stores the type and starts, Begin enters Connecting, and the
 * first link-up while Connecting queues a single restart request. Once Requested, a lost link or
 * an unanswered restart counts as success; a lost link while still Connecting is a no-link
 * failure.
 */
#include "Urestartop.h"

#include "Uctlvocab.h"
#include "Vartekrequest.h"
#include <QCoreApplication>

TRestartOp::TRestartOp(const TVartekRec& rec, const TLinkSettings& link, QObject* parent)
    : TVartekOperation(rec, link, parent)
{
    TVartekEvents& ev = Conn().Events;
    ev.OnComm = [this](TVartekPoller*, int, int online) {
        if (online == 1) {
            // A link returning after the restart request finds the state Requested and sends
            // nothing more.
            if (State() != Connecting)
                return;
            SetState(Requested);
            SetStatus(QCoreApplication::translate("Urestartop", "Выполняем рестарт..."));
            auto request = NewRequest();
            if (!request) {
                // No request could be built, so the run ends cancelled instead of waiting.
                Finish(TOpResult::Cancel());
                return;
            }
            request->Restart(FType);
            Queue(std::move(request));
        } else if (State() == Connecting) {
            Finish(TOpResult::Failure(TOpResult::NoLink,
                                      QCoreApplication::translate("Urestartop", "Нет связи с контроллером!")));
        } else if (State() == Requested) {
            // A controller that restarts stops answering.
            Finish(TOpResult::Success(TextSuccess()));
        }
    };
    // The controller took the restart in silence; it is not sent again.
    ev.OnUnanswered = [this](TVartekPoller*, int, TVartekRequest* request) {
        if (State() == Requested && request && request->GetCode() == VartekCmd::Restart)
            Finish(TOpResult::Success(TextSuccess()));
    };
    ev.OnError = [this](TVartekPoller*, int, int error, TVartekRequest*) {
        if (State() != Idle)
            Finish(TOpResult::Refused(error, VartekErrorText(error)));
    };
}

void TRestartOp::Execute(int type)
{
    // A run in progress or already finished is never started again.
    if (State() != Idle || IsFinished())
        return;
    FType = type;
    Start();
}

void TRestartOp::Begin()
{
    SetStatus(TextConnecting());
    SetState(Connecting);
}
