// How every controller dialog follows its operation: the status line, the
// progress bar, the operator's messages through the message seam, and the
// end closing the dialog (ok: accepted).
#pragma once

#include "Umessagebox.h"
#include "Uvartekop.h"

#include <QString>

class QDialog;
class QLabel;
class QProgressBar;

struct TOpWidgets {
    TOpWidgets(QLabel* status = nullptr, QProgressBar* bar = nullptr, QLabel* barLabel = nullptr,
               const QString& caption = QString())
        : Status(status), Bar(bar), BarLabel(barLabel), Caption(caption)
    {}
    QLabel* Status = nullptr;
    QProgressBar* Bar = nullptr;
    QLabel* BarLabel = nullptr;  // enabled with the bar
    // Caption of the message boxes; empty: the dialog's title.
    QString Caption;
    // The end closes the dialog; off for windows that stay (the journal).
    bool CloseOnEnd = true;
};

void BindOperation(QDialog* dialog, TVartekOperation& op, const TOpWidgets& widgets);

// For a dialog's done(): true when the operation has ended and the dialog
// may close now; otherwise it is cancelled, and its end closes the dialog.
bool EndOperation(TVartekOperation& op);

// The differences a verification found, one element per block of lines:
// what was written and what was read back.
QString DifferencesText(const TOpResult& result);
