/*
 * Implements the automation object: an aggregatable COM identity built on an inner unknown,
 * IDispatch served from the shared dispatch table, and a connection point container holding one
 * events point. The object owns the protocol component (VartekInt), the registry of controller
 * entries and the per-Id sessions that collect records into batches. Each member converts its
 * BSTRs to Windows-1251, checks the object's state, and then queues a request in one of three
 * ways: directly, through a session batch, or as a single-record command. Controller replies come
 * back through callbacks that the constructor binds, and FireSafe turns them into COM events.
 * Ticks come from the client's TimerTick or from an own timer, and the Ticking counter refuses
 * overlapping ticks and certain state changes inside event handlers.
 */
#include "Vartekeasyinterfaceimpl.h"

#include "Sysutils.h"
#include "Vartekcp1251.h"
#include "Vartekcontrol_atl.h"
#include "Vartekcapture.h"
#include "Vartekhooks.h"
#include "Vartekint.h"
#include "Varteklist.h"
#include "Varteklistitem.h"
#include "Vartekrequest.h"
#include "Varteksession.h"
#include "Xcommport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <new>
#include <optional>
#include <system_error>

namespace {

// A key under HKEY_LOCAL_MACHINE, opened read-only. ChooseLogDir reads LogDir from it, and
// CreatePollers reads the ports, the COM device map, LocalAddress and the capture settings.
constexpr const char* RegistryKey = "\\Software\\Norvix\\VartekControl";
constexpr int DefaultBasePort = TVartekInt::DefaultBasePort;
constexpr int DefaultPortRange = TVartekInt::DefaultPortRange;

// 8-bit text of the system code page for the protocol library.
std::string Ansi(BSTR text)
{
    // A null BSTR gives the same empty string as an empty one. The length comes from SysStringLen,
    // so the whole BSTR is converted even past an embedded null.
    if (!text)
        return {};
    return Utf16ToCp1251(std::u16string_view(text, SysStringLen(text)));
}

// The message, Windows-1251 like the component's texts, is widened for the error information. The
// result is whatever ReportError returns for DISP_E_EXCEPTION.
HRESULT Fail(const std::string& message)
{
    return vcom::ReportError(DISP_E_EXCEPTION, IID_IVartekEasyInterface, VartekTlb::ProgId, Cp1251ToUtf16(message));
}

// Every member's boundary: whatever is raised becomes error information.
template <class F>
HRESULT Guard(F&& body)
{
    // The body returning normally gives S_OK. bad_alloc is caught before std::exception, which it
    // derives from, so an out-of-memory failure gets its own message rather than what().
    try {
        body();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return Fail("Out of memory");
    } catch (const std::exception& e) {
        return Fail(e.what());
    } catch (...) {
        return Fail("Unknown error");
    }
}

// Folder of the diagnostic log "vartek.log": $VARTEK_LOG_DIR, else the
// REG_SZ "LogDir" of the server's key, else the user's state folder
// ($XDG_STATE_HOME/vartek, ~/.local/state/vartek); created when missing. Not
// the host program's folder: for a script that is the interpreter's.
std::string ChooseLogDir()
{
    // The choices are tried in order, and a non-empty earlier one wins. XDG_STATE_HOME is used
    // only when it is an absolute path. Example: XDG_STATE_HOME unset and HOME=/home/u give
    // /home/u/.local/state/vartek. The result is empty when nothing applies.
    std::string dir;
    if (const char* env = std::getenv("VARTEK_LOG_DIR"); env && *env)
        dir = env;
    if (dir.empty()) {
        vcom::RegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, RegistryKey, KEY_READ) == ERROR_SUCCESS)
            dir = key.GetString("LogDir").value_or(std::string());
    }
    if (dir.empty()) {
        if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
            dir = std::string(state) + "/vartek";
        else if (const char* home = std::getenv("HOME"); home && *home)
            dir = std::string(home) + "/.local/state/vartek";
    }
    if (!dir.empty()) {
        std::error_code ec;
        // A failure to create the folder is ignored through ec, and the folder is still returned.
        std::filesystem::create_directories(dir, ec);
    }
    return dir;
}

// An event argument from a record field: integers zero-extended or as stored.
TVartekEventArg I4(int64_t v)
{
    // The value is narrowed to LONG by a plain cast.
    return TVartekEventArg::I4(static_cast<LONG>(v));
}
TVartekEventArg R8(double v)
{
    return TVartekEventArg::R8(v);
}
TVartekEventArg Text(const std::string& ansi)
{
    return TVartekEventArg::Str(Cp1251ToUtf16(ansi));
}

// Raises the COM event; conversion and firing errors stay here.
template <class MakeArgs>
void FireSafe(TEvents_VartekEasyInterface& events, DISPID dispid, MakeArgs make)
{
    // Checking HasSinks first means no arguments are built and no text is converted when nobody
    // listens. Any exception is swallowed, because it would otherwise leave through the protocol
    // component's callback.
    try {
        if (!events.HasSinks())
            return;
        std::vector<TVartekEventArg> args = make();
        events.Fire(dispid, args.data(), static_cast<int>(args.size()));
    } catch (...) {
    }
}

// An event without a request reports code 0.
int RequestCode(TVartekRequest* request)
{
    return request ? request->GetCode() : 0;
}

}  // namespace

// ---- creation, identity and lifetime ----

