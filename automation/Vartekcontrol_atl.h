/* The server module: its lock count, the creation of objects, the class
 * factory and the registration of the class. Plain C declarations over the
 * COM layer's types, so that a client test can include it next to
 * VartekControl.h. */
#ifndef VARTEK_CONTROL_ATL_H
#define VARTEK_CONTROL_ATL_H

#include "Cominterfaces.h"

#define VARTEK_CONTROL_API __attribute__((visibility("default")))

VCOM_EXTERN_C_BEGIN

/* Creates a VartekEasyInterface object and asks it for riid. With an outer
 * object the new one is aggregated and riid must be IID_IUnknown
 * (CLASS_E_NOAGGREGATION otherwise). E_POINTER for a null ppv. */
VARTEK_CONTROL_API HRESULT VartekCreateEasyInterface(IUnknown* outer, REFIID riid, void** ppv);

/* Module lock count: +1 per live object and per LockServer(TRUE). */
LONG VartekModuleLock(void);
LONG VartekModuleUnlock(void);
LONG VartekModuleLockCount(void);

/* The one class factory of the module (made on the first request, kept for
 * the module's life), asked for riid. CLASS_E_CLASSNOTAVAILABLE for any other
 * class, E_POINTER for a null ppv. */
HRESULT VartekGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

/* Writes the class, ProgID and type library keys for the module at
 * modulePath into HKEY_CLASSES_ROOT; the first failure is returned. */
HRESULT VartekRegisterServer(const char* modulePath);
/* Deletes the class key and the ProgID key with their subkeys; the type
 * library stays registered. */
HRESULT VartekUnregisterServer(void);

/* Full file name of the module these units are linked into; 0 on failure. */
DWORD VartekModuleFileName(char* buffer, DWORD size);

VCOM_EXTERN_C_END

#endif
