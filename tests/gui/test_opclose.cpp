// Every controller operation dialog closed in each of its states (window
// close, Escape, its close button), also with a request in flight: nothing
// crashes, the simulator receives nothing after the close, nothing restarts,
// reader modes a run changed are put back; a transfer closed half-way ends
// rejected, so its caller loads nothing.
#include "CloseDialog.h"
#include "GuiTestBase.h"
#include "OpsHarness.h"

#include "Frdrmode.h"
#include "Freadcards.h"
#include "Frestart.h"
#include "Fvartekdownload.h"
#include "Fvartekupload.h"
#include "Fvartekevents.h"
#include "Fvartektime.h"
#include "Fvartekupgrade.h"
#include "Uvartekeventsop.h"
#include "Uvartekupgradeop.h"

#include <QFile>
#include <QPushButton>

#include <functional>
#include <memory>

namespace {

// One dialog under test: how to make it, reach its link, and bring it into
// its busy state (after connecting).
struct DialogKind {
    const char* name;
    std::function<QDialog*(TAppData&, const TVartekRec&)> make;
    std::function<TVartekConnection&(QDialog*)> conn;
    std::function<void(QDialog*, const QString& dir)> busy;
};

QString Firmware(const QString& dir)
{
    QString path = dir + "/fw.bin";
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(128 * 40, '\x5A'));  // 40 blocks: still writing after a few ticks
    return path;
}

std::vector<DialogKind> Kinds()
{
    return {
        {"clock", [](TAppData& d, const TVartekRec& r) -> QDialog* { return new TVartekTimeForm(d, r); },
         [](QDialog* w) -> TVartekConnection& { return static_cast<TVartekTimeForm*>(w)->Op()->Conn(); }, nullptr},
        {"modes", [](TAppData& d, const TVartekRec& r) -> QDialog* { return new TRdrModeForm(d, r); },
         [](QDialog* w) -> TVartekConnection& { return static_cast<TRdrModeForm*>(w)->Op()->Conn(); }, nullptr},
        {"restart", [](TAppData& d, const TVartekRec& r) -> QDialog* { return new TRestartForm(d, r); },
         [](QDialog* w) -> TVartekConnection& { return static_cast<TRestartForm*>(w)->Op()->Conn(); }, nullptr},
        {"journal", [](TAppData& d, const TVartekRec& r) -> QDialog* { return new TVartekEventsForm(d, r); },
         [](QDialog* w) -> TVartekConnection& { return static_cast<TVartekEventsForm*>(w)->Op()->Conn(); },
         nullptr},
        {"firmware", [](TAppData& d, const TVartekRec& r) -> QDialog* { return new TVartekUpgradeForm(d, r); },
         [](QDialog* w) -> TVartekConnection& { return static_cast<TVartekUpgradeForm*>(w)->Op()->Conn(); },
         [](QDialog* w, const QString& dir) {
             auto* op = static_cast<TVartekUpgradeForm*>(w)->Op();
             ASSERT_TRUE(op->LoadImage(Firmware(dir)));
             ASSERT_TRUE(op->BeginTransfer());
         }},
        // The transfers start with the dialog: connected means half-way.
        {"download", [](TAppData& d, const TVartekRec& r) -> QDialog* { return new TVartekDownloadForm(d, r); },
         [](QDialog* w) -> TVartekConnection& { return static_cast<TVartekDownloadForm*>(w)->Op().Conn(); },
         nullptr},
        {"upload", [](TAppData& d, const TVartekRec& r) -> QDialog* { return new TVartekUploadForm(d, r); },
         [](QDialog* w) -> TVartekConnection& { return static_cast<TVartekUploadForm*>(w)->Op().Conn(); },
         nullptr},
    };
}

// States a dialog is closed in: how many whole steps before, whether it is
// busy, and whether one more tick leaves a request unanswered at the close.
struct Moment {
    const char* name;
    int steps;
    bool busy;
    bool inFlight;
};
constexpr Moment Moments[] = {
    {"connecting", 0, false, false},
    {"first request in flight", 0, false, true},
    {"connected", 12, false, false},
    {"connected, request in flight", 12, false, true},
    {"busy, request in flight", 12, true, true},
};

}  // namespace

using OpDialogClose = GuiTestBase;

