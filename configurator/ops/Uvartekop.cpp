/*
 * Base of the controller operations: it owns a TVartekConnection and routes its request, link,
 * answered-poll and timer callbacks into hooks that subclasses override. Start opens the
 * connection, then calls Begin. Finish runs only once: it marks the ending, moves to the idle
 * state, closes the connection and defers Deliver, which emits Message and Finished after the
 * current step. State, status and progress setters keep their values in fields and report changes
 * by signals.
 */
#include "Uvartekop.h"

#include "Vartekbase.h"
#include "Ueventstable.h"
#include "Vartekrequest.h"

#include <QLocale>

#include <algorithm>
#include <exception>

const char* TOpResult::KindName(TKind kind)
{
    // Each kind has a fixed text; a value outside the enum gives "unknown".
    switch (kind) {
    case Ok: return "ok";
    case Cancelled: return "cancelled";
    case NoLink: return "no-link";
    case LinkLost: return "link-lost";
    case ControllerError: return "controller-error";
    case VerifyMismatch: return "verify-mismatch";
    case LocalError: return "local-error";
    case ChannelFailure: return "channel-failure";
    }
    return "unknown";
}

TVartekOperation::TVartekOperation(const TVartekRec& rec, const TLinkSettings& link, QObject* parent)
    : QObject(parent), FConn(rec)
{
    qRegisterMetaType<TOpResult>();
    FConn.SetLink(link);
    FConn.Events.OnRequest = [this](TVartekPoller*, int, TVartekRequest* request) {
        if (!request)
            return;
        const int code = request->GetCode();
        // Polls and clock reads are the poller's own traffic and are left out of the list of sent
        // requests.
        if (code == VartekCmd::Poll || code == VartekCmd::GetTime)
            return;
        TSentRequest sent;
        sent.Code = code;
        // Only the bytes after the header and before the frame check are recorded.
        for (int i = VartekFrame::RequestOwnAt; i < request->GetLength() - VartekFrame::FcsSize; ++i)
            sent.Own.push_back(request->GetBuf(i));
        FSent.push_back(std::move(sent));
        RequestSent(code);
    };
    connect(&FConn, &TVartekConnection::LinkChanged, this, &TVartekOperation::LinkChanged);
    FConn.OnPollAnswered = [this] {
        // No hook runs once the operation is ending.
        if (!FEnding)
            PollAnswered();
    };
    FConn.OnTimerTick = [this] { CheckSilence(); };
}

void TVartekOperation::LinkChanged(bool online)
{
    if (!online) {
        FLost = true;
        // The failure kind is LinkLost if the controller had answered before, otherwise NoLink.
        if (FStopOnLinkLoss && LinkLossEnds())
            Finish(TOpResult::Failure(FAnswered ? TOpResult::LinkLost : TOpResult::NoLink, TextNoLink()));
        return;
    }
    FAnswered = true;
    // Recovery runs only after a real loss, not on the first link report.
    if (!FLost)
        return;
    FLost = false;
    if (FEnding || !Recovers())
        return;
    UpdateBulk();
    // The phase text comes back with the link-back prefix only while the status still shows the
    // no-link text.
    if (!FPhaseStatus.isEmpty() && FStatus == TextNoLink())
        SetStatus(TextLinkBack() + FPhaseStatus);
}

void TVartekOperation::CheckSilence()
{
    const int limit = FConn.Link().SilenceLimitMs;
    // A limit of zero or less turns the silence check off.
    if (FEnding || !Recovers() || limit <= 0 || FConn.SilentTicks() < TicksFor(limit))
        return;
    Finish(TOpResult::Failure(FAnswered ? TOpResult::LinkLost : TOpResult::NoLink, SilenceText()));
}

bool TVartekOperation::CardKeepsWaiting() const
{
    const TVartekConnection::TWaitingCard* card = FConn.WaitingCard();
    // A waiting card counts only after WaitingCardPolls replies, so a brief wait does not end an
    // operation.
    return card && card->Replies >= WaitingCardPolls;
}

QString TVartekOperation::WaitingCardText() const
{
    const TVartekConnection::TWaitingCard* card = FConn.WaitingCard();
    if (!card)
        return QString();
    return tr("Карта %1 ждёт решения о доступе на считывателе %2: контроллер не сообщает своего состояния.")
        .arg(card->CardNum)
        .arg(card->RdrNum + 1);
}

