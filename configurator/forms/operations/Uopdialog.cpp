/*
 * Wires a running TVartekOperation to its dialog through Qt signals. Status text goes to the
 * status label, and progress goes to the bar and its label. Each Message becomes a TMessageBox
 * call titled with the caption or the dialog's title, and Finished can end the dialog with done().
 * DifferencesText turns a verification result into the details text offered with a mismatch
 * message. EndOperation guards closing: it returns true once the operation has finished, and
 * otherwise asks it to cancel and returns false.
 */
#include "Uopdialog.h"

#include "Umessagebox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>

#include <utility>

// Each connection has the receiving widget or the dialog as its context, so Qt drops it when
// either that object or the operation is destroyed.
void BindOperation(QDialog* dialog, TVartekOperation& op, const TOpWidgets& w)
{
    // Enter never cancels an operation: its cancel button is no default
    // (a dialog makes its first push button the default otherwise).
    for (QPushButton* b : dialog->findChildren<QPushButton*>(QStringLiteral("butCancel"))) {
        // Both flags are cleared: with autoDefault left on, the button would still become the
        // default when it takes focus.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // A null Status skips the connection, as do a null Bar and a null BarLabel below.
    if (QLabel* status = w.Status)
        QObject::connect(&op, &TVartekOperation::StatusChanged, status, [status](const QString& text, bool visible) {
            status->setText(text);
            status->setVisible(visible);
        });
    if (w.Bar) {
        // The bar starts in the operation's current enablement instead of waiting for the first
        // ProgressChanged.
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
                     [dialog, caption = w.Caption, &op](const QString& text, TOpIcon kind) {
                         // An empty Caption falls back to the title the dialog has when the
                         // message arrives, not the one it had when bound.
                         const QString title = caption.isEmpty() ? dialog->windowTitle() : caption;
                         // The end of a verification that found differences
                         // offers them under the details button.
                         const TOpResult& end = op.Result();
                         // The details box is used only when this message is the final
                         // verification text itself: the operation has finished with
                         // VerifyMismatch, the text equals the result's text, and at least one
                         // difference is listed. Every other message, even after the end, gets the
                         // plain box for its kind.
                         if (op.IsFinished() && end.Kind == TOpResult::VerifyMismatch && text == end.Text &&
                             !end.Differences.empty()) {
                             TMessageBox::CriticalWithDetails(dialog, title, text, DifferencesText(end));
                             return;
                         }
                         switch (kind) {
                         case TOpIcon::Information: TMessageBox::Information(dialog, title, text); break;
                         case TOpIcon::Warning: TMessageBox::Warning(dialog, title, text); break;
                         case TOpIcon::Question: TMessageBox::Question(dialog, title, text); break;
                         // Any kind other than the three named shows the critical box.
                         default: TMessageBox::Critical(dialog, title, text); break;
                         }
                     });
    if (w.CloseOnEnd)
        QObject::connect(&op, &TVartekOperation::Finished, dialog, [dialog](const TOpResult& result) {
            // Only a result whose IsOk() is true accepts; every other result rejects.
            dialog->done(result.IsOk() ? QDialog::Accepted : QDialog::Rejected);
        });
}

QString DifferencesText(const TOpResult& result)
{
    // Section keys mapped to translatable display names; a section not listed here is shown under
    // its key as it stands.
    static const std::pair<const char*, const char*> Names[] = {
        {"cells", QT_TRANSLATE_NOOP("Uopdialog", "Ячейка")},
        {"readers", QT_TRANSLATE_NOOP("Uopdialog", "Считыватель")},
        {"holidays", QT_TRANSLATE_NOOP("Uopdialog", "Праздник")},
        {"timezones", QT_TRANSLATE_NOOP("Uopdialog", "Временная зона")},
        {"links", QT_TRANSLATE_NOOP("Uopdialog", "Связь")},
        {"auth", QT_TRANSLATE_NOOP("Uopdialog", "Авторизация")},
        {"iplist", QT_TRANSLATE_NOOP("Uopdialog", "Список IP-адресов")},
        {"network", QT_TRANSLATE_NOOP("Uopdialog", "Сетевые настройки")},
        {"parameters", QT_TRANSLATE_NOOP("Uopdialog", "Параметры")},
    };
    QStringList lines;
    for (const TOpResult::TDifference& d : result.Differences) {
        QString name = d.Section;
        for (const auto& [key, text] : Names)
            if (d.Section == QLatin1String(key))
                name = QCoreApplication::translate("Uopdialog", text);
        // The parameters, network and IP-list sections are shown without an index; the others read
        // as name and index, e.g. section "cells" with index 12 gives the translated cell name
        // followed by 12.
        const bool numbered = d.Section != QLatin1String("parameters") && d.Section != QLatin1String("network") &&
                              d.Section != QLatin1String("iplist");
        lines << (numbered ? QStringLiteral("%1 %2").arg(name).arg(d.Index) : name);
        // Each difference gives three lines: the heading, the written value and the read value,
        // with an empty value printed as a dash.
        lines << QCoreApplication::translate("Uopdialog", "  записано:  ") +
                     (d.Written.isEmpty() ? QStringLiteral("-") : d.Written);
        lines << QCoreApplication::translate("Uopdialog", "  прочитано: ") +
                     (d.Read.isEmpty() ? QStringLiteral("-") : d.Read);
    }
    // Mismatches can exceed the listed differences; e.g. 25 mismatches with 10 listed add one line
    // for the remaining 15, while zero or less adds nothing.
    const int more = result.Mismatches - static_cast<int>(result.Differences.size());
    if (more > 0)
        lines << QCoreApplication::translate("Uopdialog", "... и ещё %1").arg(more);
    return lines.join('\n');
}

bool EndOperation(TVartekOperation& op)
{
    // Already finished: there is nothing to cancel and the caller may close now.
    if (op.IsFinished())
        return true;
    op.Cancel();
    return false;
}
