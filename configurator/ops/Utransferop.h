// What the configuration download and upload share: the controller link,
// the status line, the progress bar, and an end that is delivered only after
// the component's tick has returned (closing the link from inside one of its
// own event handlers would pull the poller out from under itself).
#pragma once

#include "Uvartekconnection.h"

#include <QObject>
#include <QString>

#include <memory>

#include <cstdint>
#include <vector>

class TTransferOp : public QObject {
    Q_OBJECT
public:
    enum TMessageKind { MsgInformation, MsgError };

    // A request the operation sent (polls and clock readings of the link
    // itself are left out): command code and the bytes after the
    // authorization block.
    struct TSentRequest {
        int Code = 0;
        std::vector<uint8_t> Own;
    };

    static inline const QString TextConnecting = QStringLiteral("Подключаемся...");
    static inline const QString TextNoLink = QStringLiteral("Нет связи с контроллером.");

    explicit TTransferOp(const TVartekRec& rec, QObject* parent = nullptr);
    ~TTransferOp() override;

    // Host settings; set them before Start. Timer interval 0: no timer, the
    // owner calls Connection().Tick().
    TVartekConnection& Connection() { return FConn; }
    const TVartekRec& Rec() const { return FConn.Rec(); }

    // Opens the link and begins. False when the record cannot make a link;
    // the operation has then finished with an error message.
    bool Start();
    // Ends at once with the result cancel (no message); nothing is applied.
    void Cancel();

    int State() const { return FState; }
    QString StatusText() const { return FStatus; }
    bool StatusVisible() const { return FStatusVisible; }
    int Progress() const { return FProgress; }
    bool ProgressEnabled() const { return FProgressEnabled; }
    bool Finished() const { return FFinished; }
    bool Ok() const { return FOk; }
    QString LastMessage() const { return FMessage; }
    const std::vector<TSentRequest>& Sent() const { return FSent; }

signals:
    void StateChanged(int state);
    void StatusChanged(const QString& text, bool visible);
    void ProgressChanged(int percent);
    void ProgressEnabledChanged(bool enabled);
    // A message for the operator; shown before Done.
    void Message(int kind, const QString& text);
    void Done(bool ok);

protected:
    // Called by Start once the link is open.
    virtual void Begin() = 0;
    // A request left for the controller.
    virtual void RequestSent(int /*code*/) {}
    // States whose exchanges replies pace (see TVartekConnection::SetBulk).
    virtual bool BulkState(int /*state*/) const { return false; }

    // State 0 is idle in every operation: status hidden, bar disabled.
    void SetState(int state);
    void SetStatus(const QString& text);
    void SetProgress(int percent);
    void EnableProgress(bool enabled);
    // Queues a built request; false when the link refused it.
    bool Queue(std::unique_ptr<TVartekRequest> request);
    // Ends the operation: state idle now, the link closed, the message and
    // the result once the tick in progress has returned.
    void Finish(bool ok, int kind = MsgInformation, const QString& text = QString());
    // Inside an event handler of the component.
    bool InHandler() const { return FDepth > 0; }

    // Runs an event handler with the depth counted, so that Finish knows it
    // must wait for the tick to return.
    struct THandlerScope {
        explicit THandlerScope(TTransferOp& op) : Op(op) { ++Op.FDepth; }
        ~THandlerScope() { --Op.FDepth; }
        TTransferOp& Op;
    };

private:
    void Deliver();

    TVartekConnection FConn;
    int FState = 0;
    QString FStatus;
    bool FStatusVisible = false;
    int FProgress = 0;
    bool FProgressEnabled = false;
    int FDepth = 0;
    bool FPending = false;
    bool FFinished = false;
    bool FOk = false;
    int FKind = MsgInformation;
    QString FMessage;
    std::vector<TSentRequest> FSent;
};
