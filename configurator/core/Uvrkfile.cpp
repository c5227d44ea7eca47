/*
 * Reads and writes the configuration image as a binary .vrk file. The file holds a magic and a
 * version word, then nine sections in fixed order (cells, holidays, time zones, readers, links,
 * cfg, net, auths, IP list), each opened by an id and an entry count. Every number is
 * little-endian, and the stream throws on any short read or write, so a truncated file fails
 * instead of giving partial data. The writer always emits the current version. The reader accepts
 * versions from 1 up to it, either zone count, and a net section without a gateway before version
 * 3.
 */
#include "Uvrkfile.h"

#include "Ucp1251.h"
#include "Vartekconv.h"

#include <cmath>
#include <cstring>
#include <string>

// ---- Stream ------------------------------------------------------------------

void TVrkStream::ReadBytes(uint8_t* dest, int count)
{
    // read gives -1 on a device error and fewer bytes at the end of data. The first raises an
    // Exception with the device's text, the second a format error.
    qint64 n = FDevice.read(reinterpret_cast<char*>(dest), count);
    if (n < 0)
        throw Exception("Read error: " + FDevice.errorString().toStdString());
    // A file that ends early must not leave stale bytes taken for data.
    if (n < count)
        throw EVrkFormatError();
}

uint8_t TVrkStream::ReadByte()
{
    uint8_t b = 0;
    ReadBytes(&b, 1);
    return b;
}

