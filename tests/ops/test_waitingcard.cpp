// A card waiting at a reader for the host's decision: the controller answers
// every poll with its access request instead of its state. Transfers go on
// (the answer shows the controller alive), nothing polls it at wire speed,
// and what needs the state ends naming the card, never as a lost link.
#include "TransferUtil.h"

#include "OpRecorder.h"

#include "Uvartekdownloadop.h"
#include "Uvartekeventsop.h"
#include "Uvartekinfoop.h"
#include "Uvartekuploadop.h"

namespace {

constexpr uint32_t WaitingCard = 1234567;

void PresentWaitingCard(TSimController& c, int reader = 1)
{
    std::string error;
    ASSERT_TRUE(c.PresentCard(reader, WaitingCard, -1, error)) << error;
    ASSERT_EQ(c.Pending().size(), 1u);
}

// Runs op to its end, or until it has sent far more than it needs (a flood
// stops the run instead of running it for minutes).
template <class Op>
bool RunBounded(TOpsHarness& h, Op& op, const TOpRecorder& rec, int64_t requestLimit)
{
    return h.RunUntil(
        op.Conn(), [&] { return rec.End.has_value() || h.ctl->Requests() > requestLimit; }, 3000);
}

}  // namespace

// Runs a transfer paced as asked to its end: a success, with at most one
// poll after each request that carries data besides the timer's own.
template <class Op>
void ExpectCompletes(TOpsHarness& h, Op& op, bool replyPaced, int64_t requestLimit)
{
    h.Prepare(op.Conn());
    op.Conn().SetReplyPaced(replyPaced);
    TOpRecorder rec(op);
    ASSERT_TRUE(op.Start());
    ASSERT_TRUE(RunBounded(h, op, rec, requestLimit));
    ASSERT_TRUE(rec.End.has_value()) << "requests " << h.ctl->Requests();
    ASSERT_TRUE(rec.End->IsOk()) << rec.End->Text.toStdString();
    const int64_t polls = h.ctl->Count(VartekCmd::Poll);
    EXPECT_LE(polls, h.ctl->Requests() - polls + op.Conn().TickCount() + 2);
}

TEST(WaitingCard, TransfersCompleteAndPollsFollowOnlyTheirSteps)
{
    constexpr int Cells = 2000;
    for (bool replyPaced : {false, true}) {
        SCOPED_TRACE(replyPaced ? "reply-paced" : "timer-paced");
        {
            SCOPED_TRACE("download");
            TOpsHarness h;
            h.Start(TransferSpec(Cells));
            FillSimMemory(*h.ctl);
            PresentWaitingCard(*h.ctl);
            TVartekDownloadOp op(h.UdpRec());
            ExpectCompletes(h, op, replyPaced, 20 * Cells);
            EXPECT_TRUE(SameImage(*ImageOfSim(*h.ctl), op.Image()));
            EXPECT_EQ(h.ctl->Pending().size(), 1u);  // nobody decided for the card
        }
        {
            SCOPED_TRACE("upload of every cell, read back");
            TOpsHarness h;
            h.Start(TransferSpec(Cells));
            PresentWaitingCard(*h.ctl);
            TVartekUploadOp op(h.UdpRec());
            auto image = ImageOfSim(*h.ctl);
            for (int i = 0; i < image->CellCount; ++i)
                image->Cells[size_t(i)].Changed = true;
            op.Image() = *image;
            op.SetFull(true);
            ExpectCompletes(h, op, replyPaced, 20 * Cells);
            EXPECT_EQ(op.ErrorCount(), 0);
        }
    }
}

TEST(WaitingCard, WhatNeedsTheStateNamesTheWaitingCard)
{
    auto check = [](TOpsHarness& h, TVartekOperation& op) {
        TOpRecorder rec(op);
        ASSERT_TRUE(op.Start());
        ASSERT_TRUE(RunBounded(h, op, rec, 2000));
        ASSERT_TRUE(rec.End.has_value());
        EXPECT_EQ(rec.End->Kind, TOpResult::ControllerError);
        EXPECT_TRUE(rec.End->Text.contains(QString::number(WaitingCard))) << rec.End->Text.toStdString();
        EXPECT_TRUE(rec.End->Text.contains(QStringLiteral("считывателе 2"))) << rec.End->Text.toStdString();
        EXPECT_EQ(rec.LastMessage(), rec.End->Text);
    };
    {
        SCOPED_TRACE("status");
        TOpsHarness h;
        h.StartUdp();
        PresentWaitingCard(*h.ctl);
        TVartekInfoOp op(h.UdpRec());
        h.Prepare(op.Conn());
        check(h, op);
    }
    {
        SCOPED_TRACE("journal read once");
        TOpsHarness h;
        h.StartUdp();
        h.ctl->FillJournal(1, 50, 26);
        PresentWaitingCard(*h.ctl);
        TVartekEventsOp op(h.UdpRec());
        op.SetReadOnce(true);
        h.Prepare(op.Conn());
        check(h, op);
    }
}

TEST(WaitingCard, TheJournalWindowSaysWhichCardWaitsAndReadsOnceItIsDecided)
{
    TOpsHarness h;
    h.StartUdp();
    h.ctl->FillJournal(1, 50, 26);
    PresentWaitingCard(*h.ctl, 0);
    TVartekEventsOp op(h.UdpRec());
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    ASSERT_TRUE(op.Start());
    for (int i = 0; i < 20; ++i)
        h.Step(op.Conn());
    EXPECT_FALSE(rec.End.has_value());
    EXPECT_TRUE(rec.StatusText.contains(QString::number(WaitingCard))) << rec.StatusText.toStdString();
    EXPECT_TRUE(rec.StatusText.contains(QStringLiteral("считывателе 1"))) << rec.StatusText.toStdString();
    // An access host decides: the state comes back and the journal is read.
    auto decide = std::make_unique<TVartekRequest>(h.ctl->Addr(), std::string());
    ASSERT_TRUE(decide->AccessControl(WaitingCard, 0, 0));
    ASSERT_TRUE(op.Conn().AddRequest(std::move(decide)));
    // The decision adds its own event to the 50.
    ASSERT_TRUE(h.RunUntil(op.Conn(), [&] { return op.Events().RecordCount() >= 50; }, 200));
    EXPECT_TRUE(h.ctl->Pending().empty());
}
