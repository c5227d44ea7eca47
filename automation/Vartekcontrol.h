/* Entry points of the in-process server libVartekControl.so (C linkage). */
#ifndef VARTEK_CONTROL_ENTRY_H
#define VARTEK_CONTROL_ENTRY_H

#include "Vartekcontrol_atl.h"

VCOM_EXTERN_C_BEGIN

/* The class factory of CLSID_VartekEasyInterface asked for riid;
 * CLASS_E_CLASSNOTAVAILABLE for any other class, E_POINTER for a null ppv. */
VARTEK_CONTROL_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
/* S_OK when no object lives and no LockServer(TRUE) is held, else S_FALSE. */
VARTEK_CONTROL_API HRESULT DllCanUnloadNow(void);
/* Registers the class, its ProgID and the type library in the COM layer's
 * registry under this module's full file name. */
VARTEK_CONTROL_API HRESULT DllRegisterServer(void);
/* Removes the class and ProgID keys; the type library stays registered. */
VARTEK_CONTROL_API HRESULT DllUnregisterServer(void);

VCOM_EXTERN_C_END

#endif
