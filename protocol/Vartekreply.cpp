/*
 * Collects a reply's bytes from its start marker on and decodes them into the protocol's typed
 * records. Acquire keeps the packed bytes; GetIncomplete reads the data-length field of an
 * unpacked copy; GetValid adds the CRC check and stores its result in verdict, working it out only
 * while verdict is negative. Every As decoder calls Prepare, which unpacks the reply and sorts it
 * as Wrong, Short or Whole against the layout table. Record decoders go through Records, which
 * fills the caller's array up to its capacity. All fields are read little-endian through D, which
 * throws on an index outside the data.
 */
#include "Vartekreply.h"

#include "Sysutils.h"
#include "Vartekconv.h"
#include "Vartekcrchelper.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t StartMarker = VartekFrame::ReplyStart;

// One clock for every reply: SetClock changes it for all of them at once, and a null clock
// restores Now.
TVartekReply::TClock gClock = &Now;

// A negative capacity becomes 0, so a decoder reports a count of 0 rather than a negative one.
int Clamp0(int capacity)
{
    return capacity < 0 ? 0 : capacity;
}

// Being constexpr lets each decoder's static_assert check the layout table at compile time; the
// table's pointer is dereferenced without a null check.
constexpr const TVartekReplyLayout& Layout(int code)
{
    return *VartekReplyLayout(code);
}

// Binds each decoder's handling of short data to what the table says.
constexpr bool ShortIs(int code, TVartekShortData what)
{
    return Layout(code).Short == what;
}

// A reply of records that gives none when short and skips a cut record.
constexpr bool RecordsOnly(int code)
{
    // A cut record is skipped because WholeRecords divides with integers: with Head 2, Record 12
    // and 30 data bytes, (30-2)/12 gives 2 records and the last 4 bytes are ignored.
    return Layout(code).Record > 0 && ShortIs(code, TVartekShortData::NoRecords) && !Layout(code).CutFails;
}

}  // namespace

TVartekReply::TVartekReply()
{
    // Incoming bytes are packed, so a fresh reply starts in that form.
    packed = true;
}

TVartekReply::~TVartekReply() = default;

void TVartekReply::SetClock(TClock clock)
{
    gClock = clock ? clock : &Now;
}

void TVartekReply::Clear()
{
    TVartekBase::Clear();
    // Restores the packed state that Acquire expects for fresh bytes.
    packed = true;
}

void TVartekReply::Acquire(const uint8_t* src, int count)
{
    if (src == nullptr || count <= 0)
        return;
    // Bytes arrive in the packed form; a caller that left the reply unpacked
    // gets it packed back so that old and new bytes stay one stream.
    if (!packed)
        SetPacked(true);
    Changed();
    for (int i = 0; i < count; ++i) {
        uint8_t b = src[i];
        // Only the first byte must be the marker; once length is above 0, a marker byte is stored
        // like any other byte.
        if (length == 0 && b != StartMarker)
            continue;  // noise before the start of a reply
        // Once the buffer is full, later calls store nothing until Clear.
        if (length >= BufSize)
            break;  // a frame never exceeds the buffer; the rest is surplus
        buffer[length++] = b;
    }
}

// Works on a local unpacked copy, so a packed reply can be judged without changing its state. The
// length is 16-bit little-endian: bytes 0x0C 0x00 mean 12 data bytes, so at least 12 + Overhead
// bytes are needed.
bool TVartekReply::GetIncomplete() const
{
    uint8_t frame[BufSize];
    int n = Unpacked(frame);
    if (n < Overhead || frame[VartekFrame::StartAt] != StartMarker)
        return true;
    int dataLen = frame[VartekFrame::DataLenAt] + 256 * frame[VartekFrame::DataLenAt + 1];
    return n < dataLen + Overhead;
}

bool TVartekReply::GetValid()
{
    // A poller asks for every reply's header fields, the decoder once more:
    // the unpacked copy and the CRC are worked out once per frame.
    if (packed)
        return false;
    // While packed, the reply is reported invalid without a check and nothing is stored; checks
    // counts the real evaluations.
    if (verdict < 0) {
        ++checks;
        // An incomplete frame is never checksummed; a complete one runs its header, data and
        // Overhead bytes through CalcCS, which must give FcsGood.
        verdict = !GetIncomplete() && CalcCS(buffer, GetDataLen() + Overhead) == Vartekcrchelper::FcsGood;
    }
    return verdict > 0;
}

