// Reading a controller's whole event journal: connect, ask the status for the
// oldest and newest serial numbers, queue every GetEvents block at once and
// store the events as they come. In the journal window a link that comes
// back or an error reply starts the reading again from an empty table; read
// once (the command-line tool), the first reading ends the operation.
// Following, the operation goes on after the reading (or starts without one
// after a given serial number) and hands over each newer event once, in the
// journal's order, across lost links and the 16-bit wrap.
#pragma once

#include "Ueventstable.h"
#include "Ujournalfollow.h"
#include "Uvartekop.h"
#include "Vartektypes.h"

#include <QString>

#include <vector>

class TVartekEventsOp : public TVartekOperation {
    Q_OBJECT
public:
    enum TState { Connecting, AskingStatus, Fetching, Idle, Following };
    Q_ENUM(TState)

    // Events one GetEvents request asks for: what one reply can carry.
    static constexpr int BlockSize = VartekCapacity::Events;
    // Error replies in a row that end following.
    static constexpr int FollowErrorLimit = 10;

    explicit TVartekEventsOp(const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);
    ~TVartekEventsOp() override;

    // Ends with the first complete reading (ok), the first error reply or
    // the loss of the link, instead of going on.
    void SetReadOnce(bool once)
    {
        FOnce = once;
        SetStopOnLinkLoss(once);
    }

    // Goes on after the reading: NewEvent for every event newer than the
    // last one handed over. afterSn >= 0 skips the reading and hands over
    // the events newer than afterSn. A lost link is waited for; an error
    // reply ends the operation before following has begun.
    void SetFollow(int afterSn = -1);
    bool Follows() const { return FFollow; }
    // The serial number of the last event handed over (or the reading's newest).
    int LastHandedOver() const { return FFollower.Last(); }

    TEventsTable& Events() { return FEvents; }
    const TEventsTable& Events() const { return FEvents; }

    TState CurrentState() const { return TState(State()); }
    int Expected() const { return FExpected; }
    int Received() const { return FReceived; }
    // Start serial numbers of the GetEvents requests of the current reading.
    const std::vector<int>& QueuedStarts() const { return FStarts; }

    // The oldest and newest serial numbers of the last reading's state.
    int JournalFirst() const { return FFirst; }
    int JournalLast() const { return FLast0; }

    // Serial numbers of the oldest and newest event -> how many the journal holds.
    static int ExpectedEvents(int first, int last);
    // Where a serial number stands in the journal's order from its oldest
    // event (first) on, across the wrap: 0..count-1 inside the journal. A
    // number outside it counts as older (negative) in the half of the gap
    // just before the oldest event, else as newer (count and up): numbers
    // just after the newest are the events still to come.
    static int JournalPosition(int sn, int first, int count);

signals:
    // Following has begun: the reading is complete (or skipped).
    void FollowingStarted();
    // A new event, in the journal's order.
    void NewEvent(const TVartekEvent& event);
    // The events after lastSn are no longer in the journal (overwritten
    // while they could not be read, or the journal was cleared): following
    // goes on at nextSn.
    void EventsLost(int lastSn, int nextSn);

protected:
    void Begin() override;
    bool BulkState(int state) const override { return state == Connecting || state == AskingStatus || state == Fetching; }
    int IdleState() const override { return Idle; }
    void PollAnswered() override;

private:
    void OnComm(int online);
    void OnState(const TVartekState& state);
    void OnEvent(const TVartekEvent& event);
    void OnError(int error, TVartekRequest* request);
    void ReadingDone();
    void FollowState(const TVartekState& state);

    TEventsTable FEvents;
    bool FOnce = false;
    int FExpected = 0;
    int FReceived = 0;
    std::vector<int> FStarts;
    int FFirst = 0, FLast0 = 0;
    bool FFollow = false;
    bool FFollowing = false;
    bool FHaveLast = false;  // the follower's last is where following stands
    TJournalFollower FFollower;
    int FErrorsInRow = 0;
};
