/* A tiny in-process server written in C against the C form of the
 * interfaces: C++ clients reaching it prove that both forms describe the
 * same vtables. One class, an IDispatch object with two read-only
 * properties: Answer (dispid 1, VT_I4 42) and Name (dispid 2, VT_BSTR
 * "probe", allocated here and freed by the client). */
#include "Comruntime.h"

#include <stdlib.h>

/* {6E0C1B52-94A7-4F3D-8B21-C4D5E6F70811} */
static const CLSID CLSID_TestObject = {0x6E0C1B52, 0x94A7, 0x4F3D, {0x8B, 0x21, 0xC4, 0xD5, 0xE6, 0xF7, 0x08, 0x11}};

/* Live objects plus LockServer locks; the factory does not count. */
static int moduleLocks = 0;

/* The count changes atomically, so releases and LockServer calls made at the same time lose no
   updates. */
static void Lock(void)
{
    __atomic_add_fetch(&moduleLocks, 1, __ATOMIC_SEQ_CST);
}
static void Unlock(void)
{
    __atomic_sub_fetch(&moduleLocks, 1, __ATOMIC_SEQ_CST);
}

/* iface must stay the first member, because every object method casts its IDispatch pointer
   straight back to TestObject. */
typedef struct TestObject {
    IDispatch iface;
    ULONG refs;
} TestObject;

/* Compares two names ignoring ASCII case, folding only A to Z. They match only when both end at
   the same point, so "Answers" does not match "Answer". */
static int NameIs(const OLECHAR* a, const OLECHAR* b)
{
    for (; *a && *b; ++a, ++b) {
        OLECHAR x = *a >= u'A' && *a <= u'Z' ? (OLECHAR)(*a - u'A' + u'a') : *a;
        OLECHAR y = *b >= u'A' && *b <= u'Z' ? (OLECHAR)(*b - u'A' + u'a') : *b;
        if (x != y)
            return 0;
    }
    return *a == *b;
}

/* Hands out the object itself for IUnknown and IDispatch and adds one reference for the caller. */
static HRESULT Obj_QueryInterface(IDispatch* This, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, &IID_IUnknown) || IsEqualIID(riid, &IID_IDispatch)) {
        *ppv = This;
        This->lpVtbl->AddRef(This);
        return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
}

static ULONG Obj_AddRef(IDispatch* This)
{
    return ++((TestObject*)This)->refs;
}

/* The last release frees the object and gives back the module lock taken in
   Factory_CreateInstance. */
static ULONG Obj_Release(IDispatch* This)
{
    TestObject* obj = (TestObject*)This;
    ULONG left = --obj->refs;
    if (left == 0) {
        free(obj);
        Unlock();
    }
    return left;
}

/* Reports zero type infos, and GetTypeInfo refuses every index to match. */
static HRESULT Obj_GetTypeInfoCount(IDispatch* This, UINT* pctinfo)
{
    (void)This;
    if (!pctinfo)
        return E_INVALIDARG;
    *pctinfo = 0;
    return S_OK;
}

static HRESULT Obj_GetTypeInfo(IDispatch* This, UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo)
{
    (void)This, (void)iTInfo, (void)lcid;
    if (ppTInfo)
        *ppTInfo = NULL;
    return DISP_E_BADINDEX;
}

/* Resolves exactly one name per call: Answer becomes 1 and Name becomes 2, in any letter case. Any
   other name gets DISPID_UNKNOWN. */
static HRESULT Obj_GetIDsOfNames(IDispatch* This, REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids)
{
    (void)This, (void)riid, (void)lcid;
    if (count != 1)
        return DISP_E_UNKNOWNNAME;
    if (NameIs(names[0], u"Answer"))
        ids[0] = 1;
    else if (NameIs(names[0], u"Name"))
        ids[0] = 2;
    else {
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
}

static HRESULT Obj_Invoke(IDispatch* This, DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                          VARIANT* result, EXCEPINFO* excep, UINT* argErr)
{
    (void)This, (void)riid, (void)lcid, (void)excep, (void)argErr;
    /* Only property reads with no arguments are served. A null result is accepted and nothing is
       allocated for it. */
    if (!(flags & DISPATCH_PROPERTYGET))
        return DISP_E_MEMBERNOTFOUND;
    if (params && params->cArgs)
        return DISP_E_BADPARAMCOUNT;
    if (!result)
        return S_OK;
    if (id == 1) {
        result->vt = VT_I4;
        result->lVal = 42;
        return S_OK;
    }
    if (id == 2) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(u"probe");
        return result->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    return DISP_E_MEMBERNOTFOUND;
}

static const IDispatchVtbl objectVtbl = {
    Obj_QueryInterface, Obj_AddRef, Obj_Release, Obj_GetTypeInfoCount, Obj_GetTypeInfo, Obj_GetIDsOfNames, Obj_Invoke,
};

/* The factory is static and lives as long as the module. */
static HRESULT Factory_QueryInterface(IClassFactory* This, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    /* No reference is added here, because the factory's AddRef counts nothing. */
    if (IsEqualIID(riid, &IID_IUnknown) || IsEqualIID(riid, &IID_IClassFactory)) {
        *ppv = This;
        return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
}

/* The factory is a static object, so AddRef and Release return fixed values and count nothing. */
static ULONG Factory_AddRef(IClassFactory* This)
{
    (void)This;
    return 2;
}

static ULONG Factory_Release(IClassFactory* This)
{
    (void)This;
    return 1;
}

static HRESULT Factory_CreateInstance(IClassFactory* This, IUnknown* outer, REFIID riid, void** ppv)
{
    (void)This;
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    /* Aggregation is refused before anything is allocated. */
    if (outer)
        return CLASS_E_NOAGGREGATION;
    TestObject* obj = (TestObject*)calloc(1, sizeof *obj);
    if (!obj)
        return E_OUTOFMEMORY;
    obj->iface.lpVtbl = &objectVtbl;
    obj->refs = 1;
    Lock();
    /* The object starts with one reference and holds a module lock. QueryInterface adds the
       caller's reference and Release drops the creation one, leaving 1 on success. If the
       interface is refused, that Release takes the count to 0, which frees the object and gives
       the lock back. */
    HRESULT hr = obj->iface.lpVtbl->QueryInterface(&obj->iface, riid, ppv);
    obj->iface.lpVtbl->Release(&obj->iface);
    return hr;
}

/* LockServer moves the same count as live objects, so a held lock keeps DllCanUnloadNow answering
   S_FALSE with no objects alive. */
static HRESULT Factory_LockServer(IClassFactory* This, BOOL fLock)
{
    (void)This;
    if (fLock)
        Lock();
    else
        Unlock();
    return S_OK;
}

static const IClassFactoryVtbl factoryVtbl = {
    Factory_QueryInterface, Factory_AddRef, Factory_Release, Factory_CreateInstance, Factory_LockServer,
};
static IClassFactory factory = {&factoryVtbl};

/* Serves only CLSID_TestObject and answers with the static factory through its QueryInterface. */
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (!IsEqualCLSID(rclsid, &CLSID_TestObject))
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.lpVtbl->QueryInterface(&factory, riid, ppv);
}

HRESULT DllCanUnloadNow(void)
{
    /* S_OK only when no object is alive and no lock is held, otherwise S_FALSE. */
    return __atomic_load_n(&moduleLocks, __ATOMIC_SEQ_CST) == 0 ? S_OK : S_FALSE;
}
