// Reading a controller's whole event journal: connect, ask the status for the
// oldest and newest serial numbers, queue every GetEvents block at once and
// store the events as they come. A link that comes back or an error reply
// starts the reading again from an empty table.
#pragma once

#include "Ueventstable.h"
#include "Uvartekconnection.h"

#include <QObject>
#include <QString>

#include <vector>

class TVartekEventsOp : public QObject {
    Q_OBJECT
public:
    enum TState { Connecting, AskingStatus, Fetching, Idle };
    Q_ENUM(TState)

    static constexpr int BlockSize = 85;

    explicit TVartekEventsOp(const TVartekRec& rec, QObject* parent = nullptr);
    ~TVartekEventsOp() override;

    TVartekConnection& Connection() { return FConn; }
    TEventsTable& Events() { return FEvents; }
    const TEventsTable& Events() const { return FEvents; }

    // Opens the link and starts waiting for it (false when the record makes
    // no entry; the reason is in the status line).
    bool Start();
    // Stops the timer and deactivates the component.
    void Stop();

    TState State() const { return FState; }
    QString StatusText() const { return FStatus; }
    int Expected() const { return FExpected; }
    int Received() const { return FReceived; }
    int Progress() const { return FExpected > 0 ? int(qint64(FReceived) * 100 / FExpected) : 0; }
    // Start serial numbers of the GetEvents requests of the current reading.
    const std::vector<int>& QueuedStarts() const { return FStarts; }

    // Serial numbers of the oldest and newest event -> how many the journal holds.
    static int ExpectedEvents(int first, int last);

signals:
    void StateChanged(int state);
    void StatusChanged(const QString& text);
    void ProgressChanged(int percent);

private:
    void OnComm(int online);
    void OnState(const TVartekState& state);
    void OnEvent(const TVartekEvent& event);
    void OnError(int error, TVartekRequest* request);
    void SetState(TState state);
    void SetStatus(const QString& text);

    TVartekConnection FConn;
    TEventsTable FEvents;
    TState FState = Connecting;
    QString FStatus;
    int FExpected = 0;
    int FReceived = 0;
    int FLastPercent = -1;
    std::vector<int> FStarts;
};
