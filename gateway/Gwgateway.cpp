/*
 * Bridges the controllers of a configurator directory to an MQTT broker. Load reads the
 * controllers and optional cardholders and the saved journal positions; Start wires poller
 * callbacks, opens the channels and the broker link; Stop is the last call and ends with a forced
 * save of positions. Timer ticks and socket notifiers drive the pollers, whose events become JSON
 * in each controller's Pending queue; Service publishes them in order and OnPublished moves the
 * stored position over each unbroken run of acknowledged events. Relay and time-sync commands and
 * access decisions from the broker become controller requests tracked in FWaiting until a reply or
 * deadline. Cards waiting at a reader are published as access requests and decided by a reply or
 * by the configured default on timeout.
 */
#include "Gwgateway.h"

#include "Dmappdata.h"
#include "Gwmetrics.h"
#include "Uatomicfile.h"
#include "Uctlvocab.h"
#include "Varteklistitem.h"
#include "Vartekpoller.h"
#include "Vartekrequest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QSocketNotifier>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

QJsonValue Text(const QString& s)
{
    // An empty string becomes JSON null, so a missing name shows as null rather than "".
    return s.isEmpty() ? QJsonValue() : QJsonValue(s);
}

// A whole number of JSON within [lo, hi].
bool WholeIn(const QJsonValue& v, int lo, int hi, int& out)
{
    // Only JSON numbers pass; a string such as "3" is refused. On any refusal out is left
    // untouched, which ParseRelay relies on to keep cmd at 0.
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The round trip through qint64 rejects fractions: 2.5 becomes 2, and 2.0 differs from 2.5.
    // The range check runs before the int cast.
    if (d != double(qint64(d)) || d < lo || d > hi)
        return false;
    out = int(d);
    return true;
}

// {"relay": 1.., "cmd": "off"|"on"|"pulse" or 1..3, "pulse": tenths 1..255}
// as the controller takes it: relay from 0, the command 1 off, 2 on, 3 pulse.
bool ParseRelay(const QByteArray& payload, int& relay, int& cmd, int& pulse, std::string& error)
{
    // Indexed by the command number; slot 0 is never compared because the loop below starts at 1.
    static const char* const names[] = {nullptr, "off", "on", "pulse"};
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        error = "not a JSON object";
        return false;
    }
    const QJsonObject o = doc.object();
    int number = 0;
    if (!WholeIn(o["relay"], 1, 256, number)) {
        error = "\"relay\" must be a number 1..256";
        return false;
    }
    relay = number - 1;
    cmd = 0;
    const QJsonValue c = o["cmd"];
    // The match ignores case, so "ON" gives 2. A string matching no name leaves cmd at 0 and fails
    // below.
    if (c.isString()) {
        for (int i = 1; i <= 3; ++i)
            if (c.toString().compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
                cmd = i;
    } else {
        // A number outside 1..3, or any other JSON type, leaves cmd at 0.
        WholeIn(c, 1, 3, cmd);
    }
    if (cmd == 0) {
        error = "\"cmd\" must be \"off\", \"on\", \"pulse\" or 1..3";
        return false;
    }
    pulse = 0;
    // "pulse": null counts as absent. A pulse given with off or on is still range-checked and
    // kept.
    if (o.contains("pulse") && !o["pulse"].isNull()) {
        if (!WholeIn(o["pulse"], 1, 255, pulse)) {
            error = "\"pulse\" must be 1..255 tenths of a second";
            return false;
        }
    } else if (cmd == 3) {
        error = "a pulse needs \"pulse\" (tenths of a second, 1..255)";
        return false;
    }
    return true;
}

}  // namespace

TGateway::TGateway(TGatewayConfig config, QObject* parent) : QObject(parent), FCfg(std::move(config)), FRows(this)
{
    // The clock starts here. Event arrival stamps, reply deadlines, access deadlines and the log
    // throttle are all measured from it.
    FClock.start();
    // The start time in base 36 prefixes every access request id, so ids from different runs of
    // the gateway do not collide.
    FAccessPrefix = QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 36).toStdString();
    // The poll step runs once per configured period; DataStep adds steps between ticks when a
    // socket has data.
    FTimer.setInterval(FCfg.PeriodMs);
    connect(&FTimer, &QTimer::timeout, this, &TGateway::Tick);
    // Positions reach the disk in batches: a crash in between repeats a few
    // events, never loses one.
    FSaveTimer.setInterval(250);
    // SavePositions returns at once unless a position moved, so the quarter-second timer costs
    // nothing while idle.
    connect(&FSaveTimer, &QTimer::timeout, this, &TGateway::SavePositions);
}

TGateway::~TGateway()
{
    // The notifiers are deleted before the pollers are deactivated and cleared, because they watch
    // descriptors that GetWatchDescriptors took from those pollers.
    for (auto* n : FNotifiers)
        delete n;
    FNotifiers.clear();
    FInt.SetActive(false);
    FInt.Clear();
    FInt.SetList(nullptr);
}

