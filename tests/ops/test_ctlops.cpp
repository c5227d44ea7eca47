// Clock, reader modes and restart of one controller against the in-process
// simulator, tick by tick.
#include "OpsHarness.h"
#include "OpRecorder.h"

#include "Dmappdata.h"
#include "Urdrmodeop.h"
#include "Urestartop.h"
#include "Uvartektimeop.h"

#include <cmath>

namespace {

// A record that reaches nobody: a free port on loopback with no one on it.
TVartekRec Nobody()
{
    // The port comes from OpsFreeUdpPort and no simulator listens on it, so every request goes
    // unanswered.
    return TVartekRec{
        1, QStringLiteral("Выключен"), VartekConType::Udp, QStringLiteral("127.0.0.1"), OpsFreeUdpPort(), QString()};
}

}  // namespace

// ---- clock ----

TEST(ClockOp, ShowsTheControllerClockAndSetsItFromTheComputer)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.4");
    TVartekTimeOp op(h.UdpRec());
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    QString shown, pcShown;
    int pcUpdates = 0;
    QObject::connect(&op, &TVartekTimeOp::ControllerTime, [&](const QString& t) { shown = t; });
    QObject::connect(&op, &TVartekTimeOp::ComputerTimeShown, [&](const QString& t) { pcShown = t, ++pcUpdates; });
    const TDateTime pc = EncodeDate(2031, 5, 17) + EncodeTime(10, 20, 30);
    // The computer clock is pinned to 17 May 2031 10:20:30, so both the time shown and the time
    // sent are known in advance.
    op.SetClock([&] { return pc; });

    // Right after Start the connecting text is visible, and setting the clock stays disabled until
    // the controller's time arrives.
    op.Start();
    EXPECT_EQ(rec.StatusText, "Подключаемся...");
    EXPECT_TRUE(rec.StatusVisible);
    EXPECT_FALSE(op.SyncEnabled());
    // The controller's time comes from the item's own clock read.
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return !shown.isEmpty(); }, 50));
    // The 19 characters are the form dd.MM.yyyy hh:mm:ss. Only the first 16, up to the minutes,
    // are compared, because the simulator's seconds can move between reading and checking.
    EXPECT_EQ(shown.size(), 19);
    EXPECT_EQ(shown.left(16), TVartekOperation::FormatDateTime(h.ctl->ClockNow()).left(16));
    EXPECT_TRUE(op.SyncEnabled());
    EXPECT_FALSE(rec.StatusVisible);
    EXPECT_EQ(pcShown, TVartekOperation::FormatDateTime(pc));
    EXPECT_GT(pcUpdates, 0);

    // Sync sends the pinned computer time, and the simulator counts exactly one SetTime command.
    ASSERT_TRUE(op.Sync());
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return h.ctl->Count(VartekCmd::SetTime) == 1; }, 50));
    // The simulator's clock now reads the computer's time (plus the few
    // ticks of simulated time since).
    EXPECT_NEAR(h.ctl->ClockNow(), pc, 5.0 / 86400);
    // The next automatic clock read shows it.
    const QString day = QStringLiteral("17.05.2031 10:2");
    EXPECT_TRUE(h.RunUntil(
        op.Conn(), [&] { return shown.startsWith(day); }, 60))
        << shown.toStdString();
    // A successful setting shows no message box.
    EXPECT_TRUE(rec.Messages.empty());
}

TEST(ClockOp, SwitchedOffControllerDisablesSettingWhileTheComputerClockRuns)
{
    TOpsHarness h;
    h.StartUdp();
    // Nobody() gives a record no one answers, so the link never comes up.
    TVartekTimeOp op(Nobody());
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    int pcUpdates = 0;
    QObject::connect(&op, &TVartekTimeOp::ComputerTimeShown, [&](const QString&) { ++pcUpdates; });
    op.Start();
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return rec.StatusText == "Нет связи с контроллером."; }, 100));
    EXPECT_TRUE(rec.StatusVisible);
    EXPECT_FALSE(op.SyncEnabled());
    // The computer clock display refreshes on every tick even while the controller is unreachable:
    // five steps give exactly five more updates.
    int before = pcUpdates;
    for (int i = 0; i < 5; ++i)
        h.Step(op.Conn());
    EXPECT_EQ(pcUpdates, before + 5);
    EXPECT_TRUE(rec.Messages.empty());
}

TEST(ClockOp, EveryClockSettingIsSentAndEachFailureShownPollingErrorsOnce)
{
    TOpsHarness h;
    // The simulator expects code 1234 while the record carries 9999, so every request is refused
    // with error 2.
    h.StartUdp("127.0.0.1", "1234");
    TVartekTimeOp op(h.UdpRec(1, "9999"));
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    op.Start();
    // The controller refuses everything: the item's own requests report once.
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.SyncEnabled() && rec.Messages.size() == 1; }, 50));
    // Thirty more ticks of refused polling add no message, because polling errors are shown only
    // once.
    for (int i = 0; i < 30; ++i)
        h.Step(op.Conn());
    EXPECT_EQ(rec.Messages.size(), 1u);
    EXPECT_TRUE(op.ErrorShown());

    // Two clicks send two SetTime frames, and each refusal adds its own message: 1 + 2 = 3.
    ASSERT_TRUE(op.Sync());
    ASSERT_TRUE(op.Sync());
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return h.ctl->Count(VartekCmd::SetTime) == 2; }, 50));
    h.Step(op.Conn());
    ASSERT_EQ(rec.Messages.size(), 3u);
    for (const auto& m : rec.Messages) {
        EXPECT_EQ(m.Text, TAppData::ErrorText(2));
        EXPECT_EQ(m.Icon, TOpIcon::Error);
    }
    EXPECT_FALSE(rec.Result.has_value());  // the dialog stays open
}

