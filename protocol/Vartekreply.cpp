#include "Vartekreply.h"

#include "Sysutils.h"
#include "Vartekconv.h"
#include "Vartekcrchelper.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t StartMarker = VartekFrame::ReplyStart;

TVartekReply::TClock gClock = &Now;

int Clamp0(int capacity)
{
    return capacity < 0 ? 0 : capacity;
}

}  // namespace

TVartekReply::TVartekReply()
{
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
    for (int i = 0; i < count; ++i) {
        uint8_t b = src[i];
        if (length == 0 && b != StartMarker)
            continue;  // noise before the start of a reply
        if (length >= BufSize)
            break;  // a frame never exceeds the buffer; the rest is surplus
        buffer[length++] = b;
    }
}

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
    if (packed || GetIncomplete())
        return false;
    return CalcCS(buffer, GetDataLen() + Overhead) == Vartekcrchelper::FcsGood;
}

uint8_t TVartekReply::GetData(int index)
{
    if (packed)
        throw Exception("VARTEK reply is packed.");
    if (!GetValid())
        throw Exception("VARTEK reply is invalid.");
    return D(index);
}

bool TVartekReply::Prepare(int code)
{
    SetPacked(false);
    return GetValid() && GetBuf(VartekFrame::CodeAt) == code;
}

uint8_t TVartekReply::D(int index) const
{
    if (index < 0 || index >= GetDataLen())
        throw Exception("Data index out of range.");
    return buffer[VartekFrame::DataAt + index];
}

uint16_t TVartekReply::D16(int index) const
{
    uint8_t lo = D(index);
    return static_cast<uint16_t>(lo | (D(index + 1) << 8));
}

uint32_t TVartekReply::D32(int index) const
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(D(index + i)) << (8 * i);
    return v;
}

TDateTime TVartekReply::DateAt(int index) const
{
    uint8_t day = D(index), month = D(index + 1), year = D(index + 2);
    return BytesToDate(day, month, year);
}

TDateTime TVartekReply::TimeAt(int index) const
{
    uint8_t hour = D(index), minute = D(index + 1), second = D(index + 2);
    return BytesToTime(hour, minute, second);
}

