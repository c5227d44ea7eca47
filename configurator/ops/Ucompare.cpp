/*
 * Converts each controller record type into its image element field by field, and compares an
 * echoed record with the image element that was sent. The Same functions skip what the controller
 * does not give back or keep. That covers the change mark, record numbers, and a holiday's date
 * when its bit 0 is clear. It also covers all of a cell whose bit 0 is clear on both sides, and
 * all of a link or authorization whose event code or level is 255 on both sides. Code characters
 * past the eighth are dropped, and address spellings are normalized through a parse and format
 * round trip. The VrkRecordText overloads render elements as name=value text for difference
 * reports.
 */
#include "Ucompare.h"

#include "Ucp1251.h"
#include "Vartekconv.h"

#include <QStringList>

#include <exception>

TVrkCellRec VrkCell(int cellNum, const TVartekCellData& d)
{
    TVrkCellRec c;
    c.CellNum = cellNum;
    c.Flags = d.Flags;
    // The card number is carried into the image's signed field; SameCell casts it back to unsigned
    // before comparing.
    c.CardNum = static_cast<int32_t>(d.CardNum);
    c.Activate = d.Activate;
    c.Deactivate = d.Deactivate;
    c.Pin = d.PIN;
    c.Tzr = {d.TzRdr1, d.TzRdr2, d.TzRdr3, d.TzRdr4};
    c.UseLimit = d.UseLimit;
    return c;
}

TVrkHolidayRec VrkHoliday(const TVartekHolidayData& d)
{
    TVrkHolidayRec h;
    h.Num = d.HNum;
    h.Flags = d.Flags;
    h.Date = d.HDate;
    return h;
}

TVrkTzRec VrkTimeZone(const TVartekTzData& d)
{
    TVrkTzRec z;
    z.Num = d.TzNum;
    z.Intervals[0] = {d.SH1, d.SM1, d.EH1, d.EM1, d.WM1, d.HM1};
    z.Intervals[1] = {d.SH2, d.SM2, d.EH2, d.EM2, d.WM2, d.HM2};
    z.Intervals[2] = {d.SH3, d.SM3, d.EH3, d.EM3, d.WM3, d.HM3};
    z.Intervals[3] = {d.SH4, d.SM4, d.EH4, d.EM4, d.WM4, d.HM4};
    return z;
}

TVrkLinkRec VrkLink(const TVartekLinkData& d)
{
    TVrkLinkRec l;
    l.Num = d.LinkNum;
    l.EvCode = d.EvCode;
    l.EvSource = d.EvSource;
    l.Action = d.Action;
    l.Device = d.Object;
    l.Data = d.Data;
    l.Filter = d.Filter;
    return l;
}

TVrkRdrRec VrkReader(const TVartekRdrCfgData& d)
{
    TVrkRdrRec r;
    r.Num = d.RdrNum;
    r.Type = d.Type;
    r.Program = d.Prog;
    // Valid is set to 1 for every reader read back; SameReader leaves Valid and Num out of the
    // comparison.
    r.Valid = 1;
    r.Flags = d.Flags;
    r.HoldTimeout = d.HOTime;
    r.LockTime = d.LockerTime;
    r.LockDelay = d.LockerDelay;
    r.EntryArea = d.AreaEnter;
    r.ExitArea = d.AreaExit;
    return r;
}

TVrkCfgRec VrkCfg(const TVartekCfgData& d)
{
    TVrkCfgRec c;
    c.Facility = d.FacilityCode;
    c.PinDigits = d.PinDigits;
    c.DuressOffset = d.DuressOffs;
    c.ReaderPresence = d.ReaderPres;
    c.InputsButtons = d.InputPres;
    c.InputTypes = d.InputTypes;
    c.BroadcastCount = d.BroadcastRepeatCount;
    c.FacilityFirstBit = d.FCFirst;
    c.FacilityBitCount = d.FCCount;
    c.CardFirstBit = d.CNFirst;
    c.CardBitCount = d.CNCount;
    c.TotalCards = d.TotalCards;
    c.TotalEvents = d.TotalEvents;
    return c;
}

TVrkNetRec VrkNet(const TVartekNetData& d)
{
    TVrkNetRec n;
    n.IpAddr = QString::fromStdString(d.IPAddr);
    n.SubnetMask = QString::fromStdString(d.SubNet);
    n.UdpPort = d.IPPort;
    // The reply's Reserved field fills SerialAddr.
    n.SerialAddr = d.Reserved;
    n.NetFlags = d.Flags;
    n.Gateway = QString::fromStdString(d.Gateway);
    return n;
}

