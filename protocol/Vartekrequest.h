// Request frames: one builder per controller command.
#pragma once

#include "Datetime.h"
#include "Vartekbase.h"
#include "Vartektypes.h"

#include <string>

class TVartekData;

// Command codes.
namespace VartekCmd {
enum : int {
    Poll = 0,
    GetEvents = 1,
    AccessControl = 2,
    MaskInputs = 3,
    RelayCtl = 4,
    SetRdrModes = 5,
    GetCells = 6,
    SetCells = 7,
    GetTime = 8,
    SetTime = 9,
    GetHolidays = 10,
    SetHolidays = 11,
    GetTimeZone = 12,
    SetTimeZone = 13,
    GetRdrCfg = 14,
    SetRdrCfg = 15,
    GetCfg = 16,
    SetCfg = 17,
    GetNetCfg = 18,
    SetNetCfg = 19,
    GetLink = 20,
    SetLink = 21,
    GetMem = 22,
    SetMem = 23,
    GetLocat = 24,
    SetLocat = 25,
    GetAuth = 26,
    SetAuth = 27,
    GetIPList = 28,
    SetIPList = 29,
    Restart = 30,
    GetVersion = 32,
    Search = 127,
};
}

class TVartekRequest : public TVartekBase {
public:
    // Size of the authorization block that opens every request's data.
    static constexpr int AuthBlockSize = VartekFrame::AuthSize;

    TVartekRequest() = default;
    TVartekRequest(int address, const std::string& authorization);

    // Whole and intact, packed or not. Worked out once until the frame changes.
    bool GetValid() override;
    ~TVartekRequest() override;
    virtual void Clear();

    int GetAddress() const { return address; }
    void SetAddress(int value) { address = value; }
    const std::string& GetAuthorization() const { return authorization; }
    void SetAuthorization(const std::string& value) { authorization = value; }

    // Queue link, owned by TVartekQueue.
    TVartekRequest* next = nullptr;

    bool Poll();
    bool GetEvents(int StartSn, int Count);
    bool AccessControl(int CardNum, int RdrNum, int AccCode);
    bool MaskInputs(int Inp1, int Inp2, int Inp3, int Inp4);
    bool RelayCtl(int Cmd, int RelNum, int PulseDuration);
    bool SetRdrModes(int RdrMode1, int RdrMode2, int RdrMode3, int RdrMode4);
    bool GetCells(int CellNum, int Count);
    bool SetCells(int CellNum, const TVartekData* data);
    bool GetTime();
    bool SetTime(TDateTime value);
    bool GetHolidays(int HNum);
    bool SetHolidays(const TVartekData* data);
    bool GetTimeZone(int TzNum);
    bool SetTimeZone(const TVartekData* data);
    bool GetRdrCfg(int RdrNum);
    bool SetRdrCfg(const TVartekData* data);
    bool GetCfg();
    bool SetCfg(const TVartekData* data);
    bool GetNetCfg();
    bool SetNetCfg(const TVartekData* data);
    bool GetLink(int LinkNum);
    bool SetLink(const TVartekData* data);
    bool GetMem(int memaddr, int size);
    // False (frame left empty) when size is negative or the frame would not fit.
    bool SetMem(int memaddr, int size, const uint8_t* data);
    bool GetLocat(int CellNum);
    bool SetLocat(int CellNum, int AreaNum);
    bool GetAuth(int AuthNum);
    bool SetAuth(const TVartekData* data);
    bool GetIPList();
    bool SetIPList(const TVartekData* data);
    bool Restart(int Type);
    bool GetVersion();
    bool Search();

    // For an AccessControl request: its card, reader and access code.
    bool GetAccessAck(TVartekAccessAck& out);

protected:
    bool PrepareRequest(int code);
    bool PrepareByteRequest(int code, int value);
    bool PrepareDataRequest(int code, const TVartekData* data);
    // Writes header and authorization block, then own bytes, then the FCS.
    bool Build(int code, const uint8_t* own, int ownCount, int addressByte = -1);

private:
    int address = 0;
    std::string authorization;
};
