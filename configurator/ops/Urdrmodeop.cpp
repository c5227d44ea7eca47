/*
 * Reads, watches or sets a controller's four reader modes through the link's comm, state and error
 * events; the task decides when the operation finishes.
 */
#include "Urdrmodeop.h"

#include "Uctlvocab.h"
#include "Vartekrequest.h"

namespace {
QStringList EmptyModes()
{
    return QStringList{QString(), QString(), QString(), QString()};
}
}  // namespace

TRdrModeOp::TRdrModeOp(const TVartekRec& rec, const TLinkSettings& link, QObject* parent)
    : TVartekOperation(rec, link, parent)
{
    TVartekEvents& ev = Conn().Events;
    ev.OnComm = [this](TVartekPoller*, int, int online) {
        if (online == 0) {
            SetStatus(TextNoLink());
            SetEnabled(false);
            emit CurrentModes(EmptyModes());
            return;
        }
        HideStatus();
        SetEnabled(true);
        // FQueued keeps a later reconnect from sending the same modes again. A refused SetModes
        // leaves it false, so the next online report tries again.
        if (FTask == Set && !FQueued)
            FQueued = SetModes(FWanted);
    };
    ev.OnState = [this](TVartekPoller*, int, TVartekState state) {
        FLast = {state.RdrMode1, state.RdrMode2, state.RdrMode3, state.RdrMode4};
        emit CurrentModes({ReaderModeText(state.RdrMode1), ReaderModeText(state.RdrMode2),
                           ReaderModeText(state.RdrMode3), ReaderModeText(state.RdrMode4)});
        // Set finishes only on a state that arrives after RequestSent has seen the mode request go
        // out.
        if (FTask == Read || (FTask == Set && FSetSent))
            Finish(TOpResult::Success());
    };
    ev.OnError = [this](TVartekPoller*, int, int error, TVartekRequest* request) {
        if (FTask != Watch) {
            Finish(TOpResult::Refused(error, VartekErrorText(error)));
            return;
        }
        bool own = request && request->GetCode() == VartekCmd::SetRdrModes;
        // While watching, errors of the mode request are always shown; other errors are shown only
        // the first time after Begin.
        if (!own) {
            if (FErrorShown)
                return;
            FErrorShown = true;
        }
        Notify(VartekErrorText(error), TOpIcon::Error);
    };
}

void TRdrModeOp::Begin()
{
    FErrorShown = false;
    SetEnabled(false);
    // The fields stay empty until a state reply fills them.
    emit CurrentModes(EmptyModes());
    SetStatus(TextConnecting());
}

void TRdrModeOp::RequestSent(int code)
{
    if (code == VartekCmd::SetRdrModes)
        FSetSent = true;
}

bool TRdrModeOp::SetModes(const TModes& modes)
{
    if (modes == TModes{}) {
        Notify(tr("Не указано изменение режима ни для одного считывателя!"), TOpIcon::Error);
        return false;
    }
    auto request = NewRequest();
    if (!request || !request->SetRdrModes(modes[0], modes[1], modes[2], modes[3]))
        return false;
    return Queue(std::move(request));
}

void TRdrModeOp::SetEnabled(bool on)
{
    FEnabled = on;
    emit ControlsEnabledChanged(on);
}
