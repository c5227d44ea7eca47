/*
 * Builds request frames for the controller. Each command method packs its arguments little-endian
 * into a few own bytes and passes them to Build. Build clears the frame and writes the start
 * marker, address, 16-bit data length and command code, then the authorization block, the own
 * bytes and the checksum. The Prepare helpers cover commands that carry no own bytes, a single
 * byte or a caller's data block. GetValid checks a frame by unpacking it and running the FCS over
 * every byte, and GetAccessAck reads an AccessControl frame back into its fields.
 */
#include "Vartekrequest.h"

#include "Vartekconv.h"
#include "Vartekcrchelper.h"
#include "Vartekdata.h"

#include <vector>

namespace {

// Low byte first, and only the low 16 bits of v are kept: 300 gives 0x2C then 0x01.
void Put16(uint8_t* p, int v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void Put32(uint8_t* p, int v)
{
    // Cast to unsigned so the shifts of a negative value are defined; -1 gives four 0xFF bytes.
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

TVartekRequest::TVartekRequest(int address_, const std::string& authorization_)
    : address(address_), authorization(authorization_)
{}

TVartekRequest::~TVartekRequest() = default;

void TVartekRequest::Clear()
{
    TVartekBase::Clear();
    // A cleared request counts as not packed.
    packed = false;
}

bool TVartekRequest::GetValid()
{
    // Every header read asks (the code, the address), several times an
    // exchange: the unpacked copy and the CRC are worked out once per frame.
    if (verdict < 0) {
        ++checks;
        uint8_t frame[BufSize];
        int n = Unpacked(frame);
        // Needs at least 8 bytes, the request start marker, and an FCS that comes out at the good
        // value when it runs over all bytes, the trailing two included.
        verdict = n >= 8 && frame[VartekFrame::StartAt] == VartekFrame::RequestStart &&
                  Vartekcrchelper::Fcs16(Vartekcrchelper::FcsInit, frame, n) == Vartekcrchelper::FcsGood;
    }
    return verdict > 0;
}

bool TVartekRequest::Build(int code, const uint8_t* own, int ownCount, int addressByte)
{
    // The frame is cleared first, so a rejected size leaves an empty frame rather than the
    // previous request.
    Clear();
    // The data length counts the authorization block too: 3 own bytes give AuthBlockSize + 3.
    int dataLen = AuthBlockSize + ownCount;
    if (ownCount < 0 || VartekFrame::Overhead + dataLen > BufSize)
        return false;
    Append(VartekFrame::RequestStart);
    // Search passes 255; every other command sends the low byte of the configured address.
    Append(static_cast<uint8_t>(addressByte >= 0 ? addressByte : address & 0xFF));
    Append(static_cast<uint8_t>(dataLen & 0xFF));
    Append(static_cast<uint8_t>((dataLen >> 8) & 0xFF));
    Append(static_cast<uint8_t>(code));
    // EncodeAuth writes the block at the current end, and length is then advanced by hand past it.
    EncodeAuth(authorization, buffer, length);
    length += AuthBlockSize;
    AppendBytes(own, ownCount);
    // The checksum spans the header, authorization and own bytes; its complement is appended low
    // byte first.
    uint16_t crc = static_cast<uint16_t>(~CalcCS(buffer, length));
    Append(static_cast<uint8_t>(crc & 0xFF));
    Append(static_cast<uint8_t>(crc >> 8));
    return true;
}

bool TVartekRequest::PrepareRequest(int code)
{
    return Build(code, nullptr, 0);
}

bool TVartekRequest::PrepareByteRequest(int code, int value)
{
    // Only the low 8 bits of value are sent, so 300 goes out as 44.
    uint8_t b = static_cast<uint8_t>(value);
    return Build(code, &b, 1);
}

bool TVartekRequest::PrepareDataRequest(int code, const TVartekData* data)
{
    // A null data block sends the authorization block alone.
    if (data == nullptr)
        return Build(code, nullptr, 0);
    return Build(code, data->GetBuf(), data->GetLength());
}

bool TVartekRequest::Poll()
{
    return PrepareRequest(VartekCmd::Poll);
}

bool TVartekRequest::GetEvents(int StartSn, int Count)
{
    uint8_t own[3];
    Put16(own, StartSn);
    // The count is cut to one byte after the 16-bit start serial number.
    own[2] = static_cast<uint8_t>(Count);
    return Build(VartekCmd::GetEvents, own, 3);
}

bool TVartekRequest::AccessControl(int CardNum, int RdrNum, int AccCode)
{
    uint8_t own[6];
    // The layout is the card number as 32 bits, then the reader and the access code; GetAccessAck
    // reads this same layout back.
    Put32(own, CardNum);
    own[4] = static_cast<uint8_t>(RdrNum);
    own[5] = static_cast<uint8_t>(AccCode);
    return Build(VartekCmd::AccessControl, own, 6);
}

bool TVartekRequest::MaskInputs(int Inp1, int Inp2, int Inp3, int Inp4)
{
    uint8_t own[4] = {uint8_t(Inp1), uint8_t(Inp2), uint8_t(Inp3), uint8_t(Inp4)};
    return Build(VartekCmd::MaskInputs, own, 4);
}

bool TVartekRequest::RelayCtl(int Cmd, int RelNum, int PulseDuration)
{
    // On the wire the relay number comes before the command, unlike the parameter order.
    uint8_t own[3] = {uint8_t(RelNum), uint8_t(Cmd), uint8_t(PulseDuration)};
    return Build(VartekCmd::RelayCtl, own, 3);
}

bool TVartekRequest::SetRdrModes(int RdrMode1, int RdrMode2, int RdrMode3, int RdrMode4)
{
    uint8_t own[4] = {uint8_t(RdrMode1), uint8_t(RdrMode2), uint8_t(RdrMode3), uint8_t(RdrMode4)};
    return Build(VartekCmd::SetRdrModes, own, 4);
}

bool TVartekRequest::GetCells(int CellNum, int Count)
{
    uint8_t own[3];
    Put16(own, CellNum);
    own[2] = static_cast<uint8_t>(Count);
    return Build(VartekCmd::GetCells, own, 3);
}

bool TVartekRequest::SetCells(int CellNum, const TVartekData* data)
{
    // Null data sends the cell number alone.
    int n = data ? data->GetLength() : 0;
    std::vector<uint8_t> own(2 + n);
    Put16(own.data(), CellNum);
    for (int i = 0; i < n; ++i)
        own[2 + i] = data->GetBuf()[i];
    return Build(VartekCmd::SetCells, own.data(), 2 + n);
}

bool TVartekRequest::GetTime()
{
    return PrepareRequest(VartekCmd::GetTime);
}

bool TVartekRequest::SetTime(TDateTime value)
{
    uint8_t own[6];
    // The date fills the first three bytes and the time the last three.
    DateToBytes(value, own);
    TimeToBytes(value, own + 3);
    return Build(VartekCmd::SetTime, own, 6);
}

bool TVartekRequest::GetHolidays(int HNum)
{
    return PrepareByteRequest(VartekCmd::GetHolidays, HNum);
}
bool TVartekRequest::SetHolidays(const TVartekData* d)
{
    return PrepareDataRequest(VartekCmd::SetHolidays, d);
}
bool TVartekRequest::GetTimeZone(int TzNum)
{
    return PrepareByteRequest(VartekCmd::GetTimeZone, TzNum);
}
bool TVartekRequest::SetTimeZone(const TVartekData* d)
{
    return PrepareDataRequest(VartekCmd::SetTimeZone, d);
}
bool TVartekRequest::GetRdrCfg(int RdrNum)
{
    return PrepareByteRequest(VartekCmd::GetRdrCfg, RdrNum);
}
bool TVartekRequest::SetRdrCfg(const TVartekData* d)
{
    return PrepareDataRequest(VartekCmd::SetRdrCfg, d);
}
bool TVartekRequest::GetCfg()
{
    return PrepareRequest(VartekCmd::GetCfg);
}
bool TVartekRequest::SetCfg(const TVartekData* d)
{
    return PrepareDataRequest(VartekCmd::SetCfg, d);
}
bool TVartekRequest::GetNetCfg()
{
    return PrepareRequest(VartekCmd::GetNetCfg);
}
bool TVartekRequest::SetNetCfg(const TVartekData* d)
{
    return PrepareDataRequest(VartekCmd::SetNetCfg, d);
}
bool TVartekRequest::GetLink(int LinkNum)
{
    return PrepareByteRequest(VartekCmd::GetLink, LinkNum);
}
bool TVartekRequest::SetLink(const TVartekData* d)
{
    return PrepareDataRequest(VartekCmd::SetLink, d);
}

bool TVartekRequest::GetMem(int memaddr, int size)
{
    uint8_t own[6];
    Put32(own, memaddr);
    // The size keeps only its low 16 bits, so 70000 is sent as 4464.
    Put16(own + 4, size);
    return Build(VartekCmd::GetMem, own, 6);
}

bool TVartekRequest::SetMem(int memaddr, int size, const uint8_t* data)
{
    // Checked before the vector is sized, so a negative or oversized size never allocates; Clear
    // leaves the frame empty as a failed Build would.
    if (size < 0 || (size > 0 && data == nullptr) || VartekFrame::Overhead + AuthBlockSize + 4 + size > BufSize) {
        Clear();
        return false;
    }
    std::vector<uint8_t> own(4 + size);
    Put32(own.data(), memaddr);
    for (int i = 0; i < size; ++i)
        own[4 + i] = data[i];
    return Build(VartekCmd::SetMem, own.data(), 4 + size);
}

bool TVartekRequest::GetLocat(int CellNum)
{
    uint8_t own[2];
    Put16(own, CellNum);
    return Build(VartekCmd::GetLocat, own, 2);
}

bool TVartekRequest::SetLocat(int CellNum, int AreaNum)
{
    uint8_t own[3];
    Put16(own, CellNum);
    own[2] = static_cast<uint8_t>(AreaNum);
    return Build(VartekCmd::SetLocat, own, 3);
}

bool TVartekRequest::GetAuth(int AuthNum)
{
    return PrepareByteRequest(VartekCmd::GetAuth, AuthNum);
}
bool TVartekRequest::SetAuth(const TVartekData* d)
{
    return PrepareDataRequest(VartekCmd::SetAuth, d);
}
bool TVartekRequest::GetIPList()
{
    return PrepareRequest(VartekCmd::GetIPList);
}
bool TVartekRequest::SetIPList(const TVartekData* d)
{
    return PrepareDataRequest(VartekCmd::SetIPList, d);
}
bool TVartekRequest::Restart(int Type)
{
    return PrepareByteRequest(VartekCmd::Restart, Type);
}
bool TVartekRequest::GetVersion()
{
    return PrepareRequest(VartekCmd::GetVersion);
}

bool TVartekRequest::Search()
{
    // Uses address byte 255 instead of the configured address.
    return Build(VartekCmd::Search, nullptr, 0, 255);
}

bool TVartekRequest::GetAccessAck(TVartekAccessAck& out)
{
    // Decodes this request's own bytes; any other command gives false and leaves out untouched.
    if (GetCode() != VartekCmd::AccessControl)
        return false;
    constexpr int own = VartekFrame::RequestOwnAt;
    // Four bytes, low byte first, the order Put32 wrote them in.
    out.CardNum = uint32_t(GetBuf(own)) | uint32_t(GetBuf(own + 1)) << 8 | uint32_t(GetBuf(own + 2)) << 16 |
                  uint32_t(GetBuf(own + 3)) << 24;
    out.RdrNum = GetBuf(own + 4);
    out.EvCode = GetBuf(own + 5);
    return true;
}
