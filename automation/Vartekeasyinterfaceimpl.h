// The automation object VartekEasyInterface: one interface component, its
// controller registry, the write buffers and an optional own timer, behind
// the dual interface IVartekEasyInterface and one connection point.
#pragma once

#include "Vartekcontrol_tlb.h"

#include <memory>
#include <string>

// Forward declarations are enough here because these types are only held through unique_ptr or
// handed out as pointers and references. The out-of-line destructor must be defined where they are
// complete.
class TVartekInt;
class TVartekList;
class TVartekListItem;
class TVartekSession;
class TVartekSessionList;

// Both base interfaces reach IUnknown through the three forwarding methods below. Callers never
// see TInner directly; it is reached only through Outer or the factory.
class TVartekEasyInterfaceImpl final : public IVartekEasyInterface, public IConnectionPointContainer {
public:
    // Interval bounds in milliseconds. IntervalMs starts at the lower bound, 55.
    static constexpr LONG MinInterval = 55;
    static constexpr LONG MaxInterval = 1000;

    // Class factory semantics: E_POINTER, CLASS_E_NOAGGREGATION, E_OUTOFMEMORY.
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

    // The object's identity and count live in Inner, Outer and Refs. A copy would share Outer and
    // the timer state while keeping a separate count.
    TVartekEasyInterfaceImpl(const TVartekEasyInterfaceImpl&) = delete;
    TVartekEasyInterfaceImpl& operator=(const TVartekEasyInterfaceImpl&) = delete;

    // IUnknown: delegates to the controlling unknown (the outer object when aggregated).
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return Outer->QueryInterface(riid, ppv); }
    // AddRef and Release only forward to Outer. This object's lifetime is therefore decided by
    // whatever Outer names, and Refs changes only through TInner.
    ULONG AddRef() override { return Outer->AddRef(); }
    ULONG Release() override { return Outer->Release(); }

    // IDispatch
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IVartekEasyInterface
    HRESULT get_Active(LONG* Value) override;
    HRESULT put_Active(LONG Value) override;
    HRESULT get_Interval(LONG* Value) override;
    HRESULT put_Interval(LONG Value) override;
    HRESULT get_OwnTimer(LONG* Value) override;
    HRESULT put_OwnTimer(LONG Value) override;
    HRESULT TimerTick() override;
    HRESULT CreateVartek(LONG Id, LONG Addr, LONG Port, LONG ConType, BSTR IPAddr, BSTR Auth) override;
    HRESULT CreatePollers() override;
    HRESULT Clear() override;
    HRESULT Flush(LONG Id) override;
    HRESULT GetEvents(LONG Id, LONG StartSn, LONG Count) override;
    HRESULT AccessControl(LONG Id, LONG CardNum, LONG RdrNum, LONG AccCode) override;
    HRESULT MaskInputs(LONG Id, LONG Inp1, LONG Inp2, LONG Inp3, LONG Inp4) override;
    HRESULT RelayControl(LONG Id, LONG Cmd, LONG RelNum, LONG PulseDuration) override;
    HRESULT SetRdrModes(LONG Id, LONG RdrMode1, LONG RdrMode2, LONG RdrMode3, LONG RdrMode4) override;
    HRESULT GetCells(LONG Id, LONG CellNum, LONG Count) override;
    HRESULT SetCell(LONG Id, LONG CellNum, LONG Flags, LONG CardNum, DATE Activate, DATE Deactivate, LONG PIN,
                    LONG TzRdr1, LONG TzRdr2, LONG TzRdr3, LONG TzRdr4, LONG UseLimit) override;
    HRESULT GetTime(LONG Id) override;
    HRESULT SetTime(LONG Id, DATE Value) override;
    HRESULT GetHolidays(LONG Id, LONG HNum) override;
    HRESULT SetHoliday(LONG Id, LONG HNum, LONG Flags, DATE HDate) override;
    HRESULT GetTimeZone(LONG Id, LONG TzNum) override;
    HRESULT SetTimeZone(LONG Id, LONG TzNum, LONG SH1, LONG SM1, LONG EH1, LONG EM1, LONG WM1, LONG HM1, LONG SH2,
                        LONG SM2, LONG EH2, LONG EM2, LONG WM2, LONG HM2, LONG SH3, LONG SM3, LONG EH3, LONG EM3,
                        LONG WM3, LONG HM3, LONG SH4, LONG SM4, LONG EH4, LONG EM4, LONG WM4, LONG HM4) override;
    HRESULT GetRdrCfg(LONG Id, LONG RdrNum) override;
    HRESULT SetRdrCfg(LONG Id, LONG RdrNum, LONG Type, LONG Prog, LONG Flags, LONG HOTime, LONG LockerTime,
                      LONG LockerDelay, LONG AreaEnter, LONG AreaExit) override;
    HRESULT GetCfg(LONG Id) override;
    HRESULT SetCfg(LONG Id, LONG FacilityCode, LONG PinDigits, LONG DuressOffs, LONG ReaderPres, LONG InputPres,
                   LONG InputTypes, LONG BroadcastRepeatCount, LONG FCFirst, LONG FCCount, LONG CNFirst, LONG CNCount,
                   LONG TotalCards, LONG TotalEvents) override;
    HRESULT GetNetCfg(LONG Id) override;
    HRESULT SetNetCfg(LONG Id, BSTR IPAddr, BSTR SubNet, LONG IPPort, LONG Reserved, LONG Flags) override;
    HRESULT GetLink(LONG Id, LONG LinkNum) override;
    HRESULT SetLink(LONG Id, LONG LinkNum, LONG EvCode, LONG EvSource, LONG Action, LONG Object, LONG Data,
                    LONG Filter) override;
    HRESULT GetLocat(LONG Id, LONG CellNum) override;
    HRESULT SetLocat(LONG Id, LONG CellNum, LONG AreaNum) override;
    HRESULT GetAuth(LONG Id, LONG AuthNum) override;
    HRESULT SetAuth(LONG Id, LONG AuthNum, LONG Level, BSTR AuthStr) override;
    HRESULT GetIPList(LONG Id) override;
    HRESULT SetIPList(LONG Id, BSTR IP1, BSTR IP2, BSTR IP3, BSTR IP4, BSTR IP5, BSTR IP6, BSTR IP7, BSTR IP8) override;
    HRESULT Restart(LONG Id, LONG Type) override;
    HRESULT IsOnline(LONG Id, LONG* Status) override;
    HRESULT get_MaxError(LONG* Value) override;
    HRESULT put_MaxError(LONG Value) override;
    HRESULT get_MaxConnect(LONG* Value) override;
    HRESULT put_MaxConnect(LONG Value) override;
    HRESULT get_MaxTick(LONG* Value) override;
    HRESULT put_MaxTick(LONG Value) override;
    HRESULT GetVersion(LONG Id) override;

    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // Dereferences VartekInt without a check, so it must not be called while VartekInt is empty.
    // The returned reference stays owned by this object.
    TVartekInt& Component() { return *VartekInt; }

