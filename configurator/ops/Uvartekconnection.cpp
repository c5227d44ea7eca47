#include "Uvartekconnection.h"

#include "Uctlvocab.h"
#include "Vartekcapture.h"
#include "Varteklistitem.h"
#include "Vartekreply.h"
#include "Vartekrequest.h"
#include "Xcommport.h"

#include <QSocketNotifier>

#include <poll.h>

#include <exception>

TVartekConnection::TVartekConnection(const TVartekRec& rec, QObject* parent) : QObject(parent), FRec(rec)
{
    // Design-time settings of every operation dialog's component.
    FInt.SetMaxError(10);
    FInt.SetMaxConnect(3);
    FInt.SetMaxTick(FLink.ReplyWaitTicks());
    FInt.SetBasePort(2000);
    FInt.SetPortRange(16);
    FTimer.setSingleShot(false);
    connect(&FTimer, &QTimer::timeout, this, &TVartekConnection::Tick);
    InstallFilters();
}

TVartekConnection::~TVartekConnection()
{
    Close();
}

void TVartekConnection::SetLink(const TLinkSettings& link)
{
    FLink = link;
    FInt.SetMaxTick(FLink.ReplyWaitTicks());
    UpdateWatch();
}

bool TVartekConnection::Open()
{
    if (FOpen)
        return true;
    FError.clear();
    FChannelFailed = false;
    std::unique_ptr<TVartekListItem> item;
    try {
        item = MakeVartekListItem(FRec);
    } catch (const std::exception& e) {
        FError = QString::fromUtf8(e.what());
        return false;
    }
    if (FRec.ConType == VartekConType::Serial) {
        // Say which device could not be opened and why, instead of a
        // controller that merely never answers.
        TXCommPort probe;
        probe.SetPortNum(FRec.Port);
        probe.Open();
        if (!probe.GetActive()) {
            FError = QStringLiteral("COM%1: %2").arg(FRec.Port).arg(QString::fromStdString(probe.GetLastError()));
            return false;
        }
        probe.Close();
    }
    FList.Clear();
    FOutstanding.clear();
    FRequeueDue = false;
    FSilentTicks = 0;
    FWaiting = {};
    if (!FList.Add(std::move(item))) {
        FError = QStringLiteral("Controller list refused the entry.");
        return false;
    }
    FInt.SetBasePort(FLink.BasePort);
    FInt.SetMaxTick(FLink.ReplyWaitTicks());
    FInt.SetLogDir(FLink.LogDir);
    FInt.SetLocalAddress(FLink.LocalAddress);
    FInt.SetCapture(FLink.Capture ? FLink.Capture : TVartekCapture::ProcessDefault());
    FInt.SetList(&FList);
    FInt.CreatePollers();
    FInt.SetActive(true);
    // A local port that cannot be had ends the operation at once, naming
    // it, instead of a controller that seems to be silent.
    for (int i = 0; i < FInt.GetPollerCount(); ++i) {
        TVartekPoller* p = FInt.GetPoller(i);
        if (p->GetChannelType() != VartekChannel::Udp || p->GetChannelOpen())
            continue;
        const int first = FInt.GetBasePort(), last = first + FInt.GetPortRange() - 1;
        if (p->GetChannelBusy())
            FError = first == last ? tr("Локальный порт UDP %1 занят другой программой.").arg(first)
                                   : tr("Локальный порт UDP %1 занят другой программой, "
                                        "свободного порта в диапазоне %2-%3 нет.")
                                         .arg(p->GetChannelPort())
                                         .arg(first)
                                         .arg(last);
        else
            FError = tr("Не удалось открыть локальный порт UDP %1: %2")
                         .arg(p->GetChannelPort())
                         .arg(QString::fromStdString(p->GetChannelError()));
        FChannelFailed = true;
        Release();
        return false;
    }
    FOpen = true;
    if (FLink.Period > 0) {
        FTimer.setInterval(FLink.Period);
        FTimer.start();
    }
    UpdateWatch();
    return true;
}

void TVartekConnection::Close()
{
    FTimer.stop();
    // The notifiers go before the descriptors they watch are closed.
    ClearWatch();
    if (!FOpen)
        return;
    FOpen = false;
    if (FDepth > 0)
        FReleaseLater = true;
    else
        Release();
}

void TVartekConnection::Release()
{
    FInt.SetActive(false);
    FInt.Clear();
    FInt.SetList(nullptr);
    FList.Clear();
}

void TVartekConnection::Leave()
{
    if (--FDepth == 0 && FReleaseLater) {
        FReleaseLater = false;
        Release();
    }
}

