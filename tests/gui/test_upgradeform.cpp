// The firmware upgrade dialog against the in-process simulator: controls
// follow the states, the file choice and the question, and the transfer
// paced by arriving datagrams through the dialog's socket watch.
#include "GuiTestBase.h"
#include "OpsHarness.h"

#include "Fvartekupgrade.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Looks up how many frames of this command the simulated controller received; a command it never
// saw has no entry and counts as zero.
int64_t Count(TSimController* c, int command)
{
    auto it = c->Counts().find(command);
    return it == c->Counts().end() ? 0 : it->second;
}

// Fills new.bin in dir with size copies of one byte and returns its path. A size of 0 still
// creates the file, empty, and a failed open is recorded as a test failure while the path is
// returned anyway.
QString WriteFile(const QTemporaryDir& dir, int size)
{
    QString path = dir.filePath("new.bin");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, '\x5A'));
    return path;
}

}  // namespace

class UpgradeForm : public GuiTestBase {
protected:
    void Open()
    {
        h.StartUdp("127.0.0.6");
        data = MakeData();
        dlg = std::make_unique<TVartekUpgradeForm>(*data, h.UdpRec());
        h.Prepare(dlg->Op()->Conn());
        dlg->show();
    }
    // Steps the connection tick by tick, at most 100 times, until the operation reaches state;
    // returns false if it never does.
    bool RunUntilState(int state)
    {
        return h.RunUntil(
            dlg->Op()->Conn(), [&] { return dlg->Op()->CurrentState() == state; }, 100);
    }
    // Finds a child widget of the dialog by object name and type.
    template <class T>
    T* W(const char* name)
    {
        return Find<T>(dlg.get(), name);
    }

    TOpsHarness h;
    std::unique_ptr<TAppData> data;
    std::unique_ptr<TVartekUpgradeForm> dlg;
};

TEST_F(UpgradeForm, ControlsFollowTheStatesAndNoKeepsEverything)
{
    Open();
    EXPECT_EQ(dlg->objectName(), "VartekUpgradeForm");
    EXPECT_EQ(dlg->windowTitle(), "Обновление прошивки");
    EXPECT_EQ(W<QLineEdit>("edController")->text(), "Контроллер");
    EXPECT_EQ(W<QLabel>("lblInfo")->text(), "Подключаемся...");
    EXPECT_FALSE(W<QPushButton>("butUpgrade")->isEnabled());
    EXPECT_FALSE(W<QLineEdit>("edFileName")->isEnabled());
    // State 2 is where the link is up: upgrade and file selection become enabled, and the progress
    // bar stays disabled.
    ASSERT_TRUE(RunUntilState(2));
    EXPECT_EQ(W<QLabel>("lblInfo")->text(), "Установлена связь с контроллером");
    EXPECT_TRUE(W<QPushButton>("butUpgrade")->isEnabled());
    EXPECT_TRUE(W<QPushButton>("butFileName")->isEnabled());
    EXPECT_TRUE(W<QLabel>("lblFileName")->isEnabled());
    EXPECT_FALSE(W<QProgressBar>("barProgress")->isEnabled());

    QTemporaryDir dir;
    const QString path = WriteFile(dir, 300);
    TFileDialog::SetNextFileName(path);
    W<QPushButton>("butFileName")->click();
    EXPECT_EQ(W<QLineEdit>("edFileName")->text(), path);

    // Answering No asks the question once and changes nothing: the state stays 2, no SetMem frame
    // is sent and the dialog stays open.
    TMessageBox::SetNextAnswer(QMessageBox::No);
    W<QPushButton>("butUpgrade")->click();
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Question);
    EXPECT_EQ(TMessageBox::Last().Text, "Будет выполнена загрузка, верификация прошивки и рестарт контроллера "
                                        "со сбросом конфигурации.\nПродолжить?");
    // Ten ticks give the operation the chance to start a transfer, so its absence is meaningful.
    for (int i = 0; i < 10; ++i)
        h.Step(dlg->Op()->Conn());
    EXPECT_EQ(dlg->Op()->CurrentState(), 2);
    EXPECT_TRUE(W<QPushButton>("butUpgrade")->isEnabled());
    EXPECT_EQ(Count(h.ctl, VartekCmd::SetMem), 0);
    EXPECT_TRUE(dlg->isVisible());

    // Yes: loading, verification, restart, success.
    TMessageBox::SetNextAnswer(QMessageBox::Yes);
    W<QPushButton>("butUpgrade")->click();
    // Yes moves the operation to state 3 within the click, before any tick.
    EXPECT_EQ(dlg->Op()->CurrentState(), 3);
    EXPECT_EQ(W<QLabel>("lblInfo")->text(), "Загрузка прошивки...");
    EXPECT_FALSE(W<QPushButton>("butUpgrade")->isEnabled());
    EXPECT_TRUE(W<QProgressBar>("barProgress")->isEnabled());
    // State 5 arrives with the bar at 100; the dialog then closes by itself, accepted, within 300
    // more ticks.
    ASSERT_TRUE(RunUntilState(5));
    EXPECT_EQ(W<QProgressBar>("barProgress")->value(), 100);
    ASSERT_TRUE(h.RunUntil(
        dlg->Op()->Conn(), [&] { return !dlg->isVisible(); }, 300));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(TMessageBox::Last().Text, "Загрузка прошивки и рестарт выполнены успешно!\nВерсия прошивки: 0x080F");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Information);
    EXPECT_EQ(TMessageBox::Last().Caption, TMessageBox::AppTitle());
}

