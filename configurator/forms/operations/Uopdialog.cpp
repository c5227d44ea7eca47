#include "Uopdialog.h"

#include "Umessagebox.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>

void BindOperation(QDialog* dialog, TVartekOperation& op, const TOpWidgets& w)
{
    if (QLabel* status = w.Status)
        QObject::connect(&op, &TVartekOperation::StatusChanged, status, [status](const QString& text, bool visible) {
            status->setText(text);
            status->setVisible(visible);
        });
    if (w.Bar) {
        w.Bar->setEnabled(op.ProgressEnabled());
        if (w.BarLabel)
            w.BarLabel->setEnabled(op.ProgressEnabled());
        QObject::connect(&op, &TVartekOperation::ProgressChanged, w.Bar,
                         [bar = w.Bar, label = w.BarLabel](int percent, bool enabled) {
                             bar->setValue(percent);
                             bar->setEnabled(enabled);
                             if (label)
                                 label->setEnabled(enabled);
                         });
    }
    QObject::connect(&op, &TVartekOperation::Message, dialog,
                     [dialog, caption = w.Caption](const QString& text, TOpIcon kind) {
                         const QString title = caption.isEmpty() ? dialog->windowTitle() : caption;
                         switch (kind) {
                         case TOpIcon::Information: TMessageBox::Information(dialog, title, text); break;
                         case TOpIcon::Warning: TMessageBox::Warning(dialog, title, text); break;
                         case TOpIcon::Question: TMessageBox::Question(dialog, title, text); break;
                         default: TMessageBox::Critical(dialog, title, text); break;
                         }
                     });
    if (w.CloseOnEnd)
        QObject::connect(&op, &TVartekOperation::Finished, dialog, [dialog](const TOpResult& result) {
            dialog->done(result.IsOk() ? QDialog::Accepted : QDialog::Rejected);
        });
}

bool EndOperation(TVartekOperation& op)
{
    if (op.IsFinished())
        return true;
    op.Cancel();
    return false;
}
