/* VartekControl: client header of the VARTEK automation server.
 *
 * The class VartekEasyInterface (ProgID "VartekControl.VartekEasyInterface")
 * exposes the dual interface IVartekEasyInterface and fires the events of the
 * dispinterface IVartekEasyInterfaceEvents. Include this header to call the
 * server early-bound (through the vtable) or to find its dispids; it needs
 * only the public headers of the COM runtime layer and works from C (C11)
 * and C++.
 *
 * Every "long" is 32 bits, dates are automation dates (days since
 * 30 December 1899, the fraction being the time of day), texts are BSTRs.
 * Members that fail return DISP_E_EXCEPTION and leave the message in the
 * thread's error information (GetErrorInfo).
 */
#ifndef VARTEK_CONTROL_H
#define VARTEK_CONTROL_H

#include "Comtypes.h"
#include "Cominterfaces.h"

/* Identifiers of the type library. */
#define VARTEK_CONTROL_PROGID "VartekControl.VartekEasyInterface"
/* Version of the type library that the identifiers below belong to, major and minor; it goes
   together with LIBID_VartekControl. */
#define VARTEK_CONTROL_LIB_MAJOR 1
#define VARTEK_CONTROL_LIB_MINOR 0

#ifdef __cplusplus
/* In C++ each GUID is an inline constexpr variable, so every translation unit that includes the
   header refers to one and the same object and no source file has to hold the definition. */
#define VARTEK_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};
#else
/* In C each translation unit gets its own static copy of every GUID, so two units may see
   different addresses for the same identifier; compare GUIDs by their contents, never by pointer. */
#define VARTEK_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    static const GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};
#endif

/* {3E1C5A07-6B2D-4F90-8C1E-5D7A9B2C4E61} */
VARTEK_DEFINE_GUID(LIBID_VartekControl, 0x3E1C5A07, 0x6B2D, 0x4F90, 0x8C, 0x1E, 0x5D, 0x7A, 0x9B, 0x2C, 0x4E, 0x61)
/* {A0B7C2D9-5E13-4B6F-9A28-71C3E0F45D8B} */
VARTEK_DEFINE_GUID(IID_IVartekEasyInterface, 0xA0B7C2D9, 0x5E13, 0x4B6F, 0x9A, 0x28, 0x71, 0xC3, 0xE0, 0xF4, 0x5D, 0x8B)
/* {C95E0A31-27B8-4D4C-B6F1-0E83D2A7596C} */
VARTEK_DEFINE_GUID(DIID_IVartekEasyInterfaceEvents, 0xC95E0A31, 0x27B8, 0x4D4C, 0xB6, 0xF1, 0x0E, 0x83, 0xD2, 0xA7,
                   0x59, 0x6C)
/* {5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48} */
VARTEK_DEFINE_GUID(CLSID_VartekEasyInterface, 0x5F2A9D64, 0xE07C, 0x4A1B, 0x8D, 0x35, 0xB9, 0xC6, 0x10, 0x7E, 0x2F,
                   0x48)

#undef VARTEK_DEFINE_GUID

