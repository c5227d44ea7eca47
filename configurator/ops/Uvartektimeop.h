// The clock of one controller: its time as the item's automatic polling
// reads it, next to the computer's, and setting it from the computer.
#pragma once

#include "Uctlop.h"

class TVartekTimeOp : public TCtlOperation {
    Q_OBJECT
public:
    using TCtlOperation::TCtlOperation;

    void Start();
    // Queues a clock setting with the computer's time of this moment; false
    // when the link is not open.
    bool Sync();
    bool SyncEnabled() const { return FSyncEnabled; }
    bool ErrorShown() const { return FErrorShown; }

signals:
    void SyncEnabledChanged(bool enabled);
    // Empty text: the field is emptied.
    void ControllerTime(const QString& text);
    void ComputerTimeShown(const QString& text);

private:
    void SetSyncEnabled(bool on);

    bool FErrorShown = false;
    bool FSyncEnabled = false;
};
