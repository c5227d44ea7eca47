// Reading the whole configuration out of one controller into an image:
// parameters, then the version (64 or 16 time zones), then every section,
// then the cells in batches, one batch after each status poll.
#pragma once

#include "Uvartekop.h"
#include "Uvrkconfig.h"

#include <array>
#include <memory>

class TVartekDownloadOp : public TVartekOperation {
    Q_OBJECT
public:
    enum TState { Idle = 0, Connecting, Parameters, Version, Reading };

    static QString TextParameters() { return tr("Запрашиваем параметры контроллера..."); }
    static QString TextReading() { return tr("Получаем конфигурацию..."); }

    explicit TVartekDownloadOp(const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);
    ~TVartekDownloadOp() override;

    // The image being filled; complete once the operation finished ok.
    const TVrkConfig& Image() const { return *FImage; }
    TVrkConfig& Image() { return *FImage; }
    // Hands the image over (the operation keeps an empty one).
    std::unique_ptr<TVrkConfig> TakeImage();

    bool Extended() const { return FExtended; }
    int CellsReceived() const { return FCellsReceived; }
    int RepliesCounted() const { return FCounted; }
    int RepliesExpected() const { return FExpected; }

protected:
    void Begin() override;
    bool BulkState(int state) const override { return state != Idle; }
    bool Recovers() const override { return true; }
    QString SilenceText() const override;
    void PollAnswered() override;

private:
    void InstallHandlers();
    void StartReading(bool extended);
    void Counted();
    void CheckComplete();
    bool SectionsArrived() const;
    void Fail(int error);

    std::unique_ptr<TVrkConfig> FImage;
    bool FExtended = false;
    int FCounted = 0;
    int FExpected = 0;
    int FCellsReceived = 0;
    bool FMoreCells = false;
    // Which slots of each section arrived: completion needs all of them.
    std::array<bool, VRK_HOLIDAYS> FGotHoliday{};
    std::array<bool, VRK_TIMEZONES> FGotZone{};
    std::array<bool, VRK_LINKS> FGotLink{};
    std::array<bool, VRK_READERS> FGotReader{};
    std::array<bool, VRK_AUTHS> FGotAuth{};
    bool FGotNet = false;
    bool FGotIpList = false;
};
