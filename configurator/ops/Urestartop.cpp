#include "Urestartop.h"

#include "Dmappdata.h"
#include "Vartekrequest.h"

void TRestartOp::Execute(int type)
{
    if (FState != Idle)
        return;
    FType = type;
    FConn.Events.OnComm = [this](TVartekPoller*, int, int online) {
        if (online == 1) {
            if (FState != Connecting)
                return;
            SetState(Requested);
            emit Status(QStringLiteral("Выполняем рестарт..."), true);
            auto request = NewItemRequest();
            if (!request) {
                SetState(Idle);
                CloseLink();
                emit Finished(false);
                return;
            }
            request->Restart(FType);
            FConn.AddRequest(std::move(request));
        } else if (FState == Connecting) {
            End(QStringLiteral("Нет связи с контроллером!"), TOpIcon::Error, false);
        } else if (FState == Requested) {
            // A controller that restarts stops answering.
            End(QStringLiteral("Рестарт выполнен успешно!"), TOpIcon::Information, true);
        }
    };
    FConn.Events.OnError = [this](TVartekPoller*, int, int error, TVartekRequest*) {
        if (FState == Idle)
            return;
        End(TAppData::ErrorText(error), TOpIcon::Error, false);
    };
    if (!FConn.Open()) {
        emit Message(FConn.ErrorText(), TOpIcon::Error);
        return;
    }
    emit Status(QStringLiteral("Подключаемся..."), true);
    SetState(Connecting);
}

void TRestartOp::Cancel()
{
    CloseLink();
    SetState(Idle);
}

void TRestartOp::SetState(State state)
{
    FState = state;
    emit StateChanged(state);
}

void TRestartOp::End(const QString& text, TOpIcon icon, bool ok)
{
    SetState(Idle);
    CloseLink();
    emit Message(text, icon);
    emit Finished(ok);
}
