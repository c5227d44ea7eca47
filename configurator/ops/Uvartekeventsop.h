// Reading a controller's whole event journal: connect, ask the status for the
// oldest and newest serial numbers, queue every GetEvents block at once and
// store the events as they come. In the journal window a link that comes
// back or an error reply starts the reading again from an empty table; read
// once (the command-line tool), the first reading ends the operation.
#pragma once

#include "Ueventstable.h"
#include "Uvartekop.h"
#include "Vartektypes.h"

#include <QString>

#include <vector>

class TVartekEventsOp : public TVartekOperation {
    Q_OBJECT
public:
    enum TState { Connecting, AskingStatus, Fetching, Idle };
    Q_ENUM(TState)

    // Events one GetEvents request asks for: what one reply can carry.
    static constexpr int BlockSize = VartekCapacity::Events;

    explicit TVartekEventsOp(const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);
    ~TVartekEventsOp() override;

    // Ends with the first complete reading (ok), the first error reply or
    // the loss of the link, instead of going on.
    void SetReadOnce(bool once)
    {
        FOnce = once;
        SetStopOnLinkLoss(once);
    }

    TEventsTable& Events() { return FEvents; }
    const TEventsTable& Events() const { return FEvents; }

    TState CurrentState() const { return TState(State()); }
    int Expected() const { return FExpected; }
    int Received() const { return FReceived; }
    // Start serial numbers of the GetEvents requests of the current reading.
    const std::vector<int>& QueuedStarts() const { return FStarts; }

    // Serial numbers of the oldest and newest event -> how many the journal holds.
    static int ExpectedEvents(int first, int last);

protected:
    void Begin() override;
    bool BulkState(int state) const override { return state == Fetching; }
    int IdleState() const override { return Idle; }
    void PollAnswered() override;

private:
    void OnComm(int online);
    void OnState(const TVartekState& state);
    void OnEvent(const TVartekEvent& event);
    void OnError(int error, TVartekRequest* request);
    void ReadingDone();

    TEventsTable FEvents;
    bool FOnce = false;
    int FExpected = 0;
    int FReceived = 0;
    std::vector<int> FStarts;
};