TVrkAuthRec VrkAuth(const TVartekAuthData& d)
{
    TVrkAuthRec a;
    a.Num = d.AuthNum;
    a.Level = d.Level;
    // The code arrives in Windows-1251 and is decoded to a QString.
    a.Code = Cp1251ToQString(d.AuthStr);
    return a;
}

TVrkIpRec VrkIpList(const TVartekIpList& d)
{
    TVrkIpRec l;
    // Pointers to the named fields IP1 to IP8 let one loop fill the array in order.
    const std::string* ips[VRK_IPS] = {&d.IP1, &d.IP2, &d.IP3, &d.IP4, &d.IP5, &d.IP6, &d.IP7, &d.IP8};
    for (int i = 0; i < VRK_IPS; ++i)
        l.Addr[i] = QString::fromStdString(*ips[i]);
    return l;
}

void VrkZoneBytes(const TVrkTzRec& zone, int out[24])
{
    // Field k of interval i lands at i*6+k, so the end hour of the second interval (i=1, k=2) goes
    // to out[8].
    for (int i = 0; i < VRK_INTERVALS; ++i)
        for (int k = 0; k < 6; ++k)
            out[i * 6 + k] = zone.Intervals[i][k];
}

QString VrkNormalIp(const QString& text)
{
    try {
        // Parsing and formatting again gives the controller's own spelling; when StrToIp or
        // IpToStr throws, the text comes back unchanged.
        return QString::fromStdString(IpToStr(StrToIp(text.toStdString())));
    } catch (const std::exception&) {
        return text;
    }
}

bool SameCfg(const TVrkCfgRec& image, const TVartekCfgData& echo)
{
    // VrkCfg leaves the change mark at its default, so the image's own mark is copied in and only
    // the remaining fields decide equality.
    TVrkCfgRec e = VrkCfg(echo);
    e.Changed = image.Changed;
    return e == image;
}

bool SameReader(const TVrkRdrRec& image, const TVartekRdrCfgData& echo)
{
    return image.Type == echo.Type && image.Program == echo.Prog && image.Flags == echo.Flags &&
           image.HoldTimeout == echo.HOTime && image.LockTime == echo.LockerTime &&
           image.LockDelay == echo.LockerDelay && image.EntryArea == echo.AreaEnter && image.ExitArea == echo.AreaExit;
}

bool SameHoliday(const TVrkHolidayRec& image, const TVartekHolidayData& echo)
{
    if (image.Flags != echo.Flags)
        return false;
    // The controller gives no date back for a holiday that is not defined.
    return (image.Flags & 1) == 0 || image.Date == echo.HDate;
}

bool SameTimeZone(const TVrkTzRec& image, const TVartekTzData& echo)
{
    return VrkTimeZone(echo).Intervals == image.Intervals;
}

bool SameLink(const TVrkLinkRec& image, const TVartekLinkData& echo)
{
    // Two links with event code 255 are equal whatever their other fields hold; if only one side
    // has 255, the full field comparison follows and fails on the code.
    if (image.EvCode == 255 && echo.EvCode == 255)
        return true;
    return image.EvCode == echo.EvCode && image.EvSource == echo.EvSource && image.Action == echo.Action &&
           image.Device == echo.Object && image.Data == echo.Data && image.Filter == echo.Filter;
}

bool SameCell(const TVrkCellRec& image, const TVartekCellData& echo)
{
    // A cell without bit 0 travels as one empty byte: nothing else of it
    // reaches the controller.
    if ((image.Flags & 1) == 0 && (echo.Flags & 1) == 0)
        return true;
    return image.Flags == echo.Flags && static_cast<uint32_t>(image.CardNum) == echo.CardNum &&
           image.Activate == echo.Activate && image.Deactivate == echo.Deactivate && image.Pin == echo.PIN &&
           image.Tzr[0] == echo.TzRdr1 && image.Tzr[1] == echo.TzRdr2 && image.Tzr[2] == echo.TzRdr3 &&
           image.Tzr[3] == echo.TzRdr4 && image.UseLimit == echo.UseLimit;
}

bool SameAuth(const TVrkAuthRec& image, const TVartekAuthData& echo)
{
    // As with links, a level of 255 on both sides makes the rest of the record irrelevant.
    if (image.Level == 255 && echo.Level == 255)
        return true;
    // Only the first eight characters travel.
    return image.Level == echo.Level && QStringToCp1251Std(image.Code).substr(0, 8) == echo.AuthStr;
}

bool SameIpList(const TVrkIpRec& image, const TVartekIpList& echo)
{
    // Only the image side is normalized; the echo is taken as the controller formatted it.
    TVrkIpRec e = VrkIpList(echo);
    for (int i = 0; i < VRK_IPS; ++i)
        if (VrkNormalIp(image.Addr[i]) != e.Addr[i])
            return false;
    return true;
}

