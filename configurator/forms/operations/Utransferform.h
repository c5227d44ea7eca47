// The status line, the progress bar and the end of a transfer operation
// bound to the widgets of its dialog; the same for download and upload.
#pragma once

#include "Utransferop.h"

class QDialog;
class QLabel;
class QProgressBar;

// Messages go through the message seam with the dialog's caption; the end
// closes the dialog with ok or cancel.
void BindTransferOp(QDialog* dialog, TTransferOp& op, QLabel* lblInfo, QLabel* lblProgress, QProgressBar* barProgress);
