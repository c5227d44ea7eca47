// Binary layouts, published constants, GUID text and strings.
#include "Comtest.h"

#include <cstddef>
#include <cstring>

namespace {

// One row of the layout table: a label, the measured value and the expected value, so a failure
// names its field.
struct Layout {
    const char* what;
    size_t actual;
    size_t expected;
};

// GUID is a 4-byte Data1, two 2-byte fields at 4 and 6, and 8 bytes at 8, giving 16 bytes. VARIANT
// has vt and three 2-byte reserved words in bytes 0 to 7. Its value union starts at 8 for every
// member and ends at 23, giving 24 bytes with 8-byte alignment.
TEST(Layout, StructuresHaveTheWindowsX64Layout)
{
    // On a 64-bit build, DISPPARAMS is two pointers at 0 and 8 plus two 4-byte counts at 16 and
    // 20, giving 24 bytes. EXCEPINFO pads after its two 2-byte words to 8 and after dwHelpContext
    // to 40, then ends with scode at 56, padded to 64.
    const Layout cases[] = {
        {"sizeof GUID", sizeof(GUID), 16},
        {"GUID.Data2", offsetof(GUID, Data2), 4},
        {"GUID.Data3", offsetof(GUID, Data3), 6},
        {"GUID.Data4", offsetof(GUID, Data4), 8},
        {"sizeof VARIANT", sizeof(VARIANT), 24},
        {"alignof VARIANT", alignof(VARIANT), 8},
        {"VARIANT.vt", offsetof(VARIANT, vt), 0},
        {"VARIANT.wReserved1", offsetof(VARIANT, wReserved1), 2},
        {"VARIANT.wReserved2", offsetof(VARIANT, wReserved2), 4},
        {"VARIANT.wReserved3", offsetof(VARIANT, wReserved3), 6},
        {"VARIANT.lVal", offsetof(VARIANT, lVal), 8},
        {"VARIANT.dblVal", offsetof(VARIANT, dblVal), 8},
        {"VARIANT.bstrVal", offsetof(VARIANT, bstrVal), 8},
        {"VARIANT.brecord", offsetof(VARIANT, brecord), 8},
        {"sizeof DISPPARAMS", sizeof(DISPPARAMS), 24},
        {"DISPPARAMS.rgvarg", offsetof(DISPPARAMS, rgvarg), 0},
        {"DISPPARAMS.rgdispidNamedArgs", offsetof(DISPPARAMS, rgdispidNamedArgs), 8},
        {"DISPPARAMS.cArgs", offsetof(DISPPARAMS, cArgs), 16},
        {"DISPPARAMS.cNamedArgs", offsetof(DISPPARAMS, cNamedArgs), 20},
        {"sizeof EXCEPINFO", sizeof(EXCEPINFO), 64},
        {"EXCEPINFO.wCode", offsetof(EXCEPINFO, wCode), 0},
        {"EXCEPINFO.wReserved", offsetof(EXCEPINFO, wReserved), 2},
        {"EXCEPINFO.bstrSource", offsetof(EXCEPINFO, bstrSource), 8},
        {"EXCEPINFO.bstrDescription", offsetof(EXCEPINFO, bstrDescription), 16},
        {"EXCEPINFO.bstrHelpFile", offsetof(EXCEPINFO, bstrHelpFile), 24},
        {"EXCEPINFO.dwHelpContext", offsetof(EXCEPINFO, dwHelpContext), 32},
        {"EXCEPINFO.pvReserved", offsetof(EXCEPINFO, pvReserved), 40},
        {"EXCEPINFO.pfnDeferredFillIn", offsetof(EXCEPINFO, pfnDeferredFillIn), 48},
        {"EXCEPINFO.scode", offsetof(EXCEPINFO, scode), 56},
        {"sizeof CONNECTDATA", sizeof(CONNECTDATA), 16},
        {"CONNECTDATA.dwCookie", offsetof(CONNECTDATA, dwCookie), 8},
        {"sizeof LONG", sizeof(LONG), 4},
        {"sizeof ULONG", sizeof(ULONG), 4},
        {"sizeof OLECHAR", sizeof(OLECHAR), 2},
        {"sizeof DATE", sizeof(DATE), 8},
        {"sizeof VARIANT_BOOL", sizeof(VARIANT_BOOL), 2},
    };
    for (const Layout& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

// A dispatch interface with three plus four slots and nothing else in its vtable.
TEST(Layout, InterfacesHoldOnlyTheirSlots)
{
    // Each method returns a distinct number, so a call through a raw slot shows which method ran.
    struct Probe final : IDispatch {
        HRESULT QueryInterface(REFIID, void**) override { return 1; }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 3; }
        HRESULT GetTypeInfoCount(UINT*) override { return 4; }
        HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return 5; }
        HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return 6; }
        HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return 7; }
    } probe;
    // A size of one pointer means the interface object holds only its table pointer, with no data
    // members.
    EXPECT_EQ(sizeof(IUnknown), sizeof(void*));
    EXPECT_EQ(sizeof(IDispatch), sizeof(void*));
    // Call slot 6 through the raw table as a C client would.
    using InvokeFn = HRESULT (*)(IDispatch*, DISPID, const IID*, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*);
    // The object's first word is the table pointer. Slots 0 to 2 are IUnknown's methods and 3 to 6
    // are IDispatch's, so Invoke is slot 6.
    void** vtbl = *reinterpret_cast<void***>(&probe);
    auto invoke = reinterpret_cast<InvokeFn>(vtbl[6]);
    EXPECT_EQ(invoke(&probe, 0, &IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), 7);
    using ReleaseFn = ULONG (*)(IUnknown*);
    // Slot 2 is Release, which the probe makes return 3.
    EXPECT_EQ(reinterpret_cast<ReleaseFn>(vtbl[2])(&probe), 3u);
}