/* Dispids of IVartekEasyInterface (properties share one dispid for get and put). */
enum VartekEasyInterfaceDispid {
    /* The dispids run from 1 to 41 without gaps, in the order of the vtable members below; a
       property uses one dispid for reading and writing, so reading Active late-bound is Invoke
       with dispid 1 and a property-get flag, and writing it is dispid 1 with a property-put flag. */
    VARTEK_DISPID_Active = 1,
    VARTEK_DISPID_Interval = 2,
    VARTEK_DISPID_OwnTimer = 3,
    VARTEK_DISPID_TimerTick = 4,
    VARTEK_DISPID_CreateVartek = 5,
    VARTEK_DISPID_CreatePollers = 6,
    VARTEK_DISPID_Clear = 7,
    VARTEK_DISPID_Flush = 8,
    VARTEK_DISPID_GetEvents = 9,
    VARTEK_DISPID_AccessControl = 10,
    VARTEK_DISPID_MaskInputs = 11,
    VARTEK_DISPID_RelayControl = 12,
    VARTEK_DISPID_SetRdrModes = 13,
    VARTEK_DISPID_GetCells = 14,
    VARTEK_DISPID_SetCell = 15,
    VARTEK_DISPID_GetTime = 16,
    VARTEK_DISPID_SetTime = 17,
    VARTEK_DISPID_GetHolidays = 18,
    VARTEK_DISPID_SetHoliday = 19,
    VARTEK_DISPID_GetTimeZone = 20,
    VARTEK_DISPID_SetTimeZone = 21,
    VARTEK_DISPID_GetRdrCfg = 22,
    VARTEK_DISPID_SetRdrCfg = 23,
    VARTEK_DISPID_GetCfg = 24,
    VARTEK_DISPID_SetCfg = 25,
    VARTEK_DISPID_GetNetCfg = 26,
    VARTEK_DISPID_SetNetCfg = 27,
    VARTEK_DISPID_GetLink = 28,
    VARTEK_DISPID_SetLink = 29,
    VARTEK_DISPID_GetLocat = 30,
    VARTEK_DISPID_SetLocat = 31,
    VARTEK_DISPID_GetAuth = 32,
    VARTEK_DISPID_SetAuth = 33,
    VARTEK_DISPID_GetIPList = 34,
    VARTEK_DISPID_SetIPList = 35,
    VARTEK_DISPID_Restart = 36,
    /* IsOnline and the property gets are the only members with an out parameter; the Get...
       members return only an HRESULT, and the event list below has an event with the fields of
       each Set... member, such as OnCell for SetCell. */
    VARTEK_DISPID_IsOnline = 37,
    VARTEK_DISPID_MaxError = 38,
    VARTEK_DISPID_MaxConnect = 39,
    VARTEK_DISPID_MaxTick = 40,
    VARTEK_DISPID_GetVersion = 41
};

/* Dispids of the events of IVartekEasyInterfaceEvents. Arguments arrive by
 * value, last parameter first: integers as VT_I4, dates as VT_R8 (automation
 * dates), texts as VT_BSTR. */
enum VartekEasyInterfaceEventDispid {
    /* Arguments sit in DISPPARAMS in reverse order, so for OnComm rgvarg[0] is Status and
       rgvarg[1] is Id; Id is the first declared argument of every event. */
    VARTEK_DISPID_OnComm = 1,      /* Id, Status */
    VARTEK_DISPID_OnState = 2,     /* Id, CSW, IOStat, RdrMode1..RdrMode4, FirstEvent, LastEvent */
    /* EvDateTime arrives as VT_R8, not VT_DATE, so a handler reads the double and treats it as an
       automation date: 2.5 is noon on 1 January 1900. */
    VARTEK_DISPID_OnEvent = 3,     /* Id, Sn, EvDateTime (R8), EvCode, Device, EvData */
    VARTEK_DISPID_OnAccessAck = 4, /* Id, CardNum, RdrNum, EvCode */
    /* OnCell has 12 arguments, so rgvarg[11] is Id and rgvarg[0] is UseLimit; the order matches
       the parameters of SetCell. */
    VARTEK_DISPID_OnCell = 5,      /* Id, CellNum, Flags, CardNum, Activate (R8), Deactivate (R8), PIN,
                                      TzRdr1..TzRdr4, UseLimit */
    VARTEK_DISPID_OnTime = 6,      /* Id, Value (R8) */
    VARTEK_DISPID_OnHoliday = 7,   /* Id, HNum, Flags, HDate (R8) */
    /* Id and TzNum are followed by four groups of six values (SH, SM, EH, EM, WM, HM), 26
       arguments in all: rgvarg[25] is Id and rgvarg[0] is HM4. */
    VARTEK_DISPID_OnTimeZone = 8,  /* Id, TzNum, SH1, SM1, EH1, EM1, WM1, HM1, ... HM4 */
    VARTEK_DISPID_OnRdrCfg = 9,    /* Id, RdrNum, Type, Prog, Flags, HOTime, LockerTime, LockerDelay, AreaEnter,
                                      AreaExit */
    VARTEK_DISPID_OnCfg = 10,      /* Id, FacilityCode, PinDigits, DuressOffs, ReaderPres, InputPres, InputTypes,
                                      BroadcastRepeatCount, FCFirst, FCCount, CNFirst, CNCount, TotalCards,
                                      TotalEvents */
    VARTEK_DISPID_OnLink = 11,     /* Id, LinkNum, EvCode, EvSource, Action, Object, Data, Filter */
    VARTEK_DISPID_OnLocat = 12,    /* Id, CellNum, AreaNum */
    VARTEK_DISPID_OnAuth = 13,     /* Id, AuthNum, Level, AuthStr (BSTR) */
    /* Nine arguments: rgvarg[8] is Id and rgvarg[0] is IP8; under the usual automation rule the
       BSTRs belong to the caller of Invoke, so a handler copies them and does not free them. */
    VARTEK_DISPID_OnIPList = 14,   /* Id, IP1..IP8 (BSTR) */
    VARTEK_DISPID_OnNetCfg = 15,   /* Id, IPAddr (BSTR), SubNet (BSTR), IPPort, Reserved, Flags */
    VARTEK_DISPID_OnOk = 16,       /* Id, RequestCode */
    /* OnOk and OnError both end with RequestCode, so rgvarg[0] is RequestCode in both, while Id is
       rgvarg[1] for OnOk and rgvarg[2] for OnError. */
    VARTEK_DISPID_OnError = 17,    /* Id, ErrCode, RequestCode */
    VARTEK_DISPID_OnVersion = 18   /* Id, Version */
};