void TGateway::Log(const std::string& line)
{
    // One line per call, written to standard error.
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

TGateway::TController* TGateway::Find(int id)
{
    // Returns null for an id that is not in the directory. The pointers stay valid because FCtl
    // owns the controllers and only Load adds to it.
    auto it = FById.find(id);
    return it == FById.end() ? nullptr : it->second;
}

std::string TGateway::PositionsFile() const
{
    // A text file of "ID SN" lines, one per controller with a known position.
    return FCfg.StateDir + "/positions";
}

bool TGateway::Load(std::string& error, bool& configError)
{
    // configError stays true through reading the directory and cardholders and becomes false only
    // before the state folder is made. The caller can then tell a bad configuration from a failing
    // environment.
    configError = true;
    // The side folder is the state folder: nothing of a desktop user's
    // configurator is read or written.
    TAppData::DefaultErrorMessage = [](const QString&, const QString&) {};
    // The state folder is passed as the side folder.
    TAppData data(nullptr, QString::fromStdString(FCfg.StateDir));
    // Loading must not write anything back when data goes out of scope.
    data.SaveOnDestroy = false;
    const QString dir = QString::fromStdString(FCfg.Controllers);
    if (!data.LoadControllers(dir, true)) {
        error = FCfg.Controllers + ": not a controller directory of the configurator";
        return false;
    }
    // A directory that loads but holds no controller is refused as well.
    if (data.cdsVartek.RecordCount() == 0) {
        error = FCfg.Controllers + ": the directory holds no controller";
        return false;
    }
    // Maps card number to holder name. Without a cardholder file it stays empty, and every holder
    // comes out as null.
    QHash<int32_t, QString> users;
    if (!FCfg.Cardholders.empty()) {
        if (!data.LoadCardholders(QString::fromStdString(FCfg.Cardholders), true)) {
            error = FCfg.Cardholders + ": cannot read the cardholder list";
            return false;
        }
        for (int i = 0; i < data.cdsUsers.RecordCount(); ++i)
            users.insert(data.cdsUsers.At(i).CARD_NUM, data.cdsUsers.At(i).FIO);
    }
    // The same map goes to the row builder for events and to FUsers for access requests.
    FRows.SetUsers(users);
    FUsers = users;
    for (int i = 0; i < data.cdsVartek.RecordCount(); ++i) {
        auto c = std::make_unique<TController>();
        c->Rec = data.VartekRec(i);
        // Every controller's topics hang under PREFIX/controllers/ID, for example
        // vartek/controllers/7.
        c->Topic = FCfg.TopicPrefix + "/controllers/" + std::to_string(c->Rec.Id);
        std::unique_ptr<TVartekListItem> item;
        try {
            // A record the list item cannot be built from throws; the message is turned into an
            // error that names the controller.
            item = MakeVartekListItem(c->Rec);
        } catch (const std::exception& e) {
            error = FCfg.Controllers + ": controller " + std::to_string(c->Rec.Id) + ": " + e.what();
            return false;
        }
        // The gateway never shows a clock: every turn of the controller is
        // a look at its journal.
        item->PollClock = false;
        if (!FList.Add(std::move(item))) {
            error = FCfg.Controllers + ": controller " + std::to_string(c->Rec.Id) + " cannot be polled";
            return false;
        }
        // FById holds non-owning pointers into FCtl, filled before LoadPositions, which looks ids
        // up through Find.
        FById[c->Rec.Id] = c.get();
        FCtl.push_back(std::move(c));
    }
    configError = false;
    if (!QDir().mkpath(QString::fromStdString(FCfg.StateDir))) {
        error = FCfg.StateDir + ": cannot create the state folder";
        return false;
    }
    // A missing or unreadable positions file does not fail Load; it only logs.
    LoadPositions();
    return true;
}

void TGateway::LoadPositions()
{
    QFile f(QString::fromStdString(PositionsFile()));
    // Without a file, every controller keeps its initial Acked, and OnState later starts it at its
    // newest event.
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        Log("state " + PositionsFile() + ": cannot read, every controller starts at its newest event");
        return;
    }
    int line = 0;
    while (!f.atEnd()) {
        ++line;
        // Splitting on single spaces means "12  34" with two spaces gives three words and is
        // rejected. A blank line splits into one empty word and is skipped.
        const QList<QByteArray> w = f.readLine().trimmed().split(' ');
        if (w.size() == 1 && w[0].isEmpty())
            continue;
        bool ok1 = false, ok2 = false;
        // The ok flags are set only when there are exactly two words, so any other count falls
        // through to the warning.
        const int id = w.size() == 2 ? w[0].toInt(&ok1) : 0;
        const int sn = w.size() == 2 ? w[1].toInt(&ok2) : 0;
        // Serial numbers must fit 0..65535; a bad line is logged with its number and skipped, and
        // the rest of the file is still read.
        if (!ok1 || !ok2 || sn < 0 || sn > 65535) {
            Log("state " + PositionsFile() + ":" + std::to_string(line) + ": not \"ID SN\", ignored");
            continue;
        }
        // Ids not in the directory are dropped silently. If an id appears twice, the later line
        // wins.
        if (TController* c = Find(id))
            c->Acked = sn;
    }
}

void TGateway::SavePositions()
{
    // FDirty is set by OnPublished and OnState when a position moves, and Stop forces it before
    // the final save.
    if (!FDirty)
        return;
    QByteArray out;
    // Controllers with a negative Acked have no position yet and get no line.
    for (auto& c : FCtl)
        if (c->Acked >= 0)
            out += QByteArray::number(c->Rec.Id) + ' ' + QByteArray::number(c->Acked) + '\n';
    // A failure is logged only once until a write succeeds again. FDirty stays set, so every
    // save-timer turn retries.
    if (!WriteFileAtomic(QString::fromStdString(PositionsFile()), out)) {
        if (!FSaveFailed)
            Log("state " + PositionsFile() + ": cannot write, positions are kept in memory only");
        FSaveFailed = true;
        return;
    }
    if (FSaveFailed)
        Log("state " + PositionsFile() + ": written again");
    FSaveFailed = false;
    FDirty = false;
}