void TVartekConnection::Drain()
{
    if (!FOpen)
        return;
    ++FDepth;
    try {
        FInt.DrainChannels();
    } catch (...) {
    }
    Leave();
    if (FDepth == 0)
        RunDeferred();
}

void TVartekConnection::Tick()
{
    // A handler may close the connection or start a nested tick; neither
    // may run the component's tick twice at once.
    if (!FOpen || FInTick)
        return;
    FInTick = true;
    ++FDepth;
    bool wasRunning = FTimer.isActive();
    FTimer.stop();
    try {
        FInt.TimerTick();
    } catch (...) {
        // A failing tick must not stop the dialog's polling.
    }
    ++FTicks;
    ++FSilentTicks;
    // Still inside the step: an end decided here is delivered after it.
    if (FOpen && OnTimerTick)
        OnTimerTick();
    FInTick = false;
    Leave();
    if (wasRunning && FOpen)
        FTimer.start();
    FMuted = false;
    UpdateWatch();
    emit Ticked(true);
    if (FDepth == 0)
        RunDeferred();
}

void TVartekConnection::SetReplyPaced(bool on)
{
    FLink.ReplyPaced = on;
    UpdateWatch();
}

void TVartekConnection::SetBulk(bool on)
{
    FBulk = on;
    UpdateWatch();
}

void TVartekConnection::DataStep(int fd)
{
    // A notifier during a tick does nothing: the data waits in the
    // descriptor, which is still readable after the tick.
    if (!FOpen || FInTick || FNotifiers.empty())
        return;
    FInTick = true;
    ++FDepth;
    bool took = false;
    try {
        took = FInt.DataTick();
    } catch (...) {
        // As with the timer's tick.
    }
    ++FDataSteps;
    FInTick = false;
    Leave();
    if (!FOpen) {
        if (FDepth == 0)
            RunDeferred();
        return;
    }
    if (!took) {
        // Nothing was taken in: a descriptor that stays readable would call
        // again at once (a serial line still transmitting, bytes for nobody).
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0)
            FMuted = true;
    }
    UpdateWatch();
    emit Ticked(false);
    if (FDepth == 0)
        RunDeferred();
}

void TVartekConnection::AfterStep(std::function<void()> fn)
{
    if (!fn)
        return;
    if (FDepth > 0) {
        FDeferred.push_back(std::move(fn));
        return;
    }
    fn();
}

void TVartekConnection::RunDeferred()
{
    // Taken out first: a call may destroy this connection.
    std::vector<std::function<void()>> calls;
    calls.swap(FDeferred);
    for (auto& call : calls)
        call();
}

void TVartekConnection::UpdateWatch()
{
    std::vector<int> fds;
    if (FOpen && FLink.ReplyPaced && FBulk && !FMuted)
        fds = FInt.GetWatchDescriptors();
    if (fds == FWatched && fds.size() == FNotifiers.size())
        return;
    ClearWatch();
    for (int fd : fds) {
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, [this, fd] { DataStep(fd); });
        FNotifiers.push_back(n);
    }
    FWatched = fds;
}

void TVartekConnection::ClearWatch()
{
    // Called from a notifier's own activation too: disabled now, deleted
    // once the event loop is back.
    for (QSocketNotifier* n : FNotifiers) {
        n->setEnabled(false);
        n->deleteLater();
    }
    FNotifiers.clear();
    FWatched.clear();
}

bool TVartekConnection::AddRequest(TVartekRequest* request)
{
    std::unique_ptr<TVartekRequest> owned(request);
    if (!FOpen || !owned)
        return false;
    std::unique_ptr<TVartekRequest> copy;
    // A restart is sent once, whatever becomes of the link.
    if (FRequeue && owned->GetCode() != VartekCmd::Restart) {
        copy = std::make_unique<TVartekRequest>(*owned);
        copy->next = nullptr;
    }
    const TVartekRequest* queued = owned.get();
    if (!FInt.AddRequest(FRec.Id, std::move(owned)))
        return false;
    if (copy)
        FOutstanding.push_back({queued, std::move(copy)});
    return true;
}

