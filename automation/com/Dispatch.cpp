// Dispatch from a member table.
#include "Comdispatch.h"
#include "Comutil.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

namespace vcom {

namespace {

// Folds only ASCII A to Z, so name lookup ignores the case of plain letters while every other
// character must match exactly.
char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Compares both strings in full: s must end exactly where name ends, so "Count" matches "COUNT"
// but not "Counter" or "Cou". The NUL test stops the scan before it reads past a shorter s.
bool NameMatches(const std::u16string& name, const OLECHAR* s)
{
    size_t i = 0;
    for (; i < name.size(); ++i)
        if (!s[i] || FoldAscii(name[i]) != FoldAscii(s[i]))
            return false;
    return s[i] == 0;
}

// The thread's error information wins over the thrown text; fallbackText is used only when the
// member left none. The struct is zeroed first, so fields nobody sets hold null strings and a zero
// help context.
void FillExcepInfo(EXCEPINFO* excep, HRESULT scode, IErrorInfo* info, const char* fallbackText)
{
    std::memset(excep, 0, sizeof *excep);
    excep->scode = scode;
    if (info) {
        info->GetSource(&excep->bstrSource);
        info->GetDescription(&excep->bstrDescription);
        info->GetHelpFile(&excep->bstrHelpFile);
        info->GetHelpContext(&excep->dwHelpContext);
    } else if (fallbackText) {
        excep->bstrDescription = VcomSysAllocStringUtf8(fallbackText);
    }
}

// The arguments of one call, coerced; owns what coercion allocated.
struct Arguments {
    // Indexed in parameter order, not in the caller's slot order.
    std::vector<VARIANT> values;
    // Marks entries made by VariantChangeType. The others are shallow copies of the caller's
    // variants, which the caller still owns and frees.
    std::vector<bool> owned;
    // Out arguments passed as VT_BYREF|VT_VARIANT to a typed [out] parameter:
    // the member writes into a holder, copied into the caller's variant
    // after a successful call.
    struct WriteBack {
        VARIANT* target;
        // Held on the heap so its address stays fixed while writeBacks grows, because the member
        // receives that address as its by-reference pointer.
        std::unique_ptr<VARIANT> holder;
    };
    std::vector<WriteBack> writeBacks;