// ---- reader modes ----

TEST(RdrModeOp, NoChangeWarnsAndSendsNothingLockedReaderTwoSendsOnlyItsMode)
{
    TOpsHarness h;
    h.StartUdp();
    TRdrModeOp op(h.UdpRec());
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    QStringList modes;
    QObject::connect(&op, &TRdrModeOp::CurrentModes, [&](const QStringList& m) { modes = m; });
    op.Start();
    // Before any reply arrives, all four readers show an empty mode.
    EXPECT_EQ(modes, QStringList({"", "", "", ""}));
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return !modes.value(0).isEmpty(); }, 60));
    EXPECT_TRUE(op.ControlsEnabled());
    EXPECT_EQ(modes, QStringList({"Карта", "Карта", "Карта", "Карта"}));

    // All zeros asks no reader to change, so SetModes returns false and shows an error. Ten steps
    // then confirm that nothing was sent.
    EXPECT_FALSE(op.SetModes({0, 0, 0, 0}));
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.LastMessage(), "Не указано изменение режима ни для одного считывателя!");
    EXPECT_EQ(rec.Messages.back().Icon, TOpIcon::Error);
    for (int i = 0; i < 10; ++i)
        h.Step(op.Conn());
    EXPECT_EQ(h.ctl->Count(VartekCmd::SetRdrModes), 0);

    // Only reader 2 gets mode 7. The simulator's answer "ok 1 7 1 1" shows that readers 1, 3 and 4
    // kept their mode 1.
    ASSERT_TRUE(op.SetModes({0, 7, 0, 0}));
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return modes.value(1) == "Заблокирован"; }, 60));
    EXPECT_EQ(modes, QStringList({"Карта", "Заблокирован", "Карта", "Карта"}));
    EXPECT_EQ(h.ctl->Count(VartekCmd::SetRdrModes), 1);
    EXPECT_EQ(h.server.Command("modes sim"), "ok 1 7 1 1");
    // No message is added beyond the earlier warning.
    EXPECT_EQ(rec.Messages.size(), 1u);
}

TEST(RdrModeOp, LinkDownEmptiesTheModesAndDisablesTheLists)
{
    TOpsHarness h;
    h.StartUdp();
    TRdrModeOp op(h.UdpRec());
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    QStringList modes;
    QObject::connect(&op, &TRdrModeOp::CurrentModes, [&](const QStringList& m) { modes = m; });
    op.Start();
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return !modes.value(0).isEmpty(); }, 60));
    // With DropEvery = 1 the controller stays silent, as this file uses it. The lists then go
    // disabled and the modes empty.
    h.ctl->Faults().DropEvery = 1;
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return !op.ControlsEnabled(); }, 100));
    EXPECT_EQ(rec.StatusText, "Нет связи с контроллером.");
    EXPECT_EQ(modes, QStringList({"", "", "", ""}));
    // Once answers return, the controls re-enable and the fourth mode fills again. The 200 ticks
    // leave room for the reconnect.
    h.ctl->Faults().DropEvery = 0;
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return op.ControlsEnabled() && !modes.value(3).isEmpty(); }, 200));
    EXPECT_FALSE(rec.StatusVisible);
}

// ---- restart ----

struct RestartCase {
    const char* name;
    bool reachable;
    const char* ctlAuth;
    const char* recAuth;
    QString text;
    TOpIcon icon;
    bool ok;
    int restarts;
};

class RestartOpCases : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartOpCases, EndsWithItsMessage)
{
    const RestartCase& c = GetParam();
    TOpsHarness h;
    h.StartUdp("127.0.0.1", c.ctlAuth);
    TRestartOp op(c.reachable ? h.UdpRec(1, c.recAuth) : Nobody());
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    std::vector<int> states;
    QObject::connect(&op, &TRestartOp::StateChanged, [&](int s) { states.push_back(s); });
    // Execute starts in the Connecting state and shows the connecting status.
    op.Execute(2);
    EXPECT_EQ(op.CurrentState(), TRestartOp::Connecting);
    EXPECT_EQ(rec.StatusText, "Подключаемся...");
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return rec.Result.has_value(); }, 200));
    EXPECT_EQ(*rec.Result, c.ok);
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.LastMessage(), c.text);
    EXPECT_EQ(rec.Messages[0].Icon, c.icon);
    // Every ending returns to Idle, closes the link, and signals state 0 last.
    EXPECT_EQ(op.CurrentState(), TRestartOp::Idle);
    EXPECT_FALSE(op.Conn().IsOpen());
    EXPECT_EQ(h.ctl->Restarts(), c.restarts);
    EXPECT_EQ(states.back(), 0);
}