HRESULT TVartekEasyInterfaceImpl::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // For an aggregated object only the inner IUnknown may be asked for.
    if (outer && riid != IID_IUnknown)
        return CLASS_E_NOAGGREGATION;
    TVartekEasyInterfaceImpl* object = nullptr;
    try {
        object = new TVartekEasyInterfaceImpl(outer);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
    // The temporary reference keeps the new object alive across QueryInterface. The matching
    // Release leaves the caller holding only the reference that QueryInterface added.
    object->Inner.AddRef();
    HRESULT hr = object->Inner.QueryInterface(riid, ppv);
    object->Inner.Release();
    return hr;
}

// Outer is the controlling unknown: the aggregator when one is given, else this object's own inner
// unknown. RunTick and OwnTimerTick hold Outer to keep the object alive. Events gets this object
// as its container, so its references count here.
TVartekEasyInterfaceImpl::TVartekEasyInterfaceImpl(IUnknown* outer)
    : Outer(outer ? outer : &Inner), Registry(std::make_unique<TVartekList>()),
      VartekInt(std::make_unique<TVartekInt>()), Sessions(std::make_unique<TVartekSessionList>()), Events(this)
{
    Inner.Owner = this;
    VartekInt->SetList(Registry.get());
    VartekInt->SetLogDir(ChooseLogDir());
    BindEvents();
    // The module lock is taken last, once construction has succeeded, and the destructor gives it
    // back.
    VartekModuleLock();
}

TVartekEasyInterfaceImpl::~TVartekEasyInterfaceImpl()
{
    // The timer is killed first so that no tick reaches a half-destroyed object. The component is
    // deactivated and destroyed before Registry, which it was given through SetList. The sinks are
    // released after the component is gone, so no callback can fire into them.
    DestroyTimer();
    VartekInt->SetActive(false);
    VartekInt.reset();
    Registry.reset();
    Sessions.reset();  // pending batches are discarded
    Events.ReleaseAll();
    VartekModuleUnlock();
}

HRESULT TVartekEasyInterfaceImpl::TInner::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // The inner unknown answers IUnknown with itself, which keeps the identity stable under
    // aggregation. IDispatch is answered with the dual interface.
    if (riid == IID_IUnknown)
        *ppv = static_cast<IUnknown*>(this);
    else if (riid == IID_IVartekEasyInterface || riid == IID_IDispatch)
        *ppv = static_cast<IVartekEasyInterface*>(Owner);
    else if (riid == IID_IConnectionPointContainer)
        *ppv = static_cast<IConnectionPointContainer*>(Owner);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Adding the reference through the returned pointer keeps the count of the interface actually
    // handed out.
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
}

ULONG TVartekEasyInterfaceImpl::TInner::AddRef()
{
    return ++Owner->Refs;
}

ULONG TVartekEasyInterfaceImpl::TInner::Release()
{
    // The count lives in the owner. Reaching zero deletes the owner and this inner object with it,
    // so nothing is touched after the delete.
    ULONG left = --Owner->Refs;
    if (left == 0)
        delete Owner;
    return left;
}

// ---- IDispatch ----

HRESULT TVartekEasyInterfaceImpl::GetTypeInfoCount(UINT* pctinfo)
{
    return vcom::DispTable::GetTypeInfoCount(pctinfo);
}

HRESULT TVartekEasyInterfaceImpl::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo)
{
    return vcom::DispTable::GetTypeInfo(iTInfo, lcid, ppTInfo);
}

HRESULT TVartekEasyInterfaceImpl::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                DISPID* rgDispId)
{
    return VartekEasyInterfaceTypeInfo().GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
}