    explicit Arguments(size_t n) : values(n), owned(n, false)
    {
        for (VARIANT& v : values)
            VariantInit(&v);
    }
    // Also clears the holders, so the out values of a failed call are discarded and not leaked.
    ~Arguments()
    {
        for (size_t i = 0; i < values.size(); ++i)
            if (owned[i])
                VariantClear(&values[i]);
        for (WriteBack& wb : writeBacks)
            VariantClear(wb.holder.get());
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    // Runs only after the member succeeded. The target's old content is cleared and the holder is
    // moved over bitwise. The holder is then re-initialised so the destructor does not free what
    // the target now owns.
    void CommitWriteBacks()
    {
        for (WriteBack& wb : writeBacks) {
            VariantClear(wb.target);
            *wb.target = *wb.holder;
            VariantInit(wb.holder.get());
        }
    }
};

// One argument into its declared type. Returns the coercion's failure.
HRESULT Prepare(VARIANT& src, VARTYPE declared, Arguments& args, size_t i)
{
    VARIANT& out = args.values[i];
    if (declared & VT_BYREF) {
        // An argument whose by-reference type matches exactly passes its pointer through. A null
        // pointer is refused before the member could write through it.
        if (src.vt == declared) {
            if (!src.byref)
                return E_POINTER;
            out = src;
            return S_OK;
        }
        const VARTYPE base = declared & ~VT_BYREF;
        // A variant passed by reference can receive a typed out value.
        if (src.vt == (VT_BYREF | VT_VARIANT) && base != VT_VARIANT) {
            if (!src.pvarVal)
                return E_POINTER;
            // The holder starts typed as base, and the argument points at its value field. The
            // member writes a base-typed value there, which is copied into the caller's variant
            // later.
            auto holder = std::make_unique<VARIANT>();
            VariantInit(holder.get());
            holder->vt = base;
            out.vt = declared;
            out.byref = &holder->llVal;
            args.writeBacks.push_back({src.pvarVal, std::move(holder)});
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    if (declared == VT_VARIANT) {
        // A variant passed by reference is unwrapped by a shallow copy. The caller keeps ownership
        // either way, so owned stays false.
        out = (src.vt == (VT_BYREF | VT_VARIANT) && src.pvarVal) ? *src.pvarVal : src;
        return S_OK;
    }
    if (src.vt == declared) {
        out = src;
        return S_OK;
    }
    // Only a real conversion allocates, which is why owned is set here and nowhere else. Overflow
    // is kept as its own code; every other conversion failure becomes a type mismatch.
    const HRESULT hr = VariantChangeType(&out, &src, 0, declared);
    if (FAILED(hr))
        return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    args.owned[i] = true;
    return S_OK;
}

}  // namespace

DispTable::DispTable(std::vector<DispMember> members) : members_(std::move(members)) {}

// Linear search on both dispid and kind. One dispid can carry one entry per kind, for example a
// property with a get entry and a put entry.
const DispMember* DispTable::Find(DISPID dispid, DispKind kind) const
{
    for (const DispMember& m : members_)
        if (m.dispid == dispid && m.kind == kind)
            return &m;
    return nullptr;
}

HRESULT DispTable::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = 0;
    return S_OK;
}

HRESULT DispTable::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    // No type information is offered, which matches the zero count above.
    return DISP_E_BADINDEX;
}

HRESULT DispTable::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) const
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids)
        return E_INVALIDARG;
    if (count == 0)
        return S_OK;
    // Parameter names are not known: only the member name resolves.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (!names[0])
        return DISP_E_UNKNOWNNAME;
    for (const DispMember& m : members_) {
        // The table holds UTF-8 names, so each member name is converted for every comparison.
        if (NameMatches(Utf8ToUtf16(m.name), names[0])) {
            ids[0] = m.dispid;
            // A match with extra names still fills ids[0] but returns DISP_E_UNKNOWNNAME, because
            // the parameter names stay DISPID_UNKNOWN.
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT DispTable::Invoke(void* self, DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO* excep, UINT* argErr) const
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!params || (params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs) ||
        params->cNamedArgs > params->cArgs)
        return E_INVALIDARG;

    const DispMember* member = nullptr;
    bool anyWithId = false;
    // An unknown dispid fails here, before any flag is looked at.
    for (const DispMember& m : members_)
        anyWithId = anyWithId || m.dispid == dispid;
    if (!anyWithId)
        return DISP_E_MEMBERNOTFOUND;
    // Put and putref both go to the PropertyPut entry.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        member = Find(dispid, DispKind::PropertyPut);
        // The value comes as the one named argument DISPID_PROPERTYPUT (or positionally).
        if (member &&
            (params->cNamedArgs > 1 || (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
            return DISP_E_NONAMEDARGS;
    } else {
        // When both the method and the get flags are set, a method entry wins and the get entry is
        // the fallback.
        if (flags & DISPATCH_METHOD)
            member = Find(dispid, DispKind::Method);
        if (!member && (flags & DISPATCH_PROPERTYGET))
            member = Find(dispid, DispKind::PropertyGet);
        if (member && params->cNamedArgs)
            return DISP_E_NONAMEDARGS;
    }
    if (!member)
        return DISP_E_MEMBERNOTFOUND;
    // Parameters are never optional, so the count must match exactly.
    if (params->cArgs != member->params.size())
        return DISP_E_BADPARAMCOUNT;

    const size_t n = member->params.size();
    Arguments args(n);
    for (size_t i = 0; i < n; ++i) {
        // Callers pass the last parameter first.
        const UINT slot = static_cast<UINT>(n - 1 - i);
        const HRESULT hr = Prepare(params->rgvarg[slot], member->params[i], args, i);
        if (FAILED(hr)) {
            if (argErr && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW))
                *argErr = slot;
            return hr;
        }
    }

    VARIANT retval;
    VariantInit(&retval);
    // The result slot is pre-typed with the declared result type before the member writes into it.
    // A VT_VARIANT result starts empty, and the member sets the type itself.
    retval.vt = member->result == VT_VARIANT ? VARTYPE(VT_EMPTY) : member->result;
    const bool hasResult = member->result != VT_EMPTY;

    // Stale error information must not be mistaken for this call's.
    SetErrorInfo(0, nullptr);
    HRESULT hr;
    const char* thrown = nullptr;
    // Keeps a copy of the exception's text so that thrown still points at live memory after the
    // catch block ends.
    std::string what;
    try {
        // Members receive their arguments in parameter order, and a null result pointer when they
        // declare no result.
        hr = member->call(self, args.values.data(), hasResult ? &retval : nullptr);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
        thrown = "Out of memory";
    } catch (const std::exception& e) {
        hr = E_FAIL;
        what = e.what();
        thrown = what.c_str();
    } catch (...) {
        hr = E_FAIL;
        thrown = "Unknown error";
    }

    // A failed call discards the result. Through Arguments' destructor it also drops any out
    // values, so the caller's by-reference variants are left untouched.
    if (FAILED(hr)) {
        if (hasResult)
            VariantClear(&retval);
        if (excep) {
            IErrorInfo* info = nullptr;
            // GetErrorInfo hands over the slot's reference and empties the slot, which is why info
            // is released after use.
            GetErrorInfo(0, &info);
            FillExcepInfo(excep, hr, info, thrown);
            if (info)
                info->Release();
        }
        return DISP_E_EXCEPTION;
    }
    args.CommitWriteBacks();
    if (hasResult) {
        if (result)
            *result = retval;
        else
            VariantClear(&retval);
    }
    // Success codes other than S_OK are passed through to the caller.
    return hr;
}

VCOM_API HRESULT DispInvoke(IDispatch* target, DISPID dispid, WORD flags, VARIANT* args, UINT count, VARIANT* result,
                            EXCEPINFO* excep, UINT* argErr)
{
    if (!target || (count && !args))
        return E_INVALIDARG;
    // Callers of this helper list arguments first to last. The reversed array holds bitwise
    // copies, so ownership stays with args.
    std::vector<VARIANT> reversed(count);
    for (UINT i = 0; i < count; ++i)
        reversed[i] = args[count - 1 - i];
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, count, 0};
    // A put sends its value as the single named argument DISPID_PROPERTYPUT, which is what Invoke
    // requires for puts.
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && count > 0) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    return target->Invoke(dispid, IID_NULL, LOCALE_SYSTEM_DEFAULT, flags, &params, result, excep, argErr);
}

VCOM_API HRESULT DispIdOf(IDispatch* target, const char* name, DISPID* dispid)
{
    if (!target || !name || !dispid)
        return E_INVALIDARG;
    // wide must outlive the call, because names points into it.
    std::u16string wide = Utf8ToUtf16(name);
    LPOLESTR names[1] = {wide.data()};
    return target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, dispid);
}

VCOM_API void ClearExcepInfo(EXCEPINFO* excep)
{
    if (!excep)
        return;
    SysFreeString(excep->bstrSource);
    SysFreeString(excep->bstrDescription);
    SysFreeString(excep->bstrHelpFile);
    // Zeroing leaves no pointers to freed strings behind.
    std::memset(excep, 0, sizeof *excep);
}

}  // namespace vcom