// Matching codes restart exactly once. Code 1234 against 9999 is refused with error 2 and no
// restart. An unreachable record ends with an error and no restart.
INSTANTIATE_TEST_SUITE_P(
    Restart, RestartOpCases,
    ::testing::Values(RestartCase{"Success", true, "", "", "Рестарт выполнен успешно!", TOpIcon::Information, true, 1},
                      RestartCase{"WrongCode", true, "1234", "9999", TAppData::ErrorText(2), TOpIcon::Error, false, 0},
                      RestartCase{"Unreachable", false, "", "", "Нет связи с контроллером!", TOpIcon::Error, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RestartOp, SuccessRestartsWithTheChosenTypeOnce)
{
    TOpsHarness h;
    h.StartUdp();
    // The simulator's clock is set through its command channel before the restart.
    h.server.Command("setclock sim 2030-01-01T00:00:00");
    TRestartOp op(h.UdpRec());
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    int type = -1;
    // OnRequest sees the outgoing Restart frame. The byte at offset 5 plus the authorization block
    // size carries the type passed to Execute.
    op.Conn().Events.OnRequest = [&](TVartekPoller*, int, TVartekRequest* r) {
        if (r->GetCode() == VartekCmd::Restart)
            type = r->GetBuf(5 + TVartekRequest::AuthBlockSize);
    };
    op.Execute(3);
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return rec.Result.has_value(); }, 200));
    EXPECT_TRUE(*rec.Result);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(h.ctl->Restarts(), 1);
}

// A controller restarts on every restart frame it takes and is silent
// meanwhile. However long that silence, one click is one restart and one
// success: a quick reboot (shorter than one reply wait), the default one
// (the link falls silent first), one counted in requests.
struct RebootCase {
    const char* name;
    int silenceMs;
    int silenceRequests;
};

class RestartReboots : public ::testing::TestWithParam<RebootCase> {};

TEST_P(RestartReboots, OneClickIsOneRestart)
{
    const RebootCase& c = GetParam();
    TOpsHarness h;
    h.StartUdp();
    // RepeatRestarts makes the simulator restart on every Restart frame it takes, so a frame sent
    // twice would show up as a second restart.
    h.ctl->Faults().RepeatRestarts = true;
    // After a restart the simulator stays silent for either the given milliseconds or the given
    // number of requests.
    h.ctl->SetSilence(c.silenceMs, c.silenceRequests);
    TRestartOp op(h.UdpRec());
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    op.Execute(0);
    ASSERT_TRUE(h.RunUntil(
        op.Conn(), [&] { return rec.Result.has_value(); }, 200));
    // The controller's view a while later: nothing more arrived.
    for (int i = 0; i < 100; ++i)
        h.Step(op.Conn());
    // RunOnce(0) lets the simulator handle anything still queued before the counts are read.
    h.server.RunOnce(0);
    EXPECT_EQ(h.ctl->Count(VartekCmd::Restart), 1);
    EXPECT_EQ(h.ctl->Restarts(), 1);
    EXPECT_TRUE(*rec.Result);
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.LastMessage(), "Рестарт выполнен успешно!");
    EXPECT_EQ(rec.Messages[0].Icon, TOpIcon::Information);
}

// The cases are 500 ms for the quick reboot, 3000 ms for the default, and 0 ms with 1 request for
// the reboot counted in requests.
INSTANTIATE_TEST_SUITE_P(Restart, RestartReboots,
                         ::testing::Values(RebootCase{"Quick", 500, 0}, RebootCase{"Default", 3000, 0},
                                           RebootCase{"OneRequest", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RestartOp, CancelWhileConnectingSendsNothingFurther)
{
    TOpsHarness h;
    h.StartUdp();
    h.ctl->Faults().DropEvery = 1;  // no answer yet: still connecting
    TRestartOp op(h.UdpRec());
    h.Prepare(op.Conn());
    TOpRecorder rec(op);
    op.Execute(0);
    for (int i = 0; i < 5; ++i)
        h.Step(op.Conn());
    ASSERT_EQ(op.CurrentState(), TRestartOp::Connecting);
    // This records the requests sent so far. After Cancel the count must not grow, even once
    // answers come back.
    const int64_t sent = h.ctl->Requests();
    op.Cancel();
    h.ctl->Faults().DropEvery = 0;
    for (int i = 0; i < 50; ++i)
        h.Step(op.Conn());
    EXPECT_EQ(h.ctl->Requests(), sent);
    EXPECT_EQ(h.ctl->Count(VartekCmd::Restart), 0);
    EXPECT_EQ(h.ctl->Restarts(), 0);
    EXPECT_EQ(op.CurrentState(), TRestartOp::Idle);
    EXPECT_TRUE(rec.Messages.empty());
    ASSERT_TRUE(rec.End.has_value());
    // Cancel ends with a Cancelled result and shows no message.
    EXPECT_EQ(rec.End->Kind, TOpResult::Cancelled);
}
