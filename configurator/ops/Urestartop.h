// Restart of a controller: connect, queue the restart once, and take the
// controller's silence after it (the request ends unanswered, or the link
// falls silent) as success.
#pragma once

#include "Uvartekop.h"

class TRestartOp : public TVartekOperation {
    Q_OBJECT
public:
    enum TState { Idle = 0, Connecting = 1, Requested = 2 };
    static QString TextSuccess() { return tr("Рестарт выполнен успешно!"); }

    explicit TRestartOp(const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);

    // Connects and, once the link is up, restarts with this type (0..3).
    void Execute(int type);
    TState CurrentState() const { return TState(State()); }

protected:
    void Begin() override;
    bool BulkState(int state) const override { return state != Idle; }

private:
    int FType = 0;
};
