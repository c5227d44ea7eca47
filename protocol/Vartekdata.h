// Collector of the records of one bulk write.
#pragma once

#include "Datetime.h"

#include <cstdint>
#include <string>

class TVartekData {
public:
    static constexpr int BufSize = 2048;

    // Byte limits of one collector, per record kind.
    static constexpr int CellLimit = 1012;
    static constexpr int HolidayLimit = 160;
    static constexpr int TimeZoneLimit = 400;
    static constexpr int ReaderLimit = 40;
    static constexpr int ConfigLimit = 16;
    static constexpr int NetLimit = 12;
    static constexpr int NetGwLimit = 16;
    static constexpr int LinkLimit = 700;
    static constexpr int AuthLimit = 48;
    static constexpr int IPListLimit = 32;

    TVartekData() { Clear(); }

    void Clear();
    const uint8_t* GetBuf() const { return buffer; }
    int GetLength() const { return length; }

    bool AddDbCell(uint8_t Flags, int CardNum, TDateTime Activate, TDateTime Deactivate, int PIN, int TzRdr1,
                   int TzRdr2, int TzRdr3, int TzRdr4, int UseLimit);
    bool AddHoliday(int HNum, uint8_t Flags, TDateTime HDate);
    bool AddTimeZone(int TzNum, int SH1, int SM1, int EH1, int EM1, int WM1, int HM1, int SH2, int SM2, int EH2,
                     int EM2, int WM2, int HM2, int SH3, int SM3, int EH3, int EM3, int WM3, int HM3, int SH4, int SM4,
                     int EH4, int EM4, int WM4, int HM4);
    // Time zone from its 24 interval values in argument order.
    bool AddTimeZone(int TzNum, const int values[24]);
    bool AddReader(int RdrNum, int Type, int Prog, int Flags, int HOTime, int LockerTime, int LockerDelay,
                   int AreaEnter, int AreaExit);
    bool AddConfig(int FacilityCode, int PinDigits, int DuressOffs, int ReaderPres, int InputPres, int InputTypes,
                   int BroadcastRepeatCount, int FCFirst, int FCCount, int CNFirst, int CNCount, int TotalCards,
                   int TotalEvents);
    // Bad dotted text raises; addresses converted before it stay appended.
    // Without a gateway the 12-byte settings of older controllers, with one
    // the 16-byte settings of those that keep it.
    bool AddNet(const std::string& IPAddr, const std::string& SubNet, int IPPort, int Reserved, int Flags);
    bool AddNet(const std::string& IPAddr, const std::string& SubNet, int IPPort, int Reserved, int Flags,
                const std::string& Gateway);
    bool AddLink(int LinkNum, int EvCode, int EvSource, int Action, int Object, int Data, int Filter);
    bool AddAuth(int AuthNum, int Level, const std::string& AuthStr);
    bool AddIPList(const std::string& IP);

private:
    bool Fits(int size, int limit) const
    {
        return length + size <= limit;
    }
    void Put(uint8_t b)
    {
        buffer[length++] = b;
    }
    void Put16(int v);
    void PutIp(const std::string& text);

    uint8_t buffer[BufSize];
    int length = 0;
};
