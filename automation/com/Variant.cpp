// Variants: initialise, clear, copy and coerce.
//
// Text conversions are locale-independent: numbers use '.' and no grouping,
// dates read and write "YYYY-MM-DD HH:MM:SS" (a date alone when the time is
// midnight, a time alone on day 0) and also read "DD.MM.YYYY [HH:MM[:SS]]".
#include "Comutil.h"

#include <cfenv>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <limits>
#include <string>

namespace {

constexpr double kMinDate = -657434.0;  // 1 January 100
constexpr double kMaxDate = 2958466.0;  // 1 January 10000 (exclusive)
constexpr double kMsPerDay = 86400000.0;

// Lists the value types that fit directly in a VARIANT's payload. VT_EMPTY and VT_NULL count here
// even though they carry no data; VT_VARIANT, arrays and any flagged type fall to the default and
// are rejected.
bool IsScalar(VARTYPE base)
{
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: return true;
    default: return false;
    }
}

// The types this runtime can hold: scalars, and references to scalars or variants.
bool IsHeldType(VARTYPE vt)
{
    // A reference is held only when it points at a variant or at a scalar with a payload. A
    // reference to VT_EMPTY or VT_NULL has nothing to point at, so it is refused.
    if (vt & VT_BYREF) {
        const VARTYPE base = vt & ~VT_BYREF;
        return base == VT_VARIANT || (IsScalar(base) && base != VT_EMPTY && base != VT_NULL);
    }
    return IsScalar(vt);
}

// Folds only ASCII 'A'..'Z', so the comparison ignores the locale. Strings of different lengths
// are never equal.
bool NoCaseEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Strips spaces and tabs only. Other whitespace, such as newlines, stays and later fails the
// parse.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Decimal number: [sign] digits [. digits] [e [sign] digits]; at least one digit.
HRESULT ParseNumber(std::string_view text, double& out)
{
    // The grammar is checked by hand before from_chars runs. This rejects forms that from_chars
    // would accept, such as "inf", "nan" or trailing text. The sign is stripped here because
    // from_chars does not take '+'. Fractional digits count toward the one-digit minimum, so ".5"
    // and "5." both pass, but "." alone does not.
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    size_t i = 0, digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return DISP_E_TYPEMISMATCH;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        size_t expDigits = 0;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9')
            ++j, ++expDigits;
        if (expDigits == 0)
            return DISP_E_TYPEMISMATCH;
        i = j;
    }
    if (i != s.size())
        return DISP_E_TYPEMISMATCH;
    double value = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    // Example: "1e400" overflows and strtod_l returns infinity, giving DISP_E_OVERFLOW. "1e-400"
    // underflows and strtod_l returns a finite zero, so the result is 0.
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone here: ask strtod (in the C locale) which way it went.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        const std::string copy(s);
        if (!cLocale || std::isinf(strtod_l(copy.c_str(), nullptr, cLocale)))
            return DISP_E_OVERFLOW;
        out = 0.0;  // underflow
        return S_OK;
    }
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return DISP_E_TYPEMISMATCH;
    out = negative ? -value : value;
    return S_OK;
}

std::string FormatDouble(double v, int precision)
{
    char buf[64];
    // Uses shortest general form at the given precision. With precision 15, 0.1 gives "0.1" and
    // 1e20 gives "1e+20". The loop below turns that into "1E+20". 64 bytes fits the longest form
    // at precision 19.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
    std::string s(buf, res.ptr);
    for (char& c : s)
        if (c == 'e')
            c = 'E';
    return s;
}

// ---- dates ----

using namespace std::chrono;

// Day 0 of a DATE. Whole days count from here, and negative values fall before it.
constexpr sys_days kEpoch = sys_days(year{1899} / December / 30);

bool DateToParts(DATE v, year_month_day& ymd, int64_t& msOfDay)
{
    if (!(v >= kMinDate && v < kMaxDate))
        return false;
    // The sign applies to the day part only. The fraction is always a time of day forward from
    // that day. Example: -1.25 is the day before day 0 at 06:00, because fabs(-0.25) * 86400000
    // gives 21600000 ms.
    double dayPart = std::trunc(v);
    int64_t ms = std::llround(std::fabs(v - dayPart) * kMsPerDay);
    // Rounding to the millisecond can reach a full day. Example: 1.9999999999 rounds to 86400000
    // ms, which becomes 00:00 on day 2.
    if (ms >= static_cast<int64_t>(kMsPerDay)) {
        ms -= static_cast<int64_t>(kMsPerDay);
        dayPart += 1;
    }
    ymd = year_month_day(kEpoch + days(static_cast<int64_t>(dayPart)));
    msOfDay = ms;
    return true;
}

