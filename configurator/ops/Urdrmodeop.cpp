#include "Urdrmodeop.h"

#include "Dmappdata.h"
#include "Vartekrequest.h"

namespace {
QStringList EmptyModes()
{
    return QStringList{QString(), QString(), QString(), QString()};
}
}  // namespace

void TRdrModeOp::Start()
{
    FErrorShown = false;
    emit Status(QString(), false);
    SetEnabled(false);
    emit CurrentModes(EmptyModes());

    FConn.Events.OnComm = [this](TVartekPoller*, int, int online) {
        if (online == 0) {
            emit Status(QStringLiteral("Нет связи с контроллером."), true);
            SetEnabled(false);
            emit CurrentModes(EmptyModes());
        } else {
            emit Status(QString(), false);
            SetEnabled(true);
        }
    };
    FConn.Events.OnState = [this](TVartekPoller*, int, TVartekState state) {
        emit CurrentModes({TAppData::ReaderModeName(state.RdrMode1), TAppData::ReaderModeName(state.RdrMode2),
                           TAppData::ReaderModeName(state.RdrMode3), TAppData::ReaderModeName(state.RdrMode4)});
    };
    FConn.Events.OnError = [this](TVartekPoller*, int, int error, TVartekRequest* request) {
        bool own = request && request->GetCode() == VartekCmd::SetRdrModes;
        if (!own) {
            if (FErrorShown)
                return;
            FErrorShown = true;
        }
        emit Message(TAppData::ErrorText(error), TOpIcon::Error);
    };

    if (!OpenLink())
        return;
    emit Status(QStringLiteral("Подключаемся..."), true);
}

bool TRdrModeOp::SetModes(const std::array<int, 4>& modes)
{
    if (modes[0] == 0 && modes[1] == 0 && modes[2] == 0 && modes[3] == 0) {
        emit Message(QStringLiteral("Не указано изменение режима ни для одного считывателя!"), TOpIcon::Error);
        return false;
    }
    auto request = NewItemRequest();
    if (!request || !request->SetRdrModes(modes[0], modes[1], modes[2], modes[3]))
        return false;
    return FConn.AddRequest(std::move(request));
}

void TRdrModeOp::SetEnabled(bool on)
{
    FEnabled = on;
    emit ControlsEnabledChanged(on);
}