// A zero-byte file and a missing file each show one error and no question, so exactly two messages
// appear and the state stays 2.
TEST_F(UpgradeForm, EmptyAndMissingFilesAskNothing)
{
    Open();
    ASSERT_TRUE(RunUntilState(2));
    QTemporaryDir dir;
    W<QLineEdit>("edFileName")->setText(WriteFile(dir, 0));
    W<QPushButton>("butUpgrade")->click();
    W<QLineEdit>("edFileName")->setText(dir.filePath("none.bin"));
    W<QPushButton>("butUpgrade")->click();
    ASSERT_EQ(TMessageBox::History().size(), 2u);
    EXPECT_EQ(TMessageBox::History()[0].Text, "Не могу прочитать файл прошивки!");
    EXPECT_EQ(TMessageBox::History()[1].Text, "Указанный файл не существует!");
    EXPECT_EQ(TMessageBox::History()[1].Icon, QMessageBox::Critical);
    EXPECT_EQ(dlg->Op()->CurrentState(), 2);
    EXPECT_TRUE(W<QPushButton>("butUpgrade")->isEnabled());
}

TEST_F(UpgradeForm, VerificationErrorClosesWithCancel)
{
    h.StartUdp("127.0.0.6");
    // The simulator fault alters memory 130 bytes past the base address, inside the 256-byte
    // image, so verification fails: the dialog closes rejected and no Restart is ever sent.
    h.ctl->Faults().MemFlip = TVartekUpgradeOp::BaseAddress + 130;
    data = MakeData();
    dlg = std::make_unique<TVartekUpgradeForm>(*data, h.UdpRec());
    h.Prepare(dlg->Op()->Conn());
    dlg->show();
    ASSERT_TRUE(RunUntilState(2));
    QTemporaryDir dir;
    W<QLineEdit>("edFileName")->setText(WriteFile(dir, 256));
    TMessageBox::SetNextAnswer(QMessageBox::Yes);
    W<QPushButton>("butUpgrade")->click();
    ASSERT_TRUE(h.RunUntil(
        dlg->Op()->Conn(), [&] { return !dlg->isVisible(); }, 100));
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(TMessageBox::Last().Text, "Ошибка верификации!");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
    EXPECT_EQ(Count(h.ctl, VartekCmd::Restart), 0);
}

// The dialog's own timer and event loop: the socket watch ticks at once for
// every reply, so a transfer of many exchanges takes a few timer periods.
TEST_F(UpgradeForm, SocketWatchPacesTheTransferInTheEventLoop)
{
    h.StartUdp("127.0.0.6");
    data = MakeData();
    dlg = std::make_unique<TVartekUpgradeForm>(*data, h.UdpRec());
    TVartekConnection& conn = dlg->Op()->Conn();
    // A real 200 ms timer replaces the manual ticks, so the dialog's own event loop drives the
    // exchanges.
    conn.SetTimerInterval(200);
    conn.SetBasePort(OpsFreeUdpPort());
    conn.SetLocalAddress("127.0.0.1");
    // The simulator serves whenever the loop is idle.
    QTimer serve;
    // A zero-interval timer lets the simulator answer whenever the loop is idle.
    QObject::connect(&serve, &QTimer::timeout, [&] { h.server.RunOnce(0); });
    serve.start(0);
    // Processes events until done holds or 20 seconds of wall time pass, then reports done.
    auto runUntil = [&](auto done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    dlg->show();
    ASSERT_TRUE(runUntil([&] { return dlg->Op()->CurrentState() == 2; }));
    QTemporaryDir dir;
    // The image is 200 blocks of 128 bytes; the check below expects 400 SetMem and GetMem
    // exchanges in all.
    W<QLineEdit>("edFileName")->setText(WriteFile(dir, 128 * 200));
    TMessageBox::SetNextAnswer(QMessageBox::Yes);
    int ticksBefore = conn.TickCount();
    W<QPushButton>("butUpgrade")->click();
    ASSERT_TRUE(runUntil([&] { return dlg->Op()->CurrentState() == 5; }));
    int timerTicks = conn.TickCount() - ticksBefore;
    int64_t exchanges = Count(h.ctl, VartekCmd::SetMem) + Count(h.ctl, VartekCmd::GetMem);
    EXPECT_EQ(exchanges, 400);
    // Fewer than one timer tick per 20 exchanges shows that arriving replies, not the 200 ms
    // timer, pace the transfer.
    EXPECT_LT(timerTicks * 20, exchanges) << timerTicks;
    // The dialog is rejected and serving stops before the locals it captures are destroyed.
    dlg->reject();
    serve.stop();
}
