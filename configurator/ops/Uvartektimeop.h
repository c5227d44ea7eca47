// The clock of one controller: its time as the item's automatic polling
// reads it, next to the computer's, and setting it from the computer. The
// dialog watches it until closed; a program reads it, or sets it, once.
#pragma once

#include "Uvartekop.h"

class TVartekTimeOp : public TVartekOperation {
    Q_OBJECT
public:
    enum TTask {
        Watch,  // until cancelled
        Read,   // ends with the first reading
        Set,    // sets the clock once the link is up, ends with the reading after it
    };

    explicit TVartekTimeOp(const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);

    void SetTask(TTask task)
    {
        FTask = task;
        SetStopOnLinkLoss(task != Watch);
    }
    // Queues a clock setting with the computer's time of this moment; false
    // when the link is not open.
    bool Sync();
    bool SyncEnabled() const { return FSyncEnabled; }
    bool ErrorShown() const { return FErrorShown; }
    // The controller's clock as last read (0 before the first reading).
    TDateTime LastTime() const { return FLast; }

signals:
    void SyncEnabledChanged(bool enabled);
    // Empty text: the field is emptied.
    void ControllerTime(const QString& text);
    void ComputerTimeShown(const QString& text);

protected:
    void Begin() override;
    // Watching the clock keeps an idle controller in view: the timer paces it.
    bool BulkState(int) const override { return FTask != Watch; }
    void RequestSent(int code) override;

private:
    void SetSyncEnabled(bool on);

    TTask FTask = Watch;
    bool FErrorShown = false;
    bool FSyncEnabled = false;
    bool FQueued = false;
    bool FSetSent = false;
    TDateTime FLast = 0;
};
