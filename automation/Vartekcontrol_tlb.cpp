/*
 * Builds the dispatch table that maps each IVartekEasyInterface member name and dispid to a call
 * through the interface, and implements the event side of the object: a connection point with
 * MaxSinks IDispatch slots, enumerators over its connections and over the container's one point,
 * and the firing of events. The connection point forwards AddRef and Release to its container, so
 * handing it out keeps the whole object alive, while the enumerators count their own references
 * and hold references to what they list. Advise fills the first free slot and returns slot + 1 as
 * the cookie; Unadvise and ReleaseAll empty slots. Fire walks the slots and calls each sink's
 * Invoke with the arguments laid out last first.
 */
#include "Vartekcontrol_tlb.h"

#include <new>
#include <vector>

using I = IVartekEasyInterface;
using vcom::DispGet;
using vcom::DispMethod;
using vcom::DispPut;

// The table is built on the first call, under the lock of a static's first initialisation, and
// that one instance serves every later GetIDsOfNames and Invoke. A property's get and put entries
// share one name and dispid. Only SetCell, SetTime and SetHoliday carry an explicit list of
// parameter types, and each of those lists has VT_DATE among its entries.
const vcom::DispTable& VartekEasyInterfaceTypeInfo()
{
    static const vcom::DispTable table({
        DispGet<&I::get_Active>("Active", VARTEK_DISPID_Active),
        DispPut<&I::put_Active>("Active", VARTEK_DISPID_Active),
        DispGet<&I::get_Interval>("Interval", VARTEK_DISPID_Interval),
        DispPut<&I::put_Interval>("Interval", VARTEK_DISPID_Interval),
        DispGet<&I::get_OwnTimer>("OwnTimer", VARTEK_DISPID_OwnTimer),
        DispPut<&I::put_OwnTimer>("OwnTimer", VARTEK_DISPID_OwnTimer),
        DispMethod<&I::TimerTick>("TimerTick", VARTEK_DISPID_TimerTick),
        DispMethod<&I::CreateVartek>("CreateVartek", VARTEK_DISPID_CreateVartek),
        DispMethod<&I::CreatePollers>("CreatePollers", VARTEK_DISPID_CreatePollers),
        DispMethod<&I::Clear>("Clear", VARTEK_DISPID_Clear),
        DispMethod<&I::Flush>("Flush", VARTEK_DISPID_Flush),
        DispMethod<&I::GetEvents>("GetEvents", VARTEK_DISPID_GetEvents),
        DispMethod<&I::AccessControl>("AccessControl", VARTEK_DISPID_AccessControl),
        DispMethod<&I::MaskInputs>("MaskInputs", VARTEK_DISPID_MaskInputs),
        DispMethod<&I::RelayControl>("RelayControl", VARTEK_DISPID_RelayControl),
        DispMethod<&I::SetRdrModes>("SetRdrModes", VARTEK_DISPID_SetRdrModes),
        DispMethod<&I::GetCells>("GetCells", VARTEK_DISPID_GetCells),
        DispMethod<&I::SetCell>(
            "SetCell", VARTEK_DISPID_SetCell,
            {VT_I4, VT_I4, VT_I4, VT_I4, VT_DATE, VT_DATE, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}),
        DispMethod<&I::GetTime>("GetTime", VARTEK_DISPID_GetTime),
        DispMethod<&I::SetTime>("SetTime", VARTEK_DISPID_SetTime, {VT_I4, VT_DATE}),
        DispMethod<&I::GetHolidays>("GetHolidays", VARTEK_DISPID_GetHolidays),
        DispMethod<&I::SetHoliday>("SetHoliday", VARTEK_DISPID_SetHoliday, {VT_I4, VT_I4, VT_I4, VT_DATE}),
        DispMethod<&I::GetTimeZone>("GetTimeZone", VARTEK_DISPID_GetTimeZone),
        DispMethod<&I::SetTimeZone>("SetTimeZone", VARTEK_DISPID_SetTimeZone),
        DispMethod<&I::GetRdrCfg>("GetRdrCfg", VARTEK_DISPID_GetRdrCfg),
        DispMethod<&I::SetRdrCfg>("SetRdrCfg", VARTEK_DISPID_SetRdrCfg),
        DispMethod<&I::GetCfg>("GetCfg", VARTEK_DISPID_GetCfg),
        DispMethod<&I::SetCfg>("SetCfg", VARTEK_DISPID_SetCfg),
        DispMethod<&I::GetNetCfg>("GetNetCfg", VARTEK_DISPID_GetNetCfg),
        DispMethod<&I::SetNetCfg>("SetNetCfg", VARTEK_DISPID_SetNetCfg),
        DispMethod<&I::GetLink>("GetLink", VARTEK_DISPID_GetLink),
        DispMethod<&I::SetLink>("SetLink", VARTEK_DISPID_SetLink),
        DispMethod<&I::GetLocat>("GetLocat", VARTEK_DISPID_GetLocat),
        DispMethod<&I::SetLocat>("SetLocat", VARTEK_DISPID_SetLocat),
        DispMethod<&I::GetAuth>("GetAuth", VARTEK_DISPID_GetAuth),
        DispMethod<&I::SetAuth>("SetAuth", VARTEK_DISPID_SetAuth),
        DispMethod<&I::GetIPList>("GetIPList", VARTEK_DISPID_GetIPList),
        DispMethod<&I::SetIPList>("SetIPList", VARTEK_DISPID_SetIPList),
        DispMethod<&I::Restart>("Restart", VARTEK_DISPID_Restart),
        DispMethod<&I::IsOnline>("IsOnline", VARTEK_DISPID_IsOnline),
        DispGet<&I::get_MaxError>("MaxError", VARTEK_DISPID_MaxError),
        DispPut<&I::put_MaxError>("MaxError", VARTEK_DISPID_MaxError),
        DispGet<&I::get_MaxConnect>("MaxConnect", VARTEK_DISPID_MaxConnect),
        DispPut<&I::put_MaxConnect>("MaxConnect", VARTEK_DISPID_MaxConnect),
        DispGet<&I::get_MaxTick>("MaxTick", VARTEK_DISPID_MaxTick),
        DispPut<&I::put_MaxTick>("MaxTick", VARTEK_DISPID_MaxTick),
        DispMethod<&I::GetVersion>("GetVersion", VARTEK_DISPID_GetVersion),
    });
    return table;
}

