/*
 * Exercises the polling registry, where each controller entry owns a status queue and a command
 * queue and hands out one current request per turn. A list owns the entries and walks them with a
 * wrapping cursor, while a group only borrows the entries of one port sign and gives offline ones
 * a turn now and then. An acknowledgement filter reports each card once per reader until it ages
 * out. Make builds requests through their builder methods, and CountedRequest counts destructions
 * in a global, so each test can check which container deletes what. Turns records the code of each
 * successive current request.
 */
#include "Vartekackfilter.h"
#include "Vartekgroup.h"
#include "Varteklist.h"
#include "Varteklistitem.h"
#include "Vartekqueue.h"
#include "Vartekrequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Counts destroyed requests so ownership rules can be checked.
int destroyed = 0;

// Inherits the (addr, auth) constructor so Make can build it directly; the override keyword
// compiles only because the base destructor is virtual.
class CountedRequest : public TVartekRequest {
public:
    using TVartekRequest::TVartekRequest;
    ~CountedRequest() override { ++destroyed; }
};

// Builds a request for address addr with an empty authorization and gives it its code by calling
// one builder method. Only the codes listed in the switch are handled, and any other code leaves
// the request unset.
std::unique_ptr<TVartekRequest> Make(int code, int addr = 1)
{
    auto r = std::make_unique<CountedRequest>(addr, "");
    switch (code) {
    case 0: r->Poll(); break;
    case 1: r->GetEvents(1, 10); break;
    case 7: r->SetCells(1, nullptr); break;
    case 8: r->GetTime(); break;
    case 9: r->SetTime(45000.5); break;
    case 16: r->GetCfg(); break;
    case 30: r->Restart(1); break;
    default: break;  // left empty: GetCode -1
    }
    return r;
}

// Calls NextRequest n times and records the code of each current request; -100 marks a turn that
// left no current request.
std::vector<int> Turns(TVartekListItem& e, int n)
{
    std::vector<int> codes;
    for (int i = 0; i < n; ++i) {
        e.NextRequest();
        codes.push_back(e.Current() ? e.Current()->GetCode() : -100);
    }
    return codes;
}

}  // namespace

// The null push is dropped, so only the three real requests are counted and popped, in FIFO order.
// Pop on an empty queue returns null rather than raising.
TEST(Queue, FifoOrderAndEmptiness)
{
    TVartekQueue q;
    EXPECT_TRUE(q.IsEmpty());
    TVartekRequest* a = Make(0).release();
    TVartekRequest* b = Make(8).release();
    TVartekRequest* c = Make(16).release();
    q.Push(std::unique_ptr<TVartekRequest>(a));
    q.Push(nullptr);
    q.Push(std::unique_ptr<TVartekRequest>(b));
    q.Push(std::unique_ptr<TVartekRequest>(c));
    EXPECT_EQ(q.Count(), 3);
    EXPECT_EQ(q.Pop().get(), a);
    EXPECT_EQ(q.Pop().get(), b);
    EXPECT_EQ(q.Pop().get(), c);
    EXPECT_EQ(q.Pop(), nullptr);
    EXPECT_TRUE(q.IsEmpty());
    // Usable again after running empty.
    q.Push(Make(0));
    EXPECT_FALSE(q.IsEmpty());
}

// Clear destroys the queued requests at once (two), and the destructor destroys what was pushed
// afterwards (one more).
TEST(Queue, ClearAndDestructorDestroyRequests)
{
    destroyed = 0;
    {
        TVartekQueue q;
        q.Push(Make(0));
        q.Push(Make(1));
        q.Clear();
        EXPECT_EQ(destroyed, 2);
        q.Push(Make(8));
    }
    EXPECT_EQ(destroyed, 3);
}

// Codes 0, 1, 8 and 9 are routed to the status queue, and every other code, including an unset
// request, goes to the command queue. Each case uses a fresh entry so that exactly one of the two
// queues ends up holding the request. A null request reaches neither queue.
TEST(ListItem, EnqueueRoutesByCode)
{
    struct Case {
        int code;
        bool status;
    };
    for (Case c : {Case{0, true}, Case{1, true}, Case{8, true}, Case{9, true}, Case{7, false}, Case{16, false},
                   Case{30, false}, Case{-1, false}}) {
        TVartekListItem e(1, 1, 1, 1, "");
        e.Enqueue(Make(c.code));
        EXPECT_EQ(e.StatusQueue.IsEmpty(), !c.status) << c.code;
        EXPECT_EQ(e.CommandQueue.IsEmpty(), c.status) << c.code;
    }
    TVartekListItem e(1, 1, 1, 1, "");
    e.Enqueue(nullptr);
    EXPECT_TRUE(e.StatusQueue.IsEmpty());
    EXPECT_TRUE(e.CommandQueue.IsEmpty());
}

