/*
 * Converts between automation dates (days from 30 December 1899, the fraction being the time of
 * day) and calendar fields through std::chrono day counts. The encoders validate their fields and
 * throw EConvertError. Every decoder goes through Split, which rejects values outside years 1 to
 * 9999 and separates whole days from milliseconds. On top of these sit the local clock, the
 * controllers' three-byte date and time forms and ISO text with the host's UTC offset.
 */
#include "Datetime.h"

#include "Sysutils.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>

namespace {

constexpr int64_t MSecsPerDay = 86400000;

// Day number of 30.12.1899 counted from the Unix epoch.
int64_t EpochOffsetDays()
{
    using namespace std::chrono;
    // -25569, which is why 1 January 1970 encodes as 25569.
    return sys_days{year{1899} / December / 30}.time_since_epoch().count();
}

}  // namespace

bool IsValidDate(int y, int m, int d)
{
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{unsigned(m)},
                                    std::chrono::day{unsigned(d)}};
    return ymd.ok();
}

bool IsValidTime(int h, int n, int s, int ms)
{
    return h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

bool TryEncodeDate(int y, int m, int d, TDateTime& out)
{
    if (!IsValidDate(y, m, d))
        return false;
    using namespace std::chrono;
    auto days = sys_days{year{y} / month{unsigned(m)} / day{unsigned(d)}}.time_since_epoch().count();
    out = static_cast<double>(days - EpochOffsetDays());
    return true;
}

TDateTime EncodeDate(int y, int m, int d)
{
    TDateTime out;
    if (!TryEncodeDate(y, m, d, out))
        throw EConvertError("Invalid argument to date encode");
    return out;
}

TDateTime EncodeTime(int h, int n, int s, int ms)
{
    if (!IsValidTime(h, n, s, ms))
        throw EConvertError("Invalid argument to time encode");
    // The sum of milliseconds divided by those of a day: 12:00:00.000 gives 43200000 / 86400000 =
    // 0.5.
    return (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / MSecsPerDay;
}

namespace {

// Splits a value into whole days and milliseconds of the day, the time part
// taken from the absolute fraction as the platform does for dates before 1899.
void Split(TDateTime value, int64_t& days, int64_t& msecs)
{
    // -693593 is 1 January of year 1, and 2958466 is the first day after 31 December 9999, so it
    // is excluded.
    if (!std::isfinite(value) || value < -693593.0 || value >= 2958466.0)
        throw EConvertError("Invalid date-time value");
    double whole = std::trunc(value);
    days = static_cast<int64_t>(whole);
    // The time comes from the absolute fraction: -1.25 gives day -1 and 21600000 ms, which is
    // 06:00 and not 18:00.
    msecs = std::llround(std::fabs(value - whole) * MSecsPerDay);
    // For example, 0.9999999999 rounds to 86400000 ms and becomes day 1 at 00:00.
    if (msecs >= MSecsPerDay) {  // rounding carried into the next day
        msecs -= MSecsPerDay;
        days += value < 0 ? -1 : 1;
    }
}

}  // namespace

void DecodeDate(TDateTime value, int& y, int& m, int& d)
{
    int64_t days, msecs;
    Split(value, days, msecs);
    using namespace std::chrono;
    year_month_day ymd{sys_days{std::chrono::days{days + EpochOffsetDays()}}};
    y = int(ymd.year());
    m = int(unsigned(ymd.month()));
    d = int(unsigned(ymd.day()));
}

void DecodeTime(TDateTime value, int& h, int& n, int& s, int& ms)
{
    int64_t days, msecs;
    Split(value, days, msecs);
    h = int(msecs / 3600000);
    n = int(msecs / 60000 % 60);
    s = int(msecs / 1000 % 60);
    ms = int(msecs % 1000);
}

void DecodeDateTime(TDateTime value, int& y, int& m, int& d, int& h, int& n, int& s, int& ms)
{
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
}

TDateTime Now()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm lt{};
    time_t t = tv.tv_sec;
    localtime_r(&t, &lt);
    // A leap second reported as 60 is clamped to 59, because EncodeTime rejects 60.
    return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
           EncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec > 59 ? 59 : lt.tm_sec, int(tv.tv_usec / 1000));
}

TDateTime Date()
{
    // Truncation keeps the whole day and drops the time of day; for positive values this is the
    // same as the floor.
    return std::trunc(Now());
}

void DateToBytes(TDateTime value, uint8_t out[3])
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    out[0] = uint8_t(d);
    out[1] = uint8_t(m);
    // Only year mod 100 is stored and BytesToDate adds 2000 back, so a date survives the round
    // trip only for years 2000 to 2099: 1999 is stored as 99 and read back as 2099.
    out[2] = uint8_t(y % 100);
}

void TimeToBytes(TDateTime value, uint8_t out[3])
{
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    out[0] = uint8_t(h);
    out[1] = uint8_t(n);
    out[2] = uint8_t(s);
}

TDateTime BytesToDate(uint8_t day, uint8_t month, uint8_t year)
{
    return EncodeDate(2000 + year, month, day);
}

TDateTime BytesToTime(uint8_t hour, uint8_t minute, uint8_t second)
{
    return EncodeTime(hour, minute, second, 0);
}

std::string FormatIsoLocal(TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    try {
        DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    } catch (...) {
        return {};
    }
    // The controller keeps local time: the offset is the host's at that moment.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    long offset = 0;
    // mktime fills tm_gmtoff for that local time, taking daylight saving into account through
    // tm_isdst = -1; if it fails, the offset stays 0 and the text ends in +00:00.
    if (std::mktime(&tm) != static_cast<std::time_t>(-1))
        offset = tm.tm_gmtoff;
    // An offset of 19800 seconds is 330 minutes and prints as +05:30; a negative offset gets '-'
    // and the same digits.
    const long minutes = std::labs(offset) / 60;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", y, mo, d, h, mi, s,
                  offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return buf;
}
