#include "Uvartekeventsop.h"

#include "Uctlvocab.h"
#include "Vartekrequest.h"

#include <algorithm>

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
    SetStatus(TextConnecting());
}

int TVartekEventsOp::ExpectedEvents(int first, int last)
{
    return TJournalFollower::ExpectedEvents(first, last);
}

int TVartekEventsOp::JournalPosition(int sn, int first, int count)
{
    return TJournalFollower::JournalPosition(sn, first, count);
}

void TVartekEventsOp::SetFollow(int afterSn)
{
    FFollow = true;
    FOnce = false;
    SetStopOnLinkLoss(false);
    if (afterSn >= 0) {
        FFollower.SetLast(afterSn, false);
        FHaveLast = true;
    }
}

void TVartekEventsOp::OnComm(int online)
{
    if (online) {
        SetState(AskingStatus);
        SetStatus(tr("Запрашиваем статус..."));
        return;
    }
    SetStatus(TextNoLink());
    SetState(Connecting);
}

void TVartekEventsOp::OnState(const TVartekState& state)
{
    if (FFollow && FHaveLast) {
        if (State() == AskingStatus || State() == Following)
            FollowState(state);
        return;
    }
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
    FFirst = state.FirstEvent;
    FLast0 = state.LastEvent;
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
    SetStatus(tr("Получение событий:"));
    SetProgress(0);
    EnableProgress(true);
    SetState(Fetching);
}

void TVartekEventsOp::PollAnswered()
{
    // The journal's range comes with the state only: while a card waits,
    // say which; read once, give up.
    if ((State() != AskingStatus && State() != Following) || !Conn().WaitingCard())
        return;
    if ((FOnce || (FFollow && !FFollowing)) && CardKeepsWaiting()) {
        Finish(TOpResult::Refused(-1, WaitingCardText()));
        return;
    }
    if (StatusText() != WaitingCardText())
        SetStatus(WaitingCardText());
}

void TVartekEventsOp::OnEvent(const TVartekEvent& event)
{
    if (State() == Following) {
        // Only the one awaited: a late or repeated reply hands nothing over twice.
        if (!FFollower.Accept(event.Sn))
            return;
        FErrorsInRow = 0;
        emit NewEvent(event);
        return;
    }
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
    if (FFollowing) {
        // Typically a block that was overwritten on its way: the next state
        // tells where to go on. An error that keeps coming ends it.
        if (++FErrorsInRow >= FollowErrorLimit)
            Finish(TOpResult::Refused(error, VartekErrorText(error)));
        return;
    }
    SetStatus(VartekErrorText(error));
    SetState(AskingStatus);
    if (FOnce || FFollow)
        Finish(TOpResult::Refused(error, VartekErrorText(error)));
}

void TVartekEventsOp::ReadingDone()
{
    if (FFollow) {
        // An empty journal: whatever comes first is new.
        FFollower.SetLast(FExpected > 0 ? FLast0 : -1, FExpected > 0);
        FHaveLast = true;
        FFollowing = true;
        SetState(Following);
        emit FollowingStarted();
        return;
    }
    SetState(Idle);
    if (FOnce)
        Finish(TOpResult::Success());
}

void TVartekEventsOp::FollowState(const TVartekState& state)
{
    SetState(Following);
    if (!FFollowing) {
        FFollowing = true;
        emit FollowingStarted();
        if (Ending())
            return;
    }
    // Status polls come only while nothing is queued: at most one block is
    // on its way, at the timer's pace.
    const TJournalFollower::TStep step = FFollower.OnState(state.FirstEvent, state.LastEvent, BlockSize);
    if (step.Lost) {
        emit EventsLost(step.LostAfter, step.LostNext);
        if (Ending())
            return;
    }
    if (step.Start < 0)
        return;
    auto request = NewRequest();
    if (request && request->GetEvents(step.Start, step.Count))
        Queue(std::move(request));
}
