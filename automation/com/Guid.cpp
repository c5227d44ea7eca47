// Interface identifiers with their published values, and the braced text form.
#include "Comutil.h"

#include <cstdio>

extern "C" {
const IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnectionPoints = {0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnections = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ICreateErrorInfo = {0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const CLSID CLSID_PSOAInterface = {0x00020424, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

namespace {

// Takes char32_t so that narrow and wide characters can both be tested after widening.
int HexDigit(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Exactly "{8-4-4-4-12}" with hex digits of either case.
template <class Char>
bool ParseBraced(const Char* s, size_t n, GUID& out)
{
    // Literal characters must match exactly, and each X accepts one hex digit. The length, 38
    // characters, is checked first.
    static const char pattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (n != sizeof pattern - 1)
        return false;
    uint8_t bytes[16] = {};
    int nibble = 0;
    for (size_t i = 0; i < n; ++i) {
        // Widening lets the same template read both char and OLECHAR text.
        const char32_t c = static_cast<char32_t>(s[i]);
        if (pattern[i] != 'X') {
            if (c != static_cast<char32_t>(pattern[i]))
                return false;
            continue;
        }
        const int d = HexDigit(c);
        if (d < 0)
            return false;
        // Two digits fill one byte, high nibble first: text starting "{12" gives bytes[0] = 0x12.
        // The 32 digits fill all 16 bytes.
        bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] << 4 | d);
        ++nibble;
    }
    // The text is read most significant digit first, so the first four bytes form Data1 as a
    // big-endian value on any machine.
    out.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    out.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    out.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        out.Data4[i] = bytes[8 + i];
    return true;
}

}  // namespace

namespace vcom {

VCOM_API std::string GuidToString(const GUID& g)
{
    // The 38 characters plus a NUL fit in 40.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

VCOM_API std::optional<GUID> GuidFromString(std::string_view text)
{
    GUID g{};
    if (!ParseBraced(text.data(), text.size(), g))
        return std::nullopt;
    return g;
}

}  // namespace vcom

extern "C" {

VCOM_API INT StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, INT cchMax)
{
    const std::string text = vcom::GuidToString(rguid);
    // Needs room for 38 characters and a NUL, 39 in all. A smaller buffer gets nothing written and
    // 0 returned.
    if (!lpsz || cchMax < static_cast<INT>(text.size() + 1))
        return 0;
    for (size_t i = 0; i < text.size(); ++i)
        lpsz[i] = static_cast<OLECHAR>(text[i]);
    lpsz[text.size()] = 0;
    // The returned count includes the NUL.
    return static_cast<INT>(text.size() + 1);
}

VCOM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid)
{
    if (!pclsid)
        return E_INVALIDARG;
    // A null string succeeds with IID_NULL.
    if (!lpsz) {
        *pclsid = IID_NULL;
        return S_OK;
    }
    size_t n = 0;
    // The scan stops at 64 characters, so a long or unterminated string ends early and then fails
    // the length test.
    while (lpsz[n] && n < 64)
        ++n;
    GUID g{};
    if (!ParseBraced(lpsz, n, g))
        return CO_E_CLASSSTRING;
    *pclsid = g;
    return S_OK;
}

VCOM_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid)
{
    const HRESULT hr = CLSIDFromString(lpsz, lpiid);
    // Maps the class-string error to E_INVALIDARG; every other result passes through.
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

}  // extern "C"
