/* Activation of in-process servers through the registry, apartment calls and
 * registration helpers for type libraries. */
#ifndef VARTEK_COMRUNTIME_H
#define VARTEK_COMRUNTIME_H

#include "Cominterfaces.h"

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2

/* Library flags of a type library (the FLAGS key). */
#define LIBFLAG_FRESTRICTED 0x1
#define LIBFLAG_FCONTROL 0x2
#define LIBFLAG_FHIDDEN 0x4
#define LIBFLAG_FHASDISKIMAGE 0x8

/* Entry points every in-process server module exports. */
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, void** ppv);
typedef HRESULT (*LPFNCANUNLOADNOW)(void);

VCOM_EXTERN_C_BEGIN

/* Apartments are not modelled: these only count per thread (S_OK first, then S_FALSE). */
VCOM_API HRESULT CoInitialize(void* pvReserved);
VCOM_API HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
VCOM_API void CoUninitialize(void);

/* HKCR\<ProgID>\CLSID; CO_E_CLASSSTRING when the ProgID is not registered. */
VCOM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
/* HKCR\CLSID\{clsid}\ProgID; the string is freed with CoTaskMemFree. */
VCOM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

/* Loads HKCR\CLSID\{clsid}\InprocServer32 once per module and asks its
 * DllGetClassObject. REGDB_E_CLASSNOTREG when the class is not registered,
 * CO_E_DLLNOTFOUND when the module does not load, CO_E_ERRORINDLL when it
 * lacks DllGetClassObject. */
VCOM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);
VCOM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
/* Unloads every module whose DllCanUnloadNow answers S_OK, at once. */
VCOM_API void CoFreeUnusedLibraries(void);

/* Full file name of the loaded module that contains addr (a function or
 * variable of that module). Returns the length written, 0 on failure or when
 * the buffer is too small. */
VCOM_API DWORD VcomGetModuleFileName(const void* addr, char* buffer, DWORD size);

/* Type library keys under HKCR\TypeLib\{libid}\<major.minor> (hex, as the
 * platform does): default value = help string, 0\linux64 = path, FLAGS,
 * HELPDIR. Registry failures come back as HRESULT_FROM_WIN32. */
VCOM_API HRESULT VcomRegisterTypeLib(REFGUID libid, WORD wVerMajor, WORD wVerMinor, LCID lcid, const char* helpString,
                                     const char* path, const char* helpDir, WORD flags);
/* Removes the version key; the library's key goes when no version is left. */
VCOM_API HRESULT VcomUnRegisterTypeLib(REFGUID libid, WORD wVerMajor, WORD wVerMinor, LCID lcid);
/* HKCR\Interface\{iid}: default value = name, ProxyStubClsid and
 * ProxyStubClsid32 = proxyStub (NULL: the automation marshaler), TypeLib =
 * {libid} with value Version. */
VCOM_API HRESULT VcomRegisterInterface(REFIID iid, const char* name, const CLSID* proxyStub, REFGUID libid,
                                       WORD wVerMajor, WORD wVerMinor);
VCOM_API HRESULT VcomUnRegisterInterface(REFIID iid);

VCOM_EXTERN_C_END

#endif
