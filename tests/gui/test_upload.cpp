// The upload's two dialogs: the choice of the kind of upload, and the
// transfer bound to its operation against the in-process simulator.
#include "GuiTestBase.h"
#include "OpsHarness.h"

#include "Fvartekupload.h"
#include "Fvartekuploadtype.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

using UploadTypeForm = GuiTestBase;

// Both partial and without-network are checked before show; showing resets them to full with the
// box cleared. Partial is enabled only when there are changes, and only then is it clicked to make
// Full false.
TEST_F(UploadTypeForm, OffersOnlyChangesWhenThereAreSomeAndStartsAtFull)
{
    TVartekRec rec{3, "Склад", 2, "127.0.0.1", 2048, ""};
    for (bool hasChanges : {false, true}) {
        TVartekUploadTypeForm form(rec, hasChanges);
        EXPECT_EQ(form.objectName(), "VartekUploadTypeForm");
        EXPECT_EQ(form.windowTitle(), "Передать конфигурацию");
        auto* full = Find<QRadioButton>(&form, "rbFull");
        auto* partial = Find<QRadioButton>(&form, "rbPartial");
        auto* without = Find<QCheckBox>(&form, "cbWithoutNetSettings");
        partial->setChecked(true);
        without->setChecked(true);
        form.show();
        EXPECT_EQ(Find<QLineEdit>(&form, "edController")->text(), "Склад");
        EXPECT_TRUE(full->isChecked());
        EXPECT_FALSE(partial->isChecked());
        EXPECT_FALSE(without->isChecked());
        EXPECT_EQ(partial->isEnabled(), hasChanges);
        EXPECT_TRUE(form.Full());
        if (hasChanges) {
            partial->click();
            EXPECT_FALSE(full->isChecked());
            EXPECT_FALSE(form.Full());
        }
        // The without-network box can be ticked whether or not changes exist.
        without->click();
        EXPECT_TRUE(form.WithoutNetSettings());
        auto* ok = Find<QPushButton>(&form, "butOk");
        EXPECT_EQ(ok->text(), "Выполнить");
        EXPECT_TRUE(ok->isDefault());
        ok->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
}

// Cancel gives Rejected even for a default record.
TEST_F(UploadTypeForm, CancelReturnsCancel)
{
    TVartekUploadTypeForm form(TVartekRec{}, true);
    form.show();
    Find<QPushButton>(&form, "butCancel")->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

namespace {

class UploadForm : public GuiTestBase {
protected:
    // Each test starts from fresh application data holding a new configuration.
    void SetUp() override
    {
        GuiTestBase::SetUp();
        Data = MakeData();
        Data->NewConfig(1000, 1000);
    }

    // Builds the form on the harness's record and prepares its connection for manual ticks. It
    // then copies the data's tables into the form's image, so the upload has content to send.
    std::unique_ptr<TVartekUploadForm> Make(TOpsHarness& h)
    {
        auto form = std::make_unique<TVartekUploadForm>(*Data, h.UdpRec());
        h.Prepare(form->Op().Conn());
        Data->TablesToConfig(form->Image());
        return form;
    }

    std::unique_ptr<TAppData> Data;
};

// A simulated controller on loopback at bus address 1 with the given number of cells.
TSimControllerSpec Spec(int cells)
{
    TSimControllerSpec spec;
    spec.Settings.Name = "sim";
    spec.Ip = "127.0.0.1";
    spec.Settings.Addr = 1;
    spec.Settings.Cells = cells;
    return spec;
}

}  // namespace

TEST_F(UploadForm, FullUploadShowsTransferThenVerificationAndEndsWithSuccess)
{
    TOpsHarness h;
    h.Start(Spec(1000));
    auto form = Make(h);
    form->SetFull(true);
    EXPECT_EQ(form->objectName(), "VartekUploadForm");
    EXPECT_EQ(form->windowTitle(), "Передать конфигурацию");
    auto* info = Find<QLabel>(form.get(), "lblInfo");
    auto* bar = Find<QProgressBar>(form.get(), "barProgress");
    std::vector<QString> texts;
    // Keeps each visible status text once per run of repeats, giving the sequence of phases shown.
    QObject::connect(&form->Op(), &TVartekOperation::StatusChanged, [&](const QString& t, bool visible) {
        if (visible && (texts.empty() || texts.back() != t))
            texts.push_back(t);
    });
    form->show();
    TVartekConnection& conn = form->Op().Conn();
    ASSERT_TRUE(h.RunUntil(
        conn, [&] { return form->Op().State() == TVartekUploadOp::Transferring; }, 100));
    EXPECT_EQ(info->text(), "Передаем конфигурацию...");
    EXPECT_TRUE(bar->isEnabled());
    ASSERT_TRUE(h.RunUntil(
        conn, [&] { return form->Op().IsFinished(); }, 1000));
    EXPECT_EQ(texts, (std::vector<QString>{"Подключаемся...", "Передаем конфигурацию...", "Выполняем верификацию..."}));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_EQ(TMessageBox::Last().Text, "Загрузка конфигурации в контроллер закончена успешно.");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Information);
    // The status label is hidden once the upload ends in success.
    EXPECT_FALSE(info->isVisible());
}

TEST_F(UploadForm, DifferencesAreReportedWithTheirNumberAndCancel)
{
    TOpsHarness h;
    h.Start(Spec(1000));
    // The simulator stores holiday 2 differently from what was sent. A partial upload carrying
    // holiday 2 then verifies with exactly one error and closes rejected.
    h.ctl->Faults().BadHoliday = 2;
    auto form = Make(h);
    form->SetFull(false);
    form->Image().Holidays[2] = TVrkHolidayRec{2, 1, EncodeDate(2026, 3, 8), true};
    form->show();
    ASSERT_TRUE(h.RunUntil(
        form->Op().Conn(), [&] { return form->Op().IsFinished(); }, 200));
    EXPECT_EQ(form->result(), QDialog::Rejected);
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_EQ(TMessageBox::Last().Text, "Верификация переданных данных закончилась с ошибками!\nКоличество ошибок: 1");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Critical);
}