uint8_t TVartekReply::GetData(int index)
{
    // The public reader refuses packed or invalid replies before D checks the index.
    if (packed)
        throw Exception("VARTEK reply is packed.");
    if (!GetValid())
        throw Exception("VARTEK reply is invalid.");
    return D(index);
}

TVartekReply::TFit TVartekReply::Prepare(int code)
{
    // Unpacks first, so every decoder reads the unpacked buffer. With a layout Head of 2, a valid
    // reply of the right code holding 1 data byte is Short, and one holding 2 or more is Whole.
    SetPacked(false);
    if (!GetValid() || GetBuf(VartekFrame::CodeAt) != code)
        return TFit::Wrong;
    return GetDataLen() < Layout(code).Head ? TFit::Short : TFit::Whole;
}

int TVartekReply::WholeRecords(int code, int capacity) const
{
    const TVartekReplyLayout& l = Layout(code);
    // Only called for data at least Head long. With Head 2, Record 10, 25 data bytes and capacity
    // 1, the result is min(2, 1) = 1.
    return std::min((GetDataLen() - l.Head) / l.Record, Clamp0(capacity));
}

template <class T, class Read>
bool TVartekReply::Records(int code, T* items, int& count, int capacity, Read read)
{
    const TFit fit = Prepare(code);
    if (fit == TFit::Wrong || items == nullptr)
        return false;
    const TVartekReplyLayout& l = Layout(code);
    // A Short reply still succeeds, with no records.
    const int total = fit == TFit::Short ? 0 : WholeRecords(code, capacity);
    for (int i = 0; i < total; ++i)
        items[i] = read(l.Head + l.Record * i, i);
    // On Wrong, count is left as it was.
    count = total;
    return true;
}

uint8_t TVartekReply::D(int index) const
{
    // The index counts from the first data byte, DataAt, and must stay below the data length.
    if (index < 0 || index >= GetDataLen())
        throw Exception("Data index out of range.");
    return buffer[VartekFrame::DataAt + index];
}

uint16_t TVartekReply::D16(int index) const
{
    uint8_t lo = D(index);
    // Low byte first: 0x34 then 0x12 gives 0x1234.
    return static_cast<uint16_t>(lo | (D(index + 1) << 8));
}

uint32_t TVartekReply::D32(int index) const
{
    // Four bytes, lowest first: 01 00 00 80 gives 0x80000001.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(D(index + i)) << (8 * i);
    return v;
}

std::string TVartekReply::IpAt(int index) const
{
    return BytesToIpStr(D(index), D(index + 1), D(index + 2), D(index + 3));
}