bool PartsToDate(int y, unsigned mo, unsigned d, int64_t msOfDay, DATE& out)
{
    const year_month_day ymd{year{y}, month{mo}, day{d}};
    // Range and field checks run before any arithmetic. A bad day, such as the 30th of February,
    // fails ymd.ok(). The millisecond count must lie in [0, 86400000).
    if (y < 100 || y > 9999 || !ymd.ok() || msOfDay < 0 || msOfDay >= static_cast<int64_t>(kMsPerDay))
        return false;
    const int64_t dayCount = (sys_days(ymd) - kEpoch).count();
    const double frac = static_cast<double>(msOfDay) / kMsPerDay;
    // The inverse of DateToParts. Before day 0 the fraction is subtracted, so the day before day 0
    // at 06:00 becomes -1 - 0.25 = -1.25.
    out = dayCount >= 0 ? static_cast<double>(dayCount) + frac : static_cast<double>(dayCount) - frac;
    return true;
}

std::string FormatDate(DATE v)
{
    year_month_day ymd;
    int64_t ms = 0;
    if (!DateToParts(v, ymd, ms))
        return {};
    // Text carries whole seconds.
    int64_t secs = (ms + 500) / 1000;
    // Rounding to whole seconds can carry into the next day. Example: 23:59:59.600 gives 86400
    // seconds, which prints as the next day at midnight, date only.
    if (secs >= 86400) {
        secs -= 86400;
        ymd = year_month_day(sys_days(ymd) + days(1));
    }
    char buf[40];
    // Day 0 prints the time alone, so 0.0 prints as "00:00:00". Midnight on any other day prints
    // the date alone.
    const bool dayZero = sys_days(ymd) == kEpoch;
    const int h = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60), s = static_cast<int>(secs % 60);
    if (dayZero)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
    else if (secs == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    else
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), h, mi, s);
    return buf;
}

// Reads a run of 1..maxDigits decimal digits.
bool ReadInt(std::string_view& s, size_t minDigits, size_t maxDigits, int& out)
{
    size_t n = 0;
    int v = 0;
    // Stops at maxDigits even if more digits follow. Example: "12345" read with maxDigits 4 yields
    // 1234 and leaves "5", which the caller then rejects as a bad separator. On failure, s is left
    // unchanged.
    while (n < s.size() && n < maxDigits && s[n] >= '0' && s[n] <= '9')
        v = v * 10 + (s[n++] - '0');
    if (n < minDigits)
        return false;
    s.remove_prefix(n);
    out = v;
    return true;
}

bool Expect(std::string_view& s, char c)
{
    if (s.empty() || s.front() != c)
        return false;
    s.remove_prefix(1);
    return true;
}

// HH:MM[:SS], consuming the whole rest.
bool ParseTime(std::string_view s, int64_t& ms)
{
    int h = 0, mi = 0, sec = 0;
    // The hour may have one or two digits, but minutes and seconds need exactly two. "9:05"
    // passes; "9:5" fails. Seconds default to 0.
    if (!ReadInt(s, 1, 2, h) || !Expect(s, ':') || !ReadInt(s, 2, 2, mi))
        return false;
    if (!s.empty() && (!Expect(s, ':') || !ReadInt(s, 2, 2, sec)))
        return false;
    if (!s.empty() || h > 23 || mi > 59 || sec > 59)
        return false;
    ms = (static_cast<int64_t>(h) * 3600 + mi * 60 + sec) * 1000;
    return true;
}

