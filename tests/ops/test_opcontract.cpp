// The end of an operation that stops on link loss (the command-line tool's
// choice): never answered is NoLink, fell silent after answering is LinkLost;
// the status operation reads what a controller says of itself.
#include "OpsHarness.h"
#include "OpRecorder.h"
#include "TransferUtil.h"

#include "Uvartekdownloadop.h"
#include "Uvartekinfoop.h"

// Runs one download twice: with every reply dropped from the start, and with drops starting only
// after the first cell arrives. The kind of end depends only on whether any reply was ever seen;
// the text, the single message and the closed link are the same in both cases.
TEST(OpContract, LinkLossEndsAStoppingOperationAsNoLinkOrLinkLost)
{
    for (bool answersFirst : {false, true}) {
        SCOPED_TRACE(answersFirst ? "silent after answering" : "never answers");
        TOpsHarness h;
        h.Start(TransferSpec(1000, false, 10));
        // Dropping is set before Start, so not even the first request is ever answered.
        if (!answersFirst)
            h.ctl->Faults().DropEvery = 1;
        TVartekDownloadOp op(h.UdpRec());
        h.Prepare(op.Conn());
        op.SetStopOnLinkLoss(true);
        TOpRecorder rec(op);
        ASSERT_TRUE(op.Start());
        if (answersFirst) {
            // Waits for at least one cell, so the operation has seen a reply before the link goes
            // silent.
            ASSERT_TRUE(h.RunUntil(
                op.Conn(), [&] { return op.CellsReceived() > 0; }, 300));
            h.ctl->Faults().DropEvery = 1;
        }
        ASSERT_TRUE(h.RunUntil(
            op.Conn(), [&] { return rec.End.has_value(); }, 300));
        EXPECT_EQ(rec.End->Kind, answersFirst ? TOpResult::LinkLost : TOpResult::NoLink);
        EXPECT_EQ(rec.End->Text, TVartekOperation::TextNoLink());
        // The stop is reported in exactly one message.
        EXPECT_EQ(rec.Messages.size(), 1u);
        EXPECT_FALSE(op.Conn().IsOpen());
    }
}

namespace {
// The status operation run to its end against the harness's controller.
void RunInfo(TOpsHarness& h, TVartekInfoOp& op, TOpRecorder& rec)
{
    h.Prepare(op.Conn());
    ASSERT_TRUE(op.Start());
    // A status operation that has not ended within 100 steps fails here.
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return rec.End.has_value(); }, 100));
}
}  // namespace

TEST(OpContract, StatusOperationReadsVersionClockStateAndNetwork)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.5");
    h.server.Command("setclock sim 2030-04-05T06:07:08");
    TVartekInfoOp op(h.UdpRec());
    TOpRecorder rec(op);
    RunInfo(h, op, rec);
    ASSERT_EQ(rec.End->Kind, TOpResult::Ok);
    const TControllerInfo& info = op.Info();
    EXPECT_GE(info.Version, 0);
    // The tolerance 5.0/86400 is five seconds when the time is counted in days, as the EncodeDate
    // and EncodeTime sum is.
    EXPECT_NEAR(info.Time, EncodeDate(2030, 4, 5) + EncodeTime(6, 7, 8), 5.0 / 86400);
    EXPECT_EQ(info.ReaderModes, (std::array<int, 4>{1, 1, 1, 1}));
    EXPECT_FALSE(info.Ip.isEmpty());
    EXPECT_TRUE(rec.Messages.empty());
}

TEST(OpContract, StatusOperationOfTheOlderKindHasNoVersionAndAWrongCodeIsRefused)
{
    {
        TOpsHarness h;
        h.Start(TransferSpec(10, true));
        TVartekInfoOp op(h.UdpRec());
        TOpRecorder rec(op);
        RunInfo(h, op, rec);
        EXPECT_EQ(rec.End->Kind, TOpResult::Ok);
        // With no version in the reply, the version is -1.
        EXPECT_EQ(op.Info().Version, -1);
    }
    TOpsHarness h;
    h.StartUdp("127.0.0.1", "1234");
    // The operation uses code 9999 against a controller started with 1234, so it is refused with
    // code 2. Answered stays true, which keeps a refusal apart from silence.
    TVartekInfoOp op(h.UdpRec(1, "9999"));
    TOpRecorder rec(op);
    RunInfo(h, op, rec);
    EXPECT_EQ(rec.End->Kind, TOpResult::ControllerError);
    EXPECT_EQ(rec.End->Code, 2);
    EXPECT_TRUE(op.Answered());
}