bool TGateway::Start(std::string& error)
{
    // All callbacks are attached before the pollers are created and activated below.
    TVartekEvents& ev = FInt.Events;
    ev.OnComm = [this](TVartekPoller*, int id, int online) { OnComm(id, online); };
    ev.OnState = [this](TVartekPoller*, int id, TVartekState s) { OnState(id, s); };
    ev.OnEvent = [this](TVartekPoller*, int id, TVartekEvent e) { OnEvent(id, e); };
    ev.OnVersion = [this](TVartekPoller*, int id, long version) {
        if (TController* c = Find(id); c && c->Version != version) {
            c->Version = version;
            PublishStatus(*c);
        }
    };
    // -2 stands for success in OnAnswer. A null request gives code -1, and OnAnswer ignores it.
    ev.OnOk = [this](TVartekPoller*, int id, TVartekRequest* r) { OnAnswer(id, r, r ? r->GetCode() : -1, -2); };
    ev.OnError = [this](TVartekPoller*, int id, int error, TVartekRequest* r) { OnAnswer(id, r, r ? r->GetCode() : -1, error); };
    ev.OnAccessAck = [this](TVartekPoller*, int id, TVartekAccessAck a) { OnAccessAck(id, a); };
    // A clock setting is answered with the clock: replies are taken only for
    // the request they belong to, and the gateway never asks for the time.
    ev.OnTime = [this](TVartekPoller*, int id, TDateTime) {
        // Takes the first waiting SetTime request of this controller; other waiting entries are
        // left alone.
        for (auto& w : FWaiting)
            if (w.Id == id && w.Code == VartekCmd::SetTime) {
                OnAnswer(id, w.Request, w.Code, -2);
                break;
            }
    };
    TLinkSettings link;
    link.Period = FCfg.PeriodMs;
    link.ReplyWaitMs = FCfg.ReplyWaitMs;
    FInt.SetMaxError(10);
    FInt.SetMaxConnect(3);
    // The reply wait in ticks is derived from the period and the reply wait in milliseconds.
    FInt.SetMaxTick(link.ReplyWaitTicks());
    FInt.SetBasePort(FCfg.BasePort);
    FInt.SetPortRange(FCfg.PortRange);
    FInt.SetLocalAddress(FCfg.LocalAddress);
    FInt.SetList(&FList);
    FInt.CreatePollers();
    FInt.SetActive(true);
    // Start fails on the first poller whose channel did not open, naming it by its sign and adding
    // the channel's error text when there is one.
    for (int i = 0; i < FInt.GetPollerCount(); ++i) {
        TVartekPoller* p = FInt.GetPoller(i);
        // New events are fetched right after the state that announced them,
        // not a whole round of the channel later.
        p->SetFollowUps(true);
        if (!p->GetChannelOpen()) {
            error = p->GetSign() + ": cannot open the channel" +
                    (p->GetChannelError().empty() ? std::string() : ": " + p->GetChannelError());
            return false;
        }
    }

    TMqttLink::TSettings s;
    s.Host = FCfg.Host;
    s.Port = FCfg.Port;
    s.ClientId = FCfg.ClientId;
    s.Username = FCfg.Username;
    s.Password = FCfg.Password;
    s.TlsCa = FCfg.TlsCa;
    s.TlsCert = FCfg.TlsCert;
    s.TlsKey = FCfg.TlsKey;
    // The last will makes the broker publish "offline" on the gateway status topic when the
    // connection drops without a clean stop.
    s.WillTopic = FCfg.TopicPrefix + "/gateway/status";
    s.WillPayload = "offline";
    FMqtt = std::make_unique<TMqttLink>(s, this);
    FMqtt->OnConnected = [this] { BrokerConnected(); };
    FMqtt->OnLost = [this](const std::string& reason) { BrokerLost(reason); };
    FMqtt->OnPublished = [this](int mid) { OnPublished(mid); };
    // Topic and payload are captured by value and handled later from this object's event queue,
    // not inside the MQTT client's callback.
    FMqtt->OnMessage = [this](const std::string& topic, const QByteArray& payload, bool retained) {
        QMetaObject::invokeMethod(
            this, [this, topic, payload, retained] { OnMessage(topic, payload, retained); }, Qt::QueuedConnection);
    };
    // An empty Metrics setting means no metrics server. A failing Listen fails Start with the
    // error it filled in.
    if (!FCfg.Metrics.empty()) {
        FMetrics = new TMetricsServer(this);
        FMetrics->Render = [this] { return MetricsText(); };
        if (!FMetrics->Listen(FCfg.Metrics, error))
            return false;
        Log("metrics on http://" + FCfg.Metrics + "/metrics");
    }
    // The broker link and the timers start only after every channel and the metrics server are up.
    // UpdateWatch installs the socket notifiers at once instead of after the first tick.
    FMqtt->Start();
    FTimer.start();
    FSaveTimer.start();
    UpdateWatch();
    Log("polling " + std::to_string(FCtl.size()) + " controller(s) on " + std::to_string(FInt.GetPollerCount()) +
        " channel(s)");
    return true;
}

void TGateway::Stop()
{
    // FStopping stops Service from publishing more events while the link shuts down.
    FStopping = true;
    FTimer.stop();
    // Under the MQTT standard a clean disconnect does not fire the last will, so the retained
    // "offline" is published by hand.
    if (FMqtt && FMqtt->Connected())
        FMqtt->Publish(FCfg.TopicPrefix + "/gateway/status", "offline", 1, true);
    if (FMqtt)
        FMqtt->Stop(1000);
    // Forces the final save, so the last acknowledged positions reach the disk even when nothing
    // changed since the last timer turn.
    FDirty = FDirty || true;
    SavePositions();
}

void TGateway::Tick()
{
    // A failing poll step is logged and the tick goes on, so deadlines and publishing still run.
    try {
        FInt.TimerTick();
    } catch (const std::exception& e) {
        Log(std::string("poll step failed: ") + e.what());
    }
    // A descriptor muted by DataStep is watched again from this tick on.
    FMuted = false;
    UpdateWatch();
    // Reply and access deadlines are checked only here, so they fire at most one period late.
    CheckDeadlines();
    Service();
}

void TGateway::UpdateWatch()
{
    // Replies run the next step at once instead of waiting for the timer.
    std::vector<int> fds;
    // While muted the list is empty, which deletes every notifier below.
    if (!FMuted)
        fds = FInt.GetWatchDescriptors();
    // Notifiers are rebuilt only when the descriptor list changes in content or order.
    if (fds.size() == FNotifiers.size()) {
        bool same = true;
        for (size_t i = 0; i < fds.size() && same; ++i)
            same = int(FNotifiers[i]->socket()) == fds[i];
        if (same)
            return;
    }
    for (auto* n : FNotifiers)
        delete n;
    FNotifiers.clear();
    for (int fd : fds) {
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // Each notifier captures its own descriptor, so DataStep knows which channel to step.
        connect(n, &QSocketNotifier::activated, this, [this, fd] { DataStep(fd); });
        FNotifiers.push_back(n);
    }
}