HRESULT ParseDate(std::string_view text, DATE& out)
{
    std::string_view s = Trim(text);
    int y = 0, mo = 0, d = 0;
    int64_t ms = 0;
    std::string_view rest;
    std::string_view probe = s;
    // The form is chosen from the start of the text. Four digits and '-' select year-month-day.
    // Otherwise probe is reset, and one or two digits and '.' select day.month.year. Anything else
    // is tried as a time alone.
    if (ReadInt(probe, 4, 4, y) && Expect(probe, '-')) {
        if (!ReadInt(probe, 1, 2, mo) || !Expect(probe, '-') || !ReadInt(probe, 1, 2, d))
            return DISP_E_TYPEMISMATCH;
        rest = probe;
    } else if (probe = s; ReadInt(probe, 1, 2, d) && Expect(probe, '.')) {
        if (!ReadInt(probe, 1, 2, mo) || !Expect(probe, '.') || !ReadInt(probe, 4, 4, y))
            return DISP_E_TYPEMISMATCH;
        rest = probe;
    } else {
        // A time alone is a time on day 0.
        if (!ParseTime(s, ms))
            return DISP_E_TYPEMISMATCH;
        // Example: "06:00" gives 21600000 ms, which is 0.25 of day 0.
        out = static_cast<double>(ms) / kMsPerDay;
        return S_OK;
    }
    if (!rest.empty()) {
        // Date and time are split by one space or 'T'. Trim then allows extra spaces before the
        // time and after it.
        if (rest.front() != ' ' && rest.front() != 'T')
            return DISP_E_TYPEMISMATCH;
        rest.remove_prefix(1);
        if (!ParseTime(Trim(rest), ms))
            return DISP_E_TYPEMISMATCH;
    }
    // No such day (or a year outside 100..9999) is not a date.
    if (!PartsToDate(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), ms, out))
        return DISP_E_TYPEMISMATCH;
    return S_OK;
}

// ---- coercion ----

// Numeric value of a non-reference scalar; BSTR text is read as a number.
HRESULT ToNumber(const VARIANT& s, double& out)
{
    switch (s.vt) {
    // VT_EMPTY reads as 0. VT_NULL, VT_ERROR and interface pointers have no number and fall to the
    // default.
    case VT_EMPTY: out = 0; return S_OK;
    case VT_I1: out = s.cVal; return S_OK;
    case VT_I2: out = s.iVal; return S_OK;
    case VT_I4: out = s.lVal; return S_OK;
    case VT_INT: out = s.intVal; return S_OK;
    case VT_I8: out = static_cast<double>(s.llVal); return S_OK;
    case VT_UI1: out = s.bVal; return S_OK;
    case VT_UI2: out = s.uiVal; return S_OK;
    case VT_UI4: out = s.ulVal; return S_OK;
    case VT_UINT: out = s.uintVal; return S_OK;
    case VT_UI8: out = static_cast<double>(s.ullVal); return S_OK;
    case VT_R4: out = s.fltVal; return S_OK;
    case VT_R8: out = s.dblVal; return S_OK;
    case VT_DATE: out = s.date; return S_OK;
    // Currency is a 64-bit count of ten-thousandths, so int64 12345 reads as 1.2345.
    case VT_CY: out = static_cast<double>(s.cyVal.int64) / 10000.0; return S_OK;
    // True reads as -1, matching VARIANT_TRUE.
    case VT_BOOL: out = s.boolVal ? -1.0 : 0.0; return S_OK;
    case VT_BSTR: return ParseNumber(vcom::BstrToUtf8(s.bstrVal), out);
    default: return DISP_E_TYPEMISMATCH;
    }
}

bool IsFloating(VARTYPE vt)
{
    // These sources may carry a fraction, so ToInteger rounds them first. Integer sources are
    // already whole and skip the rounding.
    return vt == VT_R4 || vt == VT_R8 || vt == VT_DATE || vt == VT_CY || vt == VT_BSTR;
}

// Integer targets round half to even, as the platform does.
HRESULT ToInteger(const VARIANT& s, double lo, double hi, int64_t& out)
{
    double d = 0;
    const HRESULT hr = ToNumber(s, d);
    if (FAILED(hr))
        return hr;
    // NaN fails every comparison, so the range check below would let it through. It is stopped
    // here instead. Infinities fail the range check.
    if (std::isnan(d))
        return DISP_E_OVERFLOW;
    if (IsFloating(s.vt)) {
        // Rounding uses round-half-to-even, and the caller's rounding mode is restored afterward.
        // Example: 2.5 gives 2, 3.5 gives 4 and -0.5 gives -0, which stores as 0.
        const int mode = std::fegetround();
        std::fesetround(FE_TONEAREST);
        d = std::nearbyint(d);
        std::fesetround(mode);
    }
    if (d < lo || d > hi)
        return DISP_E_OVERFLOW;
    out = static_cast<int64_t>(d);
    return S_OK;
}