#ifdef __cplusplus

/* The dual interface: IUnknown, IDispatch, then the members in dispid order,
 * a property's get before its put. */
struct IVartekEasyInterface : IDispatch {
    /* The slots follow the three of IUnknown and the four of IDispatch, so get_Active is slot 7
       counting from 0; moving or inserting a declaration shifts every later slot and must be done
       the same way in the C table below. */
    virtual HRESULT get_Active(LONG* Value) = 0;
    virtual HRESULT put_Active(LONG Value) = 0;
    virtual HRESULT get_Interval(LONG* Value) = 0;
    virtual HRESULT put_Interval(LONG Value) = 0;
    virtual HRESULT get_OwnTimer(LONG* Value) = 0;
    virtual HRESULT put_OwnTimer(LONG Value) = 0;
    virtual HRESULT TimerTick() = 0;
    /* Id, the first parameter here and in most later members, comes back as the first argument of
       every event, which is how a handler matches an event to its call. */
    virtual HRESULT CreateVartek(LONG Id, LONG Addr, LONG Port, LONG ConType, BSTR IPAddr, BSTR Auth) = 0;
    virtual HRESULT CreatePollers() = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT Flush(LONG Id) = 0;
    virtual HRESULT GetEvents(LONG Id, LONG StartSn, LONG Count) = 0;
    virtual HRESULT AccessControl(LONG Id, LONG CardNum, LONG RdrNum, LONG AccCode) = 0;
    virtual HRESULT MaskInputs(LONG Id, LONG Inp1, LONG Inp2, LONG Inp3, LONG Inp4) = 0;
    virtual HRESULT RelayControl(LONG Id, LONG Cmd, LONG RelNum, LONG PulseDuration) = 0;
    virtual HRESULT SetRdrModes(LONG Id, LONG RdrMode1, LONG RdrMode2, LONG RdrMode3, LONG RdrMode4) = 0;
    virtual HRESULT GetCells(LONG Id, LONG CellNum, LONG Count) = 0;
    /* Activate and Deactivate are automation dates, doubles in the form described at the top. */
    virtual HRESULT SetCell(LONG Id, LONG CellNum, LONG Flags, LONG CardNum, DATE Activate, DATE Deactivate, LONG PIN,
                            LONG TzRdr1, LONG TzRdr2, LONG TzRdr3, LONG TzRdr4, LONG UseLimit) = 0;
    virtual HRESULT GetTime(LONG Id) = 0;
    virtual HRESULT SetTime(LONG Id, DATE Value) = 0;
    virtual HRESULT GetHolidays(LONG Id, LONG HNum) = 0;
    virtual HRESULT SetHoliday(LONG Id, LONG HNum, LONG Flags, DATE HDate) = 0;
    virtual HRESULT GetTimeZone(LONG Id, LONG TzNum) = 0;
    /* Four groups of six values numbered 1 to 4, in the same order as the arguments of OnTimeZone. */
    virtual HRESULT SetTimeZone(LONG Id, LONG TzNum, LONG SH1, LONG SM1, LONG EH1, LONG EM1, LONG WM1, LONG HM1,
                                LONG SH2, LONG SM2, LONG EH2, LONG EM2, LONG WM2, LONG HM2, LONG SH3, LONG SM3,
                                LONG EH3, LONG EM3, LONG WM3, LONG HM3, LONG SH4, LONG SM4, LONG EH4, LONG EM4,
                                LONG WM4, LONG HM4) = 0;
    virtual HRESULT GetRdrCfg(LONG Id, LONG RdrNum) = 0;
    virtual HRESULT SetRdrCfg(LONG Id, LONG RdrNum, LONG Type, LONG Prog, LONG Flags, LONG HOTime, LONG LockerTime,
                              LONG LockerDelay, LONG AreaEnter, LONG AreaExit) = 0;
    virtual HRESULT GetCfg(LONG Id) = 0;
    virtual HRESULT SetCfg(LONG Id, LONG FacilityCode, LONG PinDigits, LONG DuressOffs, LONG ReaderPres, LONG InputPres,
                           LONG InputTypes, LONG BroadcastRepeatCount, LONG FCFirst, LONG FCCount, LONG CNFirst,
                           LONG CNCount, LONG TotalCards, LONG TotalEvents) = 0;
    virtual HRESULT GetNetCfg(LONG Id) = 0;
    virtual HRESULT SetNetCfg(LONG Id, BSTR IPAddr, BSTR SubNet, LONG IPPort, LONG Reserved, LONG Flags) = 0;
    virtual HRESULT GetLink(LONG Id, LONG LinkNum) = 0;
    virtual HRESULT SetLink(LONG Id, LONG LinkNum, LONG EvCode, LONG EvSource, LONG Action, LONG Object, LONG Data,
                            LONG Filter) = 0;
    virtual HRESULT GetLocat(LONG Id, LONG CellNum) = 0;
    virtual HRESULT SetLocat(LONG Id, LONG CellNum, LONG AreaNum) = 0;
    virtual HRESULT GetAuth(LONG Id, LONG AuthNum) = 0;
    virtual HRESULT SetAuth(LONG Id, LONG AuthNum, LONG Level, BSTR AuthStr) = 0;
    virtual HRESULT GetIPList(LONG Id) = 0;
    virtual HRESULT SetIPList(LONG Id, BSTR IP1, BSTR IP2, BSTR IP3, BSTR IP4, BSTR IP5, BSTR IP6, BSTR IP7,
                              BSTR IP8) = 0;
    virtual HRESULT Restart(LONG Id, LONG Type) = 0;
    /* Status must point to a LONG that the caller owns; the answer comes back directly and not
       through an event. */
    virtual HRESULT IsOnline(LONG Id, LONG* Status) = 0;
    virtual HRESULT get_MaxError(LONG* Value) = 0;
    virtual HRESULT put_MaxError(LONG Value) = 0;
    virtual HRESULT get_MaxConnect(LONG* Value) = 0;
    virtual HRESULT put_MaxConnect(LONG Value) = 0;
    virtual HRESULT get_MaxTick(LONG* Value) = 0;
    virtual HRESULT put_MaxTick(LONG Value) = 0;
    virtual HRESULT GetVersion(LONG Id) = 0;
};

