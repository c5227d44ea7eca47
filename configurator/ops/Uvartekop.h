// The one contract of every controller operation: Start, Cancel, a status
// line, a progress bar, operator messages and one result at the end. Each
// operation owns its link to one controller; dialogs, the command-line tool
// and any other host bind to these signals only.
#pragma once

#include "Datetime.h"
#include "Ulinksettings.h"
#include "Uopresult.h"
#include "Uvartekconnection.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TVartekRequest;

class TVartekOperation : public QObject {
    Q_OBJECT
public:
    static QString TextConnecting() { return tr("Подключаемся..."); }
    static QString TextNoLink() { return tr("Нет связи с контроллером."); }
    static QString TextLinkBack() { return tr("Связь восстановлена. "); }

    // A request the operation sent (polls and clock readings of the link
    // itself are left out): command code and the bytes after the
    // authorization block.
    struct TSentRequest {
        int Code = 0;
        std::vector<uint8_t> Own;
    };

    TVartekOperation(const TVartekRec& rec, const TLinkSettings& link, QObject* parent = nullptr);
    ~TVartekOperation() override;

    TVartekConnection& Conn() { return FConn; }
    const TVartekRec& Rec() const { return FConn.Rec(); }

    // Opens the link and begins. False when the record makes no link; the
    // operation has then finished (LocalError, with the reason).
    bool Start();
    // Ends with Cancelled and no message; nothing further is sent. An
    // operation that must put something back first ends once it has.
    virtual void Cancel();
    // A program that cannot wait for the link to come back: the loss of the
    // link ends the operation (NoLink, or LinkLost once it had answered).
    void SetStopOnLinkLoss(bool stop) { FStopOnLinkLoss = stop; }
    // The controller has answered since the start.
    bool Answered() const { return FAnswered; }
    // A lost link does not end it: it waits, up to the link's silence limit.
    bool SurvivesLinkLoss() const { return Recovers(); }
    // One step of the link (what the timer does).
    void Tick() { FConn.Tick(); }

    bool Running() const { return FConn.IsOpen() && !FEnding; }
    bool IsFinished() const { return FFinished; }
    const TOpResult& Result() const { return FResult; }
    int State() const { return FState; }
    QString StatusText() const { return FStatus; }
    bool StatusVisible() const { return FStatusVisible; }
    int Progress() const { return FProgress; }
    bool ProgressEnabled() const { return FProgressEnabled; }
    // The text of the last message, the end's included.
    QString LastMessage() const { return FLastMessage; }
    const std::vector<TSentRequest>& Sent() const { return FSent; }

    // The computer's clock; tests set their own.
    void SetClock(std::function<TDateTime()> clock) { FClock = std::move(clock); }
    TDateTime ComputerTime() const { return FClock ? FClock() : Now(); }
    // Delays are counted in timer ticks of the link's period.
    int TicksFor(int ms) const { return FConn.Link().TicksFor(ms); }

    // The date-time pattern of the dialogs: day/month/year hours:minutes:
    // seconds with the system's date separator.
    static QString FormatDateTime(TDateTime value);
    static QString DateSeparator();

signals:
    void StateChanged(int state);
    // The status line: its text and whether it is shown.
    void StatusChanged(const QString& text, bool visible);
    // The progress bar: its value and whether it is enabled.
    void ProgressChanged(int percent, bool enabled);
    // Something for the operator (a message box in a dialog); the end's own
    // message comes just before Finished.
    void Message(const QString& text, TOpIcon kind);
    void Finished(const TOpResult& result);

protected:
    // Called by Start once the link is open.
    virtual void Begin() = 0;
    // A request left for the controller.
    virtual void RequestSent(int /*code*/) {}
    // States that wait for the controller's replies, which then pace them
    // (see TVartekConnection::SetBulk); not those that wait for the operator
    // or only keep an idle controller in view.
    virtual bool BulkState(int /*state*/) const { return false; }
    // Whether the loss of the link now ends the operation when it stops on
    // link loss (an operation that restarts the controller expects it).
    virtual bool LinkLossEnds() const { return true; }
    // The state an ended operation is left in.
    virtual int IdleState() const { return 0; }
    // Sets the link's bulk phase after a change of state.
    virtual void UpdateBulk() { FConn.SetBulk(!FEnding && BulkState(FState)); }
    // An operation that survives a lost link: what was outstanding is
    // queued again when the controller answers again, and it gives up only
    // when cancelled or after the link's silence limit.
    virtual bool Recovers() const { return false; }
    // The end's text when the silence limit is reached.
    virtual QString SilenceText() const { return TextNoLink(); }
    // A poll was answered, by the state or by an access request: either
    // shows the controller alive and free for the next step.
    virtual void PollAnswered() {}
    // The card waiting at a reader, for the operator; empty when none.
    QString WaitingCardText() const;
    // An operation that needs the state gives up after this many polls in
    // a row answered by the same waiting card (the controller keeps it
    // until an access host decides).
    static constexpr int WaitingCardPolls = 3;
    bool CardKeepsWaiting() const;

    void SetState(int state);
    void SetStatus(const QString& text, bool visible = true);
    void HideStatus();
    void SetProgress(int percent);
    void EnableProgress(bool enabled);
    // A request addressed to this controller, or null while the link is closed.
    std::unique_ptr<TVartekRequest> NewRequest() const;
    // Queues a built request; false when the link refused it.
    bool Queue(std::unique_ptr<TVartekRequest> request);
    // A message while the operation goes on.
    void Notify(const QString& text, TOpIcon kind = TOpIcon::Error);
    // Ends the operation: the link closes now, the message and the result
    // follow once the link's step in progress has returned.
    void Finish(TOpResult result);
    // The end has been decided (Finish called), delivered or not.
    bool Ending() const { return FEnding; }

private:
    void Deliver();
    void CheckSilence();
    void LinkChanged(bool online);

    TVartekConnection FConn;
    std::function<TDateTime()> FClock;
    int FState = 0;
    QString FStatus;
    bool FStatusVisible = false;
    int FProgress = 0;
    bool FProgressEnabled = false;
    bool FEnding = false;
    bool FStopOnLinkLoss = false;
    bool FAnswered = false;
    bool FLost = false;
    // The last status that was not the loss of the link.
    QString FPhaseStatus;
    bool FFinished = false;
    TOpResult FResult;
    QString FLastMessage;
    std::vector<TSentRequest> FSent;
};
