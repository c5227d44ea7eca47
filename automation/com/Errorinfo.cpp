// Error information: one slot per thread, here in the shared runtime so that
// a server and its client in the same process see the same slot.
#include "Comutil.h"

#include <atomic>
#include <new>
#include <string>

namespace {

// One object serves both interfaces. Writers fill it through ICreateErrorInfo, and readers query
// IErrorInfo from the same instance.
class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
public:
    // IUnknown (shared by both interfaces)
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // IUnknown is answered with the IErrorInfo base, so every IUnknown query of this object
        // yields the same pointer.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *ppv = static_cast<IErrorInfo*>(this);
        else if (riid == IID_ICreateErrorInfo)
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is atomic, so references may be taken and dropped on different threads.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // IErrorInfo
    HRESULT GetGUID(GUID* pGUID) override
    {
        if (!pGUID)
            return E_INVALIDARG;
        *pGUID = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return Give(source_, out); }
    HRESULT GetDescription(BSTR* out) override { return Give(description_, out); }
    HRESULT GetHelpFile(BSTR* out) override { return Give(helpFile_, out); }
    HRESULT GetHelpContext(DWORD* out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = helpContext_;
        return S_OK;
    }

    // ICreateErrorInfo
    HRESULT SetGUID(REFGUID rguid) override
    {
        guid_ = rguid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR s) override { return Take(source_, s); }
    HRESULT SetDescription(LPOLESTR s) override { return Take(description_, s); }
    HRESULT SetHelpFile(LPOLESTR s) override { return Take(helpFile_, s); }
    HRESULT SetHelpContext(DWORD ctx) override
    {
        helpContext_ = ctx;
        return S_OK;
    }

private:
    // set tells an absent text, which Give returns as a null BSTR, apart from text set to the
    // empty string.
    struct Text {
        bool set = false;
        std::u16string value;
    };

    static HRESULT Give(const Text& t, BSTR* out)
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (!t.set)
            return S_OK;
        *out = SysAllocStringLen(t.value.data(), static_cast<UINT>(t.value.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // A null pointer puts the text back to unset; otherwise the text is copied up to its NUL.
    static HRESULT Take(Text& t, LPOLESTR s)
    {
        t.set = s != nullptr;
        t.value = s ? std::u16string(s) : std::u16string();
        return S_OK;
    }

    // Starts at one; that reference belongs to whoever called CreateErrorInfo.
    std::atomic<ULONG> refs_{1};
    GUID guid_ = IID_NULL;
    Text source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// Releases what a thread leaves in its slot when it ends.
struct Slot {
    // Holds a reference of its own, taken in SetErrorInfo.
    IErrorInfo* info = nullptr;
    ~Slot()
    {
        if (info)
            info->Release();
    }
};
// Each thread has its own slot, and the slot's destructor runs when the thread ends.
thread_local Slot slot;

}  // namespace

extern "C" {

VCOM_API HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo)
{
    // The new object gets its reference before the old one is released, so setting the object
    // already in the slot cannot free it.
    if (perrinfo)
        perrinfo->AddRef();
    IErrorInfo* old = slot.info;
    slot.info = perrinfo;
    if (old)
        old->Release();
    return S_OK;
}

// Hands the slot's reference to the caller and empties the slot.
VCOM_API HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo)
{
    if (!pperrinfo)
        return E_INVALIDARG;
    *pperrinfo = slot.info;
    slot.info = nullptr;
    // S_FALSE with a null result means the slot was empty.
    return *pperrinfo ? S_OK : S_FALSE;
}

VCOM_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo)
{
    if (!pperrinfo)
        return E_INVALIDARG;
    auto* info = new (std::nothrow) ErrorInfo();
    *pperrinfo = info;
    return info ? S_OK : E_OUTOFMEMORY;
}

}  // extern "C"

namespace vcom {

VCOM_API HRESULT ReportError(HRESULT hr, const IID& iid, std::u16string_view source, std::u16string_view description)
{
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.Put())))
        return hr;
    // Copied into owned strings because the setters take NUL-terminated text, and a view need not
    // end in NUL.
    std::u16string src(source), desc(description);
    create->SetGUID(iid);
    create->SetSource(src.data());
    create->SetDescription(desc.data());
    ComPtr<IErrorInfo> info;
    // The slot takes its own reference, and both local references are released on return. hr is
    // returned whether or not the information was stored.
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.PutVoid())))
        SetErrorInfo(0, info.Get());
    return hr;
}

}  // namespace vcom
