// The download dialog bound to its operation, run against the in-process
// simulator tick by tick.
#include "GuiTestBase.h"
#include "OpsHarness.h"

#include "Fvartekdownload.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Each test gets fresh application data from MakeData, built after the base SetUp has run.
class DownloadForm : public GuiTestBase {
protected:
    // Hands the operation's connection to the harness's Prepare before the form is returned, so
    // the harness can drive that connection; every test shows the form only after Make.
    std::unique_ptr<TVartekDownloadForm> Make(TOpsHarness& h, const TVartekRec& rec)
    {
        auto form = std::make_unique<TVartekDownloadForm>(*Data, rec);
        h.Prepare(form->Op().Conn());
        return form;
    }

    void SetUp() override
    {
        GuiTestBase::SetUp();
        Data = MakeData();
    }

    std::unique_ptr<TAppData> Data;
};

}  // namespace

// With 300 cells sent 20 per batch, waiting for 40 received cells stops the run partway through
// the download, where the reading text and an enabled, nonzero progress bar can be checked;
// running on to the end should accept and hide the dialog with all 300 cells in its image.
TEST_F(DownloadForm, ShowsTheReadingStateAndEndsWithOk)
{
    TOpsHarness h;
    TSimControllerSpec spec;
    spec.Settings.Name = "sim";
    spec.Ip = "127.0.0.1";
    spec.Settings.Addr = 1;
    spec.Settings.Cells = 300;
    spec.Settings.Batch = 20;
    h.Start(spec);
    auto form = Make(h, h.UdpRec());
    EXPECT_EQ(form->objectName(), "VartekDownloadForm");
    EXPECT_EQ(form->windowTitle(), "Получить конфигурацию");
    auto* info = Find<QLabel>(form.get(), "lblInfo");
    auto* bar = Find<QProgressBar>(form.get(), "barProgress");
    auto* lblProgress = Find<QLabel>(form.get(), "lblProgress");
    EXPECT_EQ(Find<QLineEdit>(form.get(), "edController")->text(), "Контроллер");
    EXPECT_TRUE(Find<QLineEdit>(form.get(), "edController")->isReadOnly());
    EXPECT_FALSE(bar->isEnabled());
    form->show();
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->text(), "Подключаемся...");
    TVartekConnection& conn = form->Op().Conn();
    ASSERT_TRUE(h.RunUntil(
        conn, [&] { return form->Op().CellsReceived() >= 40; }, 300));
    EXPECT_EQ(info->text(), "Получаем конфигурацию...");
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_TRUE(lblProgress->isEnabled());
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(h.RunUntil(
        conn, [&] { return form->Op().IsFinished(); }, 400));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(info->isVisible());
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(form->Image().CellCount, 300);
    EXPECT_TRUE(TMessageBox::History().empty());
}

// The simulator is started with code "5555" while the record carries "1111", so the controller
// refuses authorization. The dialog ends rejected after one critical message whose caption is the
// window title.
TEST_F(DownloadForm, ErrorReplyShowsItsTextAndCancels)
{
    TOpsHarness h;
    h.StartUdp("127.0.0.1", "5555");
    auto form = Make(h, h.UdpRec(1, "1111"));
    form->show();
    ASSERT_TRUE(h.RunUntil(
        form->Op().Conn(), [&] { return form->Op().IsFinished(); }, 100));
    EXPECT_EQ(form->result(), QDialog::Rejected);
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_EQ(TMessageBox::Last().Text, "Неверный код авторизации!");
    EXPECT_EQ(TMessageBox::Last().Caption, "Получить конфигурацию");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
}

// A few steps bring the link up, then Cancel rejects the dialog, closes the connection and shows
// no message.
TEST_F(DownloadForm, CancelButtonClosesAndStopsTheLink)
{
    TOpsHarness h;
    h.StartUdp();
    auto form = Make(h, h.UdpRec());
    form->show();
    for (int i = 0; i < 5; ++i)
        h.Step(form->Op().Conn());
    Find<QPushButton>(form.get(), "butCancel")->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Op().Conn().IsOpen());
    EXPECT_TRUE(TMessageBox::History().empty());
}
