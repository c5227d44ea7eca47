// Records decoded from controller replies, passed by value to event handlers.
#pragma once

#include "Datetime.h"

#include <cstdint>
#include <string>

// Every numeric field starts at zero, so a record that no reply has filled in reads as all zero.
// The record holds only plain values, with no pointers or owned buffers.
struct TVartekState {
    uint8_t CSW = 0;
    uint16_t IOStat = 0;
    uint8_t IOStatEx = 0;
    uint8_t RdrMode1 = 0, RdrMode2 = 0, RdrMode3 = 0, RdrMode4 = 0;
    uint16_t FirstEvent = 0;
    uint16_t LastEvent = 0;
};

// Sn, EvCode and Device are signed 32-bit, while EvData is unsigned 32-bit. A caller that packs
// raw reply fields into them must mind the sign of the first three.
struct TVartekEvent {
    int32_t Sn = 0;
    TDateTime EvDateTime = 0;
    int32_t EvCode = 0;
    int32_t Device = 0;
    uint32_t EvData = 0;
};

struct TVartekAccessAck {
    uint32_t CardNum = 0;
    uint8_t RdrNum = 0;
    uint8_t EvCode = 0;
};

// TzRdr1 to TzRdr4 are four separate byte fields, one per suffix, and are not an array. Code that
// loops over them must name each one.
struct TVartekCellData {
    uint8_t Flags = 0;
    uint32_t CardNum = 0;
    TDateTime Activate = 0;
    TDateTime Deactivate = 0;
    uint16_t PIN = 0;
    uint8_t TzRdr1 = 0, TzRdr2 = 0, TzRdr3 = 0, TzRdr4 = 0;
    uint8_t UseLimit = 0;
};

struct TVartekHolidayData {
    uint8_t HNum = 0;
    uint8_t Flags = 0;
    TDateTime HDate = 0;
};

// Four groups with the same six byte fields, told apart by the suffixes 1 to 4, follow the single
// TzNum. A change to the layout of one group should be made to all four.
struct TVartekTzData {
    int32_t TzNum = 0;
    uint8_t SH1 = 0, SM1 = 0, EH1 = 0, EM1 = 0, WM1 = 0, HM1 = 0;
    uint8_t SH2 = 0, SM2 = 0, EH2 = 0, EM2 = 0, WM2 = 0, HM2 = 0;
    uint8_t SH3 = 0, SM3 = 0, EH3 = 0, EM3 = 0, WM3 = 0, HM3 = 0;
    uint8_t SH4 = 0, SM4 = 0, EH4 = 0, EM4 = 0, WM4 = 0, HM4 = 0;
};

struct TVartekRdrCfgData {
    int32_t RdrNum = 0;
    uint8_t Type = 0;
    uint8_t Prog = 0;
    uint16_t Flags = 0;
    uint8_t HOTime = 0;
    uint8_t LockerTime = 0;
    uint8_t LockerDelay = 0;
    uint8_t AreaEnter = 0;
    uint8_t AreaExit = 0;
};

struct TVartekCfgData {
    uint16_t FacilityCode = 0;
    uint8_t PinDigits = 0;
    uint8_t DuressOffs = 0;
    uint8_t ReaderPres = 0;
    uint8_t InputPres = 0;
    uint8_t InputTypes = 0;
    uint8_t BroadcastRepeatCount = 0;
    uint8_t FCFirst = 0;
    uint8_t FCCount = 0;
    uint8_t CNFirst = 0;
    uint8_t CNCount = 0;
    uint16_t TotalCards = 0;
    uint16_t TotalEvents = 0;
};

struct TVartekLinkData {
    int32_t LinkNum = 0;
    int32_t EvCode = 0;
    int32_t EvSource = 0;
    int32_t Action = 0;
    int32_t Object = 0;
    int32_t Data = 0;
    int32_t Filter = 0;
};

struct TVartekAuthData {
    int32_t AuthNum = 0;
    int32_t Level = 0;
    std::string AuthStr;
};

// Eight separate string members rather than an array. Each starts empty because it is
// default-constructed.
struct TVartekIpList {
    std::string IP1, IP2, IP3, IP4, IP5, IP6, IP7, IP8;
};

// IPPort and Reserved are signed 32-bit, and Flags is one byte.
struct TVartekNetData {
    std::string IPAddr;
    std::string SubNet;
    int32_t IPPort = 0;
    int32_t Reserved = 0;
    uint8_t Flags = 0;
    // "0.0.0.0" from a controller whose settings have no gateway (12 bytes).
    std::string Gateway;
};

// A controller's answer to the LAN search.
struct TVartekSearch {
    std::string MacAddr;
    std::string IpAddr;
    int32_t IpPort = 0;
    int32_t VartekType = 0;
};

// Capacities of the receiving arrays for the multi-record replies.
namespace VartekCapacity {
constexpr int Events = 85;
constexpr int Cells = 1024;
constexpr int Holidays = 32;
constexpr int TimeZones = 16;
constexpr int Readers = 4;
constexpr int Links = 100;
constexpr int Auths = 4;
// Mem has the same value as Cells but is a separate constant, so changing one does not change the
// other.
constexpr int Mem = 1024;
}  // namespace VartekCapacity
