/* The standard interfaces, in vtable slot order, and their identifiers.
 *
 * C++: classes with pure virtual functions only and no virtual destructor, so
 * that the Itanium ABI vtable holds exactly the listed slots in order.
 * C: the same vtables spelled as structs of function pointers taking This.
 * Both forms describe the same binary objects.
 */
#ifndef VARTEK_COMINTERFACES_H
#define VARTEK_COMINTERFACES_H

#include "Comtypes.h"

/* Pairs a connected sink with the cookie that identifies its connection. On x86-64 the 8-byte
   pointer sits at offset 0 and the DWORD at offset 8, and 4 bytes of padding make the struct 16
   bytes; the asserts at the end of the header check this. */
typedef struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
} CONNECTDATA;

#ifdef __cplusplus
/* These forward declarations let the interfaces refer to one another before they are defined;
   IConnectionPoint and IConnectionPointContainer each name the other. ITypeInfo is only declared,
   so it can be used through pointers only. */
struct ITypeInfo;
struct IClassFactory;
struct IConnectionPoint;
struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;
#else
/* In C, the typedefs let the struct names be used without the struct keyword; IUnknown, IDispatch
   and the error-info interfaces get theirs in Comtypes.h. */
typedef struct ITypeInfo ITypeInfo;
typedef struct IClassFactory IClassFactory;
typedef struct IConnectionPoint IConnectionPoint;
typedef struct IConnectionPointContainer IConnectionPointContainer;
typedef struct IEnumConnections IEnumConnections;
typedef struct IEnumConnectionPoints IEnumConnectionPoints;
#endif

/* The identifiers have C linkage, so C and C++ callers both reach the same unmangled symbols. */
VCOM_EXTERN_C_BEGIN
VCOM_API extern const IID IID_NULL;
VCOM_API extern const IID IID_IUnknown;
VCOM_API extern const IID IID_IDispatch;
VCOM_API extern const IID IID_IClassFactory;
VCOM_API extern const IID IID_IConnectionPointContainer;
VCOM_API extern const IID IID_IEnumConnectionPoints;
VCOM_API extern const IID IID_IConnectionPoint;
VCOM_API extern const IID IID_IEnumConnections;
VCOM_API extern const IID IID_IErrorInfo;
VCOM_API extern const IID IID_ICreateErrorInfo;
/* Class of the standard automation marshaler, for ProxyStubClsid32 keys. */
VCOM_API extern const CLSID CLSID_PSOAInterface;
VCOM_EXTERN_C_END

#ifdef __cplusplus

struct IUnknown {
    /* These are slots 0 to 2. Every interface below derives from IUnknown, so each vtable starts
       with these three, in this order. */
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

/* Adds slots 3 to 6 after IUnknown's three. Reordering or inserting a member moves every later
   slot and breaks callers built against the other form. */
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

/* Slots 3 and 4; CreateInstance returns the object through ppvObject as the interface riid asks
   for. */
struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};

/* Next fills up to cConnections entries of rgcd and reports the count through pcFetched. */
struct IEnumConnections : IUnknown {
    virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;
};

/* Advise returns a cookie through pdwCookie, and Unadvise takes that same cookie back;
   EnumConnections yields the same sink and cookie pairs as CONNECTDATA. */
struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};

struct IEnumConnectionPoints : IUnknown {
    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;
};

/* FindConnectionPoint picks a connection point by the IID of its outgoing interface. */
struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};

/* This is the read side of error information; ICreateErrorInfo below sets the same five fields in
   the same order. */
struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;
};

#else /* C */

/* Expands the three IUnknown slots into each C vtable, with This typed as that interface, so calls
   need no cast. The macro is undefined after the last vtable so that it does not leak to
   includers. */
#define VCOM_IUNKNOWN_SLOTS(T)                                          \
    HRESULT (*QueryInterface)(T * This, REFIID riid, void** ppvObject); \
    ULONG (*AddRef)(T * This);                                          \
    ULONG (*Release)(T * This);

/* Each C vtable struct lists exactly the C++ virtual slots in the same order; a call reads
   p->lpVtbl->Release(p). */
typedef struct IUnknownVtbl {
    VCOM_IUNKNOWN_SLOTS(IUnknown)
} IUnknownVtbl;
/* A C object holds only a pointer to its const vtable, which matches the vtable pointer at offset
   0 of the C++ object. */
struct IUnknown {
    const IUnknownVtbl* lpVtbl;
};

/* The member order must match the C++ IDispatch slot by slot, because both forms describe the same
   binary object. */