bool TVartekReply::AsState(TVartekState& out)
{
    if (!Prepare(VartekReplyCode::State))
        return false;
    try {
        TVartekState s;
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
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsEvents(TVartekEvent* items, int& count, int capacity)
{
    if (!Prepare(VartekReplyCode::Events) || items == nullptr)
        return false;
    int n = 0;
    try {
        int first = D16(0);
        int total = std::min((GetDataLen() - 2) / 12, Clamp0(capacity));
        for (int i = 0; i < total; ++i) {
            int o = 2 + 12 * i;
            TVartekEvent e;
            e.Sn = (first + i) % 65536;
            try {
                e.EvDateTime = DateAt(o) + TimeAt(o + 3);
            } catch (const Exception&) {
                // The journal entry itself is kept; only its stamp is lost.
                e.EvDateTime = gClock();
            }
            e.EvCode = D(o + 6);
            e.Device = D(o + 7);
            e.EvData = D32(o + 8);
            items[n++] = e;
        }
    } catch (const Exception&) {
        // Events decoded so far are delivered.
    }
    count = n;
    return true;
}

bool TVartekReply::AsAccessAck(TVartekAccessAck& out)
{
    if (!Prepare(VartekReplyCode::AccessAck))
        return false;
    try {
        TVartekAccessAck a;
        a.CardNum = D32(0);
        a.RdrNum = D(4);
        a.EvCode = D(5);
        out = a;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsCells(int& CellNum, TVartekCellData* items, int& count, int capacity)
{
    if (!Prepare(VartekReplyCode::Cells) || items == nullptr)
        return false;
    try {
        int first = D16(0);
        int len = GetDataLen();
        int cap = Clamp0(capacity);
        int pos = 2;
        int n = 0;
        while (pos < len && n < cap) {
            TVartekCellData c;
            uint8_t flags = D(pos);
            if ((flags & 1) == 0) {
                c.TzRdr1 = c.TzRdr2 = c.TzRdr3 = c.TzRdr4 = 0xFF;
                c.UseLimit = 0xFF;
                pos += 1;
            } else {
                c.Flags = flags;
                c.CardNum = D32(pos + 1);
                bool noStart = D(pos + 5) == 0 && D(pos + 6) == 0 && D(pos + 7) == 0;
                c.Activate = noStart ? 0 : DateAt(pos + 5);
                bool noEnd = D(pos + 8) == 0xFF && D(pos + 9) == 0xFF && D(pos + 10) == 0xFF;
                c.Deactivate = noEnd ? 0 : DateAt(pos + 8);
                c.PIN = D16(pos + 11);
                c.TzRdr1 = D(pos + 13);
                c.TzRdr2 = D(pos + 14);
                c.TzRdr3 = D(pos + 15);
                c.TzRdr4 = D(pos + 16);
                c.UseLimit = D(pos + 17);
                pos += 18;
            }
            items[n++] = c;
        }
        CellNum = first;
        count = n;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsTime(TDateTime& value)
{
    if (!Prepare(VartekReplyCode::Time))
        return false;
    try {
        value = DateAt(0) + TimeAt(3);
    } catch (const Exception&) {
        value = 0;
    }
    return true;
}

bool TVartekReply::AsHolidays(TVartekHolidayData* items, int& count, int capacity)
{
    if (!Prepare(VartekReplyCode::Holidays) || items == nullptr)
        return false;
    int n = 0;
    try {
        int total = std::min(GetDataLen() / 5, Clamp0(capacity));
        for (int i = 0; i < total; ++i) {
            int o = 5 * i;
            TVartekHolidayData h;
            h.HNum = D(o);
            h.Flags = D(o + 1);
            if (h.Flags & 1) {
                try {
                    h.HDate = DateAt(o + 2);
                } catch (const Exception&) {
                    h.HDate = 0;  // a day that does not exist is no holiday
                }
            }
            items[n++] = h;
        }
    } catch (const Exception&) {
    }
    count = n;
    return true;
}

bool TVartekReply::AsTimeZones(TVartekTzData* items, int& count, int capacity)
{
    using M = uint8_t TVartekTzData::*;
    static const M fields[24] = {
        &TVartekTzData::SH1, &TVartekTzData::SM1, &TVartekTzData::EH1, &TVartekTzData::EM1, &TVartekTzData::WM1,
        &TVartekTzData::HM1, &TVartekTzData::SH2, &TVartekTzData::SM2, &TVartekTzData::EH2, &TVartekTzData::EM2,
        &TVartekTzData::WM2, &TVartekTzData::HM2, &TVartekTzData::SH3, &TVartekTzData::SM3, &TVartekTzData::EH3,
        &TVartekTzData::EM3, &TVartekTzData::WM3, &TVartekTzData::HM3, &TVartekTzData::SH4, &TVartekTzData::SM4,
        &TVartekTzData::EH4, &TVartekTzData::EM4, &TVartekTzData::WM4, &TVartekTzData::HM4,
    };
    if (!Prepare(VartekReplyCode::TimeZones) || items == nullptr)
        return false;
    try {
        int total = std::min(GetDataLen() / 25, Clamp0(capacity));
        for (int i = 0; i < total; ++i) {
            int o = 25 * i;
            TVartekTzData t;
            t.TzNum = D(o);
            for (int k = 0; k < 24; ++k)
                t.*fields[k] = D(o + 1 + k);
            items[i] = t;
        }
        count = total;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsRdrCfg(TVartekRdrCfgData* items, int& count, int capacity)
{
    if (!Prepare(VartekReplyCode::RdrCfg) || items == nullptr)
        return false;
    try {
        int total = std::min(GetDataLen() / 10, Clamp0(capacity));
        for (int i = 0; i < total; ++i) {
            int o = 10 * i;
            TVartekRdrCfgData r;
            r.RdrNum = D(o);
            r.Type = D(o + 1);
            r.Prog = D(o + 2);
            r.Flags = D16(o + 3);
            r.HOTime = D(o + 5);
            r.LockerTime = D(o + 6);
            r.LockerDelay = D(o + 7);
            r.AreaEnter = D(o + 8);
            r.AreaExit = D(o + 9);
            items[i] = r;
        }
        count = total;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsCfg(TVartekCfgData& out)
{
    if (!Prepare(VartekReplyCode::Cfg))
        return false;
    try {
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
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsLinks(TVartekLinkData* items, int& count, int capacity)
{
    if (!Prepare(VartekReplyCode::Links) || items == nullptr)
        return false;
    try {
        int total = std::min(GetDataLen() / 7, Clamp0(capacity));
        for (int i = 0; i < total; ++i) {
            int o = 7 * i;
            TVartekLinkData l;
            l.LinkNum = D(o);
            l.EvCode = D(o + 1);
            l.EvSource = D(o + 2);
            l.Action = D(o + 3);
            l.Object = D(o + 4);
            l.Data = D(o + 5);
            l.Filter = D(o + 6);
            items[i] = l;
        }
        count = total;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsMem(long& memaddr, uint8_t* data, int& size, int capacity)
{
    if (!Prepare(VartekReplyCode::Mem) || data == nullptr)
        return false;
    try {
        // Same value as the int address a GetMem request was built from.
        long addr = static_cast<int32_t>(D32(0));
        int total = std::min(GetDataLen() - 4, Clamp0(capacity));
        for (int i = 0; i < total; ++i)
            data[i] = D(4 + i);
        memaddr = addr;
        size = total;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsLocat(int& CellNum, int& AreaNum)
{
    if (!Prepare(VartekReplyCode::Locat))
        return false;
    try {
        int cell = D16(0);
        int area = D(2);
        CellNum = cell;
        AreaNum = area;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsAuth(TVartekAuthData* items, int& count, int capacity)
{
    if (!Prepare(VartekReplyCode::Auth) || items == nullptr)
        return false;
    try {
        int total = std::min(GetDataLen() / 12, Clamp0(capacity));
        for (int i = 0; i < total; ++i) {
            int o = 12 * i;
            TVartekAuthData a;
            a.AuthNum = D(o);
            a.Level = D(o + 1);
            uint8_t block[10];
            for (int k = 0; k < 10; ++k)
                block[k] = D(o + 2 + k);
            a.AuthStr = DecodeAuth(block, 0);
            items[i] = a;
        }
        count = total;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsIPList(TVartekIpList& out)
{
    if (!Prepare(VartekReplyCode::IPList))
        return false;
    try {
        std::string* ips[8] = {&out.IP1, &out.IP2, &out.IP3, &out.IP4, &out.IP5, &out.IP6, &out.IP7, &out.IP8};
        std::string texts[8];
        for (int n = 0; n < 8; ++n) {
            int o = 4 * n;
            texts[n] = BytesToIpStr(D(o), D(o + 1), D(o + 2), D(o + 3));
        }
        for (int n = 0; n < 8; ++n)
            *ips[n] = texts[n];
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsNetCfg(TVartekNetData& out)
{
    if (!Prepare(VartekReplyCode::NetCfg))
        return false;
    // A short reply keeps what was read and leaves the rest as it was.
    try {
        out.IPAddr = BytesToIpStr(D(0), D(1), D(2), D(3));
        out.SubNet = BytesToIpStr(D(4), D(5), D(6), D(7));
        out.IPPort = D16(8);
        out.Reserved = D(10);
        out.Flags = D(11);
#ifdef VARTEK_CONFIGURATOR
        out.Gateway = GetDataLen() >= 16 ? BytesToIpStr(D(12), D(13), D(14), D(15)) : "0.0.0.0";
#endif
    } catch (const Exception&) {
    }
    return true;
}

bool TVartekReply::AsError(int& error)
{
    if (!Prepare(VartekReplyCode::Error))
        return false;
    try {
        error = D(0);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TVartekReply::AsVersion(long& version)
{
    if (!Prepare(VartekReplyCode::Version))
        return false;
    try {
        version = D16(0);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

#ifdef VARTEK_CONFIGURATOR
bool TVartekReply::AsSearch(TVartekSearch& out)
{
    if (!Prepare(VartekReplyCode::Search))
        return false;
    try {
        TVartekSearch s;
        for (int i = 0; i < 6; ++i) {
            if (i > 0)
                s.MacAddr += '-';
            s.MacAddr += ByteToHex(D(i));
        }
        s.IpAddr = BytesToIpStr(D(6), D(7), D(8), D(9));
        s.IpPort = D16(10);
        s.VartekType = D(12);
        out = s;
        return true;
    } catch (const Exception&) {
        return false;
    }
}
#endif
