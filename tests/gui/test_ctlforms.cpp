// The clock, reader modes and restart dialogs against the in-process
// simulator: widgets follow the link, buttons send what they should.
#include "GuiTestBase.h"
#include "OpsHarness.h"

#include "Frdrmode.h"
#include "Frestart.h"
#include "Fvartektime.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Builds a controller record aimed at a UDP port from OpsFreeUdpPort on the local host, so the
// dialogs can be shown a controller from which the tests expect no reply; the restart cases and
// the switched-off clock test use it.
TVartekRec Nobody()
{
    return TVartekRec{
        1, QStringLiteral("Выключен"), VartekConType::Udp, QStringLiteral("127.0.0.1"), OpsFreeUdpPort(), QString()};
}

}  // namespace

using CtlForms = GuiTestBase;

// Drives the clock dialog through one whole session: it waits to connect, then reads the
// controller's time, sends SetTime from the injected PC clock, and disconnects on close.
TEST_F(CtlForms, ClockDialogShowsBothClocksAndSetsTheController)
{
    auto data = MakeData();
    TOpsHarness h;
    h.StartUdp();
    TVartekTimeForm dlg(*data, h.UdpRec());
    EXPECT_EQ(dlg.objectName(), "VartekTimeForm");
    EXPECT_EQ(dlg.windowTitle(), "Время контроллера");
    // Prepare has to see the dialog's connection before show(), because showing the dialog is what
    // starts the connection attempt.
    h.Prepare(dlg.Op()->Conn());
    // The PC time is fixed one minute before the end of a leap day, so the date check later on
    // depends on a known instant and not on the host clock.
    const TDateTime pc = EncodeDate(2032, 2, 29) + EncodeTime(23, 59, 0);
    // Replaces the operation's clock with a lambda, so the value that butSync sends and
    // edPCDateTime shows is exactly pc.
    dlg.Op()->SetClock([&] { return pc; });
    auto* sync = Find<QPushButton>(&dlg, "butSync");
    auto* info = Find<QLabel>(&dlg, "lblInfo");
    auto* vartek = Find<QLineEdit>(&dlg, "edVartekDateTime");
    auto* pcField = Find<QLineEdit>(&dlg, "edPCDateTime");
    EXPECT_EQ(sync->toolTip(), "Установить по часам компьютера");
    dlg.show();
    EXPECT_EQ(Find<QLineEdit>(&dlg, "edController")->text(), "Контроллер");
    // Checked right after show(), before any step runs: the dialog is still connecting, so the
    // sync button stays disabled.
    EXPECT_EQ(info->text(), "Подключаемся...");
    EXPECT_TRUE(info->isVisible());
    EXPECT_FALSE(sync->isEnabled());

    ASSERT_TRUE(h.RunUntil(
        dlg.Op()->Conn(), [&] { return !vartek->text().isEmpty(); }, 50));
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_FALSE(info->isVisible());
    EXPECT_EQ(pcField->text(), TVartekOperation::FormatDateTime(pc));

    sync->click();
    ASSERT_TRUE(h.RunUntil(
        dlg.Op()->Conn(), [&] { return h.ctl->Count(VartekCmd::SetTime) == 1; }, 50));
    // TDateTime counts in days, so 5.0 / 86400 allows the simulated clock five seconds of drift
    // from pc after SetTime.
    EXPECT_NEAR(h.ctl->ClockNow(), pc, 5.0 / 86400);
    // 23:59 on 29 February: the controller's clock passes midnight soon.
    EXPECT_TRUE(h.RunUntil(
        dlg.Op()->Conn(), [&] { return vartek->text().startsWith("29.02.2032"); }, 60))
        << vartek->text().toStdString();
    // A normal session ends with no message box, so the history must still be empty.
    EXPECT_TRUE(TMessageBox::History().empty());
    dlg.reject();
    // Rejecting the dialog must close its connection.
    EXPECT_FALSE(dlg.Op()->Conn().IsOpen());
}

TEST_F(CtlForms, ClockDialogWithASwitchedOffController)
{
    auto data = MakeData();
    TOpsHarness h;
    h.StartUdp();
    TVartekTimeForm dlg(*data, Nobody());
    h.Prepare(dlg.Op()->Conn());
    dlg.show();
    auto* info = Find<QLabel>(&dlg, "lblInfo");
    auto* pcField = Find<QLineEdit>(&dlg, "edPCDateTime");
    // With no controller behind the port, the dialog gives up, shows its no-link text, and still
    // fills in the PC time.
    ASSERT_TRUE(h.RunUntil(
        dlg.Op()->Conn(), [&] { return info->text() == "Нет связи с контроллером."; }, 100));
    EXPECT_TRUE(info->isVisible());
    EXPECT_FALSE(Find<QPushButton>(&dlg, "butSync")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(&dlg, "edVartekDateTime")->text().isEmpty());
    EXPECT_FALSE(pcField->text().isEmpty());
}

