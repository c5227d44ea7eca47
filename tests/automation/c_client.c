/* A client in C: the same server through the C form of the client header. */
#include "VartekControl.h"

/* Registers one UDP controller, builds the pollers, switches the own timer
 * off and the object on. */
HRESULT c_start(IVartekEasyInterface* obj, LONG id, LONG addr, BSTR ip, BSTR auth)
{
    HRESULT hr = obj->lpVtbl->CreateVartek(obj, id, addr, 2048, 2, ip, auth);
    if (FAILED(hr))
        return hr;
    hr = obj->lpVtbl->CreatePollers(obj);
    if (FAILED(hr))
        return hr;
    hr = obj->lpVtbl->put_OwnTimer(obj, 0);
    if (FAILED(hr))
        return hr;
    return obj->lpVtbl->put_Active(obj, 1);
}

/* Puts then reads back every property; out[0..11] = put result, value. */
void c_properties(IVartekEasyInterface* obj, LONG out[12])
{
    const IVartekEasyInterfaceVtbl* v = obj->lpVtbl;
    out[0] = v->put_Interval(obj, 300);
    v->get_Interval(obj, &out[1]);
    out[2] = v->put_MaxError(obj, 7);
    v->get_MaxError(obj, &out[3]);
    out[4] = v->put_MaxConnect(obj, 8);
    v->get_MaxConnect(obj, &out[5]);
    out[6] = v->put_MaxTick(obj, 9);
    v->get_MaxTick(obj, &out[7]);
    out[8] = v->put_OwnTimer(obj, 0);
    v->get_OwnTimer(obj, &out[9]);
    v->get_Active(obj, &out[10]);
    LONG status = 99;
    v->IsOnline(obj, 424242, &status);
    out[11] = status;
}

/* Calls every request member once, in vtable order; returns how many failed.
 * texts: at least nine BSTRs (addresses, then the authorization code). */
int c_every_request(IVartekEasyInterface* obj, LONG id, BSTR* texts, LONG* online)
{
    const IVartekEasyInterfaceVtbl* v = obj->lpVtbl;
    int failed = 0;
    failed += FAILED(v->GetEvents(obj, id, 100, 5));
    failed += FAILED(v->AccessControl(obj, id, 123456, 1, 2));
    failed += FAILED(v->MaskInputs(obj, id, 1, 0, 1, 0));
    failed += FAILED(v->RelayControl(obj, id, 1, 2, 30));
    failed += FAILED(v->SetRdrModes(obj, id, 1, 2, 3, 4));
    failed += FAILED(v->GetCells(obj, id, 10, 4));
    failed += FAILED(v->SetCell(obj, id, 10, 1, 777, 45000.0, 0.0, 1234, 1, 2, 3, 4, 5));
    failed += FAILED(v->GetTime(obj, id));
    failed += FAILED(v->SetTime(obj, id, 45000.5));
    failed += FAILED(v->GetHolidays(obj, id, 3));
    failed += FAILED(v->SetHoliday(obj, id, 3, 1, 45001.0));
    failed += FAILED(v->GetTimeZone(obj, id, 2));
    failed +=
        FAILED(v->SetTimeZone(obj, id, 2, 8, 0, 17, 0, 0x3E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    failed += FAILED(v->GetRdrCfg(obj, id, 1));
    failed += FAILED(v->SetRdrCfg(obj, id, 1, 2, 3, 4, 5, 6, 7, 8, 9));
    failed += FAILED(v->GetCfg(obj, id));
    failed += FAILED(v->SetCfg(obj, id, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13));
    failed += FAILED(v->GetNetCfg(obj, id));
    failed += FAILED(v->SetNetCfg(obj, id, texts[0], texts[1], 2048, 0, 1));
    failed += FAILED(v->GetLink(obj, id, 5));
    failed += FAILED(v->SetLink(obj, id, 5, 1, 2, 3, 4, 5, 6));
    failed += FAILED(v->GetLocat(obj, id, 10));
    failed += FAILED(v->SetLocat(obj, id, 10, 2));
    failed += FAILED(v->GetAuth(obj, id, 1));
    failed += FAILED(v->SetAuth(obj, id, 1, 2, texts[8]));
    failed += FAILED(v->GetIPList(obj, id));
    failed +=
        FAILED(v->SetIPList(obj, id, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6], texts[7]));
    failed += FAILED(v->Restart(obj, id, 1));
    failed += FAILED(v->IsOnline(obj, id, online));
    failed += FAILED(v->GetVersion(obj, id));
    failed += FAILED(v->Flush(obj, id));
    return failed;
}

/* The identity rules seen from C: IDispatch is the interface itself. */
int c_same_dispatch(IVartekEasyInterface* obj)
{
    IDispatch* disp = 0;
    if (FAILED(obj->lpVtbl->QueryInterface(obj, &IID_IDispatch, (void**)&disp)))
        return 0;
    int same = (void*)disp == (void*)obj;
    disp->lpVtbl->Release(disp);
    return same;
}
