// The library's entry points: what COM activation and registration tools
// look up by name in libVartekControl.so.
#include "Vartekcontrol.h"

#include <climits>

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return VartekGetClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow(void)
{
    return VartekModuleLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT DllRegisterServer(void)
{
    char path[PATH_MAX];
    if (VartekModuleFileName(path, sizeof path) == 0)
        return E_FAIL;
    return VartekRegisterServer(path);
}

HRESULT DllUnregisterServer(void)
{
    return VartekUnregisterServer();
}
