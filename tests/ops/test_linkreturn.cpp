// A transfer whose link is lost midway: when the controller answers again,
// the operation says so, sends again what was outstanding and completes with
// every element counted once; a controller that stays silent ends it after
// the silence limit, never as a success.
#include "TransferUtil.h"

#include "OpRecorder.h"

#include "Uvartekdownloadop.h"
#include "Uvartekuploadop.h"

#include <functional>

namespace {

constexpr int Cells = 1500;

// Runs op until lose() holds, drops every reply until the link is lost,
// then (when comeBack) answers again and runs op to its end.
template <class Op>
void LoseLinkWhen(TOpsHarness& h, Op& op, TOpRecorder& rec, const std::function<bool()>& lose, bool comeBack)
{
    ASSERT_TRUE(op.Start());
    ASSERT_TRUE(h.RunUntil(op.Conn(), lose, 2000));
    ASSERT_FALSE(rec.End.has_value());
    h.ctl->Faults().DropEvery = 1;
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return rec.StatusText == TVartekOperation::TextNoLink(); }, 200));
    ASSERT_FALSE(rec.End.has_value());
    if (!comeBack)
        return;
    h.ctl->Faults().DropEvery = 0;
    bool saidBack = false;
    ASSERT_TRUE(h.RunUntil(
        op.Conn(),
        [&] {
            saidBack = saidBack || rec.StatusText.startsWith(TVartekOperation::TextLinkBack());
            return rec.End.has_value();
        },
        3000));
    EXPECT_TRUE(saidBack);
}

struct TLossPoint {
    const char* name;
    // Given the operation's progress (replies counted, expected).
    std::function<bool(int counted, int expected)> lose;
};

const TLossPoint LossPoints[] = {
    {"at the start of the bulk phase", [](int counted, int expected) { return expected > 0 && counted >= 1; }},
    {"midway", [](int counted, int expected) { return expected > 0 && counted >= expected / 2; }},
};

}  // namespace

TEST(LinkReturn, DownloadCompletesWithEveryElementOnce)
{
    for (const TLossPoint& p : LossPoints) {
        SCOPED_TRACE(p.name);
        TOpsHarness h;
        h.Start(TransferSpec(Cells));
        FillSimMemory(*h.ctl);
        TVartekDownloadOp op(h.UdpRec());
        h.Prepare(op.Conn());
        TOpRecorder rec(op);
        LoseLinkWhen(
            h, op, rec, [&] { return p.lose(op.RepliesCounted(), op.RepliesExpected()); }, true);
        ASSERT_TRUE(rec.End.has_value());
        ASSERT_TRUE(rec.End->IsOk()) << rec.End->Text.toStdString();
        EXPECT_EQ(op.CellsReceived(), Cells);
        EXPECT_TRUE(SameImage(*ImageOfSim(*h.ctl), op.Image()));
    }
}

TEST(LinkReturn, UploadAndItsVerificationComplete)
{
    struct TCase {
        const char* name;
        int state;  // where the link is lost
    };
    for (const TCase& c : {TCase{"transfer", TVartekUploadOp::Transferring}, TCase{"verification", TVartekUploadOp::Verifying}}) {
        SCOPED_TRACE(c.name);
        TOpsHarness h;
        h.Start(TransferSpec(Cells));
        TManualClock clock;
        TSimSettings s;
        s.Cells = Cells;
        TSimController other(s, clock);
        FillSimMemory(other);
        auto image = ImageOfSim(other);
        TVartekUploadOp op(h.UdpRec());
        op.Image() = *image;
        op.SetFull(true);
        h.Prepare(op.Conn());
        TOpRecorder rec(op);
        LoseLinkWhen(
            h, op, rec,
            [&] { return op.State() == c.state && op.RepliesCounted() >= op.RepliesExpected() / 2; }, true);
        ASSERT_TRUE(rec.End.has_value());
        ASSERT_TRUE(rec.End->IsOk()) << rec.End->Text.toStdString();
        EXPECT_EQ(op.ErrorCount(), 0);
        EXPECT_EQ(op.RepliesCounted(), op.RepliesExpected());
        // The controller holds the image.
        h.clock.Advance(5000);
        EXPECT_TRUE(SameImage(*image, *ImageOfSim(*h.ctl)));
    }
}

