// Firmware upgrade of one controller over Ethernet: the image is written in
// 128-byte blocks, read back and compared, and the controller restarted with
// a full reset; its falling silent after the restart is the success.
#pragma once

#include "Uctlop.h"

#include <QByteArray>

#include <cstdint>

class TVartekUpgradeOp : public TCtlOperation {
    Q_OBJECT
public:
    enum State { Idle = 0, Connecting = 1, Connected = 2, Loading = 3, Verifying = 4, Restarting = 5 };
    static constexpr int BlockSize = 128;
    static constexpr uint32_t BaseAddress = 0xC0020000u;

    using TCtlOperation::TCtlOperation;

    void Start();
    // Reads the file into the zero-padded image; false (after the message)
    // when the file is missing, empty or unreadable.
    bool LoadImage(const QString& path);
    // After the operator's yes: every block written, then read back.
    bool BeginTransfer();

    State CurrentState() const { return FState; }
    const QByteArray& Image() const { return FImage; }
    int BlockCount() const { return FBlocks; }
    int BlocksDone() const { return FDone; }

    static QString StateText(int state);

signals:
    void StateChanged(int state);
    void Progress(int percent);

private:
    void SetState(State state);
    void Fail(const QString& text);
    void Step(int percent);
    void OnMem(long address, const uint8_t* data, int size);

    State FState = Idle;
    QByteArray FImage;
    int FBlocks = 0;
    int FDone = 0;
};