namespace {

// Snapshot of the connections at the time it was made; each holds a reference.
class TEnumConnections final : public IEnumConnections {
public:
    // The vector arrives holding plain pointers. The loop adds one reference per sink, and the
    // destructor gives them back, so a sink listed here stays alive while this enumerator does,
    // even if it is unadvised in the meantime.
    explicit TEnumConnections(std::vector<CONNECTDATA> items, size_t pos = 0) : Items(std::move(items)), Pos(pos)
    {
        for (auto& c : Items)
            c.pUnk->AddRef();
    }
    ~TEnumConnections()
    {
        for (auto& c : Items)
            c.pUnk->Release();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumConnections) {
            *ppv = static_cast<IEnumConnections*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++Refs; }
    ULONG Release() override
    {
        ULONG left = --Refs;
        if (left == 0)
            delete this;
        return left;
    }

    // Under the COM rule, fetched may be null only when count is 1. Each CONNECTDATA handed out
    // carries its own AddRef, which the caller must release. Example: 3 items, Pos 2, count 2
    // gives one element, *fetched 1 and S_FALSE; count 0 gives S_OK with nothing copied.
    HRESULT Next(ULONG count, CONNECTDATA* out, ULONG* fetched) override
    {
        if (!out || (count != 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && Pos < Items.size()) {
            out[n] = Items[Pos++];
            out[n].pUnk->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    // A skip past the end leaves the enumerator at the end and reports S_FALSE. Example: 3 items,
    // Pos 1, Skip(5): left is 2, so Pos becomes 3 and the result is S_FALSE.
    HRESULT Skip(ULONG count) override
    {
        size_t left = Items.size() - Pos;
        if (count > left) {
            Pos = Items.size();
            return S_FALSE;
        }
        Pos += count;
        return S_OK;
    }
    HRESULT Reset() override
    {
        Pos = 0;
        return S_OK;
    }
    // The clone copies the items and the current position, so it goes on from the same place
    // independently. Its constructor adds a second reference per sink, which the clone releases on
    // its own.
    HRESULT Clone(IEnumConnections** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        auto* copy = new (std::nothrow) TEnumConnections(Items, Pos);
        if (!copy)
            return E_OUTOFMEMORY;
        *ppEnum = copy;
        return S_OK;
    }

private:
    std::vector<CONNECTDATA> Items;
    size_t Pos;
    ULONG Refs = 1;
};

// Pos 0 means the single point is still to come, and 1 means it has been handed out. The reference
// the constructor takes on the point reaches the object's count, because the point forwards it to
// its container.
class TEnumConnectionPoints final : public IEnumConnectionPoints {
public:
    TEnumConnectionPoints(IConnectionPoint* point, size_t pos) : Point(point), Pos(pos) { Point->AddRef(); }
    ~TEnumConnectionPoints() { Point->Release(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumConnectionPoints) {
            *ppv = static_cast<IEnumConnectionPoints*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++Refs; }
    ULONG Release() override
    {
        ULONG left = --Refs;
        if (left == 0)
            delete this;
        return left;
    }

    // At most one element is returned in a call. Example: count 3 at Pos 0 gives the point,
    // *fetched 1 and S_FALSE; the same call at Pos 1 gives nothing, *fetched 0 and S_FALSE.
    HRESULT Next(ULONG count, IConnectionPoint** out, ULONG* fetched) override
    {
        if (!out || (count != 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        if (count > 0 && Pos == 0) {
            out[0] = Point;
            Point->AddRef();
            Pos = 1;
            n = 1;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    // Skip(1) at Pos 0 is the only skip of a real element that reports S_OK. Any other non-zero
    // skip still moves past the point and reports S_FALSE.
    HRESULT Skip(ULONG count) override
    {
        if (count == 0)
            return S_OK;
        bool had = Pos == 0;
        Pos = 1;
        return had && count == 1 ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        Pos = 0;
        return S_OK;
    }
    // On an allocation failure the null result also leaves *ppEnum cleared for the caller.
    HRESULT Clone(IEnumConnectionPoints** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = new (std::nothrow) TEnumConnectionPoints(Point, Pos);
        return *ppEnum ? S_OK : E_OUTOFMEMORY;
    }

private:
    IConnectionPoint* Point;
    size_t Pos;
    ULONG Refs = 1;
};

}  // namespace

// Every enumerator starts before the point. Its constructor AddRefs point, so point must not be
// null.
HRESULT VartekEnumConnectionPoints(IConnectionPoint* point, IEnumConnectionPoints** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = new (std::nothrow) TEnumConnectionPoints(point, 0);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// Only IUnknown and IConnectionPoint are answered here. The reference added goes to the container,
// as every AddRef of this class does.
HRESULT TEvents_VartekEasyInterface::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT TEvents_VartekEasyInterface::GetConnectionInterface(IID* pIID)
{
    if (!pIID)
        return E_POINTER;
    *pIID = DIID_IVartekEasyInterfaceEvents;
    return S_OK;
}

// Container is stored without a reference of its own, and the AddRef here is the one the caller
// receives.
HRESULT TEvents_VartekEasyInterface::GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
{
    if (!ppCPC)
        return E_POINTER;
    *ppCPC = Container;
    Container->AddRef();
    return S_OK;
}

// The sink must answer the events dispinterface, and the reference its QueryInterface adds is the
// one the slot keeps. Cookies are slot + 1, so 0 never names a connection: the first sink into
// slot 0 gets cookie 1. A slot freed by Unadvise is reused, so a cookie can be issued again. With
// all 100 slots taken, the sink is released and CONNECT_E_ADVISELIMIT is returned.
HRESULT TEvents_VartekEasyInterface::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    if (!pUnkSink || !pdwCookie)
        return E_POINTER;
    *pdwCookie = 0;
    IDispatch* sink = nullptr;
    if (FAILED(pUnkSink->QueryInterface(DIID_IVartekEasyInterfaceEvents, reinterpret_cast<void**>(&sink))) || !sink)
        return CONNECT_E_CANNOTCONNECT;
    for (int i = 0; i < MaxSinks; ++i) {
        if (!Sinks[i]) {
            Sinks[i] = sink;
            ++Connected;
            *pdwCookie = static_cast<DWORD>(i + 1);
            return S_OK;
        }
    }
    sink->Release();
    return CONNECT_E_ADVISELIMIT;
}

// A cookie of 0, above MaxSinks, or naming an empty slot is refused. The slot and Connected are
// updated before Release, so a sink that calls back while it goes away already finds itself
// disconnected.
HRESULT TEvents_VartekEasyInterface::Unadvise(DWORD dwCookie)
{
    if (dwCookie < 1 || dwCookie > static_cast<DWORD>(MaxSinks) || !Sinks[dwCookie - 1])
        return CONNECT_E_NOCONNECTION;
    IDispatch* sink = Sinks[dwCookie - 1];
    Sinks[dwCookie - 1] = nullptr;
    --Connected;
    sink->Release();
    return S_OK;
}

// The snapshot lists each occupied slot with its cookie, and the enumerator's constructor takes
// the references. A bad_alloc from the vector or from new becomes E_OUTOFMEMORY, so nothing is
// thrown out of the COM method.
HRESULT TEvents_VartekEasyInterface::EnumConnections(IEnumConnections** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    try {
        std::vector<CONNECTDATA> items;
        for (int i = 0; i < MaxSinks; ++i)
            if (Sinks[i])
                items.push_back({Sinks[i], static_cast<DWORD>(i + 1)});
        *ppEnum = new TEnumConnections(std::move(items));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

bool TEvents_VartekEasyInterface::HasSinks() const
{
    // Asked before every event: a count, not a scan of the slots.
    return Connected > 0;
}

// Runs from Events' destructor and from the object's destructor. It leaves every slot empty and
// Connected at zero.
void TEvents_VartekEasyInterface::ReleaseAll()
{
    for (IDispatch*& s : Sinks) {
        // Cleared before the release: a sink may call back while it goes.
        IDispatch* sink = s;
        s = nullptr;
        if (sink) {
            --Connected;
            sink->Release();
        }
    }
}

// The arguments are stored in reverse, as DISPPARAMS.rgvarg expects. Example: args a, b, c give
// reversed [c, b, a]. I4 and R8 values are copied by value, and each text becomes one BSTR per
// event.
void TEvents_VartekEasyInterface::Fire(DISPID dispid, const TVartekEventArg* args, int count)
{
    if (!HasSinks())
        return;
    // Texts are allocated once for the event and freed after the last sink.
    std::vector<VARIANT> reversed(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const TVartekEventArg& a = args[i];
        VARIANT& v = reversed[static_cast<size_t>(count - 1 - i)];
        VariantInit(&v);
        v.vt = a.vt;
        if (a.vt == VT_I4)
            v.lVal = a.lVal;
        else if (a.vt == VT_R8)
            v.dblVal = a.dblVal;
        else if (a.vt == VT_BSTR)
            v.bstrVal = SysAllocStringLen(a.text.data(), static_cast<UINT>(a.text.size()));
    }
    for (int i = 0; i < MaxSinks; ++i) {
        // The sink may unadvise itself (or others) while it runs: hold it.
        vcom::ComPtr<IDispatch> sink(Sinks[i]);
        if (!sink)
            continue;
        // Each sink gets its own copy of the array, so one that rearranges
        // it cannot spoil the next call; the strings are shared.
        std::vector<VARIANT> call = reversed;
        // The argument array is given without named arguments, which fits the DISPATCH_METHOD call
        // below.
        DISPPARAMS params{call.data(), nullptr, static_cast<UINT>(count), 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO excep{};
        UINT argErr = 0;
        // The sink's HRESULT, puArgErr and result are ignored. Clearing the result and the
        // exception info frees whatever the sink put into them, so one failing sink does not stop
        // the rest.
        sink->Invoke(dispid, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, &result, &excep, &argErr);
        VariantClear(&result);
        vcom::ClearExcepInfo(&excep);
    }
    // Because the per-sink copies share these BSTRs, they are freed only here, once, after the
    // last sink has returned.
    for (VARIANT& v : reversed)
        VariantClear(&v);
}