HRESULT ToText(const VARIANT& s, USHORT flags, std::string& out)
{
    switch (s.vt) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_I1: out = std::to_string(s.cVal); return S_OK;
    case VT_I2: out = std::to_string(s.iVal); return S_OK;
    case VT_I4: out = std::to_string(s.lVal); return S_OK;
    case VT_INT: out = std::to_string(s.intVal); return S_OK;
    case VT_I8: out = std::to_string(s.llVal); return S_OK;
    case VT_UI1: out = std::to_string(s.bVal); return S_OK;
    case VT_UI2: out = std::to_string(s.uiVal); return S_OK;
    case VT_UI4: out = std::to_string(s.ulVal); return S_OK;
    case VT_UINT: out = std::to_string(s.uintVal); return S_OK;
    case VT_UI8: out = std::to_string(s.ullVal); return S_OK;
    // R4 prints at 7 significant digits, R8 at 15 and currency at 19. This keeps float noise out
    // of the text, for example 0.1f prints as "0.1".
    case VT_R4: out = FormatDouble(s.fltVal, 7); return S_OK;
    case VT_R8: out = FormatDouble(s.dblVal, 15); return S_OK;
    case VT_CY: out = FormatDouble(static_cast<double>(s.cyVal.int64) / 10000.0, 19); return S_OK;
    // FormatDate returns empty only when the date is out of range, so an empty result means
    // overflow.
    case VT_DATE: out = FormatDate(s.date); return out.empty() ? DISP_E_OVERFLOW : S_OK;
    case VT_BOOL:
        // With either flag set, a bool becomes "True" or "False". Otherwise it becomes its numeric
        // form, "-1" or "0". The two bool flags are handled the same, with no locale lookup.
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            out = s.boolVal ? "True" : "False";
        else
            out = s.boolVal ? "-1" : "0";
        return S_OK;
    // VT_NULL, VT_ERROR and interface pointers have no text form. A BSTR source never gets here
    // because Coerce copies same-type values first.
    default: return DISP_E_TYPEMISMATCH;
    }
}

struct IntRange {
    VARTYPE vt;
    double lo, hi;
};
// Inclusive bounds, checked against the value after rounding, for each integer target. A value
// outside them gives DISP_E_OVERFLOW.
constexpr IntRange kIntRanges[] = {
    {VT_I1, -128.0, 127.0},
    {VT_I2, -32768.0, 32767.0},
    {VT_I4, -2147483648.0, 2147483647.0},
    {VT_INT, -2147483648.0, 2147483647.0},
    {VT_UI1, 0.0, 255.0},
    {VT_UI2, 0.0, 65535.0},
    {VT_UI4, 0.0, 4294967295.0},
    {VT_UINT, 0.0, 4294967295.0},
    // The largest doubles below 2^63 and 2^64.
    {VT_I8, -9223372036854775808.0, 9223372036854774784.0},
    {VT_UI8, 0.0, 18446744073709549568.0},
};

// Narrows an already range-checked value to the target's width. A type not in the table is left
// unwritten.
void StoreInteger(VARIANT& d, VARTYPE vt, int64_t v)
{
    switch (vt) {
    case VT_I1: d.cVal = static_cast<signed char>(v); break;
    case VT_I2: d.iVal = static_cast<SHORT>(v); break;
    case VT_I4: d.lVal = static_cast<LONG>(v); break;
    case VT_INT: d.intVal = static_cast<INT>(v); break;
    case VT_UI1: d.bVal = static_cast<BYTE>(v); break;
    case VT_UI2: d.uiVal = static_cast<USHORT>(v); break;
    case VT_UI4: d.ulVal = static_cast<ULONG>(v); break;
    case VT_UINT: d.uintVal = static_cast<UINT>(v); break;
    case VT_I8: d.llVal = v; break;
    case VT_UI8: d.ullVal = static_cast<ULONGLONG>(v); break;
    default: break;
    }
}