// With nothing queued, the entry makes its own requests: ten polls and then one clock read, and
// the cycle repeats. The last request made carries the entry's Addr of 9, not its Id of 5.
TEST(ListItem, IdleTurnsPollTenTimesThenReadTheClock)
{
    TVartekListItem e(5, 9, 1, 1, "");
    e.Auth = "code";
    auto codes = Turns(e, 22);
    std::vector<int> expected(10, 0);
    expected.push_back(8);
    expected.insert(expected.end(), 10, 0);
    expected.push_back(8);
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(e.Current()->GetAddr(), 9);
}

// The first turn is a status turn even though the command 16 was enqueued first. Within each queue
// the order is FIFO, which is why 1 comes before 8 and 16 before 7.
TEST(ListItem, StatusAndCommandQueuesAlternate)
{
    TVartekListItem e(1, 1, 1, 1, "");
    e.Enqueue(Make(16));
    e.Enqueue(Make(1));
    e.Enqueue(Make(7));
    e.Enqueue(Make(8));
    // status, command, status, command, then generated polls.
    EXPECT_EQ(Turns(e, 5), (std::vector<int>{1, 16, 8, 7, 0}));
}

// Alternate is set, but the command queue is empty, so the turn takes the status request instead,
// and Alternate reads false afterwards.
TEST(ListItem, CommandTurnFallsBackToStatusQueue)
{
    TVartekListItem e(1, 1, 1, 1, "");
    e.Alternate = true;
    e.Enqueue(Make(1));
    EXPECT_EQ(Turns(e, 1), std::vector<int>{1});
    EXPECT_FALSE(e.Alternate);
}

TEST(ListItem, AutoPollIsOnUntilTheHostTurnsItOff)
{
    // The automation server never touches it: a new entry reads the clock,
    // then polls.
    TVartekListItem e(1, 1, 1, 1, "");
    EXPECT_TRUE(e.AutoPoll);
    // Reset queues a clock read, so the first turn reads the clock and the next one makes a poll.
    e.Reset();
    EXPECT_EQ(Turns(e, 2), (std::vector<int>{8, 0}));
    e.AutoPoll = false;
    // With AutoPoll off and nothing queued, the turn leaves no current request. Turning AutoPoll
    // back on resumes with a poll, not with a fresh clock read.
    EXPECT_EQ(Turns(e, 1), std::vector<int>{-100});
    e.AutoPoll = true;
    EXPECT_EQ(Turns(e, 1), std::vector<int>{0});
}

TEST(ListItem, WithoutAutoPollOnlyCommandsLeave)
{
    TVartekListItem e(1, 1, 1, 1, "");
    e.AutoPoll = false;
    e.Enqueue(Make(8));
    // The queued GetTime is held while AutoPoll is off, yet the command 30 leaves on the very next
    // turn.
    EXPECT_EQ(Turns(e, 2), (std::vector<int>{-100, -100}));
    e.Enqueue(Make(30));
    EXPECT_EQ(Turns(e, 2), (std::vector<int>{30, -100}));
    EXPECT_FALSE(e.StatusQueue.IsEmpty());
    destroyed = 0;
    e.Reset();
    EXPECT_EQ(destroyed, 1);               // the waiting GetTime
    EXPECT_TRUE(e.StatusQueue.IsEmpty());  // nothing generated without AutoPoll
}

