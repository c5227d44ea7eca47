// Type library of VartekControl: identifiers, the dual interface (declared in
// the shipped client header), the type information that IDispatch is served
// from, and the event connection point.
#pragma once

#include "Com.h"
#include "VartekControl.h"

#include <string>

// Help strings of the type library.
namespace VartekTlb {
inline constexpr const char* LibraryHelp = "VartekControl Library";
inline constexpr const char* InterfaceHelp = "Dispatch interface for VartekEasyInterface Object";
inline constexpr const char* EventsHelp = "Events interface for VartekEasyInterface Object";
inline constexpr const char* ClassHelp = "VartekEasyInterface Object";
inline constexpr const char16_t* ProgId = u"VartekControl.VartekEasyInterface";
}  // namespace VartekTlb

// Names, dispids and parameter types of IVartekEasyInterface. The entries
// call through the interface's vtable: Invoke passes the object as
// IVartekEasyInterface*.
const vcom::DispTable& VartekEasyInterfaceTypeInfo();

// One argument of an event.
struct TVartekEventArg {
    VARTYPE vt = VT_I4;
    LONG lVal = 0;
    double dblVal = 0;
    std::u16string text;

    static TVartekEventArg I4(LONG v)
    {
        TVartekEventArg a;
        a.lVal = v;
        return a;
    }
    static TVartekEventArg R8(double v)
    {
        TVartekEventArg a;
        a.vt = VT_R8;
        a.dblVal = v;
        return a;
    }
    static TVartekEventArg Str(std::u16string v)
    {
        TVartekEventArg a;
        a.vt = VT_BSTR;
        a.text = std::move(v);
        return a;
    }
};

// The connection point for IVartekEasyInterfaceEvents: 100 sink slots, the
// cookie of a connection being its slot number + 1. It lives inside the
// object and shares the object's reference count.
class TEvents_VartekEasyInterface final : public IConnectionPoint {
public:
    static constexpr int MaxSinks = 100;

    explicit TEvents_VartekEasyInterface(IConnectionPointContainer* container) : Container(container) {}
    TEvents_VartekEasyInterface(const TEvents_VartekEasyInterface&) = delete;
    TEvents_VartekEasyInterface& operator=(const TEvents_VartekEasyInterface&) = delete;
    ~TEvents_VartekEasyInterface() { ReleaseAll(); }

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return Container->AddRef(); }
    ULONG Release() override { return Container->Release(); }

    // IConnectionPoint
    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    // Calls every connected sink's Invoke with the arguments in parameter
    // order (they travel last first). Sink results are ignored.
    void Fire(DISPID dispid, const TVartekEventArg* args, int count);
    bool HasSinks() const;
    void ReleaseAll();

private:
    IConnectionPointContainer* Container;
    IDispatch* Sinks[MaxSinks] = {};
    int Connected = 0;  // sinks in Sinks
};

// Enumerator over one connection point (the container has exactly one).
HRESULT VartekEnumConnectionPoints(IConnectionPoint* point, IEnumConnectionPoints** ppEnum);