// Coerces a non-reference scalar into an empty `d`.
HRESULT Coerce(const VARIANT& s, USHORT flags, VARTYPE vt, VARIANT& d)
{
    // A same-type conversion is a deep copy. A BSTR is duplicated and an interface gets AddRef.
    if (s.vt == vt)
        return VariantCopy(&d, &s);
    // VT_NULL converts to nothing but VT_NULL, which is caught just above. A VT_EMPTY target
    // accepts any source and stays empty.
    if (s.vt == VT_NULL)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_EMPTY)
        return S_OK;

    for (const IntRange& r : kIntRanges) {
        if (r.vt != vt)
            continue;
        int64_t v = 0;
        // 64-bit integers keep their exact value between themselves.
        if (vt == VT_I8 && s.vt == VT_UI8) {
            if (s.ullVal > static_cast<ULONGLONG>(std::numeric_limits<int64_t>::max()))
                return DISP_E_OVERFLOW;
            v = static_cast<int64_t>(s.ullVal);
        } else if (vt == VT_UI8 && s.vt == VT_I8) {
            if (s.llVal < 0)
                return DISP_E_OVERFLOW;
            v = s.llVal;
        } else if (s.vt == VT_I8 || s.vt == VT_UI8) {
            // The double value only checks the range. The stored result comes from the exact
            // integer, so an I8 source keeps its low bits when it fits the target.
            const HRESULT hr = ToInteger(s, r.lo, r.hi, v);
            if (FAILED(hr))
                return hr;
            if (s.vt == VT_I8)
                v = s.llVal;
            else
                v = static_cast<int64_t>(s.ullVal);
        } else {
            const HRESULT hr = ToInteger(s, r.lo, r.hi, v);
            if (FAILED(hr))
                return hr;
        }
        StoreInteger(d, vt, v);
        d.vt = vt;
        return S_OK;
    }

    switch (vt) {
    case VT_R4:
    case VT_R8: {
        double v = 0;
        const HRESULT hr = ToNumber(s, v);
        if (FAILED(hr))
            return hr;
        if (vt == VT_R4) {
            // Only finite values beyond float range are refused. Infinities and NaN pass through
            // as float.
            if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
                return DISP_E_OVERFLOW;
            d.fltVal = static_cast<float>(v);
        } else {
            d.dblVal = v;
        }
        d.vt = vt;
        return S_OK;
    }
    case VT_DATE: {
        double v = 0;
        // Text is read as date text, not as a number, so "06:00" gives 0.25. A numeric source is
        // taken as a day count. Both must fall in the supported date range.
        const HRESULT hr = s.vt == VT_BSTR ? ParseDate(vcom::BstrToUtf8(s.bstrVal), v) : ToNumber(s, v);
        if (FAILED(hr))
            return hr;
        if (!(v >= kMinDate && v < kMaxDate))
            return DISP_E_OVERFLOW;
        d.date = v;
        d.vt = VT_DATE;
        return S_OK;
    }
    case VT_BOOL: {
        double v = 0;
        if (s.vt == VT_BSTR) {
            const std::string text = vcom::BstrToUtf8(s.bstrVal);
            const std::string_view t = Trim(text);
            // "true" and "false" match in any case after trimming. Other text must be a number.
            // Any nonzero value is true, so "2" gives VARIANT_TRUE.
            if (NoCaseEquals(t, "true"))
                v = 1;
            else if (NoCaseEquals(t, "false"))
                v = 0;
            else if (HRESULT hr = ParseNumber(t, v); FAILED(hr))
                return hr;
        } else if (HRESULT hr = ToNumber(s, v); FAILED(hr)) {
            return hr;
        }
        d.boolVal = v != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        d.vt = VT_BOOL;
        return S_OK;
    }
    case VT_BSTR: {
        std::string text;
        const HRESULT hr = ToText(s, flags, text);
        if (FAILED(hr))
            return hr;
        // The text is built as UTF-8 and then converted. A null result is the only failure
        // reported.
        d.bstrVal = VcomSysAllocStringUtf8(text.c_str());
        if (!d.bstrVal)
            return E_OUTOFMEMORY;
        d.vt = VT_BSTR;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        // An empty source becomes a null pointer of the target type. A null interface pointer
        // converts to null without a call.
        if (s.vt == VT_EMPTY) {
            d.punkVal = nullptr;
            d.vt = vt;
            return S_OK;
        }
        if (s.vt != VT_UNKNOWN && s.vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        if (!s.punkVal) {
            d.punkVal = nullptr;
            d.vt = vt;
            return S_OK;
        }
        void* p = nullptr;
        // QueryInterface returns an added reference, and the result owns it. Storing through byref
        // writes the same union storage as punkVal.
        if (FAILED(s.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &p)))
            return DISP_E_TYPEMISMATCH;
        d.byref = p;
        d.vt = vt;
        return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

// A reference seen as the value it points to (borrowed, not owned).
HRESULT Deref(const VARIANT* src, VARIANT& value)
{
    // Follows references to variants up to four levels. A deeper chain gives DISP_E_BADVARTYPE. A
    // null pointer at any level gives E_INVALIDARG.
    for (int depth = 0; depth < 4; ++depth) {
        if (!(src->vt & VT_BYREF)) {
            // The result shares the source's BSTR or interface pointer. It must never be cleared;
            // callers copy it with VariantCopy or Coerce.
            value = *src;
            return S_OK;
        }
        const VARTYPE base = src->vt & ~VT_BYREF;
        if (!src->byref)
            return E_INVALIDARG;
        if (base == VT_VARIANT) {
            src = src->pvarVal;
            continue;
        }
        if (!IsScalar(base))
            return DISP_E_BADVARTYPE;
        VariantInit(&value);
        value.vt = base;
        switch (base) {
        case VT_I1: value.cVal = *src->pcVal; break;
        case VT_I2: value.iVal = *src->piVal; break;
        case VT_I4: value.lVal = *src->plVal; break;
        case VT_INT: value.intVal = *src->pintVal; break;
        case VT_I8: value.llVal = *src->pllVal; break;
        case VT_UI1: value.bVal = *src->pbVal; break;
        case VT_UI2: value.uiVal = *src->puiVal; break;
        case VT_UI4: value.ulVal = *src->pulVal; break;
        case VT_UINT: value.uintVal = *src->puintVal; break;
        case VT_UI8: value.ullVal = *src->pullVal; break;
        case VT_R4: value.fltVal = *src->pfltVal; break;
        case VT_R8: value.dblVal = *src->pdblVal; break;
        case VT_DATE: value.date = *src->pdate; break;
        case VT_CY: value.cyVal = *src->pcyVal; break;
        case VT_BOOL: value.boolVal = *src->pboolVal; break;
        case VT_ERROR: value.scode = *src->pscode; break;
        case VT_BSTR: value.bstrVal = *src->pbstrVal; break;
        case VT_UNKNOWN: value.punkVal = *src->ppunkVal; break;
        case VT_DISPATCH: value.pdispVal = *src->ppdispVal; break;
        default: return DISP_E_BADVARTYPE;
        }
        return S_OK;
    }
    return DISP_E_BADVARTYPE;
}

bool IsTargetType(VARTYPE vt)
{
    // VT_VARIANT as a target means "the referenced value, copied as is".
    return IsScalar(vt) || vt == VT_VARIANT;
}

}  // namespace

extern "C" {

VCOM_API void VariantInit(VARIANTARG* pvarg)
{
    // All-zero bytes make vt equal VT_EMPTY and zero the payload.
    if (pvarg)
        std::memset(pvarg, 0, sizeof *pvarg);
}

VCOM_API HRESULT VariantClear(VARIANTARG* pvarg)
{
    if (!pvarg)
        return E_INVALIDARG;
    // A type this runtime cannot hold is left untouched and reported as DISP_E_BADVARTYPE.
    if (!IsHeldType(pvarg->vt))
        return DISP_E_BADVARTYPE;
    // Only a BSTR and interface pointers own a resource. Reference types point at storage owned
    // elsewhere, so nothing is freed for them.
    switch (pvarg->vt) {
    case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (pvarg->punkVal)
            pvarg->punkVal->Release();
        break;
    default: break;
    }
    VariantInit(pvarg);
    return S_OK;
}

VCOM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc)
{
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    // Copying a variant onto itself does nothing.
    if (pvargDest == pvargSrc)
        return S_OK;
    if (!IsHeldType(pvargSrc->vt))
        return DISP_E_BADVARTYPE;
    // The full copy is built before the destination is cleared. A failed allocation leaves the
    // destination as it was. A reference is copied as the same pointer.
    VARIANT copy = *pvargSrc;
    copy.wReserved1 = copy.wReserved2 = copy.wReserved3 = 0;
    if (copy.vt == VT_BSTR && copy.bstrVal) {
        // Copies by byte length, so the new string keeps the exact size and any embedded nulls.
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(pvargSrc->bstrVal),
                                             SysStringByteLen(pvargSrc->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    } else if ((copy.vt == VT_UNKNOWN || copy.vt == VT_DISPATCH) && copy.punkVal) {
        copy.punkVal->AddRef();
    }
    // If the old destination cannot be cleared, the new copy is released so it does not leak.
    const HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

VCOM_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc)
{
    if (!pvarDest || !pvargSrc)
        return E_INVALIDARG;
    if (!IsHeldType(pvargSrc->vt))
        return DISP_E_BADVARTYPE;
    VARIANT value;
    VariantInit(&value);
    // Follows the reference first. VariantCopy then duplicates the BSTR or adds a reference to the
    // interface, so the result owns its value.
    HRESULT hr = Deref(pvargSrc, value);
    if (FAILED(hr))
        return hr;
    VARIANT copy;
    VariantInit(&copy);
    hr = VariantCopy(&copy, &value);
    if (FAILED(hr))
        return hr;
    // pvarDest may be the source itself: clear only after copying.
    hr = VariantClear(pvarDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvarDest = copy;
    return S_OK;
}

VCOM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt)
{
    if (!pvargDest || !pvarSrc)
        return E_INVALIDARG;
    // Reference and array targets count as a mismatch; any other type that cannot be held counts
    // as a bad type.
    if (vt & (VT_BYREF | VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    if (!IsTargetType(vt))
        return DISP_E_BADVARTYPE;
    if (!IsHeldType(pvarSrc->vt))
        return DISP_E_BADVARTYPE;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = Deref(pvarSrc, value);
    if (FAILED(hr))
        return hr;
    VARIANT result;
    VariantInit(&result);
    // The conversion goes into a local result. A failure never touches the destination.
    hr = vt == VT_VARIANT ? VariantCopy(&result, &value) : Coerce(value, wFlags, vt, result);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    // The destination may be the source: it is released only now.
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *pvargDest = result;
    return S_OK;
}

VCOM_API HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags, VARTYPE vt)
{
    // The locale is ignored, because every conversion here is locale-independent.
    return VariantChangeType(pvargDest, pvarSrc, wFlags, vt);
}

VCOM_API INT SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* pvtime)
{
    if (!st || !pvtime)
        return FALSE;
    // Fields are checked before they are combined. The day of week is never read.
    if (st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999)
        return FALSE;
    // Example: 06:30:00.000 gives 23400000 ms, which is about 0.270833 of a day.
    const int64_t ms =
        ((static_cast<int64_t>(st->wHour) * 60 + st->wMinute) * 60 + st->wSecond) * 1000 + st->wMilliseconds;
    return PartsToDate(st->wYear, st->wMonth, st->wDay, ms, *pvtime) ? TRUE : FALSE;
}

VCOM_API INT VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* st)
{
    if (!st)
        return FALSE;
    year_month_day ymd;
    int64_t ms = 0;
    if (!DateToParts(vtime, ymd, ms))
        return FALSE;
    st->wYear = static_cast<WORD>(static_cast<int>(ymd.year()));
    st->wMonth = static_cast<WORD>(static_cast<unsigned>(ymd.month()));
    st->wDay = static_cast<WORD>(static_cast<unsigned>(ymd.day()));
    // c_encoding numbers the days with Sunday as 0.
    st->wDayOfWeek = static_cast<WORD>(weekday(sys_days(ymd)).c_encoding());
    // Keeps millisecond precision. Unlike FormatDate, this does not round to whole seconds.
    st->wHour = static_cast<WORD>(ms / 3600000);
    st->wMinute = static_cast<WORD>(ms / 60000 % 60);
    st->wSecond = static_cast<WORD>(ms / 1000 % 60);
    st->wMilliseconds = static_cast<WORD>(ms % 1000);
    return TRUE;
}

}  // extern "C"
