/*
 * Appends protocol records to a fixed buffer for one bulk write. Each Add method checks with Fits
 * that the record keeps the length within its kind's limit, and returns false without writing
 * otherwise. The limit counts everything already collected, whatever its kind. Numbers go low byte
 * first, and each limit is below BufSize.
 */
#include "Vartekdata.h"

#include "Vartekconv.h"

#include <cstring>

void TVartekData::Clear()
{
    // Zeroes the whole buffer, not only the length, so unused bytes read as 0.
    std::memset(buffer, 0, sizeof buffer);
    length = 0;
}

void TVartekData::Put16(int v)
{
    Put(static_cast<uint8_t>(v & 0xFF));
    Put(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void TVartekData::PutIp(const std::string& text)
{
    // Writes the value StrToIp returns, lowest byte first.
    uint32_t ip = StrToIp(text);
    for (int i = 0; i < 4; ++i)
        Put(static_cast<uint8_t>(ip >> (8 * i)));
}

bool TVartekData::AddDbCell(uint8_t Flags, int CardNum, TDateTime Activate, TDateTime Deactivate, int PIN, int TzRdr1,
                            int TzRdr2, int TzRdr3, int TzRdr4, int UseLimit)
{
    // With bit 0 of Flags clear, the cell is written as one 0x00 byte and the other arguments are
    // ignored.
    if (!(Flags & 1)) {
        if (!Fits(1, CellLimit))
            return false;
        Put(0x00);
        return true;
    }
    // 18 bytes: flags 1, card 4, activation 3, deactivation 3, PIN 2, four time zones 4, use limit
    // 1. CellLimit 1012 holds 56 such cells.
    if (!Fits(18, CellLimit))
        return false;
    // Convert the dates first so that a bad value leaves the collector as it was.
    uint8_t act[3] = {0, 0, 0};
    // A date of 0 leaves activation as 00 00 00 and deactivation as FF FF FF.
    uint8_t deact[3] = {0xFF, 0xFF, 0xFF};
    if (Activate != 0)
        DateToBytes(Activate, act);
    if (Deactivate != 0)
        DateToBytes(Deactivate, deact);
    Put(Flags);
    for (int i = 0; i < 4; ++i)
        Put(static_cast<uint8_t>(static_cast<uint32_t>(CardNum) >> (8 * i)));
    for (uint8_t b : act)
        Put(b);
    for (uint8_t b : deact)
        Put(b);
    Put16(PIN);
    Put(static_cast<uint8_t>(TzRdr1));
    Put(static_cast<uint8_t>(TzRdr2));
    Put(static_cast<uint8_t>(TzRdr3));
    Put(static_cast<uint8_t>(TzRdr4));
    Put(static_cast<uint8_t>(UseLimit));
    return true;
}

bool TVartekData::AddHoliday(int HNum, uint8_t Flags, TDateTime HDate)
{
    // 5 bytes each, so at most 32 holidays fit in 160.
    if (!Fits(5, HolidayLimit))
        return false;
    uint8_t date[3];
    DateToBytes(HDate, date);
    Put(static_cast<uint8_t>(HNum));
    Put(Flags);
    for (uint8_t b : date)
        Put(b);
    return true;
}

bool TVartekData::AddTimeZone(int TzNum, const int values[24])
{
    // A number plus 24 interval bytes; 400 holds 16 time zones. Each value keeps only its low
    // byte.
    if (!Fits(25, TimeZoneLimit))
        return false;
    Put(static_cast<uint8_t>(TzNum));
    for (int i = 0; i < 24; ++i)
        Put(static_cast<uint8_t>(values[i]));
    return true;
}

bool TVartekData::AddTimeZone(int TzNum, int SH1, int SM1, int EH1, int EM1, int WM1, int HM1, int SH2, int SM2,
                              int EH2, int EM2, int WM2, int HM2, int SH3, int SM3, int EH3, int EM3, int WM3, int HM3,
                              int SH4, int SM4, int EH4, int EM4, int WM4, int HM4)
{
    const int v[24] = {SH1, SM1, EH1, EM1, WM1, HM1, SH2, SM2, EH2, EM2, WM2, HM2,
                       SH3, SM3, EH3, EM3, WM3, HM3, SH4, SM4, EH4, EM4, WM4, HM4};
    return AddTimeZone(TzNum, v);
}

bool TVartekData::AddReader(int RdrNum, int Type, int Prog, int Flags, int HOTime, int LockerTime, int LockerDelay,
                            int AreaEnter, int AreaExit)
{
    // 10 bytes, with Flags taking two; 4 readers fill ReaderLimit.
    if (!Fits(10, ReaderLimit))
        return false;
    Put(static_cast<uint8_t>(RdrNum));
    Put(static_cast<uint8_t>(Type));
    Put(static_cast<uint8_t>(Prog));
    Put16(Flags);
    Put(static_cast<uint8_t>(HOTime));
    Put(static_cast<uint8_t>(LockerTime));
    Put(static_cast<uint8_t>(LockerDelay));
    Put(static_cast<uint8_t>(AreaEnter));
    Put(static_cast<uint8_t>(AreaExit));
    return true;
}

bool TVartekData::AddConfig(int FacilityCode, int PinDigits, int DuressOffs, int ReaderPres, int InputPres,
                            int InputTypes, int BroadcastRepeatCount, int FCFirst, int FCCount, int CNFirst,
                            int CNCount, int TotalCards, int TotalEvents)
{
    // 2 + 10 + 2 + 2 = 16 bytes, exactly ConfigLimit, so a collector takes one configuration and
    // only when it is empty.
    if (!Fits(16, ConfigLimit))
        return false;
    Put16(FacilityCode);
    for (int v : {PinDigits, DuressOffs, ReaderPres, InputPres, InputTypes, BroadcastRepeatCount, FCFirst, FCCount,
                  CNFirst, CNCount})
        Put(static_cast<uint8_t>(v));
    Put16(TotalCards);
    Put16(TotalEvents);
    return true;
}

bool TVartekData::AddNet(const std::string& IPAddr, const std::string& SubNet, int IPPort, int Reserved, int Flags)
{
    // 4 + 4 + 2 + 1 + 1 = 12 bytes; like the 16-byte form below, it fits only an empty collector.
    if (!Fits(12, NetLimit))
        return false;
    PutIp(IPAddr);
    PutIp(SubNet);
    Put16(IPPort);
    Put(static_cast<uint8_t>(Reserved));
    Put(static_cast<uint8_t>(Flags));
    return true;
}

bool TVartekData::AddNet(const std::string& IPAddr, const std::string& SubNet, int IPPort, int Reserved, int Flags,
                         const std::string& Gateway)
{
    if (!Fits(16, NetGwLimit))
        return false;
    PutIp(IPAddr);
    PutIp(SubNet);
    Put16(IPPort);
    Put(static_cast<uint8_t>(Reserved));
    Put(static_cast<uint8_t>(Flags));
    PutIp(Gateway);
    return true;
}

bool TVartekData::AddLink(int LinkNum, int EvCode, int EvSource, int Action, int Object, int Data, int Filter)
{
    if (!Fits(7, LinkLimit))
        return false;
    for (int v : {LinkNum, EvCode, EvSource, Action, Object, Data, Filter})
        Put(static_cast<uint8_t>(v));
    return true;
}

bool TVartekData::AddAuth(int AuthNum, int Level, const std::string& AuthStr)
{
    // Number, level and the 10-byte block make 12 bytes, four per collector. EncodeAuth writes
    // straight into buffer, so length is advanced by hand afterwards.
    if (!Fits(12, AuthLimit))
        return false;
    Put(static_cast<uint8_t>(AuthNum));
    Put(static_cast<uint8_t>(Level));
    EncodeAuth(AuthStr, buffer, length);
    length += 10;
    return true;
}

bool TVartekData::AddIPList(const std::string& IP)
{
    // Eight addresses of 4 bytes fill IPListLimit.
    if (!Fits(4, IPListLimit))
        return false;
    PutIp(IP);
    return true;
}
