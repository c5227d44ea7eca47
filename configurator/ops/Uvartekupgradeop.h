// Firmware upgrade of one controller over Ethernet: the image is written in
// 128-byte blocks, read back and compared, and the controller restarted with
// a full reset. The success is the controller answering again after the
// restart, its version read then.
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
    // The controller's firmware area from BaseAddress on: a larger image
    // would be written past it.
    static constexpr int ImageAreaSize = 0x40000;
    // How long the restarted controller has to answer again before the
    // upgrade is reported unconfirmed (counted in timer ticks).
    static constexpr int ComeBackMs = 30000;

    static QString TextSuccess() { return tr("Загрузка прошивки и рестарт выполнены успешно!"); }
    static QString TextNotBack() { return tr("Контроллер не ответил после рестарта: обновление не подтверждено."); }
    static QString TextNotRestarted() { return tr("Контроллер не выполнил рестарт: обновление не подтверждено."); }
    static QString TextTooLarge()
    {
        return tr("Файл прошивки больше области прошивки контроллера (%1 байт)!").arg(ImageAreaSize);
    }

    explicit TVartekUpgradeOp(const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);

    // Reads the file into the zero-padded image; false (after the message)
    // when the file is missing, empty, unreadable or larger than the area.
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
    bool BulkState(int state) const override { return state != Idle && state != Connected; }

private:
    // The state and its status line.
    void Enter(State state);
    void OnMem(long address, const uint8_t* data, int size);
    // Once the controller took the restart: its version, read when it
    // answers again, confirms the upgrade (-1: a kind without versions).
    void AskVersion();
    void Confirmed(long version);

    QByteArray FImage;
    int FBlocks = 0;
    int FDone = 0;
    // The restart request ended unanswered or the link fell silent after it.
    bool FRestartTaken = false;
    // The link's timer tick count when the restart was queued.
    int FRestartTick = 0;
};
