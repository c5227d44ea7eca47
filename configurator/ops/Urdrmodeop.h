// The modes of a controller's four readers: shown from every state reply,
// changed with one mode-setting request.
#pragma once

#include "Uctlop.h"

#include <QStringList>

#include <array>

class TRdrModeOp : public TCtlOperation {
    Q_OBJECT
public:
    using TCtlOperation::TCtlOperation;

    void Start();
    // Target modes of readers 1..4 (0 = unchanged). All four 0: a warning and
    // nothing is sent. False when nothing was queued.
    bool SetModes(const std::array<int, 4>& modes);
    bool ControlsEnabled() const { return FEnabled; }

signals:
    void ControlsEnabledChanged(bool enabled);
    // Four texts of the current modes (empty texts: the fields are emptied).
    void CurrentModes(const QStringList& names);

private:
    void SetEnabled(bool on);

    bool FErrorShown = false;
    bool FEnabled = false;
};
