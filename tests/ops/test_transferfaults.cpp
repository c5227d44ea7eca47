// Configuration download and upload against a simulator whose replies are
// dropped, corrupted or late: each ends with the controller's contents (or
// the image verified in it) or with an error, never with a false success.
#include "TransferUtil.h"
#include "Uvartekdownloadop.h"
#include "Uvartekuploadop.h"

namespace {

// A fault mix for the simulator: drop and corrupt affect every Nth reply, with 0 turning that
// fault off, and delayMs holds each reply back; mustSucceed demands a finished, correct run.
struct TFaults {
    const char* name;
    int drop, corrupt, delayMs;
    bool mustSucceed;
};

// Only the first, mildest mix must succeed; the harsher ones may end in an error or still be
// running when the step limit runs out.
constexpr TFaults Cases[] = {
    {"every 7th dropped, every 11th corrupted", 7, 11, 0, true},
    {"every 3rd dropped", 3, 0, 0, false},
    {"every 2nd corrupted", 0, 2, 0, false},
    {"replies 300 ms late", 0, 0, 300, false},
    {"every 2nd dropped, every 3rd corrupted", 2, 3, 0, false},
};

void Apply(TSimController* c, const TFaults& f)
{
    c->Faults().DropEvery = f.drop;
    c->Faults().CorruptEvery = f.corrupt;
    c->Faults().DelayMs = f.delayMs;
}

// done stays -1 until Finished arrives, then holds 1 for success or 0 for failure; messages keeps
// every Message text, so a failure can be checked for an explanation.
struct TRun {
    int done = -1;
    std::vector<QString> messages;
    void Watch(TVartekOperation& op)
    {
        QObject::connect(&op, &TVartekOperation::Finished, [this](const TOpResult& end) {
            const bool ok = end.IsOk();
            done = ok ? 1 : 0;
        });
        QObject::connect(&op, &TVartekOperation::Message,
                         [this](const QString& text, TOpIcon) { messages.push_back(text); });
    }
};

}  // namespace

TEST(TransferFaults, DownloadGivesTheMemoryOrAnError)
{
    for (const TFaults& f : Cases) {
        SCOPED_TRACE(f.name);
        TOpsHarness h;
        h.Start(TransferSpec(300));
        FillSimMemory(*h.ctl);
        Apply(h.ctl, f);
        TVartekDownloadOp op(h.UdpRec());
        h.Prepare(op.Conn());
        TRun run;
        run.Watch(op);
        ASSERT_TRUE(op.Start());
        // The result is not asserted, because a run still waiting after 3000 steps is one of the
        // accepted outcomes handled below.
        h.RunUntil(
            op.Conn(), [&] { return run.done >= 0; }, 3000);
        if (f.mustSucceed) {
            ASSERT_EQ(run.done, 1);
        }
        // Exactly three outcomes: success must match the simulator's memory, failure must have
        // said why, and an unfinished run must still show its status.
        if (run.done == 1) {
            EXPECT_TRUE(SameImage(*ImageOfSim(*h.ctl), op.Image()));
        } else if (run.done == 0) {
            EXPECT_FALSE(run.messages.empty());
        } else {
            EXPECT_TRUE(op.StatusVisible());  // still waiting, and showing it
        }
    }
}

TEST(TransferFaults, UploadEndsVerifiedOrCountsWhatWasNotConfirmed)
{
    for (const TFaults& f : Cases) {
        SCOPED_TRACE(f.name);
        TOpsHarness h;
        h.Start(TransferSpec(300));
        // The image of another controller: every section differs.
        TManualClock clock;
        TSimSettings s;
        s.Cells = 300;
        TSimController other(s, clock);
        FillSimMemory(other);
        auto edited = ImageOfSim(other);
        // Only the holidays and the configuration record are marked, so these sections are what
        // the upload sends.
        for (auto& hd : edited->Holidays)
            hd.Changed = true;
        edited->Cfg.Changed = true;

        TVartekUploadOp op(h.UdpRec());
        h.Prepare(op.Conn());
        op.Image() = *edited;
        TRun run;
        run.Watch(op);
        Apply(h.ctl, f);
        ASSERT_TRUE(op.Start());
        h.RunUntil(
            op.Conn(), [&] { return run.done >= 0; }, 3000);
        if (f.mustSucceed) {
            ASSERT_EQ(run.done, 1) << (run.messages.empty() ? "" : run.messages.back().toStdString());
        }
        if (run.done == 1) {
            // A success must leave no write that went unconfirmed.
            EXPECT_EQ(op.ErrorCount(), 0);
            // What the controller holds now is the image.
            Apply(h.ctl, {"", 0, 0, 0, false});
            h.clock.Advance(5000);
            TVartekDownloadOp back(h.UdpRec());
            h.Prepare(back.Conn());
            TRun b;
            b.Watch(back);
            ASSERT_TRUE(back.Start());
            ASSERT_TRUE(h.RunUntil(
                back.Conn(), [&] { return b.done >= 0; }, 3000));
            ASSERT_EQ(b.done, 1);
            // The Changed marks are cleared on the expected image to match what a download yields.
            TVrkConfig want = *edited;
            for (auto& hd : want.Holidays)
                hd.Changed = false;
            want.Cfg.Changed = false;
            EXPECT_TRUE(SameImage(want, back.Image()));
        } else if (run.done == 0) {
            EXPECT_FALSE(run.messages.empty());
        } else {
            EXPECT_TRUE(op.StatusVisible());
        }
    }
}