bool TVartekReply::DateAt(int index, TDateTime& value) const
{
    // Day, month and year bytes in that order. An impossible date makes BytesToDate throw
    // EConvertError, which is turned into false, leaving value unchanged. An index outside the
    // data still throws from D.
    const uint8_t day = D(index), month = D(index + 1), year = D(index + 2);
    try {
        value = BytesToDate(day, month, year);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

bool TVartekReply::DateTimeAt(int index, TDateTime& value) const
{
    // The time bytes follow the three date bytes. They are read before the date is checked, so a
    // cut stamp throws from D rather than returning false.
    const uint8_t hour = D(index + 3), minute = D(index + 4), second = D(index + 5);
    TDateTime date = 0;
    if (!DateAt(index, date))
        return false;
    try {
        value = date + BytesToTime(hour, minute, second);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

bool TVartekReply::AsState(TVartekState& out)
{
    // Ties this decoder to the table: a short State reply must fail, which the check against Whole
    // below does.
    static_assert(ShortIs(VartekReplyCode::State, TVartekShortData::Fail));
    if (Prepare(VartekReplyCode::State) != TFit::Whole)
        return false;
    TVartekState s;
    // The fields take data bytes 0 to 11, with the event numbers at 8-9 and 10-11.
    s.CSW = D(0);
    s.IOStat = D16(1);
    s.IOStatEx = D(3);
    s.RdrMode1 = D(4);
    s.RdrMode2 = D(5);
    s.RdrMode3 = D(6);
    s.RdrMode4 = D(7);
    s.FirstEvent = D16(8);
    s.LastEvent = D16(10);
    out = s;
    return true;
}

bool TVartekReply::AsEvents(TVartekEvent* items, int& count, int capacity)
{
    static_assert(RecordsOnly(VartekReplyCode::Events));
    return Records(VartekReplyCode::Events, items, count, capacity, [&](int o, int i) {
        TVartekEvent e;
        // Numbers run on from the first event number and wrap at 65536: a first number of 65535
        // gives record 1 the number 0.
        e.Sn = (D16(0) + i) % 65536;
        // The journal entry itself is kept; only its stamp is lost.
        if (!DateTimeAt(o, e.EvDateTime))
            e.EvDateTime = gClock();
        e.EvCode = D(o + 6);
        e.Device = D(o + 7);
        e.EvData = D32(o + 8);
        return e;
    });
}

bool TVartekReply::AsAccessAck(TVartekAccessAck& out)
{
    static_assert(ShortIs(VartekReplyCode::AccessAck, TVartekShortData::Fail));
    if (Prepare(VartekReplyCode::AccessAck) != TFit::Whole)
        return false;
    TVartekAccessAck a;
    a.CardNum = D32(0);
    a.RdrNum = D(4);
    a.EvCode = D(5);
    out = a;
    return true;
}

bool TVartekReply::AsCells(int& CellNum, TVartekCellData* items, int& count, int capacity)
{
    // A cell's size depends on bit 0 of its flag byte: a filled cell takes Record bytes and an
    // empty one takes Empty bytes. So one cut cell fails the whole reply instead of being skipped.
    static_assert(ShortIs(VartekReplyCode::Cells, TVartekShortData::Fail) && Layout(VartekReplyCode::Cells).CutFails);
    if (Prepare(VartekReplyCode::Cells) != TFit::Whole || items == nullptr)
        return false;
    const TVartekReplyLayout& l = Layout(VartekReplyCode::Cells);
    const int len = GetDataLen();
    // Walk the records first: one cut short fails the reply.
    int total = 0;
    // This first pass only counts cells, up to capacity, and checks that each fits in the data
    // before anything is written.
    for (int pos = l.Head; pos < len && total < Clamp0(capacity); ++total) {
        pos += (D(pos) & 1) ? l.Record : l.Empty;
        // With Head 2, Record 18 and 19 data bytes, a filled first cell moves pos to 20, past 19,
        // and the reply fails.
        if (pos > len)
            return false;
    }
    int pos = l.Head;
    for (int i = 0; i < total; ++i) {
        TVartekCellData c;
        const uint8_t flags = D(pos);
        if ((flags & 1) == 0) {
            // In an empty cell, the time zones and use limit are set to 0xFF; every other field
            // keeps its default.
            c.TzRdr1 = c.TzRdr2 = c.TzRdr3 = c.TzRdr4 = 0xFF;
            c.UseLimit = 0xFF;
            pos += l.Empty;
        } else {
            c.Flags = flags;
            c.CardNum = D32(pos + 1);
            // A start date of three zero bytes, or an end date of three 0xFF bytes, means none is
            // set, and that date keeps its default.
            const bool noStart = D(pos + 5) == 0 && D(pos + 6) == 0 && D(pos + 7) == 0;
            // A set date that does not exist fails the reply; cells already written stay in items,
            // but count and CellNum are left unchanged.
            if (!noStart && !DateAt(pos + 5, c.Activate))
                return false;
            const bool noEnd = D(pos + 8) == 0xFF && D(pos + 9) == 0xFF && D(pos + 10) == 0xFF;
            if (!noEnd && !DateAt(pos + 8, c.Deactivate))
                return false;
            c.PIN = D16(pos + 11);
            c.TzRdr1 = D(pos + 13);
            c.TzRdr2 = D(pos + 14);
            c.TzRdr3 = D(pos + 15);
            c.TzRdr4 = D(pos + 16);
            c.UseLimit = D(pos + 17);
            pos += l.Record;
        }
        items[i] = c;
    }
    // The cell number and the count are set only once every cell has been decoded.
    CellNum = D16(0);
    count = total;
    return true;
}

bool TVartekReply::AsTime(TDateTime& value)
{
    static_assert(ShortIs(VartekReplyCode::Time, TVartekShortData::Zero));
    const TFit fit = Prepare(VartekReplyCode::Time);
    if (fit == TFit::Wrong)
        return false;
    // A short reply, or one with a date or time that does not exist, gives 0 but still counts as
    // decoded.
    if (fit == TFit::Short || !DateTimeAt(0, value))
        value = 0;
    return true;
}

bool TVartekReply::AsHolidays(TVartekHolidayData* items, int& count, int capacity)
{
    static_assert(RecordsOnly(VartekReplyCode::Holidays));
    return Records(VartekReplyCode::Holidays, items, count, capacity, [&](int o, int) {
        TVartekHolidayData h;
        h.HNum = D(o);
        h.Flags = D(o + 1);
        // A day that does not exist is no holiday: HDate stays 0.
        if (h.Flags & 1)
            DateAt(o + 2, h.HDate);
        return h;
    });
}

bool TVartekReply::AsTimeZones(TVartekTzData* items, int& count, int capacity)
{
    using M = uint8_t TVartekTzData::*;
    // Member pointers in wire order, built once: the 24 bytes after TzNum fill the four intervals'
    // start, end and mask fields in turn.
    static const M fields[24] = {
        &TVartekTzData::SH1, &TVartekTzData::SM1, &TVartekTzData::EH1, &TVartekTzData::EM1, &TVartekTzData::WM1,
        &TVartekTzData::HM1, &TVartekTzData::SH2, &TVartekTzData::SM2, &TVartekTzData::EH2, &TVartekTzData::EM2,
        &TVartekTzData::WM2, &TVartekTzData::HM2, &TVartekTzData::SH3, &TVartekTzData::SM3, &TVartekTzData::EH3,
        &TVartekTzData::EM3, &TVartekTzData::WM3, &TVartekTzData::HM3, &TVartekTzData::SH4, &TVartekTzData::SM4,
        &TVartekTzData::EH4, &TVartekTzData::EM4, &TVartekTzData::WM4, &TVartekTzData::HM4,
    };
    static_assert(RecordsOnly(VartekReplyCode::TimeZones));
    return Records(VartekReplyCode::TimeZones, items, count, capacity, [&](int o, int) {
        TVartekTzData t;
        t.TzNum = D(o);
        for (int k = 0; k < 24; ++k)
            t.*fields[k] = D(o + 1 + k);
        return t;
    });
}

bool TVartekReply::AsRdrCfg(TVartekRdrCfgData* items, int& count, int capacity)
{
    static_assert(RecordsOnly(VartekReplyCode::RdrCfg));
    return Records(VartekReplyCode::RdrCfg, items, count, capacity, [&](int o, int) {
        TVartekRdrCfgData r;
        r.RdrNum = D(o);
        r.Type = D(o + 1);
        r.Prog = D(o + 2);
        // Flags takes two bytes, 3 and 4, so the timing fields start at byte 5.
        r.Flags = D16(o + 3);
        r.HOTime = D(o + 5);
        r.LockerTime = D(o + 6);
        r.LockerDelay = D(o + 7);
        r.AreaEnter = D(o + 8);
        r.AreaExit = D(o + 9);
        return r;
    });
}

bool TVartekReply::AsCfg(TVartekCfgData& out)
{
    static_assert(ShortIs(VartekReplyCode::Cfg, TVartekShortData::Fail));
    if (Prepare(VartekReplyCode::Cfg) != TFit::Whole)
        return false;
    TVartekCfgData c;
    c.FacilityCode = D16(0);
    c.PinDigits = D(2);
    c.DuressOffs = D(3);
    c.ReaderPres = D(4);
    c.InputPres = D(5);
    c.InputTypes = D(6);
    c.BroadcastRepeatCount = D(7);
    c.FCFirst = D(8);
    c.FCCount = D(9);
    c.CNFirst = D(10);
    c.CNCount = D(11);
    c.TotalCards = D16(12);
    c.TotalEvents = D16(14);
    out = c;
    return true;
}

bool TVartekReply::AsLinks(TVartekLinkData* items, int& count, int capacity)
{
    static_assert(RecordsOnly(VartekReplyCode::Links));
    return Records(VartekReplyCode::Links, items, count, capacity, [&](int o, int) {
        TVartekLinkData l;
        l.LinkNum = D(o);
        l.EvCode = D(o + 1);
        l.EvSource = D(o + 2);
        l.Action = D(o + 3);
        l.Object = D(o + 4);
        l.Data = D(o + 5);
        l.Filter = D(o + 6);
        return l;
    });
}

bool TVartekReply::AsMem(long& memaddr, uint8_t* data, int& size, int capacity)
{
    static_assert(ShortIs(VartekReplyCode::Mem, TVartekShortData::Fail));
    if (Prepare(VartekReplyCode::Mem) != TFit::Whole || data == nullptr)
        return false;
    const int head = Layout(VartekReplyCode::Mem).Head;
    // Bytes after the head are copied up to the count WholeRecords gives, capped by capacity.
    const int total = WholeRecords(VartekReplyCode::Mem, capacity);
    for (int i = 0; i < total; ++i)
        data[i] = D(head + i);
    // Same value as the int address a GetMem request was built from.
    memaddr = static_cast<int32_t>(D32(0));
    size = total;
    return true;
}

bool TVartekReply::AsLocat(int& CellNum, int& AreaNum)
{
    static_assert(ShortIs(VartekReplyCode::Locat, TVartekShortData::Fail));
    if (Prepare(VartekReplyCode::Locat) != TFit::Whole)
        return false;
    CellNum = D16(0);
    AreaNum = D(2);
    return true;
}

bool TVartekReply::AsAuth(TVartekAuthData* items, int& count, int capacity)
{
    static_assert(RecordsOnly(VartekReplyCode::Auth));
    return Records(VartekReplyCode::Auth, items, count, capacity, [&](int o, int) {
        TVartekAuthData a;
        a.AuthNum = D(o);
        a.Level = D(o + 1);
        uint8_t block[10];
        for (int k = 0; k < 10; ++k)
            block[k] = D(o + 2 + k);
        a.AuthStr = DecodeAuth(block, 0);
        return a;
    });
}

bool TVartekReply::AsIPList(TVartekIpList& out)
{
    static_assert(ShortIs(VartekReplyCode::IPList, TVartekShortData::Fail));
    if (Prepare(VartekReplyCode::IPList) != TFit::Whole)
        return false;
    // Eight addresses of four bytes each, at data offsets 0, 4, and so on up to 28.
    std::string* ips[8] = {&out.IP1, &out.IP2, &out.IP3, &out.IP4, &out.IP5, &out.IP6, &out.IP7, &out.IP8};
    for (int n = 0; n < 8; ++n)
        *ips[n] = IpAt(4 * n);
    return true;
}

bool TVartekReply::AsNetCfg(TVartekNetData& out)
{
    static_assert(ShortIs(VartekReplyCode::NetCfg, TVartekShortData::KeepRead));
    if (Prepare(VartekReplyCode::NetCfg) == TFit::Wrong)
        return false;
    // A short reply keeps what was read and leaves the rest as it was.
    if (Fits(0, 4))
        out.IPAddr = IpAt(0);
    if (Fits(4, 4))
        out.SubNet = IpAt(4);
    if (Fits(8, 2))
        out.IPPort = D16(8);
    if (Fits(10, 1))
        out.Reserved = D(10);
    // Without the flag byte, Gateway is left unchanged as well.
    if (!Fits(11, 1))
        return true;
    out.Flags = D(11);
    const TVartekReplyLayout& l = Layout(VartekReplyCode::NetCfg);
    out.Gateway = Fits(l.Head, l.Optional) ? IpAt(l.Head) : "0.0.0.0";
    return true;
}

bool TVartekReply::AsError(int& error)
{
    static_assert(ShortIs(VartekReplyCode::Error, TVartekShortData::Fail));
    if (Prepare(VartekReplyCode::Error) != TFit::Whole)
        return false;
    error = D(0);
    return true;
}

bool TVartekReply::AsVersion(long& version)
{
    static_assert(ShortIs(VartekReplyCode::Version, TVartekShortData::Fail));
    if (Prepare(VartekReplyCode::Version) != TFit::Whole)
        return false;
    // The 16-bit version is widened to long, so it is never negative.
    version = D16(0);
    return true;
}

bool TVartekReply::AsSearch(TVartekSearch& out)
{
    static_assert(ShortIs(VartekReplyCode::Search, TVartekShortData::Fail));
    if (Prepare(VartekReplyCode::Search) != TFit::Whole)
        return false;
    TVartekSearch s;
    // Six MAC bytes as hex, joined by '-'. The IP address follows at byte 6, the port at bytes
    // 10-11 and the type at byte 12.
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            s.MacAddr += '-';
        s.MacAddr += ByteToHex(D(i));
    }
    s.IpAddr = IpAt(6);
    s.IpPort = D16(10);
    s.VartekType = D(12);
    out = s;
    return true;
}