HRESULT TVartekEasyInterfaceImpl::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                         UINT* puArgErr)
{
    // IsOnline's Status is an [out] parameter; script hosts that expect it
    // as the result pass the Id alone.
    if (dispIdMember == VARTEK_DISPID_IsOnline && riid == IID_NULL && pDispParams && pDispParams->cArgs == 1 &&
        pDispParams->cNamedArgs == 0 && pDispParams->rgvarg && (wFlags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
        return InvokeIsOnline(pDispParams, pVarResult, puArgErr);
    return VartekEasyInterfaceTypeInfo().Invoke(static_cast<IVartekEasyInterface*>(this), dispIdMember, riid, lcid,
                                                wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
}

HRESULT TVartekEasyInterfaceImpl::InvokeIsOnline(DISPPARAMS* params, VARIANT* result, UINT* argErr)
{
    // An argument passed by reference to a VARIANT is unwrapped one level.
    const VARIANT* arg = &params->rgvarg[0];
    if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal)
        arg = arg->pvarVal;
    VARIANT id;
    VariantInit(&id);
    // Example: a BSTR "7" converts to 7. Every conversion failure except overflow is reported as a
    // type mismatch on argument 0.
    HRESULT hr = VariantChangeType(&id, arg, 0, VT_I4);
    if (FAILED(hr)) {
        if (argErr)
            *argErr = 0;
        return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }
    // -2 is what IsOnline writes when the object is inactive or the Id is unknown.
    LONG status = -2;
    IsOnline(id.lVal, &status);
    if (result) {
        // The result is cleared before it is written, so whatever the caller left in it is freed.
        VariantClear(result);
        result->vt = VT_I4;
        result->lVal = status;
    }
    return S_OK;
}

// ---- IConnectionPointContainer ----

HRESULT TVartekEasyInterfaceImpl::EnumConnectionPoints(IEnumConnectionPoints** ppEnum)
{
    // The enumerator's reference on &Events goes to this object's count.
    return VartekEnumConnectionPoints(&Events, ppEnum);
}

HRESULT TVartekEasyInterfaceImpl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    if (!ppCP)
        return E_POINTER;
    *ppCP = nullptr;
    // Only the events dispinterface has a point, and the AddRef on Events raises the object's own
    // count.
    if (riid != DIID_IVartekEasyInterfaceEvents)
        return CONNECT_E_NOCONNECTION;
    *ppCP = &Events;
    Events.AddRef();
    return S_OK;
}

// ---- events ----

void TVartekEasyInterfaceImpl::BindEvents()
{
    // The callbacks capture Events by reference. The destructor destroys VartekInt before Events
    // goes, so no callback can outlive the connection point.
    TVartekEvents& ev = VartekInt->Events;
    TEvents_VartekEasyInterface& sinks = Events;
    ev.OnComm = [&sinks](TVartekPoller*, int id, int online) {
        FireSafe(sinks, VARTEK_DISPID_OnComm, [&] { return std::vector{I4(id), I4(online)}; });
    };
    ev.OnState = [&sinks](TVartekPoller*, int id, TVartekState s) {
        FireSafe(sinks, VARTEK_DISPID_OnState, [&] {
            // IOStat and IOStatEx travel packed into one I4, with IOStatEx shifted into the high
            // 16 bits. Example: IOStat 0x0012 and IOStatEx 0x0003 give 0x00030012.
            return std::vector{I4(id),         I4(s.CSW),        I4(s.IOStat | (uint32_t(s.IOStatEx) << 16)),
                               I4(s.RdrMode1), I4(s.RdrMode2),   I4(s.RdrMode3),
                               I4(s.RdrMode4), I4(s.FirstEvent), I4(s.LastEvent)};
        });
    };
    ev.OnEvent = [&sinks](TVartekPoller*, int id, TVartekEvent e) {
        FireSafe(sinks, VARTEK_DISPID_OnEvent, [&] {
            // The event time travels as R8, not as VT_DATE.
            return std::vector{I4(id), I4(e.Sn), R8(e.EvDateTime), I4(e.EvCode), I4(e.Device), I4(e.EvData)};
        });
    };
    ev.OnAccessAck = [&sinks](TVartekPoller*, int id, TVartekAccessAck a) {
        FireSafe(sinks, VARTEK_DISPID_OnAccessAck, [&] {
            return std::vector{I4(id), I4(a.CardNum), I4(a.RdrNum), I4(a.EvCode)};
        });
    };
    ev.OnCell = [&sinks](TVartekPoller*, int id, int cell, TVartekCellData c) {
        FireSafe(sinks, VARTEK_DISPID_OnCell, [&] {
            // Activate and Deactivate travel as R8.
            return std::vector{I4(id),    I4(cell),     I4(c.Flags),  I4(c.CardNum), R8(c.Activate), R8(c.Deactivate),
                               I4(c.PIN), I4(c.TzRdr1), I4(c.TzRdr2), I4(c.TzRdr3),  I4(c.TzRdr4),   I4(c.UseLimit)};
        });
    };
    ev.OnTime = [&sinks](TVartekPoller*, int id, TDateTime dt) {
        FireSafe(sinks, VARTEK_DISPID_OnTime, [&] { return std::vector{I4(id), R8(dt)}; });
    };
    ev.OnHoliday = [&sinks](TVartekPoller*, int id, TVartekHolidayData h) {
        FireSafe(sinks, VARTEK_DISPID_OnHoliday, [&] {
            return std::vector{I4(id), I4(h.HNum), I4(h.Flags), R8(h.HDate)};
        });
    };
    ev.OnTimeZone = [&sinks](TVartekPoller*, int id, TVartekTzData t) {
        FireSafe(sinks, VARTEK_DISPID_OnTimeZone, [&] {
            return std::vector{I4(id),    I4(t.TzNum), I4(t.SH1), I4(t.SM1), I4(t.EH1), I4(t.EM1), I4(t.WM1),
                               I4(t.HM1), I4(t.SH2),   I4(t.SM2), I4(t.EH2), I4(t.EM2), I4(t.WM2), I4(t.HM2),
                               I4(t.SH3), I4(t.SM3),   I4(t.EH3), I4(t.EM3), I4(t.WM3), I4(t.HM3), I4(t.SH4),
                               I4(t.SM4), I4(t.EH4),   I4(t.EM4), I4(t.WM4), I4(t.HM4)};
        });
    };
    ev.OnRdrCfg = [&sinks](TVartekPoller*, int id, TVartekRdrCfgData r) {
        FireSafe(sinks, VARTEK_DISPID_OnRdrCfg, [&] {
            return std::vector{I4(id),       I4(r.RdrNum),     I4(r.Type),        I4(r.Prog),      I4(r.Flags),
                               I4(r.HOTime), I4(r.LockerTime), I4(r.LockerDelay), I4(r.AreaEnter), I4(r.AreaExit)};
        });
    };
    ev.OnCfg = [&sinks](TVartekPoller*, int id, TVartekCfgData c) {
        FireSafe(sinks, VARTEK_DISPID_OnCfg, [&] {
            return std::vector{I4(id),           I4(c.FacilityCode), I4(c.PinDigits),  I4(c.DuressOffs),
                               I4(c.ReaderPres), I4(c.InputPres),    I4(c.InputTypes), I4(c.BroadcastRepeatCount),
                               I4(c.FCFirst),    I4(c.FCCount),      I4(c.CNFirst),    I4(c.CNCount),
                               I4(c.TotalCards), I4(c.TotalEvents)};
        });
    };
    ev.OnLink = [&sinks](TVartekPoller*, int id, TVartekLinkData l) {
        FireSafe(sinks, VARTEK_DISPID_OnLink, [&] {
            return std::vector{I4(id),       I4(l.LinkNum), I4(l.EvCode), I4(l.EvSource),
                               I4(l.Action), I4(l.Object),  I4(l.Data),   I4(l.Filter)};
        });
    };
    ev.OnLocat = [&sinks](TVartekPoller*, int id, int cell, int area) {
        FireSafe(sinks, VARTEK_DISPID_OnLocat, [&] { return std::vector{I4(id), I4(cell), I4(area)}; });
    };
    ev.OnAuth = [&sinks](TVartekPoller*, int id, TVartekAuthData a) {
        FireSafe(sinks, VARTEK_DISPID_OnAuth, [&] {
            // The text goes through Text, from Windows-1251 to UTF-16, and becomes a BSTR inside
            // Fire.
            return std::vector{I4(id), I4(a.AuthNum), I4(a.Level), Text(a.AuthStr)};
        });
    };
    ev.OnIPList = [&sinks](TVartekPoller*, int id, TVartekIpList l) {
        FireSafe(sinks, VARTEK_DISPID_OnIPList, [&] {
            // All eight addresses are sent, whether empty or not, so the event always has nine
            // arguments.
            return std::vector{I4(id),      Text(l.IP1), Text(l.IP2), Text(l.IP3), Text(l.IP4),
                               Text(l.IP5), Text(l.IP6), Text(l.IP7), Text(l.IP8)};
        });
    };
    ev.OnNetCfg = [&sinks](TVartekPoller*, int id, TVartekNetData n) {
        FireSafe(sinks, VARTEK_DISPID_OnNetCfg, [&] {
            return std::vector{I4(id), Text(n.IPAddr), Text(n.SubNet), I4(n.IPPort), I4(n.Reserved), I4(n.Flags)};
        });
    };
    ev.OnOk = [&sinks](TVartekPoller*, int id, TVartekRequest* request) {
        FireSafe(sinks, VARTEK_DISPID_OnOk, [&] { return std::vector{I4(id), I4(RequestCode(request))}; });
    };
    ev.OnError = [&sinks](TVartekPoller*, int id, int error, TVartekRequest* request) {
        FireSafe(sinks, VARTEK_DISPID_OnError, [&] {
            return std::vector{I4(id), I4(error), I4(RequestCode(request))};
        });
    };
    ev.OnVersion = [&sinks](TVartekPoller*, int id, long version) {
        FireSafe(sinks, VARTEK_DISPID_OnVersion, [&] { return std::vector{I4(id), I4(version)}; });
    };
}

// ---- ticks and the own timer ----

void TVartekEasyInterfaceImpl::RefuseDuringTick(const char* what)
{
    // The pollers and their requests are in use below the event handler.
    if (Ticking > 0)
        throw Exception(std::string(what) + " is not allowed in an event handler!");
}

void TVartekEasyInterfaceImpl::RunTick()
{
    // A sink may release its last reference inside an event: keep the object
    // until the tick is over.
    vcom::ComPtr<IUnknown> self(Outer);
    // Ticking goes down on both the normal and the exception path, so a failing tick cannot leave
    // members refused by RefuseDuringTick forever.
    ++Ticking;
    try {
        VartekInt->TimerTick();
    } catch (...) {
        --Ticking;
        throw;
    }
    --Ticking;
}

void TVartekEasyInterfaceImpl::CreateTimer()
{
    // TimerExists records whether the call handed out an id. A zero result leaves the object with
    // no timer.
    TimerId = VcomSetTimer(0, static_cast<UINT>(IntervalMs), &TimerProc, this);
    TimerExists = TimerId != 0;
}

void TVartekEasyInterfaceImpl::DestroyTimer()
{
    if (TimerId != 0)
        VcomKillTimer(TimerId);
    TimerId = 0;
    TimerExists = false;
}

void TVartekEasyInterfaceImpl::TimerProc(void* context, UINT_PTR idEvent)
{
    // context is the this pointer passed to VcomSetTimer in CreateTimer and put_Interval.
    static_cast<TVartekEasyInterfaceImpl*>(context)->OwnTimerTick(idEvent);
}

void TVartekEasyInterfaceImpl::OwnTimerTick(UINT_PTR idEvent)
{
    // A call for an id other than the current one is ignored.
    if (!TimerExists || idEvent != TimerId)
        return;
    vcom::ComPtr<IUnknown> self(Outer);
    // Disabled while it runs, so that a sink pumping messages inside an
    // event cannot start a second tick; the next period starts afterwards.
    VcomKillTimer(TimerId);
    // TimerId 0 while TimerExists stays true marks the timer as suspended for this tick. A handler
    // that calls DestroyTimer clears TimerExists, and then no restart follows below.
    TimerId = 0;
    // Errors are swallowed because a timer callback has no caller to report to.
    try {
        if (Ticking == 0)
            RunTick();
    } catch (...) {
    }
    // A handler may have removed the timer, or replaced it by a running one.
    if (TimerExists && TimerId == 0)
        CreateTimer();
}

// ---- properties ----

HRESULT TVartekEasyInterfaceImpl::get_Active(LONG* Value)
{
    if (!Value)
        return E_POINTER;
    *Value = VartekInt->GetActive() ? 1 : 0;
    return S_OK;
}

HRESULT TVartekEasyInterfaceImpl::put_Active(LONG Value)
{
    return Guard([&] {
        // Switching Active is refused inside a tick, but assigning the value it already has is
        // allowed. Either way the timer is rebuilt.
        if ((Value != 0) != VartekInt->GetActive())
            RefuseDuringTick("Switching Active");
        DestroyTimer();
        VartekInt->SetActive(Value != 0);
        // The own timer runs only while the component is active and OwnTimer is on.
        if (VartekInt->GetActive() && OwnTimerOn)
            CreateTimer();
    });
}

HRESULT TVartekEasyInterfaceImpl::get_Interval(LONG* Value)
{
    if (!Value)
        return E_POINTER;
    *Value = IntervalMs;
    return S_OK;
}

HRESULT TVartekEasyInterfaceImpl::put_Interval(LONG Value)
{
    return Guard([&] {
        // Values outside the range are clamped to MinInterval or MaxInterval. A running timer is
        // rescheduled under its id. While a tick has the timer suspended, the new interval applies
        // when the timer is recreated.
        IntervalMs = std::clamp(Value, MinInterval, MaxInterval);
        if (TimerExists && TimerId != 0)
            VcomSetTimer(TimerId, static_cast<UINT>(IntervalMs), &TimerProc, this);
    });
}

HRESULT TVartekEasyInterfaceImpl::get_OwnTimer(LONG* Value)
{
    if (!Value)
        return E_POINTER;
    *Value = OwnTimerOn ? 1 : 0;
    return S_OK;
}

HRESULT TVartekEasyInterfaceImpl::put_OwnTimer(LONG Value)
{
    return Guard([&] {
        // The timer is always destroyed first and then recreated only if both conditions hold.
        // Turning OwnTimer off therefore also stops a tick from restarting it.
        DestroyTimer();
        OwnTimerOn = Value != 0;
        if (VartekInt->GetActive() && OwnTimerOn)
            CreateTimer();
    });
}

HRESULT TVartekEasyInterfaceImpl::get_MaxError(LONG* Value)
{
    if (!Value)
        return E_POINTER;
    *Value = VartekInt->GetMaxError();
    return S_OK;
}

HRESULT TVartekEasyInterfaceImpl::put_MaxError(LONG Value)
{
    return Guard([&] { VartekInt->SetMaxError(Value); });
}

HRESULT TVartekEasyInterfaceImpl::get_MaxConnect(LONG* Value)
{
    if (!Value)
        return E_POINTER;
    *Value = VartekInt->GetMaxConnect();
    return S_OK;
}

HRESULT TVartekEasyInterfaceImpl::put_MaxConnect(LONG Value)
{
    return Guard([&] { VartekInt->SetMaxConnect(Value); });
}

HRESULT TVartekEasyInterfaceImpl::get_MaxTick(LONG* Value)
{
    if (!Value)
        return E_POINTER;
    *Value = VartekInt->GetMaxTick();
    return S_OK;
}

HRESULT TVartekEasyInterfaceImpl::put_MaxTick(LONG Value)
{
    // The property keeps its published range; the component goes further.
    return Guard([&] { VartekInt->SetMaxTick(VartekPollLimits::Clamp(Value)); });
}

// ---- configuring ----

HRESULT TVartekEasyInterfaceImpl::TimerTick()
{
    // With the own timer the component is driven by it; a tick requested
    // from inside an event would overlap the running one.
    if (OwnTimerOn || Ticking > 0)
        return S_OK;
    // With the own timer on, or inside a tick, the call does nothing and reports success.
    return Guard([&] { RunTick(); });
}

HRESULT TVartekEasyInterfaceImpl::CreateVartek(LONG Id, LONG Addr, LONG Port, LONG ConType, BSTR IPAddr, BSTR Auth)
{
    return Guard([&] {
        if (VartekInt->GetActive())
            throw Exception("Must be inactive!");
        // The entry and the session are built before any list changes, so a failure in conversion
        // or allocation leaves both lists untouched.
        auto entry = std::make_unique<TVartekListItem>(Id, Addr, Port, ConType, Ansi(IPAddr));
        entry->Auth = Ansi(Auth);
        auto session = std::make_unique<TVartekSession>(Id);
        // Both lists hold the same Ids, so a buffer fits wherever an entry does.
        if (Sessions->Find(Id) || Sessions->GetCount() >= TVartekSessionList::MaxItems ||
            !Registry->Add(std::move(entry)))
            throw Exception("Can't create VARTEK!");
        // The session is added only after Registry has accepted the entry, which keeps the two
        // lists in step.
        Sessions->Add(std::move(session));
    });
}

HRESULT TVartekEasyInterfaceImpl::CreatePollers()
{
    return Guard([&] {
        if (VartekInt->GetActive())
            throw Exception("Must be inactive!");
        int basePort = DefaultBasePort;
        int portRange = DefaultPortRange;
        std::optional<std::string> localAddress;
        // COM1..COM16: the device each serial port number stands for.
        std::map<int, std::string> portMap;
        // CaptureFile: pcapng capture of every frame; CaptureAuth 1 keeps
        // the authorization bytes in it.
        std::string captureFile;
        bool captureAuth = false;
        vcom::RegKey key;
        // Every value is optional, and a missing key or value keeps the component's default.
        if (key.Open(HKEY_LOCAL_MACHINE, RegistryKey, KEY_READ) == ERROR_SUCCESS) {
            if (auto v = key.GetDword("BasePort"))
                basePort = static_cast<int32_t>(*v);
            if (auto v = key.GetDword("PortRange"))
                portRange = static_cast<int32_t>(*v);
            // The address the UDP channels bind to; without it they bind to
            // every interface (0.0.0.0).
            localAddress = key.GetString("LocalAddress");
            // A COMn value that is blank after trimming is left out of the map.
            for (int n = 1; n <= 16; ++n)
                if (auto v = key.GetString("COM" + std::to_string(n)); v && !Trim(*v).empty())
                    portMap[n] = Trim(*v);
            if (auto v = key.GetString("CaptureFile"))
                captureFile = Trim(*v);
            if (auto v = key.GetDword("CaptureAuth"))
                captureAuth = *v != 0;
            key.Close();
        }
        // The port map is set on TXCommPort before the pollers are created. It is set even when
        // empty, which replaces any earlier map.
        TXCommPort::SetPortMap(portMap);
        VartekInt->SetBasePort(basePort);
        VartekInt->SetPortRange(portRange);
        if (localAddress && !Trim(*localAddress).empty())
            VartekInt->SetLocalAddress(Trim(*localAddress));
        // Pollers are created before the capture, so the capture's error can be logged through
        // poller 0.
        VartekInt->CreatePollers();
        std::shared_ptr<TVartekCapture> capture;
        if (!captureFile.empty()) {
            capture = TVartekCapture::Open(captureFile, captureAuth, [](const std::string& error) {
                // Write errors of the capture are reported on stderr.
                std::fprintf(stderr, "vartek: %s\n", error.c_str());
            });
            // Traffic goes on without it; the log says why.
            if (capture->GetFailed() && VartekInt->GetPollerCount() > 0)
                VartekInt->GetPoller(0)->Log(capture->GetError());
        }
        // The capture is set even when none is configured, which replaces any capture set earlier.
        VartekInt->SetCapture(capture);
    });
}

HRESULT TVartekEasyInterfaceImpl::Clear()
{
    return Guard([&] {
        // The component is deactivated before any list is cleared, and it is cleared before
        // Registry, whose entries it works on.
        RefuseDuringTick("Clear");
        VartekInt->SetActive(false);
        VartekInt->Clear();
        Registry->Clear();
        Sessions->Clear();
    });
}

HRESULT TVartekEasyInterfaceImpl::IsOnline(LONG Id, LONG* Status)
{
    if (!Status)
        return E_POINTER;
    // -2 is reported while the object is inactive or when the Id is unknown, and otherwise the
    // entry's Online value.
    TVartekListItem* entry = VartekInt->GetActive() ? Registry->Find(Id) : nullptr;
    *Status = entry ? entry->Online : -2;
    return S_OK;
}

// ---- requests ----

TVartekListItem* TVartekEasyInterfaceImpl::ActiveEntry(LONG Id)
{
    // All request members go through this check, so requests are refused while the object is
    // inactive.
    if (!VartekInt->GetActive())
        throw Exception("Must be active!");
    TVartekListItem* entry = Registry->Find(Id);
    if (!entry)
        throw Exception("VARTEK not found!");
    return entry;
}

TVartekSession* TVartekEasyInterfaceImpl::SessionOf(LONG Id)
{
    TVartekSession* session = Sessions->Find(Id);
    if (!session)
        throw Exception("VARTEK session not found!");
    return session;
}

template <class Build>
HRESULT TVartekEasyInterfaceImpl::Direct(LONG Id, Build build)
{
    return Guard([&] {
        TVartekListItem* entry = ActiveEntry(Id);
        // The request is addressed with the entry's Addr and Auth. If build throws, the unique_ptr
        // discards the request before anything is queued.
        auto request = std::make_unique<TVartekRequest>(entry->Addr, entry->Auth);
        build(*request);
        entry->Enqueue(std::move(request));
    });
}

template <class Append>
HRESULT TVartekEasyInterfaceImpl::Batched(LONG Id, Append append)
{
    return Guard([&] {
        TVartekListItem* entry = ActiveEntry(Id);
        // The session is looked up only after the entry check, so an unknown Id reports "VARTEK
        // not found!" first.
        append(*SessionOf(Id), entry);
    });
}

template <class Build>
HRESULT TVartekEasyInterfaceImpl::SingleRecord(LONG Id, int command, Build build)
{
    return Guard([&] {
        TVartekListItem* entry = ActiveEntry(Id);
        TVartekSession& session = *SessionOf(Id);
        // Records already batched are sent first, so a single-record command never overtakes
        // earlier writes for the same controller.
        session.SendBatch(entry);
        // A record refused half-way must not leave bytes for the next batch.
        session.Reset();
        try {
            build(*session.Data);
            auto request = std::make_unique<TVartekRequest>(entry->Addr, entry->Auth);
            const TVartekData* data = session.Data.get();
            // Any command other than SetCfg and SetNetCfg is sent as SetIPList.
            if (command == VartekCmd::SetCfg)
                request->SetCfg(data);
            else if (command == VartekCmd::SetNetCfg)
                request->SetNetCfg(data);
            else
                request->SetIPList(data);
            entry->Enqueue(std::move(request));
        } catch (...) {
            session.Reset();
            throw;
        }
        // The session is reset after the request is built, so session.Data is empty for the next
        // batch.
        session.Reset();
    });
}

HRESULT TVartekEasyInterfaceImpl::Flush(LONG Id)
{
    // Sends whatever the session holds for the controller.
    return Batched(Id, [](TVartekSession& s, TVartekListItem* e) { s.SendBatch(e); });
}

HRESULT TVartekEasyInterfaceImpl::GetEvents(LONG Id, LONG StartSn, LONG Count)
{
    return Direct(Id, [&](TVartekRequest& r) { r.GetEvents(StartSn, Count); });
}

HRESULT TVartekEasyInterfaceImpl::AccessControl(LONG Id, LONG CardNum, LONG RdrNum, LONG AccCode)
{
    return Direct(Id, [&](TVartekRequest& r) { r.AccessControl(CardNum, RdrNum, AccCode); });
}

HRESULT TVartekEasyInterfaceImpl::MaskInputs(LONG Id, LONG Inp1, LONG Inp2, LONG Inp3, LONG Inp4)
{
    return Direct(Id, [&](TVartekRequest& r) { r.MaskInputs(Inp1, Inp2, Inp3, Inp4); });
}

HRESULT TVartekEasyInterfaceImpl::RelayControl(LONG Id, LONG Cmd, LONG RelNum, LONG PulseDuration)
{
    return Direct(Id, [&](TVartekRequest& r) { r.RelayCtl(Cmd, RelNum, PulseDuration); });
}

HRESULT TVartekEasyInterfaceImpl::SetRdrModes(LONG Id, LONG RdrMode1, LONG RdrMode2, LONG RdrMode3, LONG RdrMode4)
{
    return Direct(Id, [&](TVartekRequest& r) { r.SetRdrModes(RdrMode1, RdrMode2, RdrMode3, RdrMode4); });
}

HRESULT TVartekEasyInterfaceImpl::GetCells(LONG Id, LONG CellNum, LONG Count)
{
    return Direct(Id, [&](TVartekRequest& r) { r.GetCells(CellNum, Count); });
}

HRESULT TVartekEasyInterfaceImpl::SetCell(LONG Id, LONG CellNum, LONG Flags, LONG CardNum, DATE Activate,
                                          DATE Deactivate, LONG PIN, LONG TzRdr1, LONG TzRdr2, LONG TzRdr3, LONG TzRdr4,
                                          LONG UseLimit)
{
    return Batched(Id, [&](TVartekSession& s, TVartekListItem* e) {
        // Flags are truncated to 8 bits: 0x1FF is sent as 0xFF.
        s.AppendCell(e, CellNum, static_cast<uint8_t>(Flags), CardNum, Activate, Deactivate, PIN, TzRdr1, TzRdr2,
                     TzRdr3, TzRdr4, UseLimit);
    });
}

HRESULT TVartekEasyInterfaceImpl::GetTime(LONG Id)
{
    return Direct(Id, [](TVartekRequest& r) { r.GetTime(); });
}

HRESULT TVartekEasyInterfaceImpl::SetTime(LONG Id, DATE Value)
{
    return Direct(Id, [&](TVartekRequest& r) { r.SetTime(Value); });
}

HRESULT TVartekEasyInterfaceImpl::GetHolidays(LONG Id, LONG HNum)
{
    return Direct(Id, [&](TVartekRequest& r) { r.GetHolidays(HNum); });
}

HRESULT TVartekEasyInterfaceImpl::SetHoliday(LONG Id, LONG HNum, LONG Flags, DATE HDate)
{
    return Batched(Id, [&](TVartekSession& s, TVartekListItem* e) {
        s.AppendRecord(e, skHolidays,
                       [&](TVartekData& d) { return d.AddHoliday(HNum, static_cast<uint8_t>(Flags), HDate); });
    });
}

HRESULT TVartekEasyInterfaceImpl::GetTimeZone(LONG Id, LONG TzNum)
{
    return Direct(Id, [&](TVartekRequest& r) { r.GetTimeZone(TzNum); });
}

HRESULT TVartekEasyInterfaceImpl::SetTimeZone(LONG Id, LONG TzNum, LONG SH1, LONG SM1, LONG EH1, LONG EM1, LONG WM1,
                                              LONG HM1, LONG SH2, LONG SM2, LONG EH2, LONG EM2, LONG WM2, LONG HM2,
                                              LONG SH3, LONG SM3, LONG EH3, LONG EM3, LONG WM3, LONG HM3, LONG SH4,
                                              LONG SM4, LONG EH4, LONG EM4, LONG WM4, LONG HM4)
{
    // The 24 values follow period order 1 to 4, and within each period the order SH, SM, EH, EM,
    // WM, HM.
    const int values[24] = {SH1, SM1, EH1, EM1, WM1, HM1, SH2, SM2, EH2, EM2, WM2, HM2,
                            SH3, SM3, EH3, EM3, WM3, HM3, SH4, SM4, EH4, EM4, WM4, HM4};
    return Batched(Id, [&](TVartekSession& s, TVartekListItem* e) {
        s.AppendRecord(e, skTimeZones, [&](TVartekData& d) { return d.AddTimeZone(TzNum, values); });
    });
}

HRESULT TVartekEasyInterfaceImpl::GetRdrCfg(LONG Id, LONG RdrNum)
{
    return Direct(Id, [&](TVartekRequest& r) { r.GetRdrCfg(RdrNum); });
}

HRESULT TVartekEasyInterfaceImpl::SetRdrCfg(LONG Id, LONG RdrNum, LONG Type, LONG Prog, LONG Flags, LONG HOTime,
                                            LONG LockerTime, LONG LockerDelay, LONG AreaEnter, LONG AreaExit)
{
    return Batched(Id, [&](TVartekSession& s, TVartekListItem* e) {
        s.AppendRecord(e, skReaders, [&](TVartekData& d) {
            return d.AddReader(RdrNum, Type, Prog, Flags, HOTime, LockerTime, LockerDelay, AreaEnter, AreaExit);
        });
    });
}

HRESULT TVartekEasyInterfaceImpl::GetCfg(LONG Id)
{
    return Direct(Id, [](TVartekRequest& r) { r.GetCfg(); });
}

HRESULT TVartekEasyInterfaceImpl::SetCfg(LONG Id, LONG FacilityCode, LONG PinDigits, LONG DuressOffs, LONG ReaderPres,
                                         LONG InputPres, LONG InputTypes, LONG BroadcastRepeatCount, LONG FCFirst,
                                         LONG FCCount, LONG CNFirst, LONG CNCount, LONG TotalCards, LONG TotalEvents)
{
    return SingleRecord(Id, VartekCmd::SetCfg, [&](TVartekData& d) {
        d.AddConfig(FacilityCode, PinDigits, DuressOffs, ReaderPres, InputPres, InputTypes, BroadcastRepeatCount,
                    FCFirst, FCCount, CNFirst, CNCount, TotalCards, TotalEvents);
    });
}

HRESULT TVartekEasyInterfaceImpl::GetNetCfg(LONG Id)
{
    return Direct(Id, [](TVartekRequest& r) { r.GetNetCfg(); });
}

HRESULT TVartekEasyInterfaceImpl::SetNetCfg(LONG Id, BSTR IPAddr, BSTR SubNet, LONG IPPort, LONG Reserved, LONG Flags)
{
    return SingleRecord(Id, VartekCmd::SetNetCfg,
                        [&](TVartekData& d) { d.AddNet(Ansi(IPAddr), Ansi(SubNet), IPPort, Reserved, Flags); });
}

HRESULT TVartekEasyInterfaceImpl::GetLink(LONG Id, LONG LinkNum)
{
    return Direct(Id, [&](TVartekRequest& r) { r.GetLink(LinkNum); });
}

HRESULT TVartekEasyInterfaceImpl::SetLink(LONG Id, LONG LinkNum, LONG EvCode, LONG EvSource, LONG Action, LONG Object,
                                          LONG Data, LONG Filter)
{
    return Batched(Id, [&](TVartekSession& s, TVartekListItem* e) {
        s.AppendRecord(e, skLinks, [&](TVartekData& d) {
            return d.AddLink(LinkNum, EvCode, EvSource, Action, Object, Data, Filter);
        });
    });
}

HRESULT TVartekEasyInterfaceImpl::GetLocat(LONG Id, LONG CellNum)
{
    return Direct(Id, [&](TVartekRequest& r) { r.GetLocat(CellNum); });
}

HRESULT TVartekEasyInterfaceImpl::SetLocat(LONG Id, LONG CellNum, LONG AreaNum)
{
    // Only the low 8 bits of the area are sent: 300 is sent as 44.
    return Direct(Id, [&](TVartekRequest& r) { r.SetLocat(CellNum, AreaNum & 0xFF); });
}

HRESULT TVartekEasyInterfaceImpl::GetAuth(LONG Id, LONG AuthNum)
{
    return Direct(Id, [&](TVartekRequest& r) { r.GetAuth(AuthNum); });
}

HRESULT TVartekEasyInterfaceImpl::SetAuth(LONG Id, LONG AuthNum, LONG Level, BSTR AuthStr)
{
    // The text is converted once, before the batch call, and the record lambda captures it by
    // reference.
    const std::string text = Ansi(AuthStr);
    return Batched(Id, [&](TVartekSession& s, TVartekListItem* e) {
        s.AppendRecord(e, skAuths, [&](TVartekData& d) { return d.AddAuth(AuthNum, Level, text); });
    });
}

HRESULT TVartekEasyInterfaceImpl::GetIPList(LONG Id)
{
    return Direct(Id, [](TVartekRequest& r) { r.GetIPList(); });
}

HRESULT TVartekEasyInterfaceImpl::SetIPList(LONG Id, BSTR IP1, BSTR IP2, BSTR IP3, BSTR IP4, BSTR IP5, BSTR IP6,
                                            BSTR IP7, BSTR IP8)
{
    return SingleRecord(Id, VartekCmd::SetIPList, [&](TVartekData& d) {
        // The eight addresses are appended in order, and a null BSTR adds an empty text.
        for (BSTR ip : {IP1, IP2, IP3, IP4, IP5, IP6, IP7, IP8})
            d.AddIPList(Ansi(ip));
    });
}

HRESULT TVartekEasyInterfaceImpl::Restart(LONG Id, LONG Type)
{
    return Direct(Id, [&](TVartekRequest& r) { r.Restart(Type); });
}

HRESULT TVartekEasyInterfaceImpl::GetVersion(LONG Id)
{
    return Direct(Id, [](TVartekRequest& r) { r.GetVersion(); });
}

// ---- seams ----

namespace {

TVartekEasyInterfaceImpl* ImplOf(IUnknown* object)
{
    IVartekEasyInterface* itf = nullptr;
    // A null object, or one without the interface, yields null.
    if (!object || FAILED(object->QueryInterface(IID_IVartekEasyInterface, reinterpret_cast<void**>(&itf))))
        return nullptr;
    // The reference from QueryInterface is dropped at once. The returned pointer is borrowed and
    // stays valid only while the caller holds its own reference to object.
    itf->Release();
    return static_cast<TVartekEasyInterfaceImpl*>(itf);
}

}  // namespace

void VartekSetTransportFactory(IUnknown* object, TVartekTransportFactory factory)
{
    // A call for an object without the interface is ignored.
    if (auto* impl = ImplOf(object))
        impl->Component().SetTransportFactory(std::move(factory));
}

// Passes the address straight to the component and skips the registry's LocalAddress value.
void VartekSetLocalAddress(IUnknown* object, const std::string& address)
{
    if (auto* impl = ImplOf(object))
        impl->Component().SetLocalAddress(address);
}

std::string VartekLogDir(IUnknown* object)
{
    auto* impl = ImplOf(object);
    // An object without the interface gives an empty string.
    return impl ? impl->Component().GetLogDir() : std::string();
}