bool SameNet(const TVrkNetRec& image, const TVartekNetData& echo, bool withGateway)
{
    if (VrkNormalIp(image.IpAddr) != QString::fromStdString(echo.IPAddr) ||
        VrkNormalIp(image.SubnetMask) != QString::fromStdString(echo.SubNet))
        return false;
    if (withGateway && VrkNormalIp(image.Gateway) != QString::fromStdString(echo.Gateway))
        return false;
    return image.UdpPort == echo.IPPort && image.NetFlags == echo.Flags;
}

namespace {

QString DateText(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    try {
        // DecodeDate can throw on an out-of-range value; the field then shows "?" instead of
        // aborting the report.
        DecodeDate(value, y, m, d);
    } catch (const std::exception&) {
        return QStringLiteral("?");
    }
    // Day comes first: day 5 of month 3 prints as 05.03 followed by the four-digit year.
    return QString::asprintf("%02d.%02d.%04d", d, m, y);
}

template <class Bytes>
QString ByteList(const Bytes& bytes)
{
    QStringList parts;
    for (auto b : bytes)
        parts << QString::number(b);
    return parts.join(',');
}

}  // namespace

QString VrkRecordText(const TVrkCellRec& r)
{
    return QStringLiteral("flags=%1 card=%2 from=%3 to=%4 pin=%5 tz=%6 limit=%7")
        .arg(r.Flags)
        .arg(r.CardNum)
        .arg(DateText(r.Activate), DateText(r.Deactivate))
        .arg(r.Pin)
        .arg(ByteList(r.Tzr))
        .arg(r.UseLimit);
}

QString VrkRecordText(const TVrkHolidayRec& r)
{
    return QStringLiteral("flags=%1 date=%2").arg(r.Flags).arg(DateText(r.Date));
}

QString VrkRecordText(const TVrkTzRec& r)
{
    QStringList parts;
    for (const TVrkInterval& i : r.Intervals)
        parts << ByteList(i);
    // Intervals are separated by '/' and their bytes by ','.
    return QStringLiteral("intervals=") + parts.join('/');
}

QString VrkRecordText(const TVrkLinkRec& r)
{
    return QStringLiteral("event=%1 source=%2 action=%3 device=%4 data=%5 filter=%6")
        .arg(r.EvCode)
        .arg(r.EvSource)
        .arg(r.Action)
        .arg(r.Device)
        .arg(r.Data)
        .arg(r.Filter);
}

QString VrkRecordText(const TVrkRdrRec& r)
{
    return QStringLiteral("type=%1 program=%2 valid=%3 flags=%4 hold=%5 lock=%6 delay=%7 entry=%8 exit=%9")
        .arg(r.Type)
        .arg(r.Program)
        .arg(r.Valid)
        .arg(r.Flags)
        .arg(r.HoldTimeout)
        .arg(r.LockTime)
        .arg(r.LockDelay)
        .arg(r.EntryArea)
        .arg(r.ExitArea);
}

QString VrkRecordText(const TVrkCfgRec& r)
{
    return QStringLiteral("facility=%1 pin-digits=%2 duress=%3 readers=%4 buttons=%5 inputs=%6 broadcast=%7 "
                          "fc-bits=%8+%9 card-bits=%10+%11 cards=%12 events=%13")
        .arg(r.Facility)
        .arg(r.PinDigits)
        .arg(r.DuressOffset)
        .arg(r.ReaderPresence)
        .arg(r.InputsButtons)
        .arg(r.InputTypes)
        .arg(r.BroadcastCount)
        .arg(r.FacilityFirstBit)
        .arg(r.FacilityBitCount)
        .arg(r.CardFirstBit)
        .arg(r.CardBitCount)
        .arg(r.TotalCards)
        .arg(r.TotalEvents);
}

QString VrkRecordText(const TVrkNetRec& r)
{
    return QStringLiteral("ip=%1 mask=%2 port=%3 address=%4 flags=%5 gateway=%6")
        .arg(r.IpAddr, r.SubnetMask)
        .arg(r.UdpPort)
        .arg(r.SerialAddr)
        .arg(r.NetFlags)
        .arg(r.Gateway);
}

QString VrkRecordText(const TVrkAuthRec& r)
{
    // Only whether a code is set is shown: "-" when it is empty and "***" otherwise.
    return QStringLiteral("level=%1 code=%2").arg(r.Level).arg(r.Code.isEmpty() ? QStringLiteral("-") : QStringLiteral("***"));
}

QString VrkRecordText(const TVrkIpRec& r)
{
    QStringList parts;
    for (const QString& a : r.Addr)
        parts << (a.isEmpty() ? QStringLiteral("-") : a);
    return parts.join(' ');
}