private:
    // The non-delegating unknown: owns the reference count.
    struct TInner final : IUnknown {
        // Back pointer that lets the non-delegating unknown reach the enclosing object's Refs and
        // interfaces.
        TVartekEasyInterfaceImpl* Owner = nullptr;
        HRESULT QueryInterface(REFIID riid, void** ppv) override;
        ULONG AddRef() override;
        ULONG Release() override;
    };

    // The constructor and destructor are private, so instances come only from CreateInstance and
    // go away only through the member functions' own release path.
    explicit TVartekEasyInterfaceImpl(IUnknown* outer);
    ~TVartekEasyInterfaceImpl();

    void BindEvents();
    template <class Build>
    HRESULT Direct(LONG Id, Build build);
    template <class Append>
    HRESULT Batched(LONG Id, Append append);
    template <class Build>
    HRESULT SingleRecord(LONG Id, int command, Build build);
    // Both lookups return raw pointers that the caller does not own. The objects stay owned by
    // Registry or Sessions.
    TVartekListItem* ActiveEntry(LONG Id);
    TVartekSession* SessionOf(LONG Id);

    // Ticking counts nesting depth. A call that arrives from an event handler during a tick
    // therefore sees a value above zero.
    void RefuseDuringTick(const char* what);
    void RunTick();
    void CreateTimer();
    void DestroyTimer();
    // A static member gives a plain function pointer with no this, so the context argument must
    // carry the object. OwnTimerTick then does the work with the object's state.
    static void TimerProc(void* context, UINT_PTR idEvent);
    void OwnTimerTick(UINT_PTR idEvent);
    // The parameters mirror Invoke's raw DISPPARAMS, result and argument-error slots. IsOnline is
    // the only non-property method in the interface with an output parameter, Status.
    HRESULT InvokeIsOnline(DISPPARAMS* params, VARIANT* result, UINT* argErr);

    TInner Inner;
    IUnknown* Outer;
    ULONG Refs = 0;

    // Members are destroyed in reverse order of declaration: Events first, then Sessions, then
    // VartekInt, and Registry last. Reordering these lines changes which objects still exist while
    // the others are torn down.
    std::unique_ptr<TVartekList> Registry;
    std::unique_ptr<TVartekInt> VartekInt;
    std::unique_ptr<TVartekSessionList> Sessions;
    // Declared after the three owned objects, so it is constructed after them and destroyed before
    // them.
    TEvents_VartekEasyInterface Events;

    // The period in milliseconds for the own timer. It starts at MinInterval, 55.
    LONG IntervalMs = MinInterval;
    // Only a setting. With OwnTimerOn true and TimerExists false, no timer is running until
    // CreateTimer runs.
    bool OwnTimerOn = true;
    // The own timer exists while TimerExists; TimerId is 0 while it is
    // disabled for the length of its tick.
    bool TimerExists = false;
    UINT_PTR TimerId = 0;
    // Depth of ticks running on this object (events fire inside them).
    int Ticking = 0;
};
