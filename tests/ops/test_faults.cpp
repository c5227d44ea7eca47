// Operations against a simulator whose replies are dropped, corrupted or
// delayed: each ends with what the controller really holds or with an
// error, never with a success it did not see.
#include "OpsHarness.h"
#include "OpRecorder.h"

#include "Uvartekeventsop.h"
#include "Uvartekupgradeop.h"
#include "Vartekrequest.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <set>

namespace {

struct Faults {
    const char* name;
    int drop, corrupt, delayMs;
    bool mustSucceed;  // mild enough that retries always get through
};

void Apply(TSimController* c, const Faults& f)
{
    c->Faults().DropEvery = f.drop;
    c->Faults().CorruptEvery = f.corrupt;
    c->Faults().DelayMs = f.delayMs;
}

constexpr Faults Mild[] = {
    {"every 7th dropped, every 11th corrupted", 7, 11, 0, true},
    {"every 3rd dropped", 3, 0, 0, true},
    {"every 2nd corrupted", 0, 2, 0, false},
    {"replies 300 ms late", 0, 0, 300, false},
    {"every reply dropped", 1, 0, 0, false},
};

}  // namespace

// The journal read under faults: every event once, at every step; when it
// ends, the whole journal.
TEST(OpsFaults, JournalHoldsEachSerialNumberOnce)
{
    for (const Faults& f : Mild) {
        SCOPED_TRACE(f.name);
        TOpsHarness h;
        h.StartUdp("127.0.0.5");
        h.ctl->FillJournal(65400, 300, 26);  // across the 16-bit wrap
        Apply(h.ctl, f);
        TVartekEventsOp op(h.UdpRec(2));
        h.Prepare(op.Conn());
        ASSERT_TRUE(op.Start());
        bool done = false;
        for (int step = 0; step < 1500 && !done; ++step) {
            h.Step(op.Conn());
            std::set<int> sns;
            for (int i = 0; i < op.Events().RecordCount(); ++i)
                ASSERT_TRUE(sns.insert(op.Events().Row(i).SN).second)
                    << "serial " << op.Events().Row(i).SN << " twice at step " << step;
            done = op.State() == TVartekEventsOp::Idle;
        }
        if (f.mustSucceed) {
            ASSERT_TRUE(done);
        }
        if (done) {
            EXPECT_EQ(op.Events().RecordCount(), 300);
        }
        if (f.drop == 1) {
            EXPECT_FALSE(done);
            EXPECT_EQ(op.Events().RecordCount(), 0);
        }
    }
}

namespace {

constexpr uint32_t Base = TVartekUpgradeOp::BaseAddress;

QString WriteImage(const QTemporaryDir& dir, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(1 + (i * 7) % 253);
    QString path = dir.filePath("fw.bin");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

}  // namespace

// A firmware upgrade under faults restarts the controller only when every
// block was read back equal; otherwise it ends with an error and no restart.
TEST(OpsFaults, FirmwareRestartsOnlyAfterEveryBlockWasVerified)
{
    struct Case {
        Faults f;
        int64_t memFlip;  // a flash cell that does not take the write (-1: none)
    };
    const Case cases[] = {
        {Mild[0], -1},
        {Mild[1], -1},
        {Mild[2], -1},
        {Mild[3], -1},
        {{"every 7th dropped, every 11th corrupted, a bad cell", 7, 11, 0, false}, Base + 128 * 5 + 3},
        {{"every 2nd dropped, every 3rd corrupted", 2, 3, 0, false}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f.name);
        TOpsHarness h;
        h.StartUdp("127.0.0.6");
        TVartekUpgradeOp op(h.UdpRec());
        h.Prepare(op.Conn());
        TOpRecorder rec(op);
        QTemporaryDir dir;
        op.Start();
        ASSERT_TRUE(h.RunUntil(
            op.Conn(), [&] { return op.CurrentState() == TVartekUpgradeOp::Connected; }, 50));
        Apply(h.ctl, c.f);
        h.ctl->Faults().MemFlip = c.memFlip;
        const int blocks = 12;
        ASSERT_TRUE(op.LoadImage(WriteImage(dir, blocks * 128 - 20)));
        const QByteArray image = op.Image();
        ASSERT_TRUE(op.BeginTransfer());
        // Ends, or sits waiting for a restart that a dead link never shows.
        h.RunUntil(
            op.Conn(), [&] { return rec.Result.has_value(); }, 1500);

        const uint8_t* mem = h.ctl->MemAt(Base, blocks * 128);
        ASSERT_NE(mem, nullptr);
        bool equal = std::memcmp(mem, image.constData(), size_t(image.size())) == 0 && c.memFlip < 0;
        if (h.ctl->Count(VartekCmd::Restart) > 0 || h.ctl->Restarts() > 0) {
            EXPECT_TRUE(equal) << "restarted over an image that was not verified";
            EXPECT_EQ(op.BlocksDone(), blocks);
        }
        if (rec.Result.has_value() && *rec.Result) {
            EXPECT_TRUE(equal);
            EXPECT_EQ(h.ctl->Restarts(), 1);
        }
        if (c.memFlip >= 0) {
            ASSERT_TRUE(rec.Result.has_value());
            EXPECT_FALSE(*rec.Result);
            EXPECT_EQ(h.ctl->Restarts(), 0);
        }
        if (rec.Result.has_value() && !*rec.Result) {
            EXPECT_FALSE(rec.LastMessage().isEmpty());  // the operator is told why
            EXPECT_EQ(h.ctl->Restarts(), 0);
        }
        if (c.f.mustSucceed) {
            ASSERT_TRUE(rec.Result.has_value());
            EXPECT_TRUE(*rec.Result) << rec.LastMessage().toStdString();
        }
    }
}
