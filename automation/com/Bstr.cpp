// Strings: the length prefix sits in the 4 bytes before the text, and a NUL
// follows the text so that a BSTR can be read as a C string too.
#include "Comutil.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A BSTR points just past this 4-byte length, which counts bytes of text, not characters.
constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* Header(BSTR s)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) - kPrefix);
}

// Room for the prefix, `bytes` of text and a two-byte NUL; null when the
// byte length does not fit the 32-bit prefix.
BSTR AllocBytes(const void* data, size_t bytes)
{
    // Byte counts above UINT32_MAX minus 16 are refused, so every stored length fits the prefix.
    if (bytes > std::numeric_limits<uint32_t>::max() - 16)
        return nullptr;
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t len = static_cast<uint32_t>(bytes);
    std::memcpy(block, &len, kPrefix);
    // Null data gives zero-filled text, so SysAllocStringLen(nullptr, 3) holds three NUL
    // characters with length 3.
    if (data)
        std::memcpy(block + kPrefix, data, bytes);
    else
        std::memset(block + kPrefix, 0, bytes);
    // Two zero bytes after the text, whatever its (possibly odd) length.
    block[kPrefix + bytes] = 0;
    block[kPrefix + bytes + 1] = 0;
    return reinterpret_cast<BSTR>(block + kPrefix);
}

size_t OleLen(const OLECHAR* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

void AppendUtf8(std::string& out, char32_t c)
{
    // Encodes one code point in 1 to 4 bytes. For example, U+00E9 takes the second branch: 0xC0|3
    // gives 0xC3, then 0x80|0x29 gives 0xA9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

extern "C" {

VCOM_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    return AllocBytes(strIn, static_cast<size_t>(ui) * sizeof(OLECHAR));
}

VCOM_API BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz)
        return nullptr;
    return AllocBytes(psz, OleLen(psz) * sizeof(OLECHAR));
}

VCOM_API BSTR SysAllocStringByteLen(const char* psz, UINT len)
{
    // len counts bytes, so an odd length is allowed; SysStringLen then rounds down, with 5 bytes
    // giving 2 characters.
    return AllocBytes(psz, len);
}

// On allocation failure it answers FALSE and leaves *pbstr as it was.
VCOM_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len)
{
    if (!pbstr)
        return FALSE;
    // The source may lie inside the old string: copy before freeing.
    BSTR fresh = SysAllocStringLen(psz, len);
    if (!fresh)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

VCOM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    if (!pbstr)
        return FALSE;
    // A null source frees the old string and leaves *pbstr null, which counts as success.
    if (!psz) {
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return TRUE;
    }
    return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(OleLen(psz)));
}

VCOM_API void SysFreeString(BSTR bstrString)
{
    if (bstrString)
        std::free(Header(bstrString));
}

VCOM_API UINT SysStringByteLen(BSTR bstr)
{
    return bstr ? *Header(bstr) : 0;
}

VCOM_API UINT SysStringLen(BSTR pbstr)
{
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}

VCOM_API BSTR VcomSysAllocStringUtf8(const char* utf8)
{
    if (!utf8)
        return nullptr;
    const std::u16string text = vcom::Utf8ToUtf16(utf8);
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

VCOM_API void* CoTaskMemAlloc(size_t cb)
{
    // A request for 0 bytes allocates 1, so a successful call returns a non-null pointer.
    return std::malloc(cb ? cb : 1);
}

VCOM_API void CoTaskMemFree(void* pv)
{
    std::free(pv);
}

}  // extern "C"

namespace vcom {

VCOM_API std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        // Any byte that does not start a valid sequence yields U+FFFD, and decoding resumes at the
        // next byte.
        char32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else {
            size_t need = 0;
            char32_t min = 0;
            // Example: for C3 A9 the lead 0xC3 gives need 1 and c = 3. The loop gives (3 << 6) |
            // 0x29 = 0xE9, which is at least min 0x80, so the result is U+00E9 and two bytes are
            // consumed. An overlong C1 81 decodes to 0x41, below min, and is replaced.
            if ((b & 0xE0) == 0xC0) {
                need = 1, c = b & 0x1F, min = 0x80;
            } else if ((b & 0xF0) == 0xE0) {
                need = 2, c = b & 0x0F, min = 0x800;
            } else if ((b & 0xF8) == 0xF0) {
                need = 3, c = b & 0x07, min = 0x10000;
            }
            // A sequence cut off by the end of the text fails in the loop's i + k >= n check.
            bool ok = need > 0 && i + need < n + 1;
            for (size_t k = 1; ok && k <= need; ++k) {
                if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                    ok = false;
                else
                    c = (c << 6) | (s[i + k] & 0x3F);
            }
            if (ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
                len = need + 1;
            } else {
                c = 0xFFFD;
                len = 1;
            }
        }
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

VCOM_API std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one joins back: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. An unpaired surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// Converts the whole counted text, so NUL characters inside a BSTR are kept.
VCOM_API std::string BstrToUtf8(BSTR text)
{
    if (!text)
        return {};
    return Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

}  // namespace vcom
