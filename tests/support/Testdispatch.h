// The IUnknown and type-information part of IDispatch for objects the tests
// hand to the automation server (event sinks, argument objects); the
// derived class answers Invoke. Inline: include it where the COM layer and
// the server's header are available.
#pragma once

#include "Com.h"
#include "VartekControl.h"

namespace vtest {

class TTestDispatch : public IDispatch {
public:
    ULONG refs = 1;
    // QueryInterface answers the server's event interface too.
    bool answersEvents = false;
    // The last Release deletes the object (else the test owns it).
    bool deleteAtZero = false;

    virtual ~TTestDispatch() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch ||
            (answersEvents && riid == DIID_IVartekEasyInterfaceEvents)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG left = --refs;
        if (left == 0 && deleteAtZero)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* n) override { return n ? (*n = 0, S_OK) : E_POINTER; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
};

}  // namespace vtest
