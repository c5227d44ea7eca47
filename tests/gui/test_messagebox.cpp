// The seam every form shows messages and dialogs through.
#include "GuiTestBase.h"

#include <QDialog>
#include <QPushButton>

using MessageSeam = GuiTestBase;

// Queued answers are used first-in first-out; once the queue is empty, Question returns the
// default button it was given, here Cancel.
TEST_F(MessageSeam, PresetAnswersComeInOrderThenTheDefault)
{
    TMessageBox::SetNextAnswer(QMessageBox::No);
    TMessageBox::SetNextAnswer(QMessageBox::Yes);
    EXPECT_EQ(TMessageBox::Question(nullptr, "c", "first"), QMessageBox::No);
    EXPECT_EQ(TMessageBox::Question(nullptr, "c", "second"), QMessageBox::Yes);
    EXPECT_EQ(TMessageBox::Question(nullptr, "c", "third", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                    QMessageBox::Cancel),
              QMessageBox::Cancel);
    // History keeps every message shown, including one answered by its default, so three entries.
    ASSERT_EQ(TMessageBox::History().size(), 3u);
    EXPECT_EQ(TMessageBox::Last().Text, "third");
    EXPECT_EQ(TMessageBox::Last().Icon, QMessageBox::Question);
}

TEST_F(MessageSeam, FileNamesAndModalHandlers)
{
    TFileDialog::SetNextFileName("/tmp/a.vrk");
    EXPECT_EQ(TFileDialog::GetOpenFileName(nullptr, "Открыть", "", "*.vrk"), "/tmp/a.vrk");
    // No name is queued for this call, so the save dialog yields an empty string, as if cancelled;
    // its caption is still recorded.
    EXPECT_TRUE(TFileDialog::GetSaveFileName(nullptr, "Сохранить", "", "*.vrk").isEmpty());
    EXPECT_EQ(TFileDialog::Captions(), QStringList({"Открыть", "Сохранить"}));

    QDialog dlg;
    dlg.setObjectName("SomeForm");
    auto* ok = new QPushButton("Принять", &dlg);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    // The handler runs instead of the modal loop: clicking the only button accepts the dialog, and
    // its result is returned.
    TModal::SetNextHandler([](QDialog* d) {
        d->findChild<QPushButton*>()->click();
        return d->result();
    });
    EXPECT_EQ(TModal::Exec(&dlg), QDialog::Accepted);
    // The handler served only the first Exec.
    EXPECT_EQ(TModal::Exec(&dlg), QDialog::Rejected);  // test mode: no handler, cancelled
    // Opened lists each modal dialog by object name, hence the name set above.
    EXPECT_EQ(TModal::Opened(), QStringList({"SomeForm", "SomeForm"}));
}