TVartekOperation::~TVartekOperation()
{
    FConn.Close();
}

bool TVartekOperation::Start()
{
    // A second call does not reopen: it returns true while the connection is open and false after
    // Finish has closed it.
    if (FConn.IsOpen() || FEnding)
        return FConn.IsOpen();
    // Requeueing follows Recovers() and is set before the connection opens.
    FConn.SetRequeue(Recovers());
    if (!FConn.Open()) {
        Finish(TOpResult::Failure(FConn.ChannelFailed() ? TOpResult::ChannelFailure : TOpResult::LocalError,
                                  FConn.ErrorText()));
        return false;
    }
    Begin();
    UpdateBulk();
    // A phase paced by replies does not wait a whole period for its first
    // request: the timer's first tick comes at once.
    if (!FEnding && FConn.Watching())
        FConn.Tick();
    return true;
}

void TVartekOperation::Cancel()
{
    if (FEnding)
        return;
    Finish(TOpResult::Cancel());
}

void TVartekOperation::SetState(int state)
{
    const bool changed = FState != state;
    FState = state;
    // The bulk state is updated even without a change; the signal is emitted only on a change.
    UpdateBulk();
    if (changed)
        emit StateChanged(state);
}

void TVartekOperation::SetStatus(const QString& text, bool visible)
{
    FStatus = text;
    FStatusVisible = visible;
    if (text != TextNoLink())
        FPhaseStatus = text.startsWith(TextLinkBack()) ? text.mid(TextLinkBack().size()) : text;
    emit StatusChanged(FStatus, FStatusVisible);
}

void TVartekOperation::HideStatus()
{
    if (!FStatusVisible)
        return;
    FStatusVisible = false;
    emit StatusChanged(FStatus, false);
}

void TVartekOperation::SetProgress(int percent)
{
    // Out-of-range values are clamped, so 120 becomes 100; an unchanged value emits nothing.
    percent = std::clamp(percent, 0, 100);
    if (percent == FProgress)
        return;
    FProgress = percent;
    emit ProgressChanged(FProgress, FProgressEnabled);
}

void TVartekOperation::EnableProgress(bool enabled)
{
    if (enabled == FProgressEnabled)
        return;
    FProgressEnabled = enabled;
    emit ProgressChanged(FProgress, FProgressEnabled);
}

std::unique_ptr<TVartekRequest> TVartekOperation::NewRequest() const
{
    // Without an item there is no request, and callers check for null before using one.
    if (!FConn.Item())
        return nullptr;
    return FConn.NewRequest();
}

bool TVartekOperation::Queue(std::unique_ptr<TVartekRequest> request)
{
    return FConn.AddRequest(std::move(request));
}

void TVartekOperation::Notify(const QString& text, TOpIcon kind)
{
    FLastMessage = text;
    emit Message(text, kind);
}

void TVartekOperation::Finish(TOpResult result)
{
    if (FEnding)
        return;
    FEnding = true;
    FResult = std::move(result);
    if (!FResult.Text.isEmpty())
        FLastMessage = FResult.Text;
    SetState(IdleState());
    HideStatus();
    EnableProgress(false);
    FConn.Close();
    // Delivery is deferred, so listeners never run inside the step that called Finish.
    FConn.AfterStep([this] { Deliver(); });
}

void TVartekOperation::Deliver()
{
    FFinished = true;
    // A message box shown from here runs an event loop; the result must not
    // be lost if the operation is destroyed meanwhile.
    const TOpResult result = FResult;
    if (!result.Text.isEmpty())
        emit Message(result.Text, result.Icon());
    emit Finished(result);
}

QString TVartekOperation::DateSeparator()
{
    return QString(InterfaceDateSeparator());
}

QString TVartekOperation::FormatDateTime(TDateTime value)
{
    int y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0, ms = 0;
    try {
        // A value that cannot be decoded gives an empty string.
        DecodeDateTime(value, y, m, d, hh, nn, ss, ms);
    } catch (const std::exception&) {
        return QString();
    }
    const QString sep = DateSeparator();
    // Day, month and year are joined by the interface's date separator and followed by the
    // zero-padded time.
    return QStringLiteral("%1%2%3%2%4 %5:%6:%7")
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(hh, 2, 10, QLatin1Char('0'))
        .arg(nn, 2, 10, QLatin1Char('0'))
        .arg(ss, 2, 10, QLatin1Char('0'));
}
