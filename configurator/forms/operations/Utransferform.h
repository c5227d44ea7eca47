// The status line, the progress bar and the end of a transfer operation
// bound to the widgets of its dialog; the same for download and upload.
#pragma once

#include "Utransferop.h"

class QDialog;
class TAppData;
class QLabel;
class QProgressBar;

// The link takes the program settings (LocalPort, TimerInterval, the log
// folder); messages go through the message seam with the dialog's caption;
// the end closes the dialog with ok or cancel.
void BindTransferOp(QDialog* dialog, TTransferOp& op, const TAppData& data, QLabel* lblInfo, QLabel* lblProgress,
                    QProgressBar* barProgress);
// "Отмена" and Escape: a running operation is cancelled (its end closes the
// dialog); true when it has ended and the dialog may close now.
bool CancelTransfer(TTransferOp& op);