TEST_F(OpDialogClose, NothingIsSentAfterAnyCloseInAnyState)
{
    for (const DialogKind& kind : Kinds())
        for (const Moment& m : Moments)
            for (CloseBy how : AllCloses) {
                if (m.busy && !kind.busy)
                    continue;
                SCOPED_TRACE(std::string(kind.name) + ", " + m.name + ", " + CloseName(how));
                auto data = MakeData();
                TOpsHarness h;
                h.StartUdp("127.0.0.1");
                h.ctl->FillJournal(1, 400, 26);
                auto before = std::make_unique<TVrkConfig>();
                data->TablesToConfig(*before);
                std::unique_ptr<QDialog> dlg(kind.make(*data, h.UdpRec()));
                TVartekConnection& conn = kind.conn(dlg.get());
                h.Prepare(conn);
                dlg->show();
                for (int i = 0; i < m.steps; ++i)
                    h.Step(conn);
                if (m.busy) {
                    kind.busy(dlg.get(), Dir.path());
                    for (int i = 0; i < 3; ++i)
                        h.Step(conn);
                }
                if (m.inFlight)
                    conn.Tick();  // sent, not yet served
                const int64_t restarts = h.ctl->Restarts();
                CloseDialog(dlg.get(), how);
                EXPECT_FALSE(dlg->isVisible());
                EXPECT_EQ(dlg->result(), QDialog::Rejected);
                // What was on its way arrives; the reply meets a closed link.
                h.server.RunOnce(0);
                QCoreApplication::processEvents();
                const int64_t atClose = h.ctl->Requests();
                // A stray timer tick after the close sends nothing either.
                for (int i = 0; i < 30; ++i) {
                    conn.Tick();
                    h.server.RunOnce(0);
                    QCoreApplication::processEvents();
                    h.clock.Advance(TOpsHarness::TickMs);
                }
                EXPECT_FALSE(conn.IsOpen());
                EXPECT_EQ(h.ctl->Requests(), atClose);
                EXPECT_EQ(h.ctl->Restarts(), restarts);
                EXPECT_EQ(TMessageBox::History().size(), 0u);
                // Configuration and its change marks as they were.
                auto after = std::make_unique<TVrkConfig>();
                data->TablesToConfig(*after);
                EXPECT_TRUE(*after == *before);
            }
}

// The enrolment dialog puts the readers' modes back before it closes, in
// each state after it changed them, however it is closed.
TEST_F(OpDialogClose, EnrolmentPutsTheModesBackThenSendsNothing)
{
    for (CloseBy how : AllCloses)
        for (bool inFlight : {false, true}) {
            SCOPED_TRACE(std::string(CloseName(how)) + (inFlight ? ", request in flight" : ""));
            auto data = MakeData();
            data->NewConfig(1000, 1000);
            const int cards = data->cdsCards.RecordCount();
            TOpsHarness h;
            h.StartUdp();
            const uint8_t modes[4] = {1, 2, 5, 6};
            std::copy(modes, modes + 4, h.ctl->Memory().Modes);
            TModal::SetNextHandler([](QDialog* d) {
                d->findChild<QPushButton*>("butYes")->click();  // reader 1
                return d->result();
            });
            TReadCardsForm dlg(*data, h.UdpRec());
            h.Prepare(dlg.Op()->Conn());
            dlg.show();
            ASSERT_TRUE(h.RunUntil(
                dlg.Op()->Conn(), [&] { return h.server.Command("modes sim") == "ok 8 2 5 6"; }, 200));
            if (inFlight)
                dlg.Op()->Conn().Tick();
            CloseDialog(&dlg, how);
            ASSERT_TRUE(h.RunUntil(
                dlg.Op()->Conn(), [&] { return !dlg.isVisible(); }, 60));
            EXPECT_EQ(h.server.Command("modes sim"), "ok 1 2 5 6");
            h.server.RunOnce(0);
            const int64_t atClose = h.ctl->Requests();
            for (int i = 0; i < 30; ++i) {
                dlg.Op()->Conn().Tick();
                h.server.RunOnce(0);
                QCoreApplication::processEvents();
                h.clock.Advance(TOpsHarness::TickMs);
            }
            EXPECT_EQ(h.ctl->Requests(), atClose);
            EXPECT_EQ(data->cdsCards.RecordCount(), cards);  // no card presented, none added
        }
}