// Another program holds every local port of the range: the dialog says
// which at once and closes, instead of waiting for a silent controller.
TEST_F(CtlForms, ClockDialogNamesTheTakenLocalPort)
{
    auto data = MakeData();
    TOpsHarness h;
    h.StartUdp();
    // Finds a block of DefaultPortRange consecutive free local UDP ports and then binds all of
    // them, so every port the dialog could try is taken.
    const int base = vtest::FreeUdpPorts(TVartekInt::DefaultPortRange);
    ASSERT_GT(base, 0);
    vtest::THeldUdpPorts held(base, TVartekInt::DefaultPortRange);
    ASSERT_TRUE(held.Held());
    TVartekTimeForm dlg(*data, h.UdpRec());
    h.Prepare(dlg.Op()->Conn());
    // Points the connection at the held block. Without this it would use its own base port and
    // might find a free one.
    dlg.Op()->Conn().SetBasePort(base);
    int finished = -1;
    QObject::connect(&dlg, &QDialog::finished, [&](int r) { finished = r; });
    dlg.show();
    // A single event pass is enough, because the taken-port failure has to be reported at once,
    // with no polling of the controller.
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg.Op()->IsFinished());
    // The failure must be reported as ChannelFailure and bring up one critical message box that
    // names the base port. The dialog then closes as Rejected.
    EXPECT_EQ(dlg.Op()->Result().Kind, TOpResult::ChannelFailure);
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_TRUE(TMessageBox::Last().Text.startsWith(QStringLiteral("Локальный порт UDP %1 занят").arg(base)))
        << TMessageBox::Last().Text.toStdString();
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
    EXPECT_EQ(finished, QDialog::Rejected);
}

// The reader modes dialog keeps its lists and button disabled until the controller's modes are
// read. After that it refuses a request in which every list is still at index 0, "Без изменения".
TEST_F(CtlForms, ReaderModesDialogWarnsOnNoChangeAndSetsOneReader)
{
    auto data = MakeData();
    TOpsHarness h;
    h.StartUdp();
    TRdrModeForm dlg(*data, h.UdpRec());
    EXPECT_EQ(dlg.objectName(), "RdrModeForm");
    h.Prepare(dlg.Op()->Conn());
    auto* set = Find<QPushButton>(&dlg, "butSetMode");
    auto* list2 = Find<QComboBox>(&dlg, "cbRdrMode2");
    auto* mode2 = Find<QLineEdit>(&dlg, "edRdrMode2");
    ASSERT_EQ(list2->count(), 9);
    EXPECT_EQ(list2->itemText(0), "Без изменения");
    EXPECT_EQ(list2->itemText(8), "Чтение карты");
    dlg.show();
    EXPECT_FALSE(set->isEnabled());
    EXPECT_FALSE(list2->isEnabled());
    ASSERT_TRUE(h.RunUntil(
        dlg.Op()->Conn(), [&] { return !mode2->text().isEmpty(); }, 60));
    EXPECT_TRUE(set->isEnabled());
    EXPECT_TRUE(list2->isEnabled());
    EXPECT_EQ(mode2->text(), "Карта");

    set->click();
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_EQ(TMessageBox::Last().Text, "Не указано изменение режима ни для одного считывателя!");
    EXPECT_EQ(TMessageBox::Last().Caption, "Режимы считывателей");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);

    // Index 7 of the nine entries is the one shown back as "Заблокирован" once the command goes
    // through.
    list2->setCurrentIndex(7);
    set->click();
    ASSERT_TRUE(h.RunUntil(
        dlg.Op()->Conn(), [&] { return mode2->text() == "Заблокирован"; }, 60));
    // The simulator's "modes sim" reply must show only the second reader changed, to 7, and a
    // single SetRdrModes command received.
    EXPECT_EQ(h.server.Command("modes sim"), "ok 1 7 1 1");
    EXPECT_EQ(h.ctl->Count(VartekCmd::SetRdrModes), 1);
    EXPECT_EQ(list2->currentIndex(), 7);  // the lists keep their choice
    EXPECT_EQ(Find<QLineEdit>(&dlg, "edRdrMode1")->text(), "Карта");
}