void TVartekConnection::NoteReply(TVartekReply* reply)
{
    FSilentTicks = 0;
    TVartekListItem* item = Item();
    if (!reply || !item)
        return;
    // The newest of equal addresses: an older one is a request dropped
    // unanswered whose memory was reused.
    const TVartekRequest* current = item->Current();
    for (auto it = FOutstanding.rbegin(); it != FOutstanding.rend(); ++it)
        if (it->Queued == current) {
            FOutstanding.erase(std::next(it).base());
            break;
        }
    const int code = reply->GetCode();
    if (code == VartekReplyCode::State) {
        FWaiting = {};
    } else if (code == VartekReplyCode::AccessAck) {
        TVartekAccessAck ack;
        if (reply->AsAccessAck(ack)) {
            if (FWaiting.Replies == 0 || ack.CardNum != FWaiting.CardNum || ack.RdrNum != FWaiting.RdrNum)
                FWaiting = {ack.CardNum, ack.RdrNum, 0};
            ++FWaiting.Replies;
        }
    } else {
        return;
    }
    if (OnPollAnswered)
        OnPollAnswered();
}

void TVartekConnection::RequeueOutstanding()
{
    // The entry's queues were emptied with the link: every pointer kept is
    // stale, the copies are what was never answered.
    std::vector<TOutstanding> left;
    left.swap(FOutstanding);
    for (auto& o : left)
        AddRequest(std::move(o.Copy));
}

std::unique_ptr<TVartekRequest> TVartekConnection::NewRequest() const
{
    TVartekListItem* item = Item();
    if (item)
        return std::make_unique<TVartekRequest>(item->Addr, item->Auth);
    return std::make_unique<TVartekRequest>(0, std::string());
}

int TVartekConnection::LocalPort() const
{
    if (!FOpen)
        return 0;
    for (int i = 0; i < FInt.GetPollerCount(); ++i) {
        TVartekPoller* p = FInt.GetPoller(i);
        if (p->GetChannelType() == VartekChannel::Udp && p->GetChannelOpen())
            return p->GetChannelPort();
    }
    return 0;
}

TVartekListItem* TVartekConnection::Item() const
{
    return FOpen ? FList.Find(FRec.Id) : nullptr;
}

void TVartekConnection::InstallFilters()
{
    // Every event handler of the component forwards to the operation's
    // handler of the same name, for this controller's Id only.
    TVartekEvents& ev = FInt.Events;
#define VARTEK_FORWARD(Name)                                                \
    ev.Name = [this](TVartekPoller* sender, int id, auto&&... args) {       \
        if (FOpen && id == FRec.Id && Events.Name)                          \
            Events.Name(sender, id, std::forward<decltype(args)>(args)...); \
    }
    VARTEK_FORWARD(OnRequest);
    VARTEK_FORWARD(OnState);
    VARTEK_FORWARD(OnEvent);
    VARTEK_FORWARD(OnAccessAck);
    VARTEK_FORWARD(OnCell);
    VARTEK_FORWARD(OnTime);
    VARTEK_FORWARD(OnHoliday);
    VARTEK_FORWARD(OnTimeZone);
    VARTEK_FORWARD(OnRdrCfg);
    VARTEK_FORWARD(OnCfg);
    VARTEK_FORWARD(OnLink);
    VARTEK_FORWARD(OnMem);
    VARTEK_FORWARD(OnLocat);
    VARTEK_FORWARD(OnAuth);
    VARTEK_FORWARD(OnIPList);
    VARTEK_FORWARD(OnNetCfg);
    VARTEK_FORWARD(OnOk);
    VARTEK_FORWARD(OnError);
    VARTEK_FORWARD(OnVersion);
    VARTEK_FORWARD(OnUnanswered);
#undef VARTEK_FORWARD
    // A lost link empties the entry's queue: the bulk phase is over (an
    // operation left in it would have replies pace nothing but polls) until
    // the operation enters it again.
    ev.OnComm = [this](TVartekPoller* sender, int id, int online) {
        if (id != FRec.Id)
            return;
        if (online == 0) {
            SetBulk(false);
            FWaiting = {};
            FRequeueDue = FRequeue;
        } else {
            FSilentTicks = 0;
            if (FRequeueDue) {
                FRequeueDue = false;
                RequeueOutstanding();
            }
        }
        if (Events.OnComm)
            Events.OnComm(sender, id, online);
        emit LinkChanged(online != 0);
    };
    // OnReply's flag is passed by reference.
    ev.OnReply = [this](TVartekPoller* sender, int id, TVartekReply* reply, bool& processed) {
        if (!FOpen || id != FRec.Id)
            return;
        NoteReply(reply);
        if (Events.OnReply)
            Events.OnReply(sender, id, reply, processed);
    };
    ev.OnDataReceived = [this](TVartekPoller* sender) {
        if (FOpen && Events.OnDataReceived)
            Events.OnDataReceived(sender);
    };
}
