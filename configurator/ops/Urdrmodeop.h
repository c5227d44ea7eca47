// The modes of a controller's four readers: shown from every state reply,
// changed with one mode-setting request. The dialog watches them until
// closed; a program reads them, or sets them, once.
#pragma once

#include "Uvartekop.h"

#include <QStringList>

#include <array>

class TRdrModeOp : public TVartekOperation {
    Q_OBJECT
public:
    enum TTask {
        Watch,  // until cancelled
        Read,   // ends with the first state reply
        Set,    // sets the modes once the link is up, ends with the state after it
    };
    using TModes = std::array<int, 4>;

    explicit TRdrModeOp(const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);

    // The modes Set sends (0 = unchanged).
    void SetTask(TTask task, const TModes& modes = {})
    {
        FTask = task;
        FWanted = modes;
        SetStopOnLinkLoss(task != Watch);
    }
    // Target modes of readers 1..4 (0 = unchanged). All four 0: a warning and
    // nothing is sent. False when nothing was queued.
    bool SetModes(const TModes& modes);
    bool ControlsEnabled() const { return FEnabled; }
    // The modes of the last state reply.
    const TModes& LastModes() const { return FLast; }

signals:
    void ControlsEnabledChanged(bool enabled);
    // Four texts of the current modes (empty texts: the fields are emptied).
    void CurrentModes(const QStringList& names);

protected:
    void Begin() override;
    bool BulkState(int) const override { return FTask != Watch; }
    void RequestSent(int code) override;

private:
    void SetEnabled(bool on);

    TTask FTask = Watch;
    TModes FWanted{};
    TModes FLast{};
    bool FErrorShown = false;
    bool FEnabled = false;
    bool FQueued = false;
    bool FSetSent = false;
};
