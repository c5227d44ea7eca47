// The local end of a link under faults: a controller that answers late, the
// late replies of a link closed a moment ago on the same local port, and a
// local port another program holds.
#include "TransferUtil.h"
// After the harness it uses.
#include "OpRecorder.h"

#include "Uvartekdownloadop.h"
#include "Vartekpoller.h"

namespace {

// Replies later than three default waits: the request is sent again three
// times before anything comes back.
constexpr int LateMs = 2000;

struct TDownload {
    TOpsHarness h;
    std::unique_ptr<TVartekDownloadOp> op;
    std::unique_ptr<TOpRecorder> rec;

    TDownload(int delayMs, int replyWaitMs, int basePort = 0)
    {
        h.Start(TransferSpec(60));
        FillSimMemory(*h.ctl);
        h.ctl->Faults().DelayMs = delayMs;
        Begin(replyWaitMs, basePort);
    }
    // A new download on the same controller (the one before ended).
    void Begin(int replyWaitMs, int basePort = 0)
    {
        TLinkSettings link;
        link.ReplyWaitMs = replyWaitMs;
        rec.reset();
        op = std::make_unique<TVartekDownloadOp>(h.UdpRec(), link);
        h.Prepare(op->Conn());
        if (basePort > 0)
            op->Conn().SetBasePort(basePort);
        op->SetStopOnLinkLoss(true);
        rec = std::make_unique<TOpRecorder>(*op);
    }
    bool Run(int maxSteps)
    {
        if (!op->Start())
            return true;
        return h.RunUntil(
            op->Conn(), [&] { return op->IsFinished(); }, maxSteps);
    }
    // Late replies dropped so far (the link's poller goes when it closes).
    int StaleReplies()
    {
        TVartekPoller* p = op->Conn().Int().GetPoller(0);
        return p ? p->GetStaleCount() : -1;
    }
};

}  // namespace

// A controller that answers later than the wait never gets through, however
// long the operation may take; a wait longer than its delay brings the whole
// configuration. The wait is counted in timer ticks, replies do not shorten it.
TEST(LinkFaults, LateControllerNeedsALongerReplyWait)
{
    struct Case {
        const char* name;
        int waitMs;
        int ticks;  // of the 55 ms period
        bool completes;
    } cases[] = {
        {"the default wait", TLinkSettings::DefaultReplyWait, 10, false},
        {"a wait longer than the delay", LateMs + 500, 46, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDownload d(LateMs, c.waitMs);
        ASSERT_TRUE(d.Run(5000));
        EXPECT_EQ(d.op->Conn().Int().GetMaxTick(), c.ticks);
        ASSERT_TRUE(d.rec->End.has_value());
        if (c.completes) {
            EXPECT_EQ(d.rec->End->Kind, TOpResult::Ok) << d.rec->End->Text.toStdString();
            EXPECT_TRUE(SameImage(*ImageOfSim(*d.h.ctl), d.op->Image()));
        } else {
            EXPECT_EQ(d.rec->End->Kind, TOpResult::NoLink);
        }
    }
}

// A link opened on the local port of one that gave up on a late controller
// gets that controller's late replies first: each is dropped, none is taken
// for the answer to a later request, and the download is the controller's.
TEST(LinkFaults, NextLinkOnTheSamePortIsNotOneBehind)
{
    TDownload d(LateMs, TLinkSettings::DefaultReplyWait);
    ASSERT_TRUE(d.Run(2000));
    ASSERT_EQ(d.rec->End->Kind, TOpResult::NoLink);
    const int port = d.op->Conn().BasePort();
    // Now late within the wait; the replies to the first link still to come.
    d.h.ctl->Faults().DelayMs = 300;
    d.Begin(TLinkSettings::DefaultReplyWait, port);
    ASSERT_TRUE(d.op->Start());
    ASSERT_EQ(d.op->Conn().LocalPort(), port);
    int stale = 0;
    ASSERT_TRUE(d.h.RunUntil(
        d.op->Conn(),
        [&] {
            stale = std::max(stale, d.StaleReplies());
            return d.op->IsFinished();
        },
        3000));
    EXPECT_EQ(d.rec->End->Kind, TOpResult::Ok) << d.rec->End->Text.toStdString();
    EXPECT_TRUE(SameImage(*ImageOfSim(*d.h.ctl), d.op->Image()));
    EXPECT_GT(stale, 0) << "the late replies came, and went unused";
}

// Another program holds the first local port: the link takes the next one.
// It holds every port of the range: the operation ends at once, naming the
// port, with nothing sent; no "no link".
TEST(LinkFaults, TakenLocalPort)
{
    const int range = TVartekInt::DefaultPortRange;
    const int base = vtest::FreeUdpPorts(range + 1);
    ASSERT_GT(base, 0);
    {
        SCOPED_TRACE("the first port taken");
        vtest::THeldUdpPorts held(base, 1);
        ASSERT_TRUE(held.Held());
        TDownload d(0, TLinkSettings::DefaultReplyWait, base);
        ASSERT_TRUE(d.op->Start());
        EXPECT_EQ(d.op->Conn().LocalPort(), base + 1);
        ASSERT_TRUE(d.h.RunUntil(
            d.op->Conn(), [&] { return d.op->IsFinished(); }, 2000));
        EXPECT_EQ(d.rec->End->Kind, TOpResult::Ok) << d.rec->End->Text.toStdString();
        EXPECT_TRUE(SameImage(*ImageOfSim(*d.h.ctl), d.op->Image()));
    }
    {
        SCOPED_TRACE("every port taken");
        vtest::THeldUdpPorts held(base, range);
        ASSERT_TRUE(held.Held());
        TDownload d(0, TLinkSettings::DefaultReplyWait, base);
        EXPECT_FALSE(d.op->Start());
        ASSERT_TRUE(d.op->IsFinished());
        ASSERT_TRUE(d.rec->End.has_value());
        EXPECT_EQ(d.rec->End->Kind, TOpResult::ChannelFailure);
        EXPECT_TRUE(d.rec->End->Text.contains(QString::number(base))) << d.rec->End->Text.toStdString();
        EXPECT_TRUE(d.op->Sent().empty());
        d.h.server.RunOnce(0);
        EXPECT_EQ(d.h.ctl->Requests(), 0);
    }
}
