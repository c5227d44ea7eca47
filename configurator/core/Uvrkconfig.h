// The configuration image: one flat record holding a complete controller
// configuration, exchanged between the data module, the .vrk file and the
// transfer dialogs. Allocate it on the heap (it holds 20000 cells).
#pragma once

#include "Datetime.h"

#include <QString>

#include <array>
#include <cstdint>

// CellCount must stay within these two bounds: WriteVrkFile and ReadVrkFile both raise outside
// 1000..20000, and Cells always has room for the maximum.
constexpr int VRK_MIN_CELLS = 1000;
constexpr int VRK_MAX_CELLS = 20000;
constexpr int VRK_MAX_EVENTS = 30000;
constexpr int VRK_HOLIDAYS = 32;
// A file may hold the older, smaller zone count instead; ReadVrkFile then fills the remaining
// zones as empty ones.
constexpr int VRK_TIMEZONES = 64;
constexpr int VRK_INTERVALS = 4;
constexpr int VRK_LINKS = 100;
constexpr int VRK_READERS = 4;
constexpr int VRK_AUTHS = 4;
constexpr int VRK_IPS = 8;

// Start hour, start minute, end hour, end minute, day mask (bit 0 Monday ..
// bit 6 Sunday), holiday mask (bit 0 type 1, bit 1 type 2). All zero = unused.
using TVrkInterval = std::array<uint8_t, 6>;

// One card cell. In the file Activate and Deactivate keep only whole days, and Changed is not
// stored and reads back false.
struct TVrkCellRec {
    int32_t CellNum = 0;
    uint8_t Flags = 0;
    int32_t CardNum = 0;
    TDateTime Activate = 0;
    TDateTime Deactivate = 0;
    uint16_t Pin = 0;
    // The four bytes go to the file raw, in array order.
    std::array<uint8_t, 4> Tzr{};
    uint8_t UseLimit = 0;
    bool Changed = false;
    // The defaulted comparison includes Changed, so two records with equal data but different
    // Changed flags compare unequal.
    bool operator==(const TVrkCellRec&) const = default;
};

struct TVrkHolidayRec {
    uint8_t Num = 0;
    uint8_t Flags = 0;
    TDateTime Date = 0;
    bool Changed = false;
    bool operator==(const TVrkHolidayRec&) const = default;
};

struct TVrkTzRec {
    int32_t Num = 0;
    std::array<TVrkInterval, VRK_INTERVALS> Intervals{};
    bool Changed = false;
    bool operator==(const TVrkTzRec&) const = default;
};

struct TVrkLinkRec {
    int32_t Num = 0;
    int32_t EvCode = 0;
    int32_t EvSource = 0;
    int32_t Action = 0;
    int32_t Device = 0;
    int32_t Data = 0;
    int32_t Filter = 0;
    bool Changed = false;
    bool operator==(const TVrkLinkRec&) const = default;
};

struct TVrkRdrRec {
    int32_t Num = 0;
    uint8_t Type = 0;
    uint8_t Program = 0;
    uint8_t Valid = 0;
    uint16_t Flags = 0;
    uint8_t HoldTimeout = 0;
    uint8_t LockTime = 0;
    uint8_t LockDelay = 0;
    uint8_t EntryArea = 0;
    uint8_t ExitArea = 0;
    bool Changed = false;
    bool operator==(const TVrkRdrRec&) const = default;
};

// Written and read field by field in declaration order, two words and ten bytes.
struct TVrkCfgRec {
    uint16_t Facility = 0;
    uint8_t PinDigits = 0;
    uint8_t DuressOffset = 0;
    uint8_t ReaderPresence = 0;
    uint8_t InputsButtons = 0;
    uint8_t InputTypes = 0;
    uint8_t BroadcastCount = 0;
    uint8_t FacilityFirstBit = 0;
    uint8_t FacilityBitCount = 0;
    uint8_t CardFirstBit = 0;
    uint8_t CardBitCount = 0;
    uint16_t TotalCards = 0;
    uint16_t TotalEvents = 0;
    bool Changed = false;
    bool operator==(const TVrkCfgRec&) const = default;
};

// The addresses are dotted text here but 32-bit values in the file. UdpPort and SerialAddr must
// fit 0..65535 or the writer raises. Files before version 3 carry no Gateway.
struct TVrkNetRec {
    QString IpAddr;
    QString SubnetMask;
    int32_t UdpPort = 0;
    int32_t SerialAddr = 0;
    uint8_t NetFlags = 0;
    QString Gateway;
    bool Changed = false;
    bool operator==(const TVrkNetRec&) const = default;
};

// The file holds Code only as the 10-byte encoded block, made from its CP1251 form.
struct TVrkAuthRec {
    int32_t Num = 0;
    int32_t Level = 0;
    QString Code;
    bool Changed = false;
    bool operator==(const TVrkAuthRec&) const = default;
};

struct TVrkIpRec {
    std::array<QString, VRK_IPS> Addr;
    bool Changed = false;
    bool operator==(const TVrkIpRec&) const = default;
};

// Every table has its full size, but only the first CellCount cells are in use, and only those are
// written to the file.
struct TVrkConfig {
    int32_t CellCount = 0;
    std::array<TVrkCellRec, VRK_MAX_CELLS> Cells{};
    std::array<TVrkHolidayRec, VRK_HOLIDAYS> Holidays{};
    std::array<TVrkTzRec, VRK_TIMEZONES> TimeZones{};
    std::array<TVrkLinkRec, VRK_LINKS> Links{};
    std::array<TVrkRdrRec, VRK_READERS> Readers{};
    TVrkCfgRec Cfg;
    TVrkNetRec Net;
    std::array<TVrkAuthRec, VRK_AUTHS> Auths{};
    TVrkIpRec IpList;
    bool operator==(const TVrkConfig&) const = default;
};

// One row of the controller directory, handed to every operation dialog.
struct TVartekRec {
    int Id = 0;
    QString Name;
    // Compared with VartekConType::Udp when a list item is made; it decides whether Addr is read
    // as an IP or as a number.
    int ConType = 0;
    QString Addr;
    int Port = 0;
    QString AuthCode;
    bool operator==(const TVartekRec&) const = default;
};
