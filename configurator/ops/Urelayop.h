// One relay command: the link is opened, the command goes out once the
// controller answers, and its acknowledgement (or refusal) ends it.
#pragma once

#include "Uvartekop.h"

class TRelayOp : public TVartekOperation {
    Q_OBJECT
public:
    // The controller's relay commands; a pulse lasts PulseDuration tenths
    // of a second.
    enum TCommand { Off = 1, On = 2, Pulse = 3 };

    explicit TRelayOp(const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);

    // Relay as the controller numbers them (0 is the first); each value is
    // one byte on the wire.
    void SetCommand(int relay, int command, int pulse)
    {
        FRelay = relay;
        FCommand = command;
        FPulse = pulse;
    }

protected:
    void Begin() override;
    bool BulkState(int) const override { return true; }

private:
    int FRelay = 0;
    int FCommand = Off;
    int FPulse = 0;
    bool FQueued = false;
};