// Values are widened to int64_t, so HRESULT bit patterns above 0x7FFFFFFF and negatives such as
// DISPID_PROPERTYPUT compare without sign surprises.
struct Constant {
    const char* name;
    int64_t actual;
    int64_t expected;
};

TEST(Constants, HavePublishedValues)
{
    // HRESULTs are cast to uint32_t first, so E_FAIL compares as 0x80004005 rather than a negative
    // number. HRESULT_FROM_WIN32(5) puts 5 in the low word under 0x8007, giving 0x80070005.
    const Constant cases[] = {
        {"S_OK", S_OK, 0},
        {"S_FALSE", S_FALSE, 1},
        {"E_NOTIMPL", static_cast<uint32_t>(E_NOTIMPL), 0x80004001},
        {"E_NOINTERFACE", static_cast<uint32_t>(E_NOINTERFACE), 0x80004002},
        {"E_POINTER", static_cast<uint32_t>(E_POINTER), 0x80004003},
        {"E_FAIL", static_cast<uint32_t>(E_FAIL), 0x80004005},
        {"E_UNEXPECTED", static_cast<uint32_t>(E_UNEXPECTED), 0x8000FFFF},
        {"E_OUTOFMEMORY", static_cast<uint32_t>(E_OUTOFMEMORY), 0x8007000E},
        {"E_INVALIDARG", static_cast<uint32_t>(E_INVALIDARG), 0x80070057},
        {"DISP_E_MEMBERNOTFOUND", static_cast<uint32_t>(DISP_E_MEMBERNOTFOUND), 0x80020003},
        {"DISP_E_PARAMNOTFOUND", static_cast<uint32_t>(DISP_E_PARAMNOTFOUND), 0x80020004},
        {"DISP_E_TYPEMISMATCH", static_cast<uint32_t>(DISP_E_TYPEMISMATCH), 0x80020005},
        {"DISP_E_UNKNOWNNAME", static_cast<uint32_t>(DISP_E_UNKNOWNNAME), 0x80020006},
        {"DISP_E_EXCEPTION", static_cast<uint32_t>(DISP_E_EXCEPTION), 0x80020009},
        {"DISP_E_OVERFLOW", static_cast<uint32_t>(DISP_E_OVERFLOW), 0x8002000A},
        {"DISP_E_BADPARAMCOUNT", static_cast<uint32_t>(DISP_E_BADPARAMCOUNT), 0x8002000E},
        {"CLASS_E_NOAGGREGATION", static_cast<uint32_t>(CLASS_E_NOAGGREGATION), 0x80040110},
        {"CLASS_E_CLASSNOTAVAILABLE", static_cast<uint32_t>(CLASS_E_CLASSNOTAVAILABLE), 0x80040111},
        {"REGDB_E_CLASSNOTREG", static_cast<uint32_t>(REGDB_E_CLASSNOTREG), 0x80040154},
        {"CONNECT_E_NOCONNECTION", static_cast<uint32_t>(CONNECT_E_NOCONNECTION), 0x80040200},
        {"CONNECT_E_ADVISELIMIT", static_cast<uint32_t>(CONNECT_E_ADVISELIMIT), 0x80040201},
        {"CONNECT_E_CANNOTCONNECT", static_cast<uint32_t>(CONNECT_E_CANNOTCONNECT), 0x80040202},
        {"CONNECT_E_OVERRIDDEN", static_cast<uint32_t>(CONNECT_E_OVERRIDDEN), 0x80040203},
        {"VT_EMPTY", VT_EMPTY, 0},
        {"VT_NULL", VT_NULL, 1},
        {"VT_I2", VT_I2, 2},
        {"VT_I4", VT_I4, 3},
        {"VT_R4", VT_R4, 4},
        {"VT_R8", VT_R8, 5},
        {"VT_DATE", VT_DATE, 7},
        {"VT_BSTR", VT_BSTR, 8},
        {"VT_DISPATCH", VT_DISPATCH, 9},
        {"VT_ERROR", VT_ERROR, 10},
        {"VT_BOOL", VT_BOOL, 11},
        {"VT_VARIANT", VT_VARIANT, 12},
        {"VT_UNKNOWN", VT_UNKNOWN, 13},
        {"VT_UI1", VT_UI1, 17},
        {"VT_BYREF", VT_BYREF, 0x4000},
        {"DISPATCH_METHOD", DISPATCH_METHOD, 1},
        {"DISPATCH_PROPERTYGET", DISPATCH_PROPERTYGET, 2},
        {"DISPATCH_PROPERTYPUT", DISPATCH_PROPERTYPUT, 4},
        {"DISPID_PROPERTYPUT", DISPID_PROPERTYPUT, -3},
        {"VARIANT_TRUE", VARIANT_TRUE, -1},
        {"HRESULT_FROM_WIN32(5)", static_cast<uint32_t>(HRESULT_FROM_WIN32(5)), 0x80070005},
    };
    for (const Constant& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(Constants, InterfaceIdentifiersHavePublishedValues)
{
    const struct {
        const IID& iid;
        const char* text;
    } cases[] = {
        {IID_NULL, "{00000000-0000-0000-0000-000000000000}"},
        {IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
        {IID_IDispatch, "{00020400-0000-0000-C000-000000000046}"},
        {IID_IClassFactory, "{00000001-0000-0000-C000-000000000046}"},
        {IID_IConnectionPointContainer, "{B196B284-BAB4-101A-B69C-00AA00341D07}"},
        {IID_IEnumConnectionPoints, "{B196B285-BAB4-101A-B69C-00AA00341D07}"},
        {IID_IConnectionPoint, "{B196B286-BAB4-101A-B69C-00AA00341D07}"},
        {IID_IEnumConnections, "{B196B287-BAB4-101A-B69C-00AA00341D07}"},
        {IID_IErrorInfo, "{1CF2B120-547D-101B-8E65-08002B2BD119}"},
        {IID_ICreateErrorInfo, "{22F03340-547D-101B-8E65-08002B2BD119}"},
    };
    // GuidToString writes uppercase hex inside braces with dashes, the exact form in the table.
    for (const auto& c : cases)
        EXPECT_EQ(vcom::GuidToString(c.iid), c.text);
}

TEST(Guid, TextRoundTripsInBothCases)
{
    // The text shows Data1 as 8 hex digits and Data2 and Data3 as 4 each. The first two bytes of
    // Data4 follow, then a dash and the last six bytes.
    const GUID g = {0x5F2A9D64, 0xE07C, 0x4A1B, {0x8D, 0x35, 0xB9, 0xC6, 0x10, 0x7E, 0x2F, 0x48}};
    EXPECT_EQ(vcom::GuidToString(g), "{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48}");
    // Lowercase hex parses to the same GUID. The result is tested as a bool before it is
    // dereferenced.
    const auto lower = vcom::GuidFromString("{5f2a9d64-e07c-4a1b-8d35-b9c6107e2f48}");
    ASSERT_TRUE(lower);
    EXPECT_TRUE(*lower == g);

    OLECHAR text[39];
    // 38 characters of text plus the NUL make 39, and the return value counts the NUL.
    EXPECT_EQ(StringFromGUID2(g, text, 39), 39);
    EXPECT_EQ(vcom::Utf16ToUtf8(text), "{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48}");
    // 38 units hold the text but not its NUL, so nothing is written and 0 is returned.
    EXPECT_EQ(StringFromGUID2(g, text, 38), 0) << "no room for the NUL";
    CLSID back{};
    EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_TRUE(back == g);
}

TEST(Guid, MalformedTextIsRefused)
{
    // Each string breaks exactly one rule of the 38-character braced form.
    const char* bad[] = {
        "",
        "5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48",     // no braces
        "{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F4}",    // short
        "{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F480}",  // long
        "{5F2A9D64E07C-4A1B-8D35-B9C6107E2F48-}",   // dash moved
        "{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F4G}",   // not hex
        "{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48 ",   // no closing brace
    };
    for (const char* text : bad) {
        EXPECT_FALSE(vcom::GuidFromString(text)) << text;
        // The same text through the wide CLSIDFromString must also be refused.
        const std::u16string wide = vcom::Utf8ToUtf16(text);
        CLSID out{};
        EXPECT_EQ(CLSIDFromString(wide.c_str(), &out), CO_E_CLASSSTRING) << text;
    }
}

TEST(Bstr, CarriesItsByteLengthInFrontAndAllowsEmbeddedNuls)
{
    // The NUL at index 1 is part of the text. The explicit length of 4 keeps the copy from
    // stopping there.
    const OLECHAR text[] = {u'a', 0, u'b', u'c'};
    BSTR s = SysAllocStringLen(text, 4);
    ASSERT_NE(s, nullptr);
    uint32_t prefix = 0;
    // The 4 bytes before the returned pointer hold the length in bytes: 4 UTF-16 units times 2
    // gives 8.
    std::memcpy(&prefix, reinterpret_cast<const char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 8u);
    EXPECT_EQ(SysStringLen(s), 4u);
    EXPECT_EQ(SysStringByteLen(s), 8u);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[3], u'c');
    // One more zero unit follows the stated length, so s[4] lies inside the allocation.
    EXPECT_EQ(s[4], 0) << "terminated after the whole text";
    // The conversion follows the length prefix, not the first NUL. The expected std::string is
    // built with length 4 so it keeps its embedded NUL.
    EXPECT_EQ(vcom::BstrToUtf8(s), std::string("a\0bc", 4));
    SysFreeString(s);
}

TEST(Bstr, AllocationVariants)
{
    BSTR fromC = SysAllocString(u"Hello");
    EXPECT_EQ(SysStringLen(fromC), 5u);
    EXPECT_EQ(std::u16string(fromC), u"Hello");

    // A null source with a length gives a string of 3 units whose first unit and terminator read
    // as zero.
    BSTR blank = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(SysStringLen(blank), 3u);
    EXPECT_EQ(blank[0], 0);
    EXPECT_EQ(blank[3], 0);

    // A length of 3 bytes counts as 1 whole UTF-16 unit for SysStringLen, and a zero byte follows
    // at offset 3.
    BSTR odd = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    EXPECT_EQ(SysStringLen(odd), 1u);
    EXPECT_EQ(reinterpret_cast<const char*>(odd)[3], 0);

    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr) << "an empty string is not a null string";
    EXPECT_EQ(SysStringLen(empty), 0u);

    // Null stays null: allocating from null returns null, and both length queries report 0.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);

    // Re-allocating from a part of itself keeps the text.
    EXPECT_TRUE(SysReAllocStringLen(&fromC, fromC + 1, 3));
    EXPECT_EQ(std::u16string(fromC, SysStringLen(fromC)), u"ell");

    for (BSTR s : {fromC, blank, odd, empty})
        SysFreeString(s);
}

TEST(Bstr, Utf8ConversionHandlesSurrogatesAndBadInput)
{
    EXPECT_EQ(vcom::Utf8ToUtf16("\xD0\x94\xD0\xB0"), u"Да");
    // A 4-byte UTF-8 sequence becomes a surrogate pair, and converting back gives the same 4
    // bytes.
    EXPECT_EQ(vcom::Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(vcom::Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // 0xFF can never appear in UTF-8, so it becomes a single U+FFFD and the letters on both sides
    // are kept.
    EXPECT_EQ(vcom::Utf8ToUtf16("a\xFF"
                                "b"),
              u"a\uFFFDb");
    // A truncated 3-byte sequence gives one U+FFFD for each of its two bytes.
    EXPECT_EQ(vcom::Utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD") << "cut sequence";
    EXPECT_EQ(vcom::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD") << "overlong form";
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    // A lone high surrogate followed by an ordinary unit becomes U+FFFD, written in UTF-8 as EF BF
    // BD.
    EXPECT_EQ(vcom::Utf16ToUtf8(lone), "x\xEF\xBF\xBDy");

    BSTR s = VcomSysAllocStringUtf8("Нет");
    // Each of the three Cyrillic letters takes 2 UTF-8 bytes but 1 UTF-16 unit, so the length is
    // 3.
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(vcom::BstrToUtf8(s), "Нет");
    SysFreeString(s);
}

}  // namespace
