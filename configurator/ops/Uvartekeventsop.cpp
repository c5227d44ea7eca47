#include "Uvartekeventsop.h"

#include "Dmappdata.h"
#include "Vartekrequest.h"

TVartekEventsOp::TVartekEventsOp(const TVartekRec& rec, QObject* parent)
    : QObject(parent), FConn(rec, this), FEvents(this)
{
    FConn.Events.OnComm = [this](TVartekPoller*, int, int online) { OnComm(online); };
    FConn.Events.OnState = [this](TVartekPoller*, int, TVartekState state) { OnState(state); };
    FConn.Events.OnEvent = [this](TVartekPoller*, int, TVartekEvent event) { OnEvent(event); };
    FConn.Events.OnError = [this](TVartekPoller*, int, int error, TVartekRequest* request) { OnError(error, request); };
}

TVartekEventsOp::~TVartekEventsOp()
{
    Stop();
}

bool TVartekEventsOp::Start()
{
    SetState(Connecting);
    SetStatus(QStringLiteral("Подключаемся..."));
    if (!FConn.Open()) {
        SetStatus(FConn.ErrorText());
        return false;
    }
    return true;
}

void TVartekEventsOp::Stop()
{
    FConn.Close();
}

int TVartekEventsOp::ExpectedEvents(int first, int last)
{
    if (first == 0 && last == 0)
        return 0;
    return last >= first ? last - first + 1 : last + 65536 - first + 1;
}

void TVartekEventsOp::OnComm(int online)
{
    if (online) {
        SetState(AskingStatus);
        SetStatus(QStringLiteral("Запрашиваем статус..."));
    } else {
        SetStatus(QStringLiteral("Нет связи с контроллером."));
        SetState(Connecting);
    }
}

void TVartekEventsOp::OnState(const TVartekState& state)
{
    // Status polls follow only once the entry's queue is empty: while
    // fetching, one means every block was answered and the controller had
    // fewer events than it announced. What came is the journal.
    if (FState == Fetching) {
        SetState(Idle);
        return;
    }
    if (FState != AskingStatus)
        return;
    FEvents.Clear();
    FStarts.clear();
    FReceived = 0;
    FExpected = ExpectedEvents(state.FirstEvent, state.LastEvent);
    if (FExpected == 0) {
        SetState(Idle);
        return;
    }
    const int blocks = (FExpected + BlockSize - 1) / BlockSize;
    for (int i = 0; i < blocks; ++i) {
        const int start = (state.FirstEvent + i * BlockSize) % 65536;
        auto request = FConn.NewRequest();
        if (request->GetEvents(start, BlockSize) && FConn.AddRequest(std::move(request)))
            FStarts.push_back(start);
    }
    SetStatus(QStringLiteral("Получение событий:"));
    FLastPercent = 0;
    emit ProgressChanged(0);
    SetState(Fetching);
}

void TVartekEventsOp::OnEvent(const TVartekEvent& event)
{
    if (FState != Fetching)
        return;
    try {
        FEvents.Append(event);
    } catch (...) {
        // A row that cannot be stored is skipped; it still counts.
    }
    ++FReceived;
    const int percent = Progress();
    if (percent != FLastPercent) {
        FLastPercent = percent;
        emit ProgressChanged(percent);
    }
    if (FReceived >= FExpected)
        SetState(Idle);
}

void TVartekEventsOp::OnError(int error, TVartekRequest* request)
{
    // The poller's own clock requests are none of the reading's business.
    if (request) {
        const int code = request->GetCode();
        if (code == VartekCmd::GetTime || code == VartekCmd::SetTime)
            return;
    }
    SetStatus(TAppData::ErrorText(error));
    SetState(AskingStatus);
}

void TVartekEventsOp::SetState(TState state)
{
    if (FState == state)
        return;
    FState = state;
    FConn.SetBulk(state == Fetching);
    emit StateChanged(int(state));
}

void TVartekEventsOp::SetStatus(const QString& text)
{
    FStatus = text;
    emit StatusChanged(text);
}