TEST(LinkReturn, SilenceBeyondTheLimitEndsWithWhatWasDone)
{
    TOpsHarness h;
    h.Start(TransferSpec(Cells));
    TLinkSettings link;
    link.SilenceLimitMs = 3000;
    TVartekUploadOp op(h.UdpRec(), link);
    auto image = ImageOfSim(*h.ctl);
    for (int i = 0; i < image->CellCount; ++i)
        image->Cells[size_t(i)].Changed = true;
    op.Image() = *image;
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    LoseLinkWhen(
        h, op, rec, [&] { return op.RepliesCounted() >= 3; }, false);
    const int ticks = op.Conn().TickCount();
    ASSERT_TRUE(h.RunUntil(op.Conn(), [&] { return rec.End.has_value(); }, 400));
    EXPECT_EQ(rec.End->Kind, TOpResult::LinkLost);
    EXPECT_TRUE(rec.End->Text.startsWith(TVartekOperation::TextNoLink())) << rec.End->Text.toStdString();
    EXPECT_TRUE(rec.End->Text.contains(QStringLiteral("не завершена"))) << rec.End->Text.toStdString();
    // Ended by the limit, not at the loss: about 3 s of 55 ms ticks.
    EXPECT_GE(op.Conn().TickCount() - ticks, 20);
    EXPECT_LE(op.Conn().TickCount(), ticks + link.TicksFor(link.SilenceLimitMs) + 2);
}

// What a restart silences comes back without it: the restart is the one
// request never sent again.
TEST(LinkReturn, ARestartIsNotQueuedAgain)
{
    TOpsHarness h;
    h.StartUdp();
    TVartekConnection conn(h.UdpRec());
    h.Prepare(conn);
    conn.SetRequeue(true);
    int online = -1, changes = 0;
    conn.Events.OnComm = [&](TVartekPoller*, int, int on) {
        online = on;
        ++changes;
    };
    ASSERT_TRUE(conn.Open());
    ASSERT_TRUE(h.RunUntil(conn, [&] { return online == 1; }, 20));
    auto restart = conn.NewRequest();
    ASSERT_TRUE(restart->Restart(4));
    ASSERT_TRUE(conn.AddRequest(std::move(restart)));
    ASSERT_TRUE(h.RunUntil(conn, [&] { return online == 0; }, 200));
    ASSERT_TRUE(h.RunUntil(conn, [&] { return online == 1; }, 400));
    for (int i = 0; i < 100; ++i)
        h.Step(conn);
    EXPECT_EQ(h.ctl->Count(VartekCmd::Restart), 1);
    EXPECT_EQ(h.ctl->Restarts(), 1);
    EXPECT_EQ(conn.Outstanding(), 0);
}

// A controller that never answers: the same limit, and nothing claimed done.
TEST(LinkReturn, ANeverAnsweringControllerEndsAtTheLimitAsNoLink)
{
    TOpsHarness h;
    h.StartUdp();
    h.ctl->Faults().DropEvery = 1;
    TLinkSettings link;
    link.SilenceLimitMs = 1100;
    TVartekDownloadOp op(h.UdpRec(), link);
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    ASSERT_TRUE(op.Start());
    ASSERT_TRUE(h.RunUntil(op.Conn(), [&] { return rec.End.has_value(); }, 100));
    EXPECT_EQ(rec.End->Kind, TOpResult::NoLink);
    EXPECT_EQ(rec.End->Text, TVartekOperation::TextNoLink());
    EXPECT_EQ(op.Conn().TickCount(), link.TicksFor(link.SilenceLimitMs));
}