// One restart outcome: reachable picks the harness record or Nobody(). ctlAuth is the simulator's
// code and recAuth is the record's code. text, icon and result are what the dialog must end with.
struct RestartFormCase {
    const char* name;
    bool reachable;
    const char* ctlAuth;
    const char* recAuth;
    QString text;
    QMessageBox::Icon icon;
    int result;
};

// A parameterised fixture, so each RestartFormCase runs through the same restart flow.
class RestartForms : public GuiTestBase, public ::testing::WithParamInterface<RestartFormCase> {};

TEST_P(RestartForms, EndWithTheirMessageAndResult)
{
    const RestartFormCase& c = GetParam();
    auto data = MakeData();
    TOpsHarness h;
    // The simulator starts with ctlAuth. A record built with a different recAuth is expected to
    // end with the wrong-code message.
    h.StartUdp("127.0.0.1", c.ctlAuth);
    TRestartForm dlg(*data, c.reachable ? h.UdpRec(1, c.recAuth) : Nobody());
    EXPECT_EQ(dlg.objectName(), "RestartForm");
    h.Prepare(dlg.Op()->Conn());
    dlg.show();
    auto* ok = Find<QPushButton>(&dlg, "butOk");
    auto* info = Find<QLabel>(&dlg, "lblInfo");
    auto* type = Find<QGroupBox>(&dlg, "rbType");
    EXPECT_EQ(type->title(), " Тип рестарта: ");
    EXPECT_EQ(dlg.RestartType(), 0);
    EXPECT_FALSE(info->isVisible());
    EXPECT_FALSE(dlg.Op()->Conn().IsOpen());  // connects only on "Выполнить"
    Find<QRadioButton>(&dlg, "rbType1")->setChecked(true);
    // Choosing rbType1 and pressing the button must lock the form and show the connecting label
    // until the operation ends.
    ok->click();
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(type->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(&dlg, "edController")->isEnabled());
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->text(), "Подключаемся...");
    // This waits longer than the other tests, because the unreachable case has to time out before
    // the dialog closes itself.
    ASSERT_TRUE(h.RunUntil(
        dlg.Op()->Conn(), [&] { return !dlg.isVisible(); }, 200));
    EXPECT_EQ(dlg.result(), c.result);
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_EQ(TMessageBox::Last().Text, c.text);
    EXPECT_EQ(TMessageBox::Last().Caption, "Рестарт");
    EXPECT_EQ(TMessageBox::Last().Icon, c.icon);
    // After the dialog finishes, the form is unlocked and the info label is hidden again.
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(info->isVisible());
}

// The name lambda uses each case's name field as the test suffix, for example
// Restart/RestartForms.EndWithTheirMessageAndResult/WrongCode.
INSTANTIATE_TEST_SUITE_P(Restart, RestartForms,
                         ::testing::Values(RestartFormCase{"Success", true, "", "", "Рестарт выполнен успешно!",
                                                           QMessageBox::Information, QDialog::Accepted},
                                           RestartFormCase{"WrongCode", true, "1234", "4321",
                                                           "Неверный код авторизации!", QMessageBox::Critical,
                                                           QDialog::Rejected},
                                           RestartFormCase{"Unreachable", false, "", "", "Нет связи с контроллером!",
                                                           QMessageBox::Critical, QDialog::Rejected}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CtlForms, RestartCancelWhileConnectingSendsNothing)
{
    auto data = MakeData();
    TOpsHarness h;
    h.StartUdp();
    // DropEvery set to 1 stops the handshake from completing, so Cancel is pressed while the
    // dialog is still connecting.
    h.ctl->Faults().DropEvery = 1;
    TRestartForm dlg(*data, h.UdpRec());
    h.Prepare(dlg.Op()->Conn());
    dlg.show();
    Find<QPushButton>(&dlg, "butOk")->click();
    for (int i = 0; i < 5; ++i)
        h.Step(dlg.Op()->Conn());
    Find<QPushButton>(&dlg, "butCancel")->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(dlg.isVisible());
    // Packets are let through again and the counters cleared, then 30 more steps check that the
    // cancelled operation sends nothing late, in particular no restart.
    h.ctl->Faults().DropEvery = 0;
    h.ctl->ResetCounts();
    for (int i = 0; i < 30; ++i)
        h.Step(dlg.Op()->Conn());
    EXPECT_TRUE(h.ctl->Counts().empty());
    EXPECT_EQ(h.ctl->Restarts(), 0);
    EXPECT_TRUE(TMessageBox::History().empty());
}
