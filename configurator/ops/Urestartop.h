// Restart of a controller: connect, queue the restart, and take the
// controller's falling silent afterwards as success.
#pragma once

#include "Uctlop.h"

class TRestartOp : public TCtlOperation {
    Q_OBJECT
public:
    enum State { Idle = 0, Connecting = 1, Requested = 2 };

    using TCtlOperation::TCtlOperation;

    // Connects and, once the link is up, restarts with this type (0..3).
    void Execute(int type);
    State CurrentState() const { return FState; }
    // "Отмена": the link closes, nothing further is sent.
    void Cancel();

signals:
    void StateChanged(int state);

private:
    void SetState(State state);
    void End(const QString& text, TOpIcon icon, bool ok);

    State FState = Idle;
    int FType = 0;
};
