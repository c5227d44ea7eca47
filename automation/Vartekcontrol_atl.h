/* The server module: its lock count and the creation of objects, which the
 * class factory builds on. Plain C declarations over the COM layer's types,
 * so that a client test can include it next to VartekControl.h. */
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

VCOM_EXTERN_C_END

#endif
