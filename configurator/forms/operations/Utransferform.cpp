/*
 * Binds a TTransferOp to its dialog the same way for download and upload. The link first takes its
 * port, timer interval, reply pacing and log folder from the program settings. After that, the
 * operation's signals drive the info label, the progress bar and its label, and message boxes
 * titled with the dialog's window title. Done accepts the dialog on ok and rejects it otherwise.
 * CancelTransfer returns true once the operation has finished, and otherwise cancels it and
 * returns false.
 */
#include "Utransferform.h"

#include "Dmappdata.h"
#include "Umessagebox.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>

void BindTransferOp(QDialog* dialog, TTransferOp& op, const TAppData& data, QLabel* lblInfo, QLabel* lblProgress,
                    QProgressBar* barProgress)
{
    op.Connection().SetBasePort(data.LocalPort());
    op.Connection().SetTimerInterval(data.TimerInterval());
    op.Connection().SetReplyPaced(data.ReplyPaced());
    op.Connection().SetLogDir(data.SideDir().toStdString());
    QObject::connect(&op, &TTransferOp::StatusChanged, dialog, [lblInfo](const QString& text, bool visible) {
        lblInfo->setText(text);
        lblInfo->setVisible(visible);
    });
    QObject::connect(&op, &TTransferOp::ProgressChanged, barProgress, &QProgressBar::setValue);
    QObject::connect(&op, &TTransferOp::ProgressEnabledChanged, dialog, [lblProgress, barProgress](bool on) {
        lblProgress->setEnabled(on);
        barProgress->setEnabled(on);
    });
    // Only MsgError shows the critical box; every other kind shows the information box.
    QObject::connect(&op, &TTransferOp::Message, dialog, [dialog](int kind, const QString& text) {
        if (kind == TTransferOp::MsgError)
            TMessageBox::Critical(dialog, dialog->windowTitle(), text);
        else
            TMessageBox::Information(dialog, dialog->windowTitle(), text);
    });
    QObject::connect(&op, &TTransferOp::Done, dialog, [dialog](bool ok) {
        if (ok)
            dialog->accept();
        else
            dialog->reject();
    });
}

bool CancelTransfer(TTransferOp& op)
{
    if (op.Finished())
        return true;
    op.Cancel();
    return false;
}
