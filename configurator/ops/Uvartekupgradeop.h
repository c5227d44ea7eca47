// Firmware upgrade of one controller over Ethernet: the image is written in
// 128-byte blocks, read back and compared, and the controller restarted with
// a full reset; its falling silent after the restart is the success.
#pragma once

#include "Uvartekop.h"

#include <QByteArray>

#include <cstdint>

class TVartekUpgradeOp : public TVartekOperation {
    Q_OBJECT
public:
    enum State { Idle = 0, Connecting = 1, Connected = 2, Loading = 3, Verifying = 4, Restarting = 5 };
    static constexpr int BlockSize = 128;
    static constexpr uint32_t BaseAddress = 0xC0020000u;

    explicit TVartekUpgradeOp(const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);

    // Reads the file into the zero-padded image; false (after the message)
    // when the file is missing, empty or unreadable.
    bool LoadImage(const QString& path);
    // After the operator's yes: every block written, then read back.
    bool BeginTransfer();

    State CurrentState() const { return static_cast<State>(TVartekOperation::State()); }
    const QByteArray& Image() const { return FImage; }
    int BlockCount() const { return FBlocks; }
    int BlocksDone() const { return FDone; }

    static QString StateText(int state);

protected:
    void Begin() override;
    bool BulkState(int state) const override { return state == Loading || state == Verifying; }

private:
    // The state and its status line.
    void Enter(State state);
    void OnMem(long address, const uint8_t* data, int size);

    QByteArray FImage;
    int FBlocks = 0;
    int FDone = 0;
};