uint16_t TVrkStream::ReadWord()
{
    uint8_t b[2];
    ReadBytes(b, 2);
    // Low byte first: bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

int32_t TVrkStream::ReadInt()
{
    uint8_t b[4];
    ReadBytes(b, 4);
    // Built as unsigned so the shift into bit 31 is defined. The cast back restores negatives, so
    // bytes FF FF FF FF read as -1.
    uint32_t v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return static_cast<int32_t>(v);
}

void TVrkStream::WriteBytes(const uint8_t* source, int count)
{
    // A partial write counts as a failure just like -1.
    if (FDevice.write(reinterpret_cast<const char*>(source), count) != count)
        throw Exception("Write error: " + FDevice.errorString().toStdString());
}

void TVrkStream::WriteByte(uint8_t value)
{
    WriteBytes(&value, 1);
}

void TVrkStream::WriteWord(uint16_t value)
{
    // Same byte order as ReadWord, so a written word reads back unchanged.
    uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    WriteBytes(b, 2);
}

void TVrkStream::WriteInt(int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    WriteBytes(b, 4);
}

namespace {

int32_t DateToDays(TDateTime date)
{
    // Truncation toward zero drops the time of day: 45000.75 becomes 45000, and -1.5 becomes -1.
    double days = std::trunc(date);
    // NaN, infinity or a day count beyond int32 raises EConvertError instead of an undefined
    // conversion.
    if (!std::isfinite(days) || days < INT32_MIN || days > INT32_MAX)
        throw EConvertError("Date out of range");
    return static_cast<int32_t>(days);
}

// A value the file keeps in 16 bits; anything else would come back changed.
uint16_t CheckedWord(int32_t value, const char* what)
{
    // For example, a port of 70000 raises here instead of being stored as 4464.
    if (value < 0 || value > UINT16_MAX)
        throw EConvertError(std::string(what) + " out of range: " + std::to_string(value));
    return static_cast<uint16_t>(value);
}

void WriteIp(TVrkStream& s, const QString& text)
{
    // First octet in the low byte, so it goes first.
    s.WriteInt(static_cast<int32_t>(StrToIp(text.toStdString())));
}

QString ReadIp(TVrkStream& s)
{
    // The inverse of WriteIp: the stored 32-bit value back to dotted text.
    return QString::fromStdString(IpToStr(static_cast<uint32_t>(s.ReadInt())));
}

void WriteInterval(TVrkStream& s, const TVrkInterval& interval)
{
    s.WriteBytes(interval.data(), int(interval.size()));
}

}  // namespace

// ---- Header and section headers ----------------------------------------------

void WriteVrkHeader(TVrkStream& s)
{
    // The magic bytes go without a terminator, followed by the version this writer knows.
    s.WriteBytes(reinterpret_cast<const uint8_t*>(VRK_MAGIC), VRK_MAGIC_SIZE);
    s.WriteWord(VRK_VERSION);
}

int ReadVrkHeader(TVrkStream& s)
{
    uint8_t magic[VRK_MAGIC_SIZE];
    s.ReadBytes(magic, VRK_MAGIC_SIZE);
    // The magic is a text that would end at a zero byte; "VARTEK" fills all
    // six bytes, so the comparison is exact over the six.
    if (std::memcmp(magic, VRK_MAGIC, VRK_MAGIC_SIZE) != 0)
        throw EVrkFormatError();
    int version = s.ReadWord();
    // Version 0 and versions newer than this reader are refused. The returned version later tells
    // ReadVrkNet whether a gateway follows.
    if (version < 1 || version > VRK_VERSION)
        throw EVrkFormatError();
    return version;
}

void WriteVrkSectionHeader(TVrkStream& s, int32_t id, int32_t count)
{
    s.WriteInt(id);
    s.WriteInt(count);
}

int32_t ReadVrkSectionHeader(TVrkStream& s, int32_t id)
{
    // A section out of order fails on its id. The count after it is returned unchecked, and the
    // caller judges it.
    if (s.ReadInt() != id)
        throw EVrkFormatError();
    return s.ReadInt();
}

// ---- Entries -------------------------------------------------------------------

void WriteVrkCell(TVrkStream& s, const TVrkCellRec& cell)
{
    s.WriteInt(cell.CellNum);
    s.WriteByte(cell.Flags);
    s.WriteInt(cell.CardNum);
    // Whole days only; a date read back is midnight of the same day.
    s.WriteInt(DateToDays(cell.Activate));
    s.WriteInt(DateToDays(cell.Deactivate));
    s.WriteWord(cell.Pin);
    s.WriteBytes(cell.Tzr.data(), int(cell.Tzr.size()));
    s.WriteByte(cell.UseLimit);
}

void ReadVrkCell(TVrkStream& s, TVrkCellRec& cell)
{
    cell.CellNum = s.ReadInt();
    cell.Flags = s.ReadByte();
    cell.CardNum = s.ReadInt();
    // The stored day number becomes the date with a zero time of day.
    cell.Activate = s.ReadInt();
    cell.Deactivate = s.ReadInt();
    cell.Pin = s.ReadWord();
    s.ReadBytes(cell.Tzr.data(), int(cell.Tzr.size()));
    cell.UseLimit = s.ReadByte();
    // Every record read from a file starts as unchanged.
    cell.Changed = false;
}

void WriteVrkHoliday(TVrkStream& s, const TVrkHolidayRec& holiday)
{
    s.WriteByte(holiday.Num);
    s.WriteByte(holiday.Flags);
    s.WriteInt(DateToDays(holiday.Date));
}

void ReadVrkHoliday(TVrkStream& s, TVrkHolidayRec& holiday)
{
    holiday.Num = s.ReadByte();
    holiday.Flags = s.ReadByte();
    holiday.Date = s.ReadInt();
    holiday.Changed = false;
}

void WriteVrkTimeZone(TVrkStream& s, const TVrkTzRec& zone)
{
    s.WriteInt(zone.Num);
    // Num, then four intervals of six raw bytes each, so 28 bytes per zone.
    for (const TVrkInterval& interval : zone.Intervals)
        WriteInterval(s, interval);
}

void ReadVrkTimeZone(TVrkStream& s, TVrkTzRec& zone)
{
    zone.Num = s.ReadInt();
    for (TVrkInterval& interval : zone.Intervals)
        s.ReadBytes(interval.data(), int(interval.size()));
    zone.Changed = false;
}

void WriteVrkReader(TVrkStream& s, const TVrkRdrRec& reader)
{
    s.WriteInt(reader.Num);
    s.WriteByte(reader.Type);
    s.WriteByte(reader.Program);
    s.WriteByte(reader.Valid);
    // Flags is the only 16-bit field of the reader record, and ReadVrkReader reads it as a word at
    // the same place.
    s.WriteWord(reader.Flags);
    s.WriteByte(reader.HoldTimeout);
    s.WriteByte(reader.LockTime);
    s.WriteByte(reader.LockDelay);
    s.WriteByte(reader.EntryArea);
    s.WriteByte(reader.ExitArea);
}

void ReadVrkReader(TVrkStream& s, TVrkRdrRec& reader)
{
    reader.Num = s.ReadInt();
    reader.Type = s.ReadByte();
    reader.Program = s.ReadByte();
    reader.Valid = s.ReadByte();
    reader.Flags = s.ReadWord();
    reader.HoldTimeout = s.ReadByte();
    reader.LockTime = s.ReadByte();
    reader.LockDelay = s.ReadByte();
    reader.EntryArea = s.ReadByte();
    reader.ExitArea = s.ReadByte();
    reader.Changed = false;
}

void WriteVrkLink(TVrkStream& s, const TVrkLinkRec& link)
{
    // Seven ints in declaration order, the order ReadVrkLink expects.
    for (int32_t v : {link.Num, link.EvCode, link.EvSource, link.Action, link.Device, link.Data, link.Filter})
        s.WriteInt(v);
}

void ReadVrkLink(TVrkStream& s, TVrkLinkRec& link)
{
    link.Num = s.ReadInt();
    link.EvCode = s.ReadInt();
    link.EvSource = s.ReadInt();
    link.Action = s.ReadInt();
    link.Device = s.ReadInt();
    link.Data = s.ReadInt();
    link.Filter = s.ReadInt();
    link.Changed = false;
}

void WriteVrkCfg(TVrkStream& s, const TVrkCfgRec& cfg)
{
    s.WriteWord(cfg.Facility);
    s.WriteByte(cfg.PinDigits);
    s.WriteByte(cfg.DuressOffset);
    s.WriteByte(cfg.ReaderPresence);
    s.WriteByte(cfg.InputsButtons);
    s.WriteByte(cfg.InputTypes);
    s.WriteByte(cfg.BroadcastCount);
    s.WriteByte(cfg.FacilityFirstBit);
    s.WriteByte(cfg.FacilityBitCount);
    s.WriteByte(cfg.CardFirstBit);
    s.WriteByte(cfg.CardBitCount);
    s.WriteWord(cfg.TotalCards);
    s.WriteWord(cfg.TotalEvents);
}

void ReadVrkCfg(TVrkStream& s, TVrkCfgRec& cfg)
{
    cfg.Facility = s.ReadWord();
    cfg.PinDigits = s.ReadByte();
    cfg.DuressOffset = s.ReadByte();
    cfg.ReaderPresence = s.ReadByte();
    cfg.InputsButtons = s.ReadByte();
    cfg.InputTypes = s.ReadByte();
    cfg.BroadcastCount = s.ReadByte();
    cfg.FacilityFirstBit = s.ReadByte();
    cfg.FacilityBitCount = s.ReadByte();
    cfg.CardFirstBit = s.ReadByte();
    cfg.CardBitCount = s.ReadByte();
    cfg.TotalCards = s.ReadWord();
    cfg.TotalEvents = s.ReadWord();
    cfg.Changed = false;
}

void WriteVrkNet(TVrkStream& s, const TVrkNetRec& net)
{
    WriteIp(s, net.IpAddr);
    WriteIp(s, net.SubnetMask);
    // Checked because the record holds 32 bits but the file keeps 16.
    s.WriteWord(CheckedWord(net.UdpPort, "UDP port"));
    s.WriteWord(CheckedWord(net.SerialAddr, "RS-232 address"));
    s.WriteByte(net.NetFlags);
    WriteIp(s, net.Gateway);
}

void ReadVrkNet(TVrkStream& s, int version, TVrkNetRec& net)
{
    net.IpAddr = ReadIp(s);
    net.SubnetMask = ReadIp(s);
    net.UdpPort = s.ReadWord();
    net.SerialAddr = s.ReadWord();
    net.NetFlags = s.ReadByte();
    // Before version 3 the net section ends after NetFlags, and the gateway then reads as 0.0.0.0.
    net.Gateway = version >= 3 ? ReadIp(s) : QStringLiteral("0.0.0.0");
    net.Changed = false;
}

void WriteVrkAuth(TVrkStream& s, const TVrkAuthRec& auth)
{
    s.WriteInt(auth.Num);
    s.WriteInt(auth.Level);
    // The same masked block that opens every controller request.
    uint8_t block[10];
    // The code goes to CP1251 and is encoded into the block, so the file never holds it as typed.
    // ReadVrkAuth reverses this with DecodeAuth and the same 0.
    EncodeAuth(QStringToCp1251Std(auth.Code), block, 0);
    s.WriteBytes(block, sizeof block);
}

void ReadVrkAuth(TVrkStream& s, TVrkAuthRec& auth)
{
    auth.Num = s.ReadInt();
    auth.Level = s.ReadInt();
    uint8_t block[10];
    s.ReadBytes(block, sizeof block);
    auth.Code = Cp1251ToQString(DecodeAuth(block, 0));
    auth.Changed = false;
}

void WriteVrkIpList(TVrkStream& s, const TVrkIpRec& list)
{
    // All VRK_IPS addresses are written, used or not, each as a 32-bit value.
    for (const QString& addr : list.Addr)
        WriteIp(s, addr);
}

void ReadVrkIpList(TVrkStream& s, TVrkIpRec& list)
{
    for (QString& addr : list.Addr)
        addr = ReadIp(s);
    list.Changed = false;
}

// ---- Whole file ------------------------------------------------------------------

void WriteVrkFile(QIODevice& device, const TVrkConfig& config)
{
    // A cell count the reader refuses would make a file that cannot be
    // opened again.
    if (config.CellCount < VRK_MIN_CELLS || config.CellCount > VRK_MAX_CELLS)
        throw EConvertError("Cell count out of range: " + std::to_string(config.CellCount));
    TVrkStream s(device);
    WriteVrkHeader(s);
    // Only the cells in use are written, and their count opens the section, so the reader knows
    // how many follow.
    WriteVrkSectionHeader(s, vsCells, config.CellCount);
    for (int i = 0; i < config.CellCount; ++i)
        WriteVrkCell(s, config.Cells[size_t(i)]);
    // Fixed-size sections always carry their full count, and the reader insists on it.
    WriteVrkSectionHeader(s, vsHolidays, VRK_HOLIDAYS);
    for (const auto& h : config.Holidays)
        WriteVrkHoliday(s, h);
    WriteVrkSectionHeader(s, vsTimeZones, VRK_TIMEZONES);
    for (const auto& t : config.TimeZones)
        WriteVrkTimeZone(s, t);
    WriteVrkSectionHeader(s, vsReaders, VRK_READERS);
    for (const auto& r : config.Readers)
        WriteVrkReader(s, r);
    WriteVrkSectionHeader(s, vsLinks, VRK_LINKS);
    for (const auto& l : config.Links)
        WriteVrkLink(s, l);
    // Single-record sections carry the count 1.
    WriteVrkSectionHeader(s, vsCfg, 1);
    WriteVrkCfg(s, config.Cfg);
    WriteVrkSectionHeader(s, vsNet, 1);
    WriteVrkNet(s, config.Net);
    WriteVrkSectionHeader(s, vsAuths, VRK_AUTHS);
    for (const auto& a : config.Auths)
        WriteVrkAuth(s, a);
    WriteVrkSectionHeader(s, vsIpList, 1);
    WriteVrkIpList(s, config.IpList);
}

namespace {

// A fixed section must hold exactly the count this build writes; any other count refuses the file.
void RequireCount(int32_t count, int32_t expected)
{
    if (count != expected)
        throw EVrkFormatError();
}

}  // namespace

int ReadVrkFile(QIODevice& device, TVrkConfig& config)
{
    TVrkStream s(device);
    // config is filled in place as reading goes, so a failure part way leaves it partly
    // overwritten.
    int version = ReadVrkHeader(s);

    int32_t cells = ReadVrkSectionHeader(s, vsCells);
    if (cells < VRK_MIN_CELLS || cells > VRK_MAX_CELLS)
        throw EVrkFormatError();
    // Only the first cells are overwritten; cells past the count keep what config held before.
    config.CellCount = cells;
    for (int i = 0; i < cells; ++i)
        ReadVrkCell(s, config.Cells[size_t(i)]);

    RequireCount(ReadVrkSectionHeader(s, vsHolidays), VRK_HOLIDAYS);
    for (auto& h : config.Holidays)
        ReadVrkHoliday(s, h);

    int32_t zones = ReadVrkSectionHeader(s, vsTimeZones);
    // Either the current zone count or the older one is accepted; anything else refuses the file.
    if (zones != VRK_TIMEZONES && zones != VRK_OLD_TIMEZONES)
        throw EVrkFormatError();
    for (int i = 0; i < zones; ++i)
        ReadVrkTimeZone(s, config.TimeZones[size_t(i)]);
    // An older file with 16 zones: the rest are empty.
    for (int i = zones; i < VRK_TIMEZONES; ++i)
        config.TimeZones[size_t(i)] = TVrkTzRec{i, {}, false};

    RequireCount(ReadVrkSectionHeader(s, vsReaders), VRK_READERS);
    for (auto& r : config.Readers)
        ReadVrkReader(s, r);

    RequireCount(ReadVrkSectionHeader(s, vsLinks), VRK_LINKS);
    for (auto& l : config.Links)
        ReadVrkLink(s, l);

    RequireCount(ReadVrkSectionHeader(s, vsCfg), 1);
    ReadVrkCfg(s, config.Cfg);

    RequireCount(ReadVrkSectionHeader(s, vsNet), 1);
    // The version decides whether a gateway address follows the flags.
    ReadVrkNet(s, version, config.Net);

    RequireCount(ReadVrkSectionHeader(s, vsAuths), VRK_AUTHS);
    for (auto& a : config.Auths)
        ReadVrkAuth(s, a);

    RequireCount(ReadVrkSectionHeader(s, vsIpList), 1);
    ReadVrkIpList(s, config.IpList);
    // Whatever follows the last section is not ours to read.
    return version;
}
