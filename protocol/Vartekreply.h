// Reply frames: collected as received, checked, and decoded into records.
#pragma once

#include "Datetime.h"
#include "Vartekbase.h"
#include "Vartektypes.h"

#include <cstdint>
#include <string>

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

// What a decoder gives when the data end before the layout's head.
enum class TVartekShortData {
    Fail,       // false; the outputs are not touched
    NoRecords,  // true with count 0
    Zero,       // true with value 0
    KeepRead,   // true; the fields that fit are read, the others keep their values
};

// Data layout of one reply: Head bytes first (a single record, or what comes
// before the records), then records of Record bytes each. A trailing record
// cut short is ignored, unless CutFails. Empty: size of the short form of a
// record (a cell not in use). Optional: bytes after the head read only when
// present (the gateway of the network settings).
struct TVartekReplyLayout {
    int Code;
    int Head;
    int Record;
    int Empty;
    int Optional;
    TVartekShortData Short;
    bool CutFails;
};

// Every decoder checks the data length against this table before it reads a
// field; what the data hold beyond the layout is ignored.
// clang-format off
inline constexpr TVartekReplyLayout VartekReplyLayouts[] = {
    // Code                        Head Rec Empty Opt  short data                   cut record fails
    {VartekReplyCode::State,       12,  0,  0,    0,   TVartekShortData::Fail,      false},
    {VartekReplyCode::Events,      2,   12, 0,    0,   TVartekShortData::NoRecords, false},
    {VartekReplyCode::AccessAck,   6,   0,  0,    0,   TVartekShortData::Fail,      false},
    {VartekReplyCode::Cells,       2,   18, 1,    0,   TVartekShortData::Fail,      true},
    {VartekReplyCode::Time,        6,   0,  0,    0,   TVartekShortData::Zero,      false},
    {VartekReplyCode::Holidays,    0,   5,  0,    0,   TVartekShortData::NoRecords, false},
    {VartekReplyCode::TimeZones,   0,   25, 0,    0,   TVartekShortData::NoRecords, false},
    {VartekReplyCode::RdrCfg,      0,   10, 0,    0,   TVartekShortData::NoRecords, false},
    {VartekReplyCode::Cfg,         16,  0,  0,    0,   TVartekShortData::Fail,      false},
    {VartekReplyCode::Links,       0,   7,  0,    0,   TVartekShortData::NoRecords, false},
    {VartekReplyCode::Mem,         4,   1,  0,    0,   TVartekShortData::Fail,      false},
    {VartekReplyCode::Auth,        0,   12, 0,    0,   TVartekShortData::NoRecords, false},
    {VartekReplyCode::IPList,      32,  0,  0,    0,   TVartekShortData::Fail,      false},
    {VartekReplyCode::Locat,       3,   0,  0,    0,   TVartekShortData::Fail,      false},
    {VartekReplyCode::Error,       1,   0,  0,    0,   TVartekShortData::Fail,      false},
    {VartekReplyCode::NetCfg,      12,  0,  0,    4,   TVartekShortData::KeepRead,  false},
    {VartekReplyCode::Version,     2,   0,  0,    0,   TVartekShortData::Fail,      false},
    {VartekReplyCode::Search,      13,  0,  0,    0,   TVartekShortData::Fail,      false},
};
// clang-format on

// The layout of a reply code; nullptr for the ok reply (no data) and unknown codes.
constexpr const TVartekReplyLayout* VartekReplyLayout(int code)
{
    for (const auto& l : VartekReplyLayouts)
        if (l.Code == code)
            return &l;
    return nullptr;
}

class TVartekReply : public TVartekBase {
public:
    // Frame bytes besides the data: marker, address, length, code, FCS.
    static constexpr int Overhead = VartekFrame::Overhead;

    TVartekReply();

    // Complete and intact; a packed reply is never valid. Worked out once
    // until the frame changes.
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
    bool AsSearch(TVartekSearch& out);

    // The clock a decoder reads where a record's own stamp is impossible
    // (an event then gets the current time); nullptr: the system clock.
    using TClock = TDateTime (*)();
    static void SetClock(TClock clock);

private:
    enum class TFit { Wrong, Short, Whole };
    // Unpacks the reply once per decoder and measures it against the layout
    // of code: Wrong when it is not a valid reply of that code, Short when
    // the data end before the head.
    TFit Prepare(int code);
    // Whole records of code the data hold after the head, at most capacity.
    int WholeRecords(int code, int capacity) const;
    // A decoder of fixed-size records: read(offset, index) gives record index.
    template <class T, class Read>
    bool Records(int code, T* items, int& count, int capacity, Read read);
    bool Fits(int index, int width) const
    {
        return index >= 0 && index + width <= GetDataLen();
    }
    // Data byte of a reply already checked by Prepare; raises only
    // "Data index out of range.".
    uint8_t D(int index) const;
    uint16_t D16(int index) const;
    uint32_t D32(int index) const;
    std::string IpAt(int index) const;
    // False for a day or time that does not exist; value is then untouched.
    bool DateAt(int index, TDateTime& value) const;
    bool DateTimeAt(int index, TDateTime& value) const;
};