void TGateway::DataStep(int fd)
{
    // Only the channel that has data steps: each step of the others would
    // look at their sockets for nothing.
    bool took = false;
    try {
        for (int i = 0; i < FInt.GetPollerCount(); ++i)
            if (TVartekPoller* p = FInt.GetPoller(i); p->WatchDescriptor() == fd) {
                took = p->Tick(false);
                break;
            }
    } catch (const std::exception& e) {
        Log(std::string("poll step failed: ") + e.what());
    }
    if (!took) {
        // A descriptor that stays readable with nothing for anybody (a
        // serial line still sending) waits for the timer instead.
        pollfd p{fd, POLLIN, 0};
        // A zero timeout only asks whether the descriptor is still readable. If it is, and nothing
        // was taken, its notifier is dropped until the next timer tick rather than firing again in
        // a busy loop.
        if (::poll(&p, 1, 0) > 0)
            FMuted = true;
    }
    UpdateWatch();
    // A step may have produced events; publishing them is queued rather than run here.
    ScheduleService();
}

void TGateway::OnComm(int id, int online)
{
    TController* c = Find(id);
    // Only real changes go on: an unknown id or a repeat of the current state does nothing.
    if (!c || c->Online == online)
        return;
    c->Online = online;
    c->Since = FormatIsoLocal(Now());
    // No events block is outstanding after the state changes.
    c->BlockOut = false;
    Log("controller " + std::to_string(id) + " (" + c->Rec.Name.toStdString() + ") " +
        (online ? "online" : "offline"));
    if (online && !c->VersionAsked) {
        // Asked once; an old kind of controller answers with an error and
        // keeps a null version.
        c->VersionAsked = true;
        auto r = NewRequest(id);
        // The version is asked only when GetVersion builds the request; otherwise it is never
        // asked again, since VersionAsked is already set.
        if (r->GetVersion())
            FInt.AddRequest(id, std::move(r));
    }
    // Online is told once the journal's position is known: an event after
    // the status is then never taken for one from before the gateway.
    if (!online || c->Positioned)
        PublishStatus(*c);
    if (!online) {
        // Going offline empties the entry's queue: what waited for an answer
        // gets none, and a card's decision would reach a reader long after.
        for (auto it = FWaiting.begin(); it != FWaiting.end();) {
            if (it->Id != id) {
                ++it;
                continue;
            }
            // Commands get a "no answer" result. Access decision entries have no command and are
            // dropped without one.
            if (!it->Command.empty())
                PublishResult(*c, it->Command, "no answer");
            it = FWaiting.erase(it);
        }
        // A decision that arrives later for a dropped request finds no entry and is counted as
        // ignored.
        for (auto it = FAccess.begin(); it != FAccess.end();) {
            if (it->second.Id == id) {
                Log("controller " + std::to_string(id) + ": access request " + it->first +
                    " dropped, the controller went offline");
                it = FAccess.erase(it);
            } else {
                ++it;
            }
        }
    }
    CheckReady();
}

void TGateway::OnState(int id, const TVartekState& state)
{
    TController* c = Find(id);
    if (!c)
        return;
    // Positioning happens on the first state after start, whether the position comes from the file
    // or from the journal.
    if (!c->Positioned) {
        // A stored position was seen in the journal once; without one the
        // gateway begins with the events that come after its first look.
        if (c->Acked >= 0)
            c->Follow.SetLast(c->Acked, true);
        else {
            // For an empty journal the follower starts at -1 and no position is stored. Otherwise
            // the newest event counts as already delivered and is stored as the position.
            const bool empty = TJournalFollower::ExpectedEvents(state.FirstEvent, state.LastEvent) == 0;
            c->Follow.SetLast(empty ? -1 : state.LastEvent, !empty);
            c->Acked = empty ? -1 : state.LastEvent;
            // The positions file is marked for writing only when a position was found.
            FDirty = c->Acked >= 0;
        }
        c->Positioned = true;
        if (c->Online > 0)
            PublishStatus(*c);
        CheckReady();
    }
    // States come only while the entry's queue is empty: the block asked
    // for last has been answered or given up.
    c->BlockOut = false;
    // The window caps events held but not yet acknowledged. With a window of 256 and 250 pending,
    // at most 6 are asked, and never more than one block holds.
    const int room = FCfg.Window - int(c->Pending.size());
    const auto step = c->Follow.OnState(state.FirstEvent, state.LastEvent,
                                        std::min(room, int(VartekCapacity::Events)));
    if (step.Lost)
        Log("controller " + std::to_string(id) + ": events after " + std::to_string(step.LostAfter) +
            " were lost from its journal before they could be read; going on at " + std::to_string(step.LostNext));
    // A negative start means there is nothing to fetch this time.
    if (step.Start < 0)
        return;
    auto r = NewRequest(id);
    // BlockOut is set only when the request was both built and queued.
    if (r->GetEvents(step.Start, step.Count) && FInt.AddRequest(id, std::move(r)))
        c->BlockOut = true;
}

void TGateway::OnEvent(int id, const TVartekEvent& event)
{
    TController* c = Find(id);
    // Only events the follower accepts become pending, in the order they come.
    if (!c || !c->Follow.Accept(event.Sn))
        return;
    TPending p;
    p.Sn = event.Sn;
    p.Payload = EventPayload(*c, event);
    // The arrival stamp lets OnAcked report the time from reading an event to its acknowledgement.
    p.Arrived = FClock.nsecsElapsed();
    c->Pending.push_back(std::move(p));
    ScheduleService();
}

