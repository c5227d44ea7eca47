#include "Uvartektimeop.h"

#include "Dmappdata.h"
#include "Vartekrequest.h"

void TVartekTimeOp::Start()
{
    FErrorShown = false;
    emit Status(QString(), false);
    SetSyncEnabled(false);
    emit ControllerTime(QString());

    FConn.Events.OnComm = [this](TVartekPoller*, int, int online) {
        if (online == 0) {
            emit Status(QStringLiteral("Нет связи с контроллером."), true);
            SetSyncEnabled(false);
            emit ControllerTime(QString());
        } else {
            emit Status(QString(), false);
            SetSyncEnabled(true);
        }
    };
    FConn.Events.OnTime = [this](TVartekPoller*, int, TDateTime value) { emit ControllerTime(FormatDateTime(value)); };
    FConn.Events.OnError = [this](TVartekPoller*, int, int error, TVartekRequest* request) {
        // Failures of the clock setting are always shown; those of the item's
        // own polling once per opening, so a refusing controller cannot flood.
        bool own = request && request->GetCode() == VartekCmd::SetTime;
        if (!own) {
            if (FErrorShown)
                return;
            FErrorShown = true;
        }
        emit Message(TAppData::ErrorText(error), TOpIcon::Error);
    };
    connect(&FConn, &TVartekConnection::Ticked, this,
            [this] { emit ComputerTimeShown(FormatDateTime(ComputerTime())); });

    if (!OpenLink())
        return;
    emit Status(QStringLiteral("Подключаемся..."), true);
}

bool TVartekTimeOp::Sync()
{
    auto request = NewItemRequest();
    if (!request || !request->SetTime(ComputerTime()))
        return false;
    return FConn.AddRequest(std::move(request));
}

void TVartekTimeOp::SetSyncEnabled(bool on)
{
    FSyncEnabled = on;
    emit SyncEnabledChanged(on);
}
