#include "Vartekcontrol_atl.h"

#include "Vartekeasyinterfaceimpl.h"

#include <atomic>

namespace {
std::atomic<LONG> lockCount{0};
}

LONG VartekModuleLock(void) { return ++lockCount; }
LONG VartekModuleUnlock(void) { return --lockCount; }
LONG VartekModuleLockCount(void) { return lockCount.load(); }

HRESULT VartekCreateEasyInterface(IUnknown* outer, REFIID riid, void** ppv)
{
    return TVartekEasyInterfaceImpl::CreateInstance(outer, riid, ppv);
}