// NextRequest makes the status request 1 current, which leaves 16 and 7 in the command queue.
// Reset destroys all three, clears the counters, sets Online to -1 and Alternate to false, and
// leaves exactly one new clock read addressed to Addr 4.
TEST(ListItem, ResetDestroysQueuedAndCurrentRequestsAndQueuesClockReading)
{
    TVartekListItem e(1, 4, 1, 1, "");
    e.Enqueue(Make(1));
    e.Enqueue(Make(16));
    e.Enqueue(Make(7));
    e.NextRequest();
    e.Online = 1;
    e.ErrorCount = 3;
    e.NoAnswerCount = 2;
    e.PollCount = 7;
    e.SkipCount = 4;
    e.Alternate = true;
    destroyed = 0;
    e.Reset();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(e.Current(), nullptr);
    EXPECT_EQ(e.Online, -1);
    EXPECT_EQ(e.ErrorCount + e.NoAnswerCount + e.PollCount + e.SkipCount, 0);
    EXPECT_FALSE(e.Alternate);
    EXPECT_TRUE(e.CommandQueue.IsEmpty());
    auto clock = e.StatusQueue.Pop();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->GetCode(), 8);
    EXPECT_EQ(clock->GetAddr(), 4);
    EXPECT_TRUE(e.StatusQueue.IsEmpty());
}

TEST(ListItem, EachOwnPollCarriesTheEntrysCurrentAddressAndAuthorization)
{
    TVartekListItem e(1, 4, 1, 1, "");
    // A counted poll set from outside is never taken for one of our own.
    e.SetCurrent(Make(0, 4));
    destroyed = 0;
    e.NextRequest();
    // The next turn destroyed the request that SetCurrent installed, so the ten-poll cycle below
    // starts afresh.
    EXPECT_EQ(destroyed, 1);
    std::vector<int> codes;
    for (int turn = 0; turn < 14; ++turn) {
        SCOPED_TRACE(turn);
        // Addr and Auth change at turn 5, yet the request current at turn 5 still has the old
        // values. Requests the entry makes itself take the entry's fields when they are made, so
        // the new values show from turn 6 on.
        if (turn == 5) {
            e.Addr = 9;
            e.Auth = "0123456789";
        }
        // The command is taken on turn 9 and does not count toward the ten polls. Nine polls come
        // before it and the tenth follows at turn 10, so the clock read moves to turn 11.
        if (turn == 8)
            e.Enqueue(Make(16, 9));
        TVartekRequest* r = e.Current();
        ASSERT_NE(r, nullptr);
        codes.push_back(r->GetCode());
        EXPECT_TRUE(r->GetValid());
        const bool changed = turn > 5;
        EXPECT_EQ(r->GetAddr(), changed ? 9 : 4);
        // GetCfg comes from Make with an empty authorization, so only the requests the entry makes
        // are checked against its Auth.
        if (r->GetCode() != VartekCmd::GetCfg) {
            EXPECT_EQ(r->GetAuthorization(), changed ? "0123456789" : "");
        }
        // Sent packed, as the poller does, before the next is made.
        r->SetPacked(true);
        e.NextRequest();
    }
    // Ten polls, then the clock; the queued command in between.
    std::vector<int> expected(14, VartekCmd::Poll);
    expected[9] = VartekCmd::GetCfg;
    expected[11] = VartekCmd::GetTime;
    EXPECT_EQ(codes, expected);
}

// The second SetCurrent destroys the first current request. At scope exit the entry destroys its
// two queued requests and its current one, four destructions in all.
TEST(ListItem, DestructorDestroysEverythingItOwns)
{
    destroyed = 0;
    {
        TVartekListItem e(1, 1, 1, 1, "");
        e.Enqueue(Make(1));
        e.Enqueue(Make(16));
        e.SetCurrent(Make(0));
        e.SetCurrent(Make(8));
        EXPECT_EQ(destroyed, 1);  // the replaced current request
    }
    EXPECT_EQ(destroyed, 4);
}

// The fourth constructor argument picks the kind of sign (1 gives COM, 2 gives UDP, 0 gives UNK).
// COM and UNK signs show the third argument, but the UDP sign shows LocalPort, which starts at 0.
// Entries with the same COM number share a sign.
TEST(ListItem, Signs)
{
    TVartekListItem s1(1, 1, 1, 1, ""), s2(2, 2, 1, 1, ""), s3(3, 3, 2, 1, "");
    TVartekListItem udp(4, 10, 2048, 2, "127.0.0.10");
    TVartekListItem unk(5, 1, 7, 0, "");
    EXPECT_EQ(s1.GetSign(), "COM:1");
    EXPECT_EQ(s2.GetSign(), "COM:1");
    EXPECT_EQ(s3.GetSign(), "COM:2");
    EXPECT_EQ(udp.GetSign(), "UDP:0");
    udp.LocalPort = 2000;
    EXPECT_EQ(udp.GetSign(), "UDP:2000");
    EXPECT_EQ(unk.GetSign(), "UNK:7");
}

