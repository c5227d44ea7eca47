// The configuration file (.vrk): the image TVrkConfig written field by field,
// little-endian, without padding. A header (magic "VARTEK", version word) is
// followed by nine sections in a fixed order, each with its id and entry count.
#pragma once

#include "Sysutils.h"
#include "Uvrkconfig.h"

#include <QIODevice>

#include <cstdint>

constexpr char VRK_MAGIC[] = "VARTEK";
constexpr int VRK_MAGIC_SIZE = 6;
constexpr uint16_t VRK_VERSION = 3;

// The text of the format error; the load tells it from other failures by it.
inline constexpr const char* VRK_FORMAT_ERROR = "Wrong VRK file!";

// Section ids. Readers (6) come before links (4) in the file.
enum TVrkSectionId : int32_t {
    vsCells = 1,
    vsHolidays = 2,
    vsTimeZones = 3,
    vsLinks = 4,
    vsCfg = 5,
    vsReaders = 6,
    vsNet = 7,
    vsAuths = 8,
    vsIpList = 9,
};

// Entry sizes in bytes.
constexpr int VRK_HEADER_SIZE = 8;
constexpr int VRK_SECTION_HEADER_SIZE = 8;
constexpr int VRK_CELL_SIZE = 24;
constexpr int VRK_HOLIDAY_SIZE = 6;
constexpr int VRK_TZ_SIZE = 28;
constexpr int VRK_READER_SIZE = 14;
constexpr int VRK_LINK_SIZE = 28;
constexpr int VRK_CFG_SIZE = 16;
constexpr int VRK_NET_SIZE = 17;      // version 3, with the gateway
constexpr int VRK_NET_SIZE_OLD = 13;  // versions 1 and 2
constexpr int VRK_AUTH_SIZE = 18;
constexpr int VRK_IPLIST_SIZE = 32;
constexpr int VRK_OLD_TIMEZONES = 16;  // accepted on reading

// Raised for anything that is not a .vrk file we can read: wrong magic,
// version, section id or count, and a file that ends before its last entry.
class EVrkFormatError : public Exception {
public:
    EVrkFormatError() : Exception(VRK_FORMAT_ERROR) {}
};

// Typed little-endian access to a stream. Every write is checked; a read
// that comes up short raises the format error (the file ends too early), a
// device error raises a plain Exception.
class TVrkStream {
public:
    explicit TVrkStream(QIODevice& device) : FDevice(device) {}

    uint8_t ReadByte();
    uint16_t ReadWord();
    int32_t ReadInt();
    void ReadBytes(uint8_t* dest, int count);

    void WriteByte(uint8_t value);
    void WriteWord(uint16_t value);
    void WriteInt(int32_t value);
    void WriteBytes(const uint8_t* source, int count);

private:
    QIODevice& FDevice;
};

// Header: writes version 3; the reader returns the version (1..3).
void WriteVrkHeader(TVrkStream& s);
int ReadVrkHeader(TVrkStream& s);

void WriteVrkSectionHeader(TVrkStream& s, int32_t id, int32_t count);
// The count of a section whose id must be `id`; the format error otherwise.
int32_t ReadVrkSectionHeader(TVrkStream& s, int32_t id);

// Entries. Dates go as whole day counts (truncated toward zero); a date that
// does not fit raises EConvertError on writing.
void WriteVrkCell(TVrkStream& s, const TVrkCellRec& cell);
void ReadVrkCell(TVrkStream& s, TVrkCellRec& cell);
void WriteVrkHoliday(TVrkStream& s, const TVrkHolidayRec& holiday);
void ReadVrkHoliday(TVrkStream& s, TVrkHolidayRec& holiday);
void WriteVrkTimeZone(TVrkStream& s, const TVrkTzRec& zone);
void ReadVrkTimeZone(TVrkStream& s, TVrkTzRec& zone);
void WriteVrkReader(TVrkStream& s, const TVrkRdrRec& reader);
void ReadVrkReader(TVrkStream& s, TVrkRdrRec& reader);
void WriteVrkLink(TVrkStream& s, const TVrkLinkRec& link);
void ReadVrkLink(TVrkStream& s, TVrkLinkRec& link);
void WriteVrkCfg(TVrkStream& s, const TVrkCfgRec& cfg);
void ReadVrkCfg(TVrkStream& s, TVrkCfgRec& cfg);
// Address, mask (four octets each, first octet first, through StrToIp:
// "Wrong IP!" for an octet above 255), UDP port and RS-232 address as words,
// flags byte, and in version 3 the gateway: 17 bytes, 13 in versions 1 and 2
// (whose gateway reads as "0.0.0.0"). A port or address outside 0..65535
// raises EConvertError on writing.
void WriteVrkNet(TVrkStream& s, const TVrkNetRec& net);
void ReadVrkNet(TVrkStream& s, int version, TVrkNetRec& net);
// The code in its masked 10-byte form with fresh mask and fill bytes.
void WriteVrkAuth(TVrkStream& s, const TVrkAuthRec& auth);
void ReadVrkAuth(TVrkStream& s, TVrkAuthRec& auth);
void WriteVrkIpList(TVrkStream& s, const TVrkIpRec& list);
void ReadVrkIpList(TVrkStream& s, TVrkIpRec& list);

// The whole file. The writer takes the image's CellCount cells; the reader
// fills config (whose entries must start as default-constructed) and returns
// the version. Change marks are neither written nor read.
void WriteVrkFile(QIODevice& device, const TVrkConfig& config);
int ReadVrkFile(QIODevice& device, TVrkConfig& config);
