// The link of one operation to one controller: its own registry holding the
// entry built from the directory record, its own interface component and its
// own polling timer. Every operation (and the command-line tool) opens the
// controller through this, so the opening, the tick and the filtering of
// events by controller id exist once.
#pragma once

#include "Ulinksettings.h"
#include "Uvrkconfig.h"
#include "Vartekint.h"
#include "Varteklist.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
class TVartekListItem;
class TVartekReply;
class TVartekRequest;

class TVartekConnection : public QObject {
    Q_OBJECT
public:
    explicit TVartekConnection(const TVartekRec& rec, QObject* parent = nullptr);
    ~TVartekConnection() override;

    // The host's link settings, taken whole before Open. The single setters
    // change one of them (tests).
    void SetLink(const TLinkSettings& link);
    const TLinkSettings& Link() const { return FLink; }
    void SetBasePort(int port) { FLink.BasePort = port; }
    int BasePort() const { return FLink.BasePort; }
    void SetTimerInterval(int ms) { FLink.Period = ms; }
    int TimerInterval() const { return FLink.Period; }
    void SetLogDir(const std::string& dir) { FLink.LogDir = dir; }
    void SetLocalAddress(const std::string& address) { FLink.LocalAddress = address; }

    // Builds the entry, creates the pollers, activates the component and
    // starts the timer. False (with ErrorText) when the record cannot make an
    // entry (an address that is not an IPv4 address, for example) or the
    // local end cannot be opened (ChannelFailed: every local UDP port of the
    // range is taken, or the port cannot be bound at all).
    bool Open();
    bool ChannelFailed() const { return FChannelFailed; }
    // The local UDP port the link took (the next free one of the range when
    // the first is taken); 0 while closed or without a UDP channel.
    int LocalPort() const;
    // Stops the timer and deactivates the component: pollers, channels and
    // every queued request are gone afterwards. Called from a handler while
    // the component is on the stack (a tick or a drain), the link is closed
    // at once (no more events, nothing sent) and the component goes when it
    // has returned.
    void Close();
    bool IsOpen() const { return FOpen; }
    QString ErrorText() const { return FError; }

    // One step of the protocol: timer off, component tick (exceptions
    // swallowed), timer on again. Emits Ticked(true) afterwards.
    void Tick();
    // Timer ticks (Tick calls), not the steps run by arriving replies.
    int TickCount() const { return FTicks; }
    // True while the component's tick runs (its events come from there).
    bool InTick() const { return FInTick; }
    // Runs fn once the outermost step of the component (tick, reply step or
    // drain) has returned, at once when none runs: an operation ends there,
    // so that whoever learns of the end may close or destroy it (the poller
    // raising the event must outlive the event).
    void AfterStep(std::function<void()> fn);
    // Delivers the datagrams waiting on the channels now (replies pace a
    // transfer instead of the timer); a Close from a handler waits as in a tick.
    void Drain();

    // Reply pacing (the program's setting, on by default): while it is on
    // and the operation is in a bulk phase (any phase that waits for the
    // controller), a reply from the controller runs a step at once (the
    // poller's descriptors are watched, a serial line's too) instead of
    // waiting for the timer. Such a step never counts toward a timeout and
    // emits Ticked(false). Outside bulk phases only the timer ticks, so an
    // idle controller is polled at the timer's pace.
    void SetReplyPaced(bool on);
    bool ReplyPaced() const { return FLink.ReplyPaced; }
    // Set by the operation on entering its bulk phase, cleared on leaving;
    // the loss of the link clears it too.
    void SetBulk(bool on);
    bool Bulk() const { return FBulk; }
    // True while arriving replies run steps.
    bool Watching() const { return !FNotifiers.empty(); }
    // Steps run by arriving replies.
    int DataSteps() const { return FDataSteps; }

    // Queues a request for the controller; the connection owns it afterwards
    // (a request that cannot be queued is destroyed). False when not queued.
    bool AddRequest(TVartekRequest* request);
    bool AddRequest(std::unique_ptr<TVartekRequest> request) { return AddRequest(request.release()); }
    // A request addressed to this controller (bus address, authorization).
    std::unique_ptr<TVartekRequest> NewRequest() const;

    // Keeps a copy of every request queued until its reply has come: when
    // the link is lost (the entry's queues are emptied) and comes back,
    // what was outstanding is queued again, in its order. Off by default.
    void SetRequeue(bool on) { FRequeue = on; }
    bool Requeue() const { return FRequeue; }
    // Requests queued and not answered yet (while requeueing).
    int Outstanding() const { return static_cast<int>(FOutstanding.size()); }
    // Timer ticks since the controller's last reply.
    int SilentTicks() const { return FSilentTicks; }
    // A card waits at a reader for the host's decision: the controller
    // answers polls with its access request instead of its state.
    struct TWaitingCard {
        uint32_t CardNum = 0;
        int RdrNum = 0;  // 0..3
        // Polls answered so in a row.
        int Replies = 0;
    };
    const TWaitingCard* WaitingCard() const { return FWaiting.Replies > 0 ? &FWaiting : nullptr; }
    // Called inside the step: a poll was answered (state or access
    // request), and every timer tick (with the silent ticks).
    std::function<void()> OnPollAnswered;
    std::function<void()> OnTimerTick;

    const TVartekRec& Rec() const { return FRec; }
    int Id() const { return FRec.Id; }
    // Null until Open.
    TVartekListItem* Item() const;
    TVartekInt& Int() { return FInt; }

    // The operation's handlers: called only for this controller's Id (the
    // search and raw-data notifications have no id and pass as they are).
    TVartekEvents Events;

signals:
    // After every step: timerTick is false for a step run by a reply.
    void Ticked(bool timerTick);
    // The controller answers again, or has fell silent (after the
    // operation's own handler of the same event).
    void LinkChanged(bool online);

private:
    void InstallFilters();
    // Watches the current descriptors while pacing applies, else none.
    void UpdateWatch();
    void ClearWatch();
    void DataStep(int fd);
    void Leave();
    void Release();
    // Last thing of a step: the calls AfterStep left (this may be gone after).
    void RunDeferred();
    // A reply to a request of this controller, before it is dispatched.
    void NoteReply(TVartekReply* reply);
    void RequeueOutstanding();

    TVartekRec FRec;
    TVartekList FList;
    TVartekInt FInt;
    QTimer FTimer;
    TLinkSettings FLink;
    bool FOpen = false;
    bool FChannelFailed = false;
    bool FInTick = false;
    int FDepth = 0;  // tick and drain calls into the component now running
    bool FReleaseLater = false;
    int FTicks = 0;
    bool FBulk = false;
    // Set when a reply step took nothing from a descriptor that stays
    // readable (a serial line still sending): watching waits for the timer.
    bool FMuted = false;
    int FDataSteps = 0;
    std::vector<QSocketNotifier*> FNotifiers;
    std::vector<int> FWatched;
    QString FError;
    std::vector<std::function<void()>> FDeferred;
    struct TOutstanding {
        const TVartekRequest* Queued;  // the entry's request; gone once answered
        std::unique_ptr<TVartekRequest> Copy;
    };
    bool FRequeue = false;
    bool FRequeueDue = false;
    std::vector<TOutstanding> FOutstanding;
    int FSilentTicks = 0;
    TWaitingCard FWaiting;
};