typedef struct IDispatchVtbl {
    VCOM_IUNKNOWN_SLOTS(IDispatch)
    HRESULT (*GetTypeInfoCount)(IDispatch* This, UINT* pctinfo);
    HRESULT (*GetTypeInfo)(IDispatch* This, UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    HRESULT (*GetIDsOfNames)
    (IDispatch* This, REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId);
    HRESULT (*Invoke)
    (IDispatch* This, DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);
} IDispatchVtbl;
/* The same shape holds for every interface here: one lpVtbl member, typed to that interface's own
   vtable. */
struct IDispatch {
    const IDispatchVtbl* lpVtbl;
};

typedef struct IClassFactoryVtbl {
    VCOM_IUNKNOWN_SLOTS(IClassFactory)
    HRESULT (*CreateInstance)(IClassFactory* This, IUnknown* pUnkOuter, REFIID riid, void** ppvObject);
    HRESULT (*LockServer)(IClassFactory* This, BOOL fLock);
} IClassFactoryVtbl;
/* CreateInstance and LockServer follow the IUnknown slots, as in the C++ class. */
struct IClassFactory {
    const IClassFactoryVtbl* lpVtbl;
};

typedef struct IEnumConnectionsVtbl {
    VCOM_IUNKNOWN_SLOTS(IEnumConnections)
    HRESULT (*Next)(IEnumConnections* This, ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched);
    HRESULT (*Skip)(IEnumConnections* This, ULONG cConnections);
    HRESULT (*Reset)(IEnumConnections* This);
    HRESULT (*Clone)(IEnumConnections* This, IEnumConnections** ppEnum);
} IEnumConnectionsVtbl;
struct IEnumConnections {
    const IEnumConnectionsVtbl* lpVtbl;
};

/* Five methods follow the IUnknown slots, in the same order as the C++ IConnectionPoint. */
typedef struct IConnectionPointVtbl {
    VCOM_IUNKNOWN_SLOTS(IConnectionPoint)
    HRESULT (*GetConnectionInterface)(IConnectionPoint* This, IID* pIID);
    HRESULT (*GetConnectionPointContainer)(IConnectionPoint* This, IConnectionPointContainer** ppCPC);
    HRESULT (*Advise)(IConnectionPoint* This, IUnknown* pUnkSink, DWORD* pdwCookie);
    HRESULT (*Unadvise)(IConnectionPoint* This, DWORD dwCookie);
    HRESULT (*EnumConnections)(IConnectionPoint* This, IEnumConnections** ppEnum);
} IConnectionPointVtbl;
struct IConnectionPoint {
    const IConnectionPointVtbl* lpVtbl;
};

typedef struct IEnumConnectionPointsVtbl {
    VCOM_IUNKNOWN_SLOTS(IEnumConnectionPoints)
    HRESULT (*Next)(IEnumConnectionPoints* This, ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched);
    HRESULT (*Skip)(IEnumConnectionPoints* This, ULONG cConnections);
    HRESULT (*Reset)(IEnumConnectionPoints* This);
    HRESULT (*Clone)(IEnumConnectionPoints* This, IEnumConnectionPoints** ppEnum);
} IEnumConnectionPointsVtbl;
struct IEnumConnectionPoints {
    const IEnumConnectionPointsVtbl* lpVtbl;
};

/* FindConnectionPoint takes REFIID, which is a pointer in C and a reference in C++; both pass an
   address. */
typedef struct IConnectionPointContainerVtbl {
    VCOM_IUNKNOWN_SLOTS(IConnectionPointContainer)
    HRESULT (*EnumConnectionPoints)(IConnectionPointContainer* This, IEnumConnectionPoints** ppEnum);
    HRESULT (*FindConnectionPoint)(IConnectionPointContainer* This, REFIID riid, IConnectionPoint** ppCP);
} IConnectionPointContainerVtbl;
struct IConnectionPointContainer {
    const IConnectionPointContainerVtbl* lpVtbl;
};

/* GetGUID comes first, then the three BSTR getters and GetHelpContext, matching the C++ order. */
typedef struct IErrorInfoVtbl {
    VCOM_IUNKNOWN_SLOTS(IErrorInfo)
    HRESULT (*GetGUID)(IErrorInfo* This, GUID* pGUID);
    HRESULT (*GetSource)(IErrorInfo* This, BSTR* pBstrSource);
    HRESULT (*GetDescription)(IErrorInfo* This, BSTR* pBstrDescription);
    HRESULT (*GetHelpFile)(IErrorInfo* This, BSTR* pBstrHelpFile);
    HRESULT (*GetHelpContext)(IErrorInfo* This, DWORD* pdwHelpContext);
} IErrorInfoVtbl;
struct IErrorInfo {
    const IErrorInfoVtbl* lpVtbl;
};

typedef struct ICreateErrorInfoVtbl {
    VCOM_IUNKNOWN_SLOTS(ICreateErrorInfo)
    HRESULT (*SetGUID)(ICreateErrorInfo* This, REFGUID rguid);
    HRESULT (*SetSource)(ICreateErrorInfo* This, LPOLESTR szSource);
    HRESULT (*SetDescription)(ICreateErrorInfo* This, LPOLESTR szDescription);
    HRESULT (*SetHelpFile)(ICreateErrorInfo* This, LPOLESTR szHelpFile);
    HRESULT (*SetHelpContext)(ICreateErrorInfo* This, DWORD dwHelpContext);
} ICreateErrorInfoVtbl;
struct ICreateErrorInfo {
    const ICreateErrorInfoVtbl* lpVtbl;
};

#undef VCOM_IUNKNOWN_SLOTS

#endif

#ifdef __cplusplus
/* C++ checks both the size and the cookie's offset. */
static_assert(sizeof(CONNECTDATA) == 16 && offsetof(CONNECTDATA, dwCookie) == 8, "CONNECTDATA layout");
#else
/* The C form checks only the total size. */
_Static_assert(sizeof(CONNECTDATA) == 16, "CONNECTDATA layout");
#endif

#endif
