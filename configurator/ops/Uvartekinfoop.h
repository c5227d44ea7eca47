// What a controller says of itself: whether it answers, its version (none
// for the older kind), clock, state and network settings, read once.
#pragma once

#include "Uvartekop.h"

#include <array>

struct TControllerInfo {
    // -1: the older kind, which has no version command.
    long Version = -1;
    TDateTime Time = 0;
    int Csw = 0;
    int Io = 0;
    int IoEx = 0;
    std::array<int, 4> ReaderModes{};
    int FirstEvent = 0;
    int LastEvent = 0;
    QString Ip;
    QString Subnet;
    int Port = 0;
    int NetFlags = 0;
    QString Gateway;
};

class TVartekInfoOp : public TVartekOperation {
    Q_OBJECT
public:
    explicit TVartekInfoOp(const TVartekRec& rec, const TLinkSettings& link = {}, QObject* parent = nullptr);

    // Complete once the operation finished ok.
    const TControllerInfo& Info() const { return FInfo; }

protected:
    void Begin() override;
    bool BulkState(int) const override { return true; }
    void PollAnswered() override;

private:
    void CheckComplete();

    TControllerInfo FInfo;
    bool FState = false;
    bool FTime = false;
    bool FVersion = false;
    bool FNet = false;
};
