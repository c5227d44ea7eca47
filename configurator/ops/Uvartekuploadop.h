// Writing a configuration image into one controller, in full or only what
// carries a change mark, counting every echo that differs from what was
// sent, verifying the cells by reading them back, restarting the controller
// when settings that need it were written, and reporting the result.
#pragma once

#include "Uvartekop.h"
#include "Uvrkconfig.h"
#include "Vartekdata.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TVartekUploadOp : public TVartekOperation {
    Q_OBJECT
public:
    enum TState { Idle = 0, Connecting, Version, Transferring, Verifying };

    static QString TextTransferring() { return tr("Передаем конфигурацию..."); }
    static QString TextVerifying() { return tr("Выполняем верификацию..."); }
    static QString TextSuccess() { return tr("Загрузка конфигурации в контроллер закончена успешно."); }
    static QString TextErrors()
    {
        return tr("Верификация переданных данных закончилась с ошибками!\nКоличество ошибок: ");
    }
    static QString TextNothing() { return tr("Нет изменений для передачи в контроллер."); }
    // Cells read back per request in a partial verification.
    static constexpr int VerifyRun = 56;
    // Restart kind that puts written settings into effect and resets nothing.
    static constexpr int RestartKind = 4;

    explicit TVartekUploadOp(const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);
    ~TVartekUploadOp() override;

    // The configuration to write, change marks included; fill it before Start.
    TVrkConfig& Image() { return *FImage; }
    const TVrkConfig& Image() const { return *FImage; }

    void SetFull(bool full) { FFull = full; }
    bool Full() const { return FFull; }
    void SetWithoutNetSettings(bool without) { FWithoutNet = without; }
    bool WithoutNetSettings() const { return FWithoutNet; }
    // The command-line tool may leave the controller running on what it had:
    // what was written then takes effect at its next restart.
    void SetRestartAllowed(bool allowed) { FRestartAllowed = allowed; }
    // The pause between the end and the result (the restart request leaves
    // meanwhile). Without a timer (interval 0) the result follows the tick
    // that sent the restart.
    void SetResultDelay(int ms) { FResultTimer.setInterval(ms); }

    bool Extended() const { return FExtended; }
    bool NewNetFormat() const { return FNewNet; }
    bool RestartWanted() const { return FRestart; }
    bool VerifyWanted() const { return FVerify; }
    int ErrorCount() const { return FErrors; }
    // The operation ended without sending anything: nothing carried a mark
    // that it may write.
    bool NothingToSend() const { return FNothing; }
    int RepliesExpected() const { return FExpected; }
    int RepliesCounted() const { return FCounted; }

protected:
    void Begin() override;
    void RequestSent(int code) override;
    // The closing restart is waited for too: a poll's reply may stand before it.
    bool BulkState(int state) const override { return state != Idle || FRestartPending; }
    // The closing restart silences the controller.
    bool LinkLossEnds() const override { return !FAwaitResult; }
    bool Recovers() const override { return !FAwaitResult; }
    QString SilenceText() const override;
    void PollAnswered() override;

private:
    using TBatch = std::vector<std::unique_ptr<TVartekRequest>>;

    void InstallHandlers();
    void StartTransfer();
    void BuildFull(TBatch& batch);
    void BuildPartial(TBatch& batch);
    // The payload as one request of the given set command.
    void Push(TBatch& batch, int code, int first = 0);
    void AddCell(int slot);
    void AddZone(int slot);
    void AddReader(int slot);
    void AddHoliday(int slot);
    void AddLink(int slot);
    void AddAuth(int slot);
    void AddNet();
    void AddIpList();
    // An echo or a cell read back: same or different from what was sent
    // (the texts of both are made only for a difference).
    using TTexts = std::pair<QString, QString>;
    void Echo(bool same, const char* section, int index, const std::function<TTexts()>& texts);
    void CountReply();
    void CheckComplete();
    void StartVerify();
    void EndTransfer();
    void TryResult();

    std::unique_ptr<TVrkConfig> FImage;
    TVartekData FData;
    bool FFull = true;
    bool FWithoutNet = false;
    bool FExtended = false;
    bool FNewNet = false;
    bool FRestart = false;
    bool FRestartAllowed = true;
    bool FVerify = false;
    bool FMoreCells = false;
    int FExpected = 0;
    int FCounted = 0;
    int FErrors = 0;
    std::vector<TOpResult::TDifference> FDifferences;
    bool FNothing = false;
    // Cells marked for a partial upload, read back after it.
    std::vector<int> FMarkedCells;
    // The result waits for Timer2 and for the restart request to leave.
    QTimer FResultTimer;
    bool FAwaitResult = false;
    bool FDelayElapsed = false;
    bool FRestartPending = false;
};
