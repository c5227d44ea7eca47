// Reply frames: collected as received, checked, and decoded into records.
#pragma once

#include "Datetime.h"
#include "Vartekbase.h"
#include "Vartektypes.h"

#include <cstdint>

// Reply codes.
namespace VartekReplyCode {
enum : int {
    Ok = 0,
    State = 1,
    Events = 2,
    AccessAck = 3,
    Cells = 4,
    Time = 5,
    Holidays = 6,
    TimeZones = 7,
    RdrCfg = 8,
    Cfg = 9,
    Links = 10,
    Mem = 11,
    Auth = 12,
    IPList = 13,
    Locat = 14,
    Error = 15,
    NetCfg = 16,
    Version = 17,
    Search = 127,
};
}

class TVartekReply : public TVartekBase {
public:
    // Frame bytes besides the data: marker, address, length, code, FCS.
    static constexpr int Overhead = VartekFrame::Overhead;

    TVartekReply();

    // Complete and intact; a packed reply is never valid.
    bool GetValid() override;
    ~TVartekReply() override;
    // Empty and packed, ready to collect bytes.
    virtual void Clear();

    // Appends received (packed) bytes. Bytes before the start marker are
    // dropped; bytes that would not fit the frame buffer are dropped too.
    void Acquire(const uint8_t* src, int count);

    // True while the bytes held cannot yet make a whole frame.
    bool GetIncomplete() const;

    // Data byte index of a valid unpacked reply. Raises Exception
    // "VARTEK reply is packed.", "VARTEK reply is invalid." or
    // "Data index out of range.".
    uint8_t GetData(int index);

    // Decoders unpack the reply (it stays unpacked) and return false unless it
    // is valid and carries their reply code. Record decoders never write more
    // than capacity records: a reply holding more is cut at capacity, and
    // count tells how many were decoded. Null items fail.
    bool AsState(TVartekState& out);
    bool AsEvents(TVartekEvent* items, int& count, int capacity = VartekCapacity::Events);
    bool AsAccessAck(TVartekAccessAck& out);
    bool AsCells(int& CellNum, TVartekCellData* items, int& count, int capacity = VartekCapacity::Cells);
    bool AsTime(TDateTime& value);
    bool AsHolidays(TVartekHolidayData* items, int& count, int capacity = VartekCapacity::Holidays);
    bool AsTimeZones(TVartekTzData* items, int& count, int capacity = VartekCapacity::TimeZones);
    bool AsRdrCfg(TVartekRdrCfgData* items, int& count, int capacity = VartekCapacity::Readers);
    bool AsCfg(TVartekCfgData& out);
    bool AsLinks(TVartekLinkData* items, int& count, int capacity = VartekCapacity::Links);
    // memaddr is the 32-bit address as sent by GetMem (sign-extended); size
    // bytes are copied, at most capacity.
    bool AsMem(long& memaddr, uint8_t* data, int& size, int capacity = VartekCapacity::Mem);
    bool AsLocat(int& CellNum, int& AreaNum);
    bool AsAuth(TVartekAuthData* items, int& count, int capacity = VartekCapacity::Auths);
    bool AsIPList(TVartekIpList& out);
    bool AsNetCfg(TVartekNetData& out);
    bool AsError(int& error);
    bool AsVersion(long& version);
#ifdef VARTEK_CONFIGURATOR
    bool AsSearch(TVartekSearch& out);
#endif

    // The clock a decoder reads where a record's own stamp is impossible
    // (an event then gets the current time); nullptr: the system clock.
    using TClock = TDateTime (*)();
    static void SetClock(TClock clock);

private:
    // Unpacks and checks validity and code once per decoder.
    bool Prepare(int code);
    // Data byte of a reply already checked by Prepare; raises only
    // "Data index out of range.".
    uint8_t D(int index) const;
    uint16_t D16(int index) const;
    uint32_t D32(int index) const;
    TDateTime DateAt(int index) const;
    TDateTime TimeAt(int index) const;
};
