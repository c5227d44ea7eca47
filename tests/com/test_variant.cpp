// Variant handling: clear, copy and the coercion table.
#include "Comtest.h"

#include <cmath>
#include <limits>

namespace {

using vcom::Variant;

// Counts references so that copies and clears can be checked.
struct Counted final : IDispatch {
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Only decrements and never deletes, so the object can live on the stack and refs can still be
    // read after every variant has let go of it.
    ULONG Release() override { return --refs; }
    // The dispatch methods all answer E_NOTIMPL; the tests here use only the reference count.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

// Builds a source variant of type vt from a double, narrowing with static_cast. VT_BOOL turns any
// nonzero number into VARIANT_TRUE, so Make(VT_BOOL, 1) holds -1. For types the switch does not
// list, such as VT_NULL, only vt is set.
Variant Make(VARTYPE vt, double number)
{
    Variant v;
    v.vt = vt;
    switch (vt) {
    case VT_I2: v.iVal = static_cast<SHORT>(number); break;
    case VT_I4: v.lVal = static_cast<LONG>(number); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(number); break;
    case VT_R4: v.fltVal = static_cast<float>(number); break;
    case VT_R8: v.dblVal = number; break;
    case VT_DATE: v.date = number; break;
    case VT_BOOL: v.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_ERROR: v.scode = static_cast<SCODE>(number); break;
    default: break;
    }
    return v;
}

// Reads a numeric payload back as a double, so each table row is checked with one comparison.
// VT_BOOL gives the stored -1 or 0. Any type not listed, VT_ERROR among them, gives NaN, which no
// expected number equals.
double NumberOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_UI1: return v.bVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_DATE: return v.date;
    case VT_BOOL: return v.boolVal;
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

// One table row: a source variant, the target type and flags for VariantChangeType, the HRESULT it
// must return and, on success, the number or the text the result must hold.
struct Coercion {
    const char* label;
    Variant source;
    VARTYPE target;
    USHORT flags;
    HRESULT hr;
    double number;     // expected numeric result
    const char* text;  // expected text result (VT_BSTR targets)
};

// Numeric rows use flags 0 and no text; number defaults to 0 and is compared only when hr
// succeeds.
Coercion Num(const char* label, Variant src, VARTYPE target, HRESULT hr, double number = 0)
{
    return {label, src, target, 0, hr, number, nullptr};
}
// Text rows always target VT_BSTR and expect S_OK; flags carry options such as VARIANT_ALPHABOOL.
Coercion Txt(const char* label, Variant src, const char* text, USHORT flags = 0)
{
    return {label, src, VT_BSTR, flags, S_OK, 0, text};
}

TEST(VariantChangeType, CoercionTable)
{
    // Rounding to an integer goes half to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and "12.5"
    // gives 12, while 7.75 and the date 45366.75 round up. 3e9 exceeds the LONG maximum 2147483647
    // and "2147483648" is one past it, so both overflow, as does NaN. 45366 is 2024-03-15, so a
    // fraction of 0.75 is 18:00 and 0.25 is 06:00.
    const Coercion cases[] = {
        // to VT_I4
        Num("I2 to I4", Make(VT_I2, -7), VT_I4, S_OK, -7),
        Num("UI1 to I4", Make(VT_UI1, 255), VT_I4, S_OK, 255),
        Num("BOOL true to I4", Make(VT_BOOL, 1), VT_I4, S_OK, -1),
        Num("R4 to I4", Make(VT_R4, 7.75), VT_I4, S_OK, 8),
        Num("R8 2.5 rounds to even", Make(VT_R8, 2.5), VT_I4, S_OK, 2),
        Num("R8 3.5 rounds to even", Make(VT_R8, 3.5), VT_I4, S_OK, 4),
        Num("R8 -2.5 rounds to even", Make(VT_R8, -2.5), VT_I4, S_OK, -2),
        Num("R8 too large", Make(VT_R8, 3e9), VT_I4, DISP_E_OVERFLOW),
        Num("R8 NaN", Make(VT_R8, std::nan("")), VT_I4, DISP_E_OVERFLOW),
        Num("DATE to I4", Make(VT_DATE, 45366.75), VT_I4, S_OK, 45367),
        Num("BSTR with spaces", Variant::Str(" 42 "), VT_I4, S_OK, 42),
        Num("BSTR negative", Variant::Str("-2147483648"), VT_I4, S_OK, -2147483648.0),
        Num("BSTR out of range", Variant::Str("2147483648"), VT_I4, DISP_E_OVERFLOW),
        Num("BSTR with fraction", Variant::Str("12.5"), VT_I4, S_OK, 12),
        Num("BSTR not a number", Variant::Str("abc"), VT_I4, DISP_E_TYPEMISMATCH),
        Num("BSTR trailing junk", Variant::Str("12abc"), VT_I4, DISP_E_TYPEMISMATCH),
        Num("BSTR empty", Variant::Str(""), VT_I4, DISP_E_TYPEMISMATCH),
        Num("BSTR comma decimal", Variant::Str("1,5"), VT_I4, DISP_E_TYPEMISMATCH),
        Num("EMPTY to I4", Variant(), VT_I4, S_OK, 0),
        Num("NULL to I4", Make(VT_NULL, 0), VT_I4, DISP_E_TYPEMISMATCH),
        Num("ERROR to I4", Make(VT_ERROR, 5), VT_I4, DISP_E_TYPEMISMATCH),
        // to VT_R8
        Num("I4 to R8", Make(VT_I4, 123456), VT_R8, S_OK, 123456),
        Num("BSTR exponent", Variant::Str("1e3"), VT_R8, S_OK, 1000),
        Num("BSTR decimal", Variant::Str("-0.125"), VT_R8, S_OK, -0.125),
        Num("BSTR huge", Variant::Str("1e400"), VT_R8, DISP_E_OVERFLOW),
        Num("DATE to R8 keeps the value", Make(VT_DATE, 45366.5), VT_R8, S_OK, 45366.5),
        Num("BOOL false to R8", Make(VT_BOOL, 0), VT_R8, S_OK, 0),
        // to VT_DATE
        Num("R8 to DATE", Make(VT_R8, 45000.25), VT_DATE, S_OK, 45000.25),
        Num("R8 beyond year 9999", Make(VT_R8, 3e6), VT_DATE, DISP_E_OVERFLOW),
        Num("ISO date", Variant::Str("2024-03-15"), VT_DATE, S_OK, 45366),
        Num("ISO date and time", Variant::Str("2024-03-15 18:00:00"), VT_DATE, S_OK, 45366.75),
        Num("ISO with T", Variant::Str("2024-03-15T06:00"), VT_DATE, S_OK, 45366.25),
        Num("dotted date", Variant::Str("15.03.2024 12:00"), VT_DATE, S_OK, 45366.5),
        Num("time alone", Variant::Str("06:00:00"), VT_DATE, S_OK, 0.25),
        Num("before the epoch", Variant::Str("1899-12-29 06:00"), VT_DATE, S_OK, -1.25),
        Num("no such day", Variant::Str("2023-02-29"), VT_DATE, DISP_E_TYPEMISMATCH),
        Num("bad time", Variant::Str("2024-03-15 25:00"), VT_DATE, DISP_E_TYPEMISMATCH),
        Num("not a date", Variant::Str("soon"), VT_DATE, DISP_E_TYPEMISMATCH),
        // to VT_BOOL, VT_I2, VT_UI1
        Num("I4 to BOOL", Make(VT_I4, 5), VT_BOOL, S_OK, VARIANT_TRUE),
        Num("zero to BOOL", Make(VT_I4, 0), VT_BOOL, S_OK, VARIANT_FALSE),
        Num("BSTR true", Variant::Str(" True "), VT_BOOL, S_OK, VARIANT_TRUE),
        Num("BSTR false", Variant::Str("FALSE"), VT_BOOL, S_OK, VARIANT_FALSE),
        Num("BSTR number to BOOL", Variant::Str("0"), VT_BOOL, S_OK, VARIANT_FALSE),
        Num("BSTR yes", Variant::Str("yes"), VT_BOOL, DISP_E_TYPEMISMATCH),
        Num("I4 to I2", Make(VT_I4, -32768), VT_I2, S_OK, -32768),
        Num("I4 too large for I2", Make(VT_I4, 40000), VT_I2, DISP_E_OVERFLOW),
        Num("I4 to UI1", Make(VT_I4, 200), VT_UI1, S_OK, 200),
        Num("I4 256 to UI1", Make(VT_I4, 256), VT_UI1, DISP_E_OVERFLOW),
        Num("I4 -1 to UI1", Make(VT_I4, -1), VT_UI1, DISP_E_OVERFLOW),
        // invalid requests
        Num("reference target", Make(VT_I4, 1), VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH),
        Num("unknown target type", Make(VT_I4, 1), 0x0FFE, DISP_E_BADVARTYPE),
    };
    // Each row converts into a fresh empty Variant, so the failure branch can tell whether
    // anything was written.
    for (const Coercion& c : cases) {
        Variant out;
        const HRESULT hr = VariantChangeType(&out, &c.source, c.flags, c.target);
        EXPECT_EQ(hr, c.hr) << c.label;
        // A failed conversion must leave the destination as it was, VT_EMPTY here, and there is no
        // value to compare.
        if (FAILED(hr)) {
            EXPECT_EQ(out.vt, VT_EMPTY) << c.label << ": a failed coercion leaves the destination alone";
            continue;
        }
        EXPECT_EQ(out.vt, c.target) << c.label;
        EXPECT_DOUBLE_EQ(NumberOf(out), c.number) << c.label;
    }
    // An unknown source type is reported as DISP_E_BADVARTYPE, like the unknown target at the end
    // of the table, and the destination again stays empty.
    VARIANT unknown{};
    unknown.vt = 0x0FFE;
    Variant out;
    EXPECT_EQ(VariantChangeType(&out, &unknown, 0, VT_I4), DISP_E_BADVARTYPE);
    EXPECT_EQ(out.vt, VT_EMPTY);
}

TEST(VariantChangeType, ToTextTable)
{
    // Numbers print in their shortest form and switch to exponent form for large values (1e20 as
    // "1E+20"). An R4 0.1 prints "0.1", without the extra digits the float carries once widened to
    // double. BOOL prints -1 unless VARIANT_ALPHABOOL asks for words. A date shows its time only
    // when the fraction is nonzero, and shows the time alone when the day part is zero. -1.25
    // prints as 1899-12-29 06:00, with its fraction counted forward from that day.
    const Coercion cases[] = {
        Txt("I4", Make(VT_I4, -17), "-17"),
        Txt("UI1", Make(VT_UI1, 200), "200"),
        Txt("R8 short", Make(VT_R8, 0.1), "0.1"),
        Txt("R8 integral", Make(VT_R8, 1234), "1234"),
        Txt("R8 large", Make(VT_R8, 1e20), "1E+20"),
        Txt("R4 keeps 7 digits", Make(VT_R4, 0.1), "0.1"),
        Txt("BOOL is numeric", Make(VT_BOOL, 1), "-1"),
        Txt("BOOL as word", Make(VT_BOOL, 1), "True", VARIANT_ALPHABOOL),
        Txt("BOOL false as word", Make(VT_BOOL, 0), "False", VARIANT_ALPHABOOL),
        Txt("date only", Make(VT_DATE, 45366), "2024-03-15"),
        Txt("date and time", Make(VT_DATE, 45366.75), "2024-03-15 18:00:00"),
        Txt("time only", Make(VT_DATE, 0.5), "12:00:00"),
        Txt("before the epoch", Make(VT_DATE, -1.25), "1899-12-29 06:00:00"),
        Txt("EMPTY", Variant(), ""),
    };
    for (const Coercion& c : cases) {
        Variant out;
        // ASSERT ends the test at the first row that fails, because the text check would otherwise
        // read a result that is not a string.
        ASSERT_EQ(VariantChangeType(&out, &c.source, c.flags, VT_BSTR), S_OK) << c.label;
        ASSERT_EQ(out.vt, VT_BSTR) << c.label;
        EXPECT_EQ(vcom::BstrToUtf8(out.bstrVal), c.text) << c.label;
    }
}

TEST(VariantChangeType, DateTextRoundTrips)
{
    // Each date goes to text and back and must land within one second, which is 1/86400 of a day.
    // 45366.520833333336 is 12:30 on 2024-03-15 (0.5208333 × 24 = 12.5 hours). -700.75 lies before
    // the epoch, and 2958465 is 9999-12-31.
    for (const double d : {0.0, 1.5, 45366.0, 45366.520833333336, -700.75, 2958465.0}) {
        Variant text, back;
        const Variant date = Make(VT_DATE, d);
        ASSERT_EQ(VariantChangeType(&text, &date, 0, VT_BSTR), S_OK);
        ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_DATE), S_OK) << vcom::BstrToUtf8(text.bstrVal);
        EXPECT_NEAR(back.date, d, 1.0 / 86400) << vcom::BstrToUtf8(text.bstrVal);
    }
}