#else /* C */

/* In C the interface is a struct holding only a pointer to its function table; a call is written
   p->lpVtbl->Flush(p, id), passing the object again as This. */
typedef struct IVartekEasyInterface IVartekEasyInterface;

/* The entries must keep the C++ order exactly: three IUnknown slots, four IDispatch slots, then
   the members in dispid order with each get before its put, because both languages reach the same
   server table by position. */
typedef struct IVartekEasyInterfaceVtbl {
    /* IUnknown */
    HRESULT (*QueryInterface)(IVartekEasyInterface* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IVartekEasyInterface* This);
    ULONG (*Release)(IVartekEasyInterface* This);
    /* IDispatch */
    HRESULT (*GetTypeInfoCount)(IVartekEasyInterface* This, UINT* pctinfo);
    HRESULT (*GetTypeInfo)(IVartekEasyInterface* This, UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    /* GetIDsOfNames gives late-bound callers the dispids of the enum above for member names. */
    HRESULT(*GetIDsOfNames)
    (IVartekEasyInterface* This, REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId);
    HRESULT(*Invoke)
    (IVartekEasyInterface* This, DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);
    /* IVartekEasyInterface */
    HRESULT (*get_Active)(IVartekEasyInterface* This, LONG* Value);
    HRESULT (*put_Active)(IVartekEasyInterface* This, LONG Value);
    HRESULT (*get_Interval)(IVartekEasyInterface* This, LONG* Value);
    HRESULT (*put_Interval)(IVartekEasyInterface* This, LONG Value);
    HRESULT (*get_OwnTimer)(IVartekEasyInterface* This, LONG* Value);
    HRESULT (*put_OwnTimer)(IVartekEasyInterface* This, LONG Value);
    HRESULT (*TimerTick)(IVartekEasyInterface* This);
    HRESULT(*CreateVartek)
    (IVartekEasyInterface* This, LONG Id, LONG Addr, LONG Port, LONG ConType, BSTR IPAddr, BSTR Auth);
    HRESULT (*CreatePollers)(IVartekEasyInterface* This);
    HRESULT (*Clear)(IVartekEasyInterface* This);
    HRESULT (*Flush)(IVartekEasyInterface* This, LONG Id);
    HRESULT (*GetEvents)(IVartekEasyInterface* This, LONG Id, LONG StartSn, LONG Count);
    HRESULT (*AccessControl)(IVartekEasyInterface* This, LONG Id, LONG CardNum, LONG RdrNum, LONG AccCode);
    HRESULT (*MaskInputs)(IVartekEasyInterface* This, LONG Id, LONG Inp1, LONG Inp2, LONG Inp3, LONG Inp4);
    HRESULT (*RelayControl)(IVartekEasyInterface* This, LONG Id, LONG Cmd, LONG RelNum, LONG PulseDuration);
    HRESULT(*SetRdrModes)
    (IVartekEasyInterface* This, LONG Id, LONG RdrMode1, LONG RdrMode2, LONG RdrMode3, LONG RdrMode4);
    HRESULT (*GetCells)(IVartekEasyInterface* This, LONG Id, LONG CellNum, LONG Count);
    HRESULT(*SetCell)
    (IVartekEasyInterface* This, LONG Id, LONG CellNum, LONG Flags, LONG CardNum, DATE Activate, DATE Deactivate,
     LONG PIN, LONG TzRdr1, LONG TzRdr2, LONG TzRdr3, LONG TzRdr4, LONG UseLimit);
    HRESULT (*GetTime)(IVartekEasyInterface* This, LONG Id);
    HRESULT (*SetTime)(IVartekEasyInterface* This, LONG Id, DATE Value);
    HRESULT (*GetHolidays)(IVartekEasyInterface* This, LONG Id, LONG HNum);
    HRESULT (*SetHoliday)(IVartekEasyInterface* This, LONG Id, LONG HNum, LONG Flags, DATE HDate);
    HRESULT (*GetTimeZone)(IVartekEasyInterface* This, LONG Id, LONG TzNum);
    HRESULT(*SetTimeZone)
    (IVartekEasyInterface* This, LONG Id, LONG TzNum, LONG SH1, LONG SM1, LONG EH1, LONG EM1, LONG WM1, LONG HM1,
     LONG SH2, LONG SM2, LONG EH2, LONG EM2, LONG WM2, LONG HM2, LONG SH3, LONG SM3, LONG EH3, LONG EM3, LONG WM3,
     LONG HM3, LONG SH4, LONG SM4, LONG EH4, LONG EM4, LONG WM4, LONG HM4);
    HRESULT (*GetRdrCfg)(IVartekEasyInterface* This, LONG Id, LONG RdrNum);
    HRESULT(*SetRdrCfg)
    (IVartekEasyInterface* This, LONG Id, LONG RdrNum, LONG Type, LONG Prog, LONG Flags, LONG HOTime, LONG LockerTime,
     LONG LockerDelay, LONG AreaEnter, LONG AreaExit);
    HRESULT (*GetCfg)(IVartekEasyInterface* This, LONG Id);
    HRESULT(*SetCfg)
    (IVartekEasyInterface* This, LONG Id, LONG FacilityCode, LONG PinDigits, LONG DuressOffs, LONG ReaderPres,
     LONG InputPres, LONG InputTypes, LONG BroadcastRepeatCount, LONG FCFirst, LONG FCCount, LONG CNFirst, LONG CNCount,
     LONG TotalCards, LONG TotalEvents);
    HRESULT (*GetNetCfg)(IVartekEasyInterface* This, LONG Id);
    HRESULT(*SetNetCfg)
    (IVartekEasyInterface* This, LONG Id, BSTR IPAddr, BSTR SubNet, LONG IPPort, LONG Reserved, LONG Flags);
    HRESULT (*GetLink)(IVartekEasyInterface* This, LONG Id, LONG LinkNum);
    HRESULT(*SetLink)
    (IVartekEasyInterface* This, LONG Id, LONG LinkNum, LONG EvCode, LONG EvSource, LONG Action, LONG Object, LONG Data,
     LONG Filter);
    HRESULT (*GetLocat)(IVartekEasyInterface* This, LONG Id, LONG CellNum);
    HRESULT (*SetLocat)(IVartekEasyInterface* This, LONG Id, LONG CellNum, LONG AreaNum);
    HRESULT (*GetAuth)(IVartekEasyInterface* This, LONG Id, LONG AuthNum);
    HRESULT (*SetAuth)(IVartekEasyInterface* This, LONG Id, LONG AuthNum, LONG Level, BSTR AuthStr);
    HRESULT (*GetIPList)(IVartekEasyInterface* This, LONG Id);
    HRESULT(*SetIPList)
    (IVartekEasyInterface* This, LONG Id, BSTR IP1, BSTR IP2, BSTR IP3, BSTR IP4, BSTR IP5, BSTR IP6, BSTR IP7,
     BSTR IP8);
    HRESULT (*Restart)(IVartekEasyInterface* This, LONG Id, LONG Type);
    HRESULT (*IsOnline)(IVartekEasyInterface* This, LONG Id, LONG* Status);
    HRESULT (*get_MaxError)(IVartekEasyInterface* This, LONG* Value);
    HRESULT (*put_MaxError)(IVartekEasyInterface* This, LONG Value);
    HRESULT (*get_MaxConnect)(IVartekEasyInterface* This, LONG* Value);
    HRESULT (*put_MaxConnect)(IVartekEasyInterface* This, LONG Value);
    HRESULT (*get_MaxTick)(IVartekEasyInterface* This, LONG* Value);
    HRESULT (*put_MaxTick)(IVartekEasyInterface* This, LONG Value);
    HRESULT (*GetVersion)(IVartekEasyInterface* This, LONG Id);
} IVartekEasyInterfaceVtbl;

/* The object starts with its vtable pointer, and that pointer is all a client can see of it. */
struct IVartekEasyInterface {
    const IVartekEasyInterfaceVtbl* lpVtbl;
};

/* There are 41 dispids, and 6 of them are properties that need a second entry for put, so 41 + 6 =
   47 own slots after 7 inherited ones; every entry is a function pointer of one size, so adding or
   dropping an entry without changing this count stops the build. */
_Static_assert(sizeof(IVartekEasyInterfaceVtbl) == (7 + 47) * sizeof(void*), "IVartekEasyInterface has 47 members");

#endif

#endif
