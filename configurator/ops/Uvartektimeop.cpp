/*
 * Binds the connection's events to the clock task. The link state enables or disables syncing, and
 * for Set it queues a single clock setting when the link comes up. Each reading is shown; it ends
 * Read at once, and ends Set only after the setting has gone out. Errors end Read and Set, but in
 * Watch they become messages only. The computer's time is emitted again on every tick of the
 * connection.
 */
#include "Uvartektimeop.h"

#include "Uctlvocab.h"
#include "Vartekrequest.h"

TVartekTimeOp::TVartekTimeOp(const TVartekRec& rec, const TLinkSettings& link, QObject* parent)
    : TVartekOperation(rec, link, parent)
{
    TVartekEvents& ev = Conn().Events;
    ev.OnComm = [this](TVartekPoller*, int, int online) {
        if (online == 0) {
            SetStatus(TextNoLink());
            SetSyncEnabled(false);
            emit ControllerTime(QString());
            return;
        }
        HideStatus();
        SetSyncEnabled(true);
        // FQueued keeps Set to one queued setting across drops and returns of the link. A failed
        // Sync is tried again at the next online report.
        if (FTask == Set && !FQueued)
            FQueued = Sync();
    };
    ev.OnTime = [this](TVartekPoller*, int, TDateTime value) {
        FLast = value;
        emit ControllerTime(FormatDateTime(value));
        // FSetSent is set only when the SetTime request leaves, so an earlier reading from the
        // item's own polling does not end Set.
        if (FTask == Read || (FTask == Set && FSetSent))
            Finish(TOpResult::Success());
    };
    ev.OnError = [this](TVartekPoller*, int, int error, TVartekRequest* request) {
        if (FTask != Watch) {
            Finish(TOpResult::Refused(error, VartekErrorText(error)));
            return;
        }
        // Failures of the clock setting are always shown; those of the item's
        // own polling once per opening, so a refusing controller cannot flood.
        bool own = request && request->GetCode() == VartekCmd::SetTime;
        if (!own) {
            if (FErrorShown)
                return;
            FErrorShown = true;
        }
        Notify(VartekErrorText(error), TOpIcon::Error);
    };
    connect(&Conn(), &TVartekConnection::Ticked, this,
            [this] { emit ComputerTimeShown(FormatDateTime(ComputerTime())); });
}

void TVartekTimeOp::Begin()
{
    // Reset at each opening, so the once-per-opening limit on polling errors starts over.
    FErrorShown = false;
    SetSyncEnabled(false);
    emit ControllerTime(QString());
    SetStatus(TextConnecting());
}

void TVartekTimeOp::RequestSent(int code)
{
    if (code == VartekCmd::SetTime)
        FSetSent = true;
}

bool TVartekTimeOp::Sync()
{
    auto request = NewRequest();
    if (!request || !request->SetTime(ComputerTime()))
        return false;
    return Queue(std::move(request));
}

void TVartekTimeOp::SetSyncEnabled(bool on)
{
    FSyncEnabled = on;
    emit SyncEnabledChanged(on);
}
