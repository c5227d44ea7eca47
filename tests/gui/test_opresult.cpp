// Each kind of operation end as a dialog sees it through the one binding:
// the message box (its icon and text), the dialog's result, the status line
// and the progress bar left as the operation leaves them.
#include "GuiTestBase.h"

#include "Uopdialog.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// An operation whose end the test decides; its link is never opened.
class TScriptedOp : public TVartekOperation {
public:
    TScriptedOp() : TVartekOperation(TVartekRec{1, "c", 2, "127.0.0.1", 1, QString()}, TLinkSettings{}) {}
    void Run(const QString& status, int percent)
    {
        SetStatus(status);
        EnableProgress(true);
        SetProgress(percent);
    }
    void End(const TOpResult& result) { Finish(result); }

protected:
    void Begin() override {}
};

struct EndCase {
    const char* name;
    TOpResult result;
    QMessageBox::Icon icon;  // NoIcon: no message box
    int dialogResult;
};

class OpResultInDialog : public GuiTestBase, public ::testing::WithParamInterface<EndCase> {};

}  // namespace

TEST_P(OpResultInDialog, ReachesTheDialogThroughTheBinding)
{
    const EndCase& c = GetParam();
    QDialog dlg;
    dlg.setWindowTitle("Операция");
    auto* status = new QLabel(&dlg);
    auto* bar = new QProgressBar(&dlg);
    auto* barLabel = new QLabel(&dlg);
    TScriptedOp op;
    BindOperation(&dlg, op, {status, bar, barLabel});
    int finished = -1;
    QObject::connect(&dlg, &QDialog::finished, [&](int r) { finished = r; });
    dlg.show();
    EXPECT_FALSE(bar->isEnabled());

    op.Run("Идёт работа...", 40);
    EXPECT_EQ(status->text(), "Идёт работа...");
    EXPECT_FALSE(status->isHidden());
    EXPECT_EQ(bar->value(), 40);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_TRUE(barLabel->isEnabled());

    op.End(c.result);
    EXPECT_TRUE(op.IsFinished());
    EXPECT_EQ(op.Result().Kind, c.result.Kind);
    EXPECT_EQ(finished, c.dialogResult);
    EXPECT_TRUE(status->isHidden());
    EXPECT_FALSE(bar->isEnabled());
    if (c.icon == QMessageBox::NoIcon) {
        EXPECT_TRUE(TMessageBox::History().empty());
        return;
    }
    ASSERT_EQ(TMessageBox::History().size(), 1u);
    EXPECT_EQ(TMessageBox::Last().Icon, c.icon);
    EXPECT_EQ(TMessageBox::Last().Text, c.result.Text);
    EXPECT_EQ(TMessageBox::Last().Caption, "Операция");
    // A verification's differences wait under the details button: what was
    // written and read, and how many more there are.
    const QString details = TMessageBox::Last().Details;
    if (c.result.Kind == TOpResult::VerifyMismatch) {
        EXPECT_TRUE(details.contains("Ячейка 5")) << details.toStdString();
        EXPECT_TRUE(details.contains("записано:  card=11")) << details.toStdString();
        EXPECT_TRUE(details.contains("прочитано: card=12")) << details.toStdString();
        EXPECT_TRUE(details.contains("и ещё 2")) << details.toStdString();
    } else {
        EXPECT_TRUE(details.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OpResultInDialog,
    ::testing::Values(EndCase{"Ok", TOpResult::Success("Готово."), QMessageBox::Information, QDialog::Accepted},
                      EndCase{"OkSilently", TOpResult::Success(), QMessageBox::NoIcon, QDialog::Accepted},
                      EndCase{"Cancelled", TOpResult::Cancel(), QMessageBox::NoIcon, QDialog::Rejected},
                      EndCase{"NothingToDo", TOpResult::Cancel("Нет изменений."), QMessageBox::Information,
                              QDialog::Rejected},
                      EndCase{"NoLink", TOpResult::Failure(TOpResult::NoLink, "Нет связи с контроллером."),
                              QMessageBox::Critical, QDialog::Rejected},
                      EndCase{"LinkLost", TOpResult::Failure(TOpResult::LinkLost, "Нет связи с контроллером."),
                              QMessageBox::Critical, QDialog::Rejected},
                      EndCase{"ControllerError", TOpResult::Refused(2, "Неверный код авторизации!"),
                              QMessageBox::Critical, QDialog::Rejected},
                      EndCase{"VerifyMismatch", TOpResult::Mismatch(3, {{"cells", 5, "card=11", "card=12"}}, "Ошибки: 3"),
                              QMessageBox::Critical, QDialog::Rejected},
                      EndCase{"LocalError", TOpResult::Failure(TOpResult::LocalError, "Wrong IP!"),
                              QMessageBox::Critical, QDialog::Rejected}),
    [](const auto& info) { return std::string(info.param.name); });

// Enter in the dialog of a running operation cancels nothing, even when
// its cancel button is the only one.
TEST_F(GuiTestBase, EnterDoesNotCancelARunningOperation)
{
    QDialog dlg;
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), &dlg);
    cancel->setObjectName("butCancel");
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    TScriptedOp op;
    BindOperation(&dlg, op, {});
    int finished = -1;
    QObject::connect(&dlg, &QDialog::finished, [&](int r) { finished = r; });
    dlg.show();
    op.Run("Идёт работа...", 10);
    QTest::keyClick(&dlg, Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Enter);
    EXPECT_EQ(finished, -1);
    EXPECT_FALSE(op.IsFinished());
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(&dlg, Qt::Key_Escape);  // Escape still does
    EXPECT_EQ(finished, QDialog::Rejected);
}

// Closing the dialog while the operation runs cancels it, once: the end
// closes the dialog (rejected) and says nothing.
TEST_F(GuiTestBase, ClosingADialogCancelsItsOperationOnce)
{
    struct TDialog : QDialog {
        TScriptedOp Op;
        int Ends = 0;
        TDialog()
        {
            BindOperation(this, Op, {});
            QObject::connect(&Op, &TVartekOperation::Finished, [this] { ++Ends; });
        }
        void done(int r) override
        {
            if (EndOperation(Op))
                QDialog::done(r);
        }
    } dlg;
    int finished = 0, result = -1;
    QObject::connect(&dlg, &QDialog::finished, [&](int r) { ++finished, result = r; });
    dlg.show();
    dlg.accept();
    EXPECT_EQ(dlg.Ends, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dlg.Op.Result().Kind, TOpResult::Cancelled);
    EXPECT_TRUE(TMessageBox::History().empty());
}