// Add refuses null, a duplicate Id and any entry beyond MaxItems. On refusal the caller's
// unique_ptr is left intact, so Add takes ownership only when it succeeds.
TEST(List, AddFindAndLimits)
{
    TVartekList list;
    EXPECT_FALSE(list.Add(nullptr));
    for (int i = 0; i < TVartekList::MaxItems; ++i)
        ASSERT_TRUE(list.Add(std::make_unique<TVartekListItem>(i + 1, 1, 1, 1, "")));
    auto extra = std::make_unique<TVartekListItem>(5000, 1, 1, 1, "");
    EXPECT_FALSE(list.Add(std::move(extra)));
    EXPECT_NE(extra, nullptr);  // 1001st stays the caller's
    list.Clear();
    ASSERT_TRUE(list.Add(std::make_unique<TVartekListItem>(7, 1, 1, 1, "")));
    auto dup = std::make_unique<TVartekListItem>(7, 2, 1, 1, "");
    EXPECT_FALSE(list.Add(std::move(dup)));
    // The refused duplicate did not replace the stored entry, which still has Addr 1.
    EXPECT_EQ(list.Find(7)->Addr, 1);
    EXPECT_EQ(list.Find(8), nullptr);
    // GetItem returns null for a negative index and for an index past the last entry.
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(1), nullptr);
}

TEST(List, NextWrapsAndResetAll)
{
    TVartekList list;
    // Next on an empty list is harmless and leaves the cursor at 0.
    list.Next();
    EXPECT_EQ(list.GetCursor(), 0);
    for (int i = 1; i <= 3; ++i)
        list.Add(std::make_unique<TVartekListItem>(i, i, 1, 1, ""));
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i) {
        list.Next();
        ids.push_back(list.Current()->Id);
    }
    // The cursor starts on the first entry, so the first Next moves to Id 2 and the walk wraps
    // after Id 3.
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 1, 2}));
    list.GetItem(2)->Online = 1;
    // ResetAll puts the cursor back to 0 and resets every entry, which sets Online to -1 and
    // queues a clock read in each one.
    list.ResetAll();
    EXPECT_EQ(list.GetCursor(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.GetItem(i)->Online, -1);
        EXPECT_FALSE(list.GetItem(i)->StatusQueue.IsEmpty());
    }
}

// Load takes, in registry order, only the entries whose sign matches (Ids 1 and 3). The group
// merely borrows them: Clear and destruction leave the registry's entries and their fields in
// place, and Load works again after Clear.
TEST(Group, LoadsEntriesOfItsSignAndNeverDestroysThem)
{
    TVartekList registry;
    registry.Add(std::make_unique<TVartekListItem>(1, 1, 1, 1, ""));
    registry.Add(std::make_unique<TVartekListItem>(2, 2, 2, 1, ""));
    registry.Add(std::make_unique<TVartekListItem>(3, 3, 1, 1, ""));
    {
        TVartekGroup g("COM:1");
        g.Load(&registry);
        ASSERT_EQ(g.GetCount(), 2);
        EXPECT_EQ(g.GetItem(0)->Id, 1);
        EXPECT_EQ(g.GetItem(1)->Id, 3);
        EXPECT_EQ(g.Sign(), "COM:1");
        g.Clear();
        EXPECT_EQ(g.GetCount(), 0);
        g.Load(&registry);
    }
    // Entries survive the group.
    EXPECT_EQ(registry.GetCount(), 3);
    EXPECT_EQ(registry.Find(3)->Addr, 3);
}