QByteArray TGateway::EventPayload(const TController& c, const TVartekEvent& event) const
{
    QJsonObject o;
    o["controller"] = QJsonObject{{"id", c.Rec.Id}, {"name", Text(c.Rec.Name)}};
    o["sn"] = event.Sn;
    TEventRow row;
    bool haveRow = true;
    try {
        // MakeRow can throw. Without a row the time and card are null and the data comes straight
        // from the raw event.
        row = FRows.MakeRow(event);
    } catch (const std::exception&) {
        haveRow = false;  // a stamp that is no date: the rest still goes
    }
    const std::string time = haveRow ? FormatIsoLocal(event.EvDateTime) : std::string();
    // An empty formatted time becomes null rather than "".
    o["time"] = time.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(time));
    o["code"] = event.EvCode;
    o["message"] = Text(TAppData::EventName(event.EvCode));
    // Event codes with no device kind get "device": null. Otherwise the device number is shown
    // from 1.
    const QString kind = EventDevKind(event.EvCode);
    if (kind.isEmpty())
        o["device"] = QJsonValue();
    else
        o["device"] = QJsonObject{{"kind", kind},
                                  {"number", event.Device + 1},
                                  {"name", Text(EventDevName(event.EvCode, event.Device))}};
    // The card number goes through uint32_t so a card with the high bit set stays positive, for
    // example 4294967295 and not -1.
    if (haveRow && row.CARD_NUM)
        o["card"] = QJsonObject{{"number", qint64(uint32_t(*row.CARD_NUM))},
                                {"text", Text(row.CardNumber)},
                                {"holder", Text(row.UserName)}};
    else
        o["card"] = QJsonValue();
    if (haveRow)
        o["data"] = row.EV_DATA ? QJsonValue(qint64(*row.EV_DATA)) : QJsonValue();
    else
        o["data"] = event.EvData ? QJsonValue(qint64(event.EvData)) : QJsonValue();
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void TGateway::PublishStatus(TController& c)
{
    // Nothing is published without a broker, while the state is unknown (Online below 0), or while
    // online but not yet positioned.
    if (!FMqtt || !FMqtt->Connected() || c.Online < 0 || (c.Online > 0 && !c.Positioned))
        return;
    QJsonObject o{{"id", c.Rec.Id},
                  {"name", Text(c.Rec.Name)},
                  {"online", c.Online > 0},
                  {"since", QString::fromStdString(c.Since)},
                  {"version", c.Version >= 0 ? QJsonValue(qint64(c.Version)) : QJsonValue()}};
    // Retained, so a new subscriber sees the last status at once.
    FMqtt->Publish(c.Topic + "/status", QJsonDocument(o).toJson(QJsonDocument::Compact), FCfg.Qos, true);
}

void TGateway::BrokerConnected()
{
    Log("broker " + FCfg.Host + ":" + std::to_string(FCfg.Port) + " connected");
    // Replaces the retained "offline" of the last will.
    FMqtt->Publish(FCfg.TopicPrefix + "/gateway/status", "online", FCfg.Qos, true);
    // The client is new with every connection: so are its subscriptions.
    // Commands are listened to while off as well, to count them.
    const std::string ctl = FCfg.TopicPrefix + "/controllers/+/";
    // The && stops at the first failure, so a failed relay subscription skips time-sync. Any
    // failure is logged as one line.
    bool subscribed = FMqtt->Subscribe(ctl + "cmd/relay", FCfg.Qos) && FMqtt->Subscribe(ctl + "cmd/time-sync", FCfg.Qos);
    if (FCfg.AccessDecisions)
        subscribed = FMqtt->Subscribe(ctl + "access/decision", FCfg.Qos) && subscribed;
    if (!subscribed)
        Log("broker: subscribing to the command topics failed");
    // The broker may have lost its retained messages with a restart.
    PublishDiscovery();
    // Statuses, pending events and readiness are all redone for each new connection.
    for (auto& c : FCtl)
        PublishStatus(*c);
    Service();
    CheckReady();
}

void TGateway::BrokerLost(const std::string& reason)
{
    Log("broker " + FCfg.Host + ":" + std::to_string(FCfg.Port) + " lost: " + reason);
    // The client and its queue are gone: every unacknowledged event goes
    // again, in order, once the broker is back.
    FInflight.clear();
    for (auto& c : FCtl)
        for (auto& p : c->Pending)
            p.Mid = 0;
}

void TGateway::ScheduleService()
{
    // Many calls within one turn of the event loop lead to a single Service run.
    if (FServiceDue)
        return;
    FServiceDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FServiceDue = false;
            Service();
        },
        Qt::QueuedConnection);
}

void TGateway::Service()
{
    // Nothing goes out while the link is down or stopping; the pending queues keep everything.
    if (!FMqtt || !FMqtt->Connected() || FStopping)
        return;
    for (auto& c : FCtl) {
        // Events of a controller go in journal order, skipping those in flight or already
        // acknowledged.
        for (auto& p : c->Pending) {
            if (p.Mid != 0 || p.Acked)
                continue;
            const int mid = FMqtt->Publish(c->Topic + "/events", p.Payload, FCfg.Qos, false);
            // Mid 0 means the client took nothing. The whole pass stops and the next Service
            // starts again from the front.
            if (mid == 0)
                return;
            p.Mid = mid;
            FInflight[mid] = {c.get(), p.Sn};
        }
    }
}

void TGateway::OnPublished(int mid)
{
    auto it = FInflight.find(mid);
    // Message ids not in FInflight, such as those of status or result publishes, or ones cleared
    // by BrokerLost, are ignored.
    if (it == FInflight.end())
        return;
    TController* c = it->second.first;
    const int sn = it->second.second;
    FInflight.erase(it);
    for (auto& p : c->Pending)
        if (p.Mid == mid && p.Sn == sn && !p.Acked) {
            p.Acked = true;
            ++c->Published;
            if (OnAcked)
                OnAcked(c->Rec.Id, sn, FClock.nsecsElapsed() - p.Arrived);
        }
    // The stored position only moves over an unbroken run of acknowledged
    // events, so that a restart never skips one.
    bool moved = false;
    // With pending 10, 11 and 12 where only 11 is acknowledged, nothing moves. When 10 is
    // acknowledged, 10 and 11 both leave and the position becomes 11.
    while (!c->Pending.empty() && c->Pending.front().Acked) {
        c->Acked = c->Pending.front().Sn;
        c->Pending.pop_front();
        moved = true;
    }
    if (moved)
        FDirty = true;
}

void TGateway::CheckReady()
{
    // Ready fires once per run, and only while the broker is connected.
    if (FReady || !FMqtt || !FMqtt->Connected())
        return;
    for (auto& c : FCtl)
        if (c->Online < 0 || (c->Online > 0 && !c->Positioned))
            return;
    FReady = true;
    Log("ready");
    if (OnReady)
        OnReady();
}

