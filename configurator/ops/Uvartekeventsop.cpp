#include "Uvartekeventsop.h"

#include "Uctlvocab.h"
#include "Vartekrequest.h"

TVartekEventsOp::TVartekEventsOp(const TVartekRec& rec, const TLinkSettings& link, QObject* parent)
    : TVartekOperation(rec, link, parent), FEvents(this)
{
    TVartekEvents& ev = Conn().Events;
    ev.OnComm = [this](TVartekPoller*, int, int online) { OnComm(online); };
    ev.OnState = [this](TVartekPoller*, int, TVartekState state) { OnState(state); };
    ev.OnEvent = [this](TVartekPoller*, int, TVartekEvent event) { OnEvent(event); };
    ev.OnError = [this](TVartekPoller*, int, int error, TVartekRequest* request) { OnError(error, request); };
}

TVartekEventsOp::~TVartekEventsOp() = default;

void TVartekEventsOp::Begin()
{
    SetState(Connecting);
    SetStatus(TextConnecting);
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
        return;
    }
    SetStatus(TextNoLink);
    SetState(Connecting);
}

void TVartekEventsOp::OnState(const TVartekState& state)
{
    // Status polls follow only once the entry's queue is empty: while
    // fetching, one means every block was answered and the controller had
    // fewer events than it announced. What came is the journal.
    if (State() == Fetching) {
        ReadingDone();
        return;
    }
    if (State() != AskingStatus)
        return;
    FEvents.Clear();
    FStarts.clear();
    FReceived = 0;
    FExpected = ExpectedEvents(state.FirstEvent, state.LastEvent);
    if (FExpected == 0) {
        ReadingDone();
        return;
    }
    const int blocks = (FExpected + BlockSize - 1) / BlockSize;
    for (int i = 0; i < blocks; ++i) {
        const int start = (state.FirstEvent + i * BlockSize) % 65536;
        auto request = NewRequest();
        if (request && request->GetEvents(start, BlockSize) && Queue(std::move(request)))
            FStarts.push_back(start);
    }
    SetStatus(QStringLiteral("Получение событий:"));
    SetProgress(0);
    EnableProgress(true);
    SetState(Fetching);
}

void TVartekEventsOp::PollAnswered()
{
    // The journal's range comes with the state only: while a card waits,
    // say which; read once, give up.
    if (State() != AskingStatus || !Conn().WaitingCard())
        return;
    if (FOnce && CardKeepsWaiting()) {
        Finish(TOpResult::Refused(-1, WaitingCardText()));
        return;
    }
    if (StatusText() != WaitingCardText())
        SetStatus(WaitingCardText());
}

void TVartekEventsOp::OnEvent(const TVartekEvent& event)
{
    if (State() != Fetching)
        return;
    try {
        FEvents.Append(event);
    } catch (...) {
        // A row that cannot be stored is skipped; it still counts.
    }
    ++FReceived;
    if (FExpected > 0)
        SetProgress(int(qint64(FReceived) * 100 / FExpected));
    if (FReceived >= FExpected)
        ReadingDone();
}

void TVartekEventsOp::OnError(int error, TVartekRequest* request)
{
    // The poller's own clock requests are none of the reading's business.
    if (request) {
        const int code = request->GetCode();
        if (code == VartekCmd::GetTime || code == VartekCmd::SetTime)
            return;
    }
    SetStatus(VartekErrorText(error));
    SetState(AskingStatus);
    if (FOnce)
        Finish(TOpResult::Refused(error, VartekErrorText(error)));
}

void TVartekEventsOp::ReadingDone()
{
    SetState(Idle);
    if (FOnce)
        Finish(TOpResult::Success());
}