// Entry 2 has Online 0 and is offline. Each pass that skips it raises its SkipCount, and after its
// turn the count starts again, so the one skip after that turn leaves it at 1. Entries 1 and 3 are
// online and never gather skips.
TEST(Group, OfflineEntryGetsATurnEveryFifthPass)
{
    TVartekList registry;
    for (int i = 1; i <= 3; ++i)
        registry.Add(std::make_unique<TVartekListItem>(i, i, 1, 1, ""));
    registry.GetItem(0)->Online = 1;
    registry.GetItem(1)->Online = 0;
    registry.GetItem(2)->Online = 1;
    TVartekGroup g("COM:1");
    g.Load(&registry);

    std::vector<int> visits;
    for (int i = 0; i < 12; ++i) {
        g.Next();
        visits.push_back(g.Current()->Id);
        for (int k = 0; k < 3; ++k)
            ASSERT_GE(g.GetItem(k)->SkipCount, 0);
    }
    // Entry 2 is passed over four times and taken on the fifth pass.
    EXPECT_EQ(visits, (std::vector<int>{3, 1, 3, 1, 3, 1, 3, 1, 2, 3, 1, 3}));
    EXPECT_EQ(g.GetItem(1)->SkipCount, 1);
}

// Even with every entry offline, Next always lands on one and never lets SkipCount reach
// OfflineSkips, so the search for an entry ends.
TEST(Group, AllOfflineStillTerminates)
{
    TVartekList registry;
    for (int i = 1; i <= 4; ++i) {
        registry.Add(std::make_unique<TVartekListItem>(i, i, 1, 1, ""));
        registry.GetItem(i - 1)->Online = 0;
    }
    TVartekGroup g("COM:1");
    g.Load(&registry);
    for (int i = 0; i < 50; ++i) {
        g.Next();
        ASSERT_NE(g.Current(), nullptr);
        for (int k = 0; k < 4; ++k) {
            ASSERT_GE(g.GetItem(k)->SkipCount, 0);
            ASSERT_LT(g.GetItem(k)->SkipCount, TVartekGroup::OfflineSkips);
        }
    }
}

// With a single entry the cursor never moves and the entry is never counted as skipped, whatever
// its Online state.
TEST(Group, SingleEntryKeepsCursorZero)
{
    TVartekList registry;
    registry.Add(std::make_unique<TVartekListItem>(1, 1, 1, 1, ""));
    TVartekGroup g("COM:1");
    g.Load(&registry);
    for (int online : {-1, 0, 1}) {
        registry.GetItem(0)->Online = online;
        g.Next();
        EXPECT_EQ(g.GetCursor(), 0);
        EXPECT_EQ(g.GetItem(0)->SkipCount, 0);
    }
}

// Check returns true the first time a card is seen at a reader and false while that reader's slot
// still holds it. Each reader has a slot of its own. Each CheckCounts ages the slots, and a
// repeated Check restarts the age. Two agings without a repeat keep the card, while three clear
// the slot.
TEST(AckFilter, ReportsOnceUntilForgotten)
{
    TVartekAckFilter f;
    EXPECT_TRUE(f.Check(1234, 0));
    EXPECT_FALSE(f.Check(1234, 0));
    EXPECT_TRUE(f.Check(1234, 1));  // another reader
    for (int i = 0; i < 2; ++i)
        f.CheckCounts();
    EXPECT_FALSE(f.Check(1234, 0));  // a repeat restarts the count
    for (int i = 0; i < 3; ++i)
        f.CheckCounts();
    EXPECT_EQ(f.GetCardNum(0), 0u);
    EXPECT_TRUE(f.Check(1234, 0));
    f.UnCheck(999, 0);  // another card: nothing
    EXPECT_FALSE(f.Check(1234, 0));
    // UnCheck of the card held clears the slot at once, so the next Check reports it again.
    f.UnCheck(1234, 0);
    EXPECT_TRUE(f.Check(1234, 0));
}

// Readers outside 0..3 and card 0 are refused, and nothing is stored for them. SetCardNum stores
// the card for reader 2, after which that card counts as already reported there.
TEST(AckFilter, RejectsBadReaderAndCardZero)
{
    TVartekAckFilter f;
    EXPECT_FALSE(f.Check(1234, 4));
    EXPECT_FALSE(f.Check(1234, -1));
    EXPECT_FALSE(f.Check(0, 0));
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(f.GetCardNum(r), 0u);
        EXPECT_EQ(f.GetCount(r), 0);
    }
    EXPECT_EQ(f.GetCardNum(4), 0u);
    f.SetCardNum(4, 55);
    f.SetCardNum(2, 55);
    EXPECT_EQ(f.GetCardNum(2), 55u);
    EXPECT_FALSE(f.Check(55, 2));
}