std::unique_ptr<TVartekRequest> TGateway::NewRequest(int id)
{
    auto r = std::make_unique<TVartekRequest>();
    // An id without a list item gives a request with no address or authorization.
    if (TVartekListItem* item = FList.Find(id)) {
        r->SetAddress(item->Addr);
        r->SetAuthorization(item->Auth);
    }
    return r;
}

void TGateway::NoteIgnoredCommand(const std::string& topic)
{
    ++FCount.CommandsIgnored;
    // A client that keeps sending must not fill the journal: one line a
    // minute at most.
    const qint64 now = FClock.elapsed();
    // A negative stamp means never logged, so the first ignored command is always logged. After
    // that at most one line per 60000 ms, though the counter grows every time.
    if (FIgnoredLoggedAt >= 0 && now - FIgnoredLoggedAt < 60000)
        return;
    FIgnoredLoggedAt = now;
    Log(topic + ": commands are off, ignored (" + std::to_string(FCount.CommandsIgnored) + " so far)");
}

void TGateway::OnMessage(const std::string& topic, const QByteArray& payload, bool retained)
{
    const std::string head = FCfg.TopicPrefix + "/controllers/";
    // Expected topic is PREFIX/controllers/ID/LEAF; "vartek/controllers/7/cmd/relay" gives idText
    // "7" and leaf "cmd/relay".
    if (topic.rfind(head, 0) != 0)
        return;
    const std::string rest = topic.substr(head.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return;
    const std::string idText = rest.substr(0, slash);
    const std::string leaf = rest.substr(slash + 1);
    const bool command = leaf == "cmd/relay" || leaf == "cmd/time-sync";
    if (!command && leaf != "access/decision")
        return;
    // A disabled feature is checked before the retained flag, so disabled commands are counted as
    // ignored, never as refused.
    if (command && !FCfg.Commands) {
        NoteIgnoredCommand(topic);
        return;
    }
    if (!command && !FCfg.AccessDecisions)
        return;
    // A retained command would run again with every connection.
    if (retained) {
        Log(topic + ": retained message, not acted upon");
        if (command)
            ++FCount.CommandsRefused;
        else
            ++FCount.DecisionsIgnored;
        return;
    }
    bool ok = false;
    // A non-numeric id gives ok false and counts as an unknown controller, just like an id that is
    // not in the directory.
    const int id = QString::fromStdString(idText).toInt(&ok);
    TController* c = ok ? Find(id) : nullptr;
    if (!c) {
        ++FCount.UnknownController;
        Log(topic + ": no controller " + idText + " in the directory, ignored");
        return;
    }
    if (command)
        OnCommand(*c, leaf.substr(4), payload);
    else
        OnDecision(id, payload);
}

void TGateway::OnCommand(TController& c, const std::string& command, const QByteArray& payload)
{
    const int id = c.Rec.Id;
    auto r = NewRequest(id);
    std::string error;
    bool built = false;
    std::string what = command;
    if (command == "relay") {
        int relay = 0, cmd = 0, pulse = 0;
        // Builds a readable description, for example relay 2 pulse 5/10 s for relay 2 with a
        // 5-tenths pulse.
        if (ParseRelay(payload, relay, cmd, pulse, error)) {
            built = r->RelayCtl(cmd, relay, pulse);
            static const char* const names[] = {"", "off", "on", "pulse"};
            what = "relay " + std::to_string(relay + 1) + " " + names[cmd] +
                   (cmd == 3 ? " " + std::to_string(pulse) + "/10 s" : std::string());
        }
    } else if (!payload.trimmed().isEmpty() && !QJsonDocument::fromJson(payload).isObject()) {
        // The wish is all: an empty payload or a JSON object.
        error = "not a JSON object";
    } else {
        // The payload is only checked for shape; nothing in an object is used, and the controller
        // gets the gateway's current time.
        built = r->SetTime(Now());
    }
    // Checks run in order: payload, build, online, queue. The first failure is the one reported.
    if (error.empty() && !built)
        error = "request not built";
    // A command queued for a silent controller would run whenever it comes
    // back, long after anyone waits for it.
    if (error.empty() && c.Online != 1)
        error = "controller offline";
    if (error.empty()) {
        // The raw pointer and code are taken before the request is moved; OnAnswer matches replies
        // by that pointer identity.
        const TVartekRequest* raw = r.get();
        const int code = r->GetCode();
        if (FInt.AddRequest(id, std::move(r))) {
            // The deadline is the larger of 3000 ms and ten reply waits; with ReplyWaitMs 550 that
            // is 5500 ms.
            FWaiting.push_back({id, raw, code, command, FClock.elapsed() + std::max(3000, 10 * FCfg.ReplyWaitMs)});
            Log("controller " + std::to_string(id) + ": " + what);
            return;
        }
        error = "not queued";
    }
    ++FCount.CommandsRefused;
    Log("controller " + std::to_string(id) + ": " + command + " refused: " + error);
    PublishResult(c, command, error);
}

void TGateway::PublishResult(const TController& c, const std::string& command, const std::string& error)
{
    // Results are not retained and are lost while the broker is down.
    if (!FMqtt || !FMqtt->Connected())
        return;
    QJsonObject o{{"command", QString::fromStdString(command)},
                  {"ok", error.empty()},
                  {"error", error.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(error))}};
    FMqtt->Publish(c.Topic + "/cmd/result", QJsonDocument(o).toJson(QJsonDocument::Compact), FCfg.Qos, false);
}

void TGateway::OnAnswer(int id, const TVartekRequest* request, int code, int error)
{
    if (!request)
        return;
    // Only replies to requests in FWaiting count. Version and events requests never enter it and
    // fall through.
    auto it = std::find_if(FWaiting.begin(), FWaiting.end(), [&](const TWaitingReply& w) {
        return w.Id == id && w.Request == request && w.Code == code;
    });
    if (it == FWaiting.end())
        return;
    const TWaitingReply w = *it;
    FWaiting.erase(it);
    std::string text;
    // -2 marks success; any other value is the controller's error code.
    if (error != -2)
        text = "refused by the controller: error " + std::to_string(error) + " (" +
               VartekErrorText(error).toStdString() + ")";
    // An empty command marks an access decision, which is logged only when refused and publishes
    // no result.
    if (w.Command.empty()) {
        if (!text.empty())
            Log("controller " + std::to_string(id) + ": access decision " + text);
        return;
    }
    Log("controller " + std::to_string(id) + ": " + w.Command + (text.empty() ? " done" : " " + text));
    if (TController* c = Find(id))
        PublishResult(*c, w.Command, text);
}

