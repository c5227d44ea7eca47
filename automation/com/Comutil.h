// C++ conveniences over the runtime: owning wrappers, text conversion, GUID
// text and error reporting.
#ifndef VARTEK_COMUTIL_H
#define VARTEK_COMUTIL_H

#include "Cominterfaces.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vcom {

// UTF-8 <-> UTF-16; invalid sequences and lone surrogates become U+FFFD.
VCOM_API std::u16string Utf8ToUtf16(std::string_view text);
VCOM_API std::string Utf16ToUtf8(std::u16string_view text);
// Whole BSTR (embedded NULs included); a null BSTR is the empty text.
VCOM_API std::string BstrToUtf8(BSTR text);

VCOM_API std::string GuidToString(const GUID& guid);
VCOM_API std::optional<GUID> GuidFromString(std::string_view text);

// Sets the thread's error information and returns hr, for a member's
// "catch, describe, return DISP_E_EXCEPTION" path.
VCOM_API HRESULT ReportError(HRESULT hr, const IID& iid, std::u16string_view source, std::u16string_view description);

// Interface pointer holding one reference.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(T* p) : p_(p)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset()
    {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    // Takes over a reference the caller already owns.
    void Attach(T* p)
    {
        Reset();
        p_ = p;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases the current pointer first.
    T** Put()
    {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

private:
    T* p_ = nullptr;
};

// Owned BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::u16string_view text) : s_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    explicit Bstr(const char* utf8) : s_(VcomSysAllocStringUtf8(utf8)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    Bstr& operator=(Bstr&& o) noexcept
    {
        if (this != &o) {
            SysFreeString(s_);
            s_ = std::exchange(o.s_, nullptr);
        }
        return *this;
    }
    ~Bstr() { SysFreeString(s_); }

    BSTR Get() const { return s_; }
    BSTR* Put()
    {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    BSTR Detach() { return std::exchange(s_, nullptr); }
    UINT Length() const { return SysStringLen(s_); }
    std::u16string_view View() const { return s_ ? std::u16string_view(s_, SysStringLen(s_)) : std::u16string_view(); }
    std::string Utf8() const { return BstrToUtf8(s_); }

private:
    BSTR s_ = nullptr;
};

// VARIANT that clears itself.
struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    Variant(const Variant& o) : Variant() { VariantCopy(this, &o); }
    Variant& operator=(const Variant& o)
    {
        if (this != &o)
            VariantCopy(this, &o);
        return *this;
    }
    ~Variant() { VariantClear(this); }

    static Variant I4(LONG v)
    {
        Variant r;
        r.vt = VT_I4;
        r.lVal = v;
        return r;
    }
    static Variant R8(double v)
    {
        Variant r;
        r.vt = VT_R8;
        r.dblVal = v;
        return r;
    }
    static Variant Date(DATE v)
    {
        Variant r;
        r.vt = VT_DATE;
        r.date = v;
        return r;
    }
    static Variant Bool(bool v)
    {
        Variant r;
        r.vt = VT_BOOL;
        r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    static Variant Str(std::u16string_view text)
    {
        Variant r;
        r.vt = VT_BSTR;
        r.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return r;
    }
    static Variant Str(const char* utf8)
    {
        Variant r;
        r.vt = VT_BSTR;
        r.bstrVal = VcomSysAllocStringUtf8(utf8);
        return r;
    }
};

}  // namespace vcom

#endif