// A VT_BYREF | VT_I4 source is read through plVal, and the result has the plain target type.
TEST(VariantChangeType, ReadsThroughReferences)
{
    LONG value = 41;
    Variant ref;
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &value;
    Variant out;
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, 41.0);

    // With VT_BYREF | VT_VARIANT the inner variant is read by value; the check below shows that
    // its string is not replaced by the number.
    Variant inner = Variant::Str("7");
    Variant refVar;
    refVar.vt = VT_BYREF | VT_VARIANT;
    refVar.pvarVal = &inner;
    ASSERT_EQ(VariantChangeType(&out, &refVar, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 7);
    EXPECT_EQ(inner.vt, VT_BSTR) << "the referenced variant is not touched";
}

TEST(VariantChangeType, InPlaceConversionAndFailureKeepTheDestination)
{
    Variant v = Variant::Str("123");
    // Source and destination may be the same variant, and the string is then replaced by the
    // integer in place.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 123);

    // dest starts as a string, so the check shows that a failed conversion leaves existing
    // contents untouched, not merely an empty variant.
    Variant dest = Variant::Str("kept");
    const Variant bad = Variant::Str("x");
    EXPECT_EQ(VariantChangeType(&dest, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(dest.vt, VT_BSTR);
    EXPECT_EQ(vcom::BstrToUtf8(dest.bstrVal), "kept");
}

// refs is 1 at construction and 2 after the AddRef paired with v. It becomes 3 once the conversion
// to VT_UNKNOWN gives unk its own reference. Leaving the block releases both variants and brings
// it back to 1. An interface never converts to a number.
TEST(VariantChangeType, ObjectsConvertOnlyBetweenInterfaces)
{
    Counted obj;
    {
        Variant v;
        v.vt = VT_DISPATCH;
        v.pdispVal = &obj;
        obj.AddRef();
        Variant unk;
        ASSERT_EQ(VariantChangeType(&unk, &v, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(unk.punkVal, static_cast<IUnknown*>(&obj));
        EXPECT_EQ(obj.refs, 3u);
        Variant num;
        EXPECT_EQ(VariantChangeType(&num, &v, 0, VT_I4), DISP_E_TYPEMISMATCH);
    }
    EXPECT_EQ(obj.refs, 1u) << "both variants released their references";
}

// Copying a string allocates a new BSTR with the same text. The count then goes to 2 after the
// AddRef for d and to 3 after the copy. Clearing copy brings it to 2 and clearing d brings it to
// 1.
TEST(Variant, CopyIsDeepAndClearReleases)
{
    Counted obj;
    Variant s = Variant::Str("text");
    Variant copy;
    ASSERT_EQ(VariantCopy(&copy, &s), S_OK);
    ASSERT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, s.bstrVal);
    EXPECT_EQ(vcom::BstrToUtf8(copy.bstrVal), "text");

    Variant d;
    d.vt = VT_DISPATCH;
    d.pdispVal = &obj;
    obj.AddRef();
    // Copying over a string frees the string and takes a reference.
    ASSERT_EQ(VariantCopy(&copy, &d), S_OK);
    EXPECT_EQ(obj.refs, 3u);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(obj.refs, 2u);
    EXPECT_EQ(VariantClear(&d), S_OK);
    EXPECT_EQ(obj.refs, 1u);

    Variant unknown;
    unknown.vt = 0x0FFE;
    // Clearing an unknown type fails; vt is then set to VT_EMPTY before the Variant leaves scope.
    EXPECT_EQ(VariantClear(&unknown), DISP_E_BADVARTYPE);
    unknown.vt = VT_EMPTY;
}

TEST(Variant, CopyIndDereferences)
{
    BSTR text = SysAllocString(u"ref");
    Variant ref;
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    Variant out;
    // VariantCopyInd follows the BYREF pointer and returns a plain VT_BSTR with its own string.
    // The test frees text itself because ref only points at it.
    ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, text);
    EXPECT_EQ(vcom::BstrToUtf8(out.bstrVal), "ref");
    SysFreeString(text);
}

TEST(Date, SystemTimeConversionsAgree)
{
    // SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, millisecond, and
    // day of week is 0 on input. 1899-12-30 is day 0 and 1900-01-01 is day 2. 1899-12-29 06:00 is
    // -1.25: the whole day -1 plus 0.25 counted forward.
    const struct {
        SYSTEMTIME st;
        double date;
    } cases[] = {
        {{1899, 12, 0, 30, 0, 0, 0, 0}, 0.0},       {{1900, 1, 0, 1, 0, 0, 0, 0}, 2.0},
        {{2024, 3, 0, 15, 12, 0, 0, 0}, 45366.5},   {{1899, 12, 0, 29, 6, 0, 0, 0}, -1.25},
        {{9999, 12, 0, 31, 0, 0, 0, 0}, 2958465.0},
    };
    for (const auto& c : cases) {
        DATE d = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.st, &d)) << c.date;
        EXPECT_DOUBLE_EQ(d, c.date);
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(d, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
    }
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(45366.5, &st));
    // The conversion back to SYSTEMTIME fills in the day of week, with Sunday as 0.
    EXPECT_EQ(st.wDayOfWeek, 5) << "15 March 2024 was a Friday";

    const SYSTEMTIME feb30 = {2024, 2, 0, 30, 0, 0, 0, 0};
    DATE d = 0;
    // An impossible day and a DATE beyond 2958465 are both refused.
    EXPECT_FALSE(SystemTimeToVariantTime(&feb30, &d));
    EXPECT_FALSE(VariantTimeToSystemTime(3e6, &st));
}

}  // namespace