void TGateway::OnAccessAck(int id, const TVartekAccessAck& ack)
{
    TController* c = Find(id);
    // Access requests are ignored entirely when access decisions are off.
    if (!c || !FCfg.AccessDecisions)
        return;
    // The poller reports a waiting card once, however often the controller
    // repeats it; one that is still undecided here is not asked again.
    for (const auto& [rid, a] : FAccess)
        if (a.Id == id && a.Card == ack.CardNum && a.Reader == ack.RdrNum)
            return;
    ++FCount.AccessRequests;
    // Ids look like PREFIX-ID-SERIAL; the serial counts up through the whole run.
    const std::string rid = FAccessPrefix + "-" + std::to_string(id) + "-" + std::to_string(++FAccessSerial);
    // The request waits for its deadline even when the broker is down and nothing is published,
    // and then falls to the default.
    FAccess[rid] = {id, ack.CardNum, ack.RdrNum, ack.EvCode, FClock.elapsed() + FCfg.AccessTimeoutMs};
    // Holders are looked up by the card number as a signed 32-bit key, as the map was filled.
    const QString holder = FUsers.value(int32_t(ack.CardNum));
    QJsonObject o{{"card", qint64(ack.CardNum)},
                  {"reader", ack.RdrNum + 1},
                  {"holder", Text(holder)},
                  {"request_id", QString::fromStdString(rid)}};
    Log("controller " + std::to_string(id) + ": card " + std::to_string(ack.CardNum) + " waits at reader " +
        std::to_string(ack.RdrNum + 1) + ", request " + rid);
    if (FMqtt && FMqtt->Connected())
        FMqtt->Publish(c->Topic + "/access/request", QJsonDocument(o).toJson(QJsonDocument::Compact), FCfg.Qos,
                       false);
}

void TGateway::OnDecision(int id, const QByteArray& payload)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &pe);
    // Even a failed parse gives an object here; the checks below reject it.
    const QJsonObject o = doc.object();
    if (pe.error != QJsonParseError::NoError || !doc.isObject() || !o["request_id"].isString() ||
        !o["grant"].isBool()) {
        ++FCount.DecisionsIgnored;
        Log("controller " + std::to_string(id) + ": decision ignored: not {\"request_id\": text, \"grant\": true|false}");
        return;
    }
    const std::string rid = o["request_id"].toString().toStdString();
    auto it = FAccess.find(rid);
    // A decision must name a waiting request of the same controller as its topic.
    if (it == FAccess.end() || it->second.Id != id) {
        ++FCount.DecisionsIgnored;
        Log("controller " + std::to_string(id) + ": decision for " + rid + " ignored: unknown or already decided");
        return;
    }
    Decide(rid, o["grant"].toBool(), false);
}

void TGateway::Decide(const std::string& requestId, bool grant, bool byDefault)
{
    auto it = FAccess.find(requestId);
    if (it == FAccess.end())
        return;
    const TAccessWait a = it->second;
    // Erased before the request is built, so a second decision for the same id finds nothing.
    FAccess.erase(it);
    // The controller journals the code it is given: 0 grants, a refusal
    // keeps the controller's own reason when it had one.
    const int code = grant ? 0 : (a.Proposed >= 1 && a.Proposed <= 8 ? a.Proposed : 2);
    auto r = NewRequest(a.Id);
    const TVartekRequest* raw = r.get();
    const bool queued = r->AccessControl(int(a.Card), a.Reader, code) && FInt.AddRequest(a.Id, std::move(r));
    if (queued)
        FWaiting.push_back({a.Id, raw, VartekCmd::AccessControl, {}, FClock.elapsed() + std::max(3000, 10 * FCfg.ReplyWaitMs)});
    Log("controller " + std::to_string(a.Id) + ": request " + requestId + (grant ? " granted" : " denied") +
        (byDefault ? " by default (no decision in time)" : "") + (queued ? "" : ", but not queued"));
}

void TGateway::CheckDeadlines()
{
    const qint64 now = FClock.elapsed();
    for (auto it = FWaiting.begin(); it != FWaiting.end();) {
        if (it->Deadline > now) {
            ++it;
            continue;
        }
        const TWaitingReply w = *it;
        it = FWaiting.erase(it);
        Log("controller " + std::to_string(w.Id) + ": " + (w.Command.empty() ? "access decision" : w.Command) +
            ": no answer");
        // Only commands publish "no answer"; expired access decisions are only logged.
        if (TController* c = Find(w.Id); c && !w.Command.empty())
            PublishResult(*c, w.Command, "no answer");
    }
    // Expired ids are gathered first because Decide erases from FAccess.
    std::vector<std::string> due;
    for (const auto& [rid, a] : FAccess)
        if (a.Deadline <= now)
            due.push_back(rid);
    for (const auto& rid : due) {
        ++FCount.AccessDefaults;
        // Each request decided here is counted as a default and gets the configured grant or
        // refusal.
        Decide(rid, FCfg.AccessDefaultGrant, true);
    }
}

void TGateway::PublishDiscovery()
{
    if (!FCfg.HomeAssistantDiscovery)
        return;
    // The node id keeps two gateways of one broker (other prefixes) apart.
    QString node = QString::fromStdString(FCfg.TopicPrefix);
    // Everything but ASCII letters and digits becomes '_', so prefix "site-a" gives node "site_a".
    for (QChar& ch : node)
        if (!ch.isLetterOrNumber() || ch.unicode() > 127)
            ch = '_';
    // Every entity is available only while the gateway status is "online".
    const QString avail = QString::fromStdString(FCfg.TopicPrefix + "/gateway/status");
    for (auto& c : FCtl) {
        const QString id = QString::number(c->Rec.Id);
        const QString base = node + "_controller_" + id;
        const QString topic = QString::fromStdString(c->Topic);
        const QJsonObject device{{"identifiers", QJsonArray{base}},
                                 {"name", c->Rec.Name.isEmpty() ? "Controller " + id : c->Rec.Name},
                                 {"manufacturer", "Vartek"},
                                 {"model", "access controller"},
                                 {"via_device", node + "_gateway"}};
        const QJsonObject online{{"name", "Online"},
                                 {"unique_id", base + "_online"},
                                 {"device_class", "connectivity"},
                                 {"state_topic", topic + "/status"},
                                 {"value_template", "{{ 'ON' if value_json.online else 'OFF' }}"},
                                 {"payload_on", "ON"},
                                 {"payload_off", "OFF"},
                                 {"availability_topic", avail},
                                 {"payload_available", "online"},
                                 {"payload_not_available", "offline"},
                                 {"device", device}};
        const QJsonObject last{{"name", "Last event"},
                               {"unique_id", base + "_last_event"},
                               {"icon", "mdi:door"},
                               {"state_topic", topic + "/events"},
                               {"value_template", "{{ value_json.message }}"},
                               {"json_attributes_topic", topic + "/events"},
                               {"availability_topic", avail},
                               {"payload_available", "online"},
                               {"payload_not_available", "offline"},
                               {"device", device}};
        const std::string head = FCfg.HomeAssistantPrefix + "/";
        const std::string object = "/" + node.toStdString() + "/controller_" + id.toStdString();
        // Two retained config messages per controller, an online sensor and a last-event sensor,
        // resent on every connect.
        FMqtt->Publish(head + "binary_sensor" + object + "_online/config",
                       QJsonDocument(online).toJson(QJsonDocument::Compact), FCfg.Qos, true);
        FMqtt->Publish(head + "sensor" + object + "_last_event/config",
                       QJsonDocument(last).toJson(QJsonDocument::Compact), FCfg.Qos, true);
    }
}

int TGateway::MetricsPort() const
{
    // 0 when metrics are off.
    return FMetrics ? FMetrics->Port() : 0;
}

QByteArray TGateway::MetricsText() const
{
    TMetricsText m;
    int online = 0;
    quint64 published = 0;
    size_t backlog = 0;
    // Totals over all controllers; the backlog is every event still pending.
    for (const auto& c : FCtl) {
        online += c->Online > 0;
        published += c->Published;
        backlog += c->Pending.size();
    }
    m.Family("vartek_gateway_controllers", "gauge", "Controllers of the directory.");
    m.Sample("vartek_gateway_controllers", double(FCtl.size()));
    m.Family("vartek_gateway_controllers_online", "gauge", "Controllers that answer.");
    m.Sample("vartek_gateway_controllers_online", online);
    m.Family("vartek_gateway_broker_connected", "gauge", "1 while the broker connection is up.");
    m.Sample("vartek_gateway_broker_connected", FMqtt && FMqtt->Connected() ? 1 : 0);
    m.Family("vartek_gateway_events_published_total", "counter",
             "Events the broker acknowledged, all controllers.");
    m.Sample("vartek_gateway_events_published_total", double(published));
    m.Family("vartek_gateway_publish_backlog", "gauge",
             "Events read from the journals and not yet acknowledged by the broker.");
    m.Sample("vartek_gateway_publish_backlog", double(backlog));

    struct TPer {
        const char* Name;
        const char* Type;
        const char* Help;
        std::function<double(const TController&, const TVartekListItem*)> Value;
    };
    const TPer per[] = {
        {"vartek_gateway_controller_online", "gauge", "1 while the controller answers.",
         [](const TController& c, const TVartekListItem*) { return c.Online > 0 ? 1.0 : 0.0; }},
        {"vartek_gateway_controller_events_published_total", "counter",
         "Events of the controller the broker acknowledged.",
         [](const TController& c, const TVartekListItem*) { return double(c.Published); }},
        {"vartek_gateway_controller_publish_backlog", "gauge",
         "Events of the controller read and not yet acknowledged by the broker.",
         [](const TController& c, const TVartekListItem*) { return double(c.Pending.size()); }},
        {"vartek_gateway_controller_replies_total", "counter", "Replies taken from the controller.",
         [](const TController&, const TVartekListItem* i) { return i ? double(i->Replies) : 0.0; }},
        {"vartek_gateway_controller_timeouts_total", "counter", "Requests to the controller left without a reply.",
         [](const TController&, const TVartekListItem* i) { return i ? double(i->Timeouts) : 0.0; }},
        {"vartek_gateway_controller_bad_frames_total", "counter",
         "Frames refused: checksum, length or another controller's address.",
         [](const TController&, const TVartekListItem* i) { return i ? double(i->BadFrames) : 0.0; }},
    };
    for (const auto& f : per) {
        m.Family(f.Name, f.Type, f.Help);
        for (const auto& c : FCtl)
            m.Sample(f.Name, f.Value(*c, FList.Find(c->Rec.Id)), "controller=\"" + std::to_string(c->Rec.Id) + "\"");
    }

    // broker and help are parallel by index and must keep the same order and length.
    const std::pair<const char*, long> broker[] = {
        {"vartek_gateway_commands_ignored_total", FCount.CommandsIgnored},
        {"vartek_gateway_commands_refused_total", FCount.CommandsRefused},
        {"vartek_gateway_unknown_controller_total", FCount.UnknownController},
        {"vartek_gateway_access_requests_total", FCount.AccessRequests},
        {"vartek_gateway_access_defaults_total", FCount.AccessDefaults},
        {"vartek_gateway_decisions_ignored_total", FCount.DecisionsIgnored},
    };
    const char* const help[] = {
        "Commands received while commands are off.",
        "Commands refused: malformed, retained, or the controller offline.",
        "Commands or decisions naming no controller of the directory.",
        "Cards that waited for a decision.",
        "Access requests decided by access_default after the timeout.",
        "Decisions ignored: malformed, retained, unknown or already decided.",
    };
    for (size_t i = 0; i < std::size(broker); ++i) {
        m.Family(broker[i].first, "counter", help[i]);
        m.Sample(broker[i].first, double(broker[i].second));
    }
    return m.Take();
}
