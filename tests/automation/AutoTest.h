// Shared helpers of the automation server tests: a fake network of
// controllers behind the poller's channel seam, an event sink, and a client
// that calls the server either early-bound (vtable) or late-bound
// (IDispatch::Invoke by name).
#pragma once

#include "Com.h"
#include "Testchannel.h"
#include "Testchild.h"
#include "Testdispatch.h"
#include "Testsys.h"
#include "VartekControl.h"
#include "Vartekcontrol_atl.h"
#include "Vartekhooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace autotest {

using vcom::ComPtr;
using vcom::Variant;
using vtest::NowMs;
using vtest::RunProgram;
using Child = vtest::TChild;

// ---------------------------------------------------------------- frames

// A request as the controller sees it (unstuffed).
struct Request {
    std::vector<uint8_t> frame;
    // Both accessors return -1 for a frame too short to hold the byte, so a truncated frame
    // matches no case in FakeController::Answer.
    int Code() const { return frame.size() > 4 ? frame[4] : -1; }
    int Addr() const { return frame.size() > 1 ? frame[1] : -1; }
    // Bytes after the authorization block, without the FCS.
    std::vector<uint8_t> Own() const
    {
        // At least 17 bytes are needed: 15 before the own part and 2 of FCS at the end. A 20-byte
        // frame gives bytes 15 to 17, three bytes.
        if (frame.size() < 17)
            return {};
        return std::vector<uint8_t>(frame.begin() + 15, frame.end() - 2);
    }
};

// One cell record of a SetCells request.
struct CellRecord {
    int flags = 0;
    uint32_t card = 0;
};

// First cell number and records of a SetCells request.
inline std::pair<int, std::vector<CellRecord>> ParseSetCells(const Request& r)
{
    auto own = r.Own();
    std::vector<CellRecord> cells;
    if (own.size() < 2)
        return {-1, cells};
    // The first cell number is little-endian in the first two own bytes: 0x05, 0x01 gives 261.
    // Fewer than two bytes gives -1 with no records.
    int first = own[0] | (own[1] << 8);
    size_t pos = 2;
    while (pos < own.size()) {
        CellRecord c;
        c.flags = own[pos];
        // Bit 0 of the flags marks an 18-byte record carrying a little-endian card number in its
        // bytes 1 to 4; any other flags byte is a 1-byte record. A truncated 18-byte record ends
        // the loop and is not added.
        if (c.flags & 1) {
            if (pos + 18 > own.size())
                break;
            // The top byte is widened to uint32_t before the shift of 24, so a byte of 0x80 or
            // more does not shift into the sign bit of an int.
            c.card = own[pos + 1] | (own[pos + 2] << 8) | (own[pos + 3] << 16) | (uint32_t(own[pos + 4]) << 24);
            pos += 18;
        } else {
            pos += 1;
        }
        cells.push_back(c);
    }
    return {first, cells};
}

// ---------------------------------------------------------------- fake network

using Reply = std::pair<int, std::vector<uint8_t>>;  // reply code, data

inline std::vector<uint8_t> StateData()
{
    return {0x01, 0x34, 0x12, 0x05, 1, 2, 3, 4, 0x10, 0, 0x20, 0};
}

// A controller that answers every request the way the protocol expects.
struct FakeController {
    std::string ip;
    int addr = 1;
    // A silent controller still has its requests recorded but never replies, and Settle does not
    // wait on it.
    bool silent = false;
    std::vector<Request> requests;
    // Answers for particular request codes, replacing the defaults.
    std::map<int, Reply> replies;
    // Request codes taken without a reply (a restart that is carried out).
    std::set<int> unanswered;

    // One record of size bytes numbered as the request's first own byte.
    static std::vector<uint8_t> Numbered(const std::vector<uint8_t>& own, size_t size)
    {
        std::vector<uint8_t> record(size, 0);
        // Only byte 0 is set, to the first own byte or to 0 when the request has no own bytes;
        // every caller passes a size of at least 5.
        record[0] = own.empty() ? 0 : own[0];
        return record;
    }

    std::optional<Reply> Answer(const Request& r) const
    {
        // Precedence is: no reply for silent or listed codes, then an entry in replies, then the
        // defaults below. FakeNet records the request before asking, so unanswered requests still
        // show in requests.
        if (silent || unanswered.count(r.Code()))
            return std::nullopt;
        auto it = replies.find(r.Code());
        if (it != replies.end())
            return it->second;
        const auto own = r.Own();
        switch (r.Code()) {
        case 0: return Reply{1, StateData()};
        case 1:
            // The first two own bytes are echoed only when there are at least two; otherwise each
            // is 0 (case 24 uses 1 for the first).
            return Reply{2,
                         {own.size() > 1 ? own[0] : uint8_t(0), own.size() > 1 ? own[1] : uint8_t(0), 1, 1, 24, 10, 0,
                          0, 40, 1, 0, 0, 0, 0}};
        case 6: return Reply{4, {own.size() > 1 ? own[0] : uint8_t(0), own.size() > 1 ? own[1] : uint8_t(0), 0}};
        case 8:
        case 9: return Reply{5, {1, 2, 24, 10, 20, 30}};
        // A record asked for by its number comes with that number.
        case 10: return Reply{6, Numbered(own, 5)};
        // Each odd code from 11 to 29 here replies with the request's own bytes unchanged, under
        // the reply code of the even code just before it.
        case 11: return Reply{6, own};
        case 12: return Reply{7, Numbered(own, 25)};
        case 13: return Reply{7, own};
        case 14: return Reply{8, Numbered(own, 10)};
        case 15: return Reply{8, own};
        case 16: return Reply{9, std::vector<uint8_t>(16, 0)};
        case 17: return Reply{9, own};
        case 18: return Reply{16, std::vector<uint8_t>(12, 0)};
        case 19: return Reply{16, own};
        case 20: return Reply{10, Numbered(own, 7)};
        case 21: return Reply{10, own};
        case 24: return Reply{14, {own.size() > 1 ? own[0] : uint8_t(1), own.size() > 1 ? own[1] : uint8_t(0), 0}};
        case 26: return Reply{12, Numbered(own, 12)};
        case 27: return Reply{12, own};
        case 28: return Reply{13, std::vector<uint8_t>(32, 0)};
        case 29: return Reply{13, own};
        case 32: return Reply{17, {1, 0}};
        // Any code not listed gets reply code 0 with empty data.
        default: return Reply{0, {}};
        }
    }

    // Matching requests are returned in the order they arrived.
    std::vector<Request> WithCode(int code) const
    {
        std::vector<Request> out;
        for (const auto& r : requests)
            if (r.Code() == code)
                out.push_back(r);
        return out;
    }
};

// Every channel the server opens, and the controllers behind them by IP.
struct FakeNet {
    std::map<std::string, FakeController> controllers;
    std::vector<TVartekChannelParams> opened;

    FakeController& Add(const std::string& ip, int addr)
    {
        // operator[] creates the entry or reuses it, so adding an IP twice updates ip and addr but
        // keeps its recorded requests, replies and unanswered codes.
        auto& c = controllers[ip];
        c.ip = ip;
        c.addr = addr;
        return c;
    }

    TVartekTransportFactory Factory()
    {
        // Each channel the server opens is recorded and answers through this FakeNet's
        // controllers; the closures capture this, so the FakeNet must outlive every channel.
        return [this](const TVartekChannelParams& p, std::string&) {
            opened.push_back(p);
            auto channel = std::make_unique<vtest::TFakeChannel>(p.channelType);
            // raw stays valid for the closure because the closure is stored in the channel it
            // points to.
            vtest::TFakeChannel* raw = channel.get();
            channel->respond = [this, raw](const vtest::TSent& s) {
                auto it = controllers.find(s.host);
                // A frame sent to a host with no controller is neither recorded nor answered.
                if (it == controllers.end())
                    return;
                Request r{s.frame};
                it->second.requests.push_back(r);
                if (auto reply = it->second.Answer(r))
                    raw->Answer(vtest::ReplyFrame(r.Addr(), reply->first, reply->second), s.host);
            };
            return channel;
        };
    }
};

// ---------------------------------------------------------------- event sink

struct FiredEvent {
    DISPID id = 0;
    std::vector<Variant> args;  // in parameter order
    LCID lcid = 0;
    WORD flags = 0;
    UINT named = 0;
};

class EventSink final : public vtest::TTestDispatch {
public:
    EventSink()
    {
        answersEvents = true;
        deleteAtZero = true;
    }

    HRESULT result = S_OK;
    std::function<void(const FiredEvent&)> onEvent;
    std::vector<FiredEvent> events;

    HRESULT Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO* excep,
                   UINT*) override
    {
        FiredEvent e;
        e.id = id;
        e.lcid = lcid;
        e.flags = flags;
        e.named = params->cNamedArgs;
        // DISPPARAMS keeps arguments in reverse order, so reading rgvarg from cArgs-1 down to 0
        // gives parameter order: with cArgs 3, rgvarg[2] becomes args[0].
        for (UINT i = params->cArgs; i-- > 0;)
            e.args.push_back(static_cast<const Variant&>(static_cast<const VARIANT&>(params->rgvarg[i])));
        events.push_back(e);
        // The callback runs after the event is stored, so inside it events already includes this
        // event.
        if (onEvent)
            onEvent(events.back());
        // When result is set to a failure, the error text goes into EXCEPINFO if the caller
        // supplied one; the HRESULT returned is result either way.
        if (FAILED(result) && excep) {
            excep->scode = result;
            excep->bstrDescription = SysAllocString(u"sink failed");
            excep->bstrSource = SysAllocString(u"sink");
        }
        return result;
    }

    std::vector<FiredEvent> Of(DISPID id) const
    {
        std::vector<FiredEvent> out;
        for (const auto& e : events)
            if (e.id == id)
                out.push_back(e);
        return out;
    }
};

// A new sink holding one reference.
inline ComPtr<EventSink> MakeSink()
{
    ComPtr<EventSink> s;
    s.Attach(new EventSink);
    return s;
}

// ---------------------------------------------------------------- client

enum class Style { Early, Late };

inline std::string StyleName(Style s)
{
    return s == Style::Early ? "Early" : "Late";
}

// One argument: a long, a date or a text (UTF-8).
struct Date {
    double value;
};
// The constructors are implicit, so calls can list plain longs, strings and Date{...} in braces;
// Date exists so a date is not taken as a LONG. A Date becomes VT_DATE in Late and a double in
// Early.
struct Arg {
    enum Kind { Long, Real, Text } kind;
    LONG l = 0;
    double d = 0;
    std::string s;
    Arg(LONG v) : kind(Long), l(v) {}
    Arg(Date v) : kind(Real), d(v.value) {}
    Arg(const char* v) : kind(Text), s(v) {}
    Arg(std::string v) : kind(Text), s(std::move(v)) {}
};

// Calls the server by member name, through the vtable or through Invoke,
// and keeps the error description of the last failure.
class Client {
public:
    // The interface is kept as a raw pointer with no reference taken; the caller must keep the
    // object alive while the Client is used.
    Client(IVartekEasyInterface* object, Style style) : obj(object), style(style) {}

    HRESULT Call(const std::string& name, std::vector<Arg> args);
    HRESULT Put(const std::string& name, LONG value);
    LONG Get(const std::string& name);

    // Early failures fill lastError, lastSource and lastGuid from IErrorInfo; Late calls fill
    // lastError, lastSource and lastScode from EXCEPINFO.
    std::string lastError;
    std::string lastSource;
    GUID lastGuid{};
    HRESULT lastScode = S_OK;

private:
    HRESULT Early(const std::string& name, const std::vector<Arg>& a);
    HRESULT Late(const std::string& name, const std::vector<Arg>& a, WORD flags, VARIANT* result);
    void TakeErrorInfo();

    IVartekEasyInterface* obj;
    Style style;
};

inline void Client::TakeErrorInfo()
{
    IErrorInfo* info = nullptr;
    // The fields are cleared first, so a failure that left no error object leaves them empty
    // rather than showing an older error.
    lastError.clear();
    lastSource.clear();
    lastGuid = GUID{};
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return;
    vcom::Bstr d, s;
    info->GetDescription(d.Put());
    info->GetSource(s.Put());
    info->GetGUID(&lastGuid);
    info->Release();
    lastError = d.Utf8();
    lastSource = s.Utf8();
}

inline HRESULT Client::Call(const std::string& name, std::vector<Arg> args)
{
    // Clearing the thread's error object first keeps TakeErrorInfo from picking up one left by an
    // earlier call.
    SetErrorInfo(0, nullptr);
    if (style == Style::Early) {
        HRESULT hr = Early(name, args);
        if (FAILED(hr))
            TakeErrorInfo();
        return hr;
    }
    // Late fills the error fields from EXCEPINFO itself, so no TakeErrorInfo is needed here.
    return Late(name, args, DISPATCH_METHOD, nullptr);
}

inline HRESULT Client::Put(const std::string& name, LONG value)
{
    SetErrorInfo(0, nullptr);
    if (style == Style::Late)
        return Late(name, {value}, DISPATCH_PROPERTYPUT, nullptr);
    HRESULT hr = E_NOTIMPL;
    // Early binding covers only these six properties; any other name records a test failure and
    // returns E_NOTIMPL.
    if (name == "Active")
        hr = obj->put_Active(value);
    else if (name == "Interval")
        hr = obj->put_Interval(value);
    else if (name == "OwnTimer")
        hr = obj->put_OwnTimer(value);
    else if (name == "MaxError")
        hr = obj->put_MaxError(value);
    else if (name == "MaxConnect")
        hr = obj->put_MaxConnect(value);
    else if (name == "MaxTick")
        hr = obj->put_MaxTick(value);
    else
        ADD_FAILURE() << "no property " << name;
    if (FAILED(hr))
        TakeErrorInfo();
    return hr;
}

inline LONG Client::Get(const std::string& name)
{
    // -12345 is what the caller gets when the name is unknown or the call does not write v.
    LONG v = -12345;
    HRESULT hr = E_NOTIMPL;
    if (style == Style::Late) {
        Variant r;
        hr = Late(name, {}, DISPATCH_PROPERTYGET, &r);
        // The value is read from lVal even when the type check fails; that check and the one on hr
        // below report problems without stopping the test.
        EXPECT_EQ(r.vt, VT_I4) << name;
        v = r.lVal;
    } else if (name == "Active")
        hr = obj->get_Active(&v);
    else if (name == "Interval")
        hr = obj->get_Interval(&v);
    else if (name == "OwnTimer")
        hr = obj->get_OwnTimer(&v);
    else if (name == "MaxError")
        hr = obj->get_MaxError(&v);
    else if (name == "MaxConnect")
        hr = obj->get_MaxConnect(&v);
    else if (name == "MaxTick")
        hr = obj->get_MaxTick(&v);
    else
        ADD_FAILURE() << "no property " << name;
    EXPECT_EQ(hr, S_OK) << name;
    return v;
}

inline HRESULT Client::Late(const std::string& name, const std::vector<Arg>& a, WORD flags, VARIANT* result)
{
    DISPID id = DISPID_UNKNOWN;
    // When the name cannot be resolved, the failure is returned at once and the error fields keep
    // their earlier values.
    HRESULT hr = vcom::DispIdOf(obj, name.c_str(), &id);
    if (FAILED(hr))
        return hr;
    std::vector<Variant> args;
    for (const Arg& x : a) {
        if (x.kind == Arg::Long)
            args.push_back(Variant::I4(x.l));
        else if (x.kind == Arg::Real)
            args.push_back(Variant::Date(x.d));
        else
            args.push_back(Variant::Str(x.s.c_str()));
    }
    EXCEPINFO excep{};
    hr = vcom::DispInvoke(obj, id, flags, args.data(), static_cast<UINT>(args.size()), result, &excep);
    // The EXCEPINFO text is copied even after success, where it is empty, and then freed by
    // ClearExcepInfo.
    lastError = excep.bstrDescription ? vcom::BstrToUtf8(excep.bstrDescription) : "";
    lastSource = excep.bstrSource ? vcom::BstrToUtf8(excep.bstrSource) : "";
    lastScode = excep.scode;
    vcom::ClearExcepInfo(&excep);
    return hr;
}

inline HRESULT Client::Early(const std::string& n, const std::vector<Arg>& a)
{
    std::vector<std::unique_ptr<vcom::Bstr>> texts;
    // L reports an argument of the wrong kind but still returns its l, which is 0 for a Date or a
    // text.
    auto L = [&](size_t i) {
        EXPECT_EQ(a.at(i).kind, Arg::Long) << n << " argument " << i;
        return a.at(i).l;
    };
    // D also takes a Long as a date number, so Arg 5 passes 5.0.
    auto D = [&](size_t i) { return a.at(i).kind == Arg::Long ? double(a.at(i).l) : a.at(i).d; };
    auto B = [&](size_t i) {
        EXPECT_EQ(a.at(i).kind, Arg::Text) << n << " argument " << i;
        // Each Bstr stays in texts until Early returns, so the pointer passed to the server stays
        // valid for the whole call.
        texts.push_back(std::make_unique<vcom::Bstr>(a.at(i).s.c_str()));
        return texts.back()->Get();
    };
    // A wrong count records a failure and makes that branch false, so the call ends at "no member"
    // as well: Flush with no arguments gives two failures and E_NOTIMPL.
    auto need = [&](size_t count) {
        EXPECT_EQ(a.size(), count) << n;
        return a.size() == count;
    };
    if (n == "TimerTick" && need(0))
        return obj->TimerTick();
    if (n == "CreateVartek" && need(6))
        return obj->CreateVartek(L(0), L(1), L(2), L(3), B(4), B(5));
    if (n == "CreatePollers" && need(0))
        return obj->CreatePollers();
    if (n == "Clear" && need(0))
        return obj->Clear();
    if (n == "Flush" && need(1))
        return obj->Flush(L(0));
    if (n == "GetEvents" && need(3))
        return obj->GetEvents(L(0), L(1), L(2));
    if (n == "AccessControl" && need(4))
        return obj->AccessControl(L(0), L(1), L(2), L(3));
    if (n == "MaskInputs" && need(5))
        return obj->MaskInputs(L(0), L(1), L(2), L(3), L(4));
    if (n == "RelayControl" && need(4))
        return obj->RelayControl(L(0), L(1), L(2), L(3));
    if (n == "SetRdrModes" && need(5))
        return obj->SetRdrModes(L(0), L(1), L(2), L(3), L(4));
    if (n == "GetCells" && need(3))
        return obj->GetCells(L(0), L(1), L(2));
    if (n == "SetCell" && need(12))
        return obj->SetCell(L(0), L(1), L(2), L(3), D(4), D(5), L(6), L(7), L(8), L(9), L(10), L(11));
    if (n == "GetTime" && need(1))
        return obj->GetTime(L(0));
    if (n == "SetTime" && need(2))
        return obj->SetTime(L(0), D(1));
    if (n == "GetHolidays" && need(2))
        return obj->GetHolidays(L(0), L(1));
    if (n == "SetHoliday" && need(4))
        return obj->SetHoliday(L(0), L(1), L(2), D(3));
    if (n == "GetTimeZone" && need(2))
        return obj->GetTimeZone(L(0), L(1));
    if (n == "SetTimeZone" && need(26))
        return obj->SetTimeZone(L(0), L(1), L(2), L(3), L(4), L(5), L(6), L(7), L(8), L(9), L(10), L(11), L(12), L(13),
                                L(14), L(15), L(16), L(17), L(18), L(19), L(20), L(21), L(22), L(23), L(24), L(25));
    if (n == "GetRdrCfg" && need(2))
        return obj->GetRdrCfg(L(0), L(1));
    if (n == "SetRdrCfg" && need(10))
        return obj->SetRdrCfg(L(0), L(1), L(2), L(3), L(4), L(5), L(6), L(7), L(8), L(9));
    if (n == "GetCfg" && need(1))
        return obj->GetCfg(L(0));
    if (n == "SetCfg" && need(14))
        return obj->SetCfg(L(0), L(1), L(2), L(3), L(4), L(5), L(6), L(7), L(8), L(9), L(10), L(11), L(12), L(13));
    if (n == "GetNetCfg" && need(1))
        return obj->GetNetCfg(L(0));
    if (n == "SetNetCfg" && need(6))
        return obj->SetNetCfg(L(0), B(1), B(2), L(3), L(4), L(5));
    if (n == "GetLink" && need(2))
        return obj->GetLink(L(0), L(1));
    if (n == "SetLink" && need(8))
        return obj->SetLink(L(0), L(1), L(2), L(3), L(4), L(5), L(6), L(7));
    if (n == "GetLocat" && need(2))
        return obj->GetLocat(L(0), L(1));
    if (n == "SetLocat" && need(3))
        return obj->SetLocat(L(0), L(1), L(2));
    if (n == "GetAuth" && need(2))
        return obj->GetAuth(L(0), L(1));
    if (n == "SetAuth" && need(4))
        return obj->SetAuth(L(0), L(1), L(2), B(3));
    if (n == "GetIPList" && need(1))
        return obj->GetIPList(L(0));
    if (n == "SetIPList" && need(9))
        return obj->SetIPList(L(0), B(1), B(2), B(3), B(4), B(5), B(6), B(7), B(8));
    if (n == "Restart" && need(2))
        return obj->Restart(L(0), L(1));
    if (n == "GetVersion" && need(1))
        return obj->GetVersion(L(0));
    ADD_FAILURE() << "no member " << n;
    return E_NOTIMPL;
}

// ---------------------------------------------------------------- aggregation

// A controlling unknown for aggregation that counts its references; every
// interface but IUnknown is the inner object's.
struct Outer final : IUnknown {
    IUnknown* inner = nullptr;
    // refs starts at 1 and Release never deletes, so the test owns the Outer and can read refs
    // afterwards to check the balance of references.
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        // Without an inner object, every interface other than IUnknown gets E_NOINTERFACE.
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

// ---------------------------------------------------------------- fixture

// Points the registry at a fresh directory for the test.
using TempRegistryDir = vtest::TTempRegistry;

inline ComPtr<IVartekEasyInterface> CreateObject()
{
    ComPtr<IVartekEasyInterface> obj;
    EXPECT_EQ(VartekCreateEasyInterface(nullptr, IID_IVartekEasyInterface, obj.PutVoid()), S_OK);
    return obj;
}

inline ComPtr<IConnectionPoint> PointOf(IUnknown* obj)
{
    ComPtr<IConnectionPointContainer> cpc;
    ComPtr<IConnectionPoint> cp;
    // cp stays empty unless the object is a connection point container and has a point for the
    // events interface.
    if (obj->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()) == S_OK)
        cpc->FindConnectionPoint(DIID_IVartekEasyInterfaceEvents, cp.Put());
    return cp;
}

inline DWORD Advise(IUnknown* obj, IUnknown* sink)
{
    // Without a connection point the cookie stays 0, and the test records a failure.
    DWORD cookie = 0;
    auto cp = PointOf(obj);
    EXPECT_TRUE(cp);
    if (cp) {
        EXPECT_EQ(cp->Advise(sink, &cookie), S_OK);
    }
    return cookie;
}

// An object wired to a fake network, driven by explicit ticks.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        obj = CreateObject();
        ASSERT_TRUE(obj);
        // The factory is installed before any controller or poller is added, so channels the
        // object opens come from net.
        VartekSetTransportFactory(obj.Get(), net.Factory());
    }

    // A UDP controller at ip, registered under id.
    FakeController& AddUdp(LONG id, int addr, const std::string& ip, const char* auth = "")
    {
        vcom::Bstr ipText(ip.c_str()), authText(auth);
        EXPECT_EQ(obj->CreateVartek(id, addr, 2048, 2, ipText.Get(), authText.Get()), S_OK);
        // The fake controller is keyed by the same IP and address as the registration, so frames
        // the object sends to that host are recorded and answered by it.
        return net.Add(ip, addr);
    }

    // Pollers, no own timer, active.
    void Start()
    {
        ASSERT_EQ(obj->CreatePollers(), S_OK);
        // With no own timer, polling moves only on Tick and TickUntil, so the order of requests
        // stays deterministic.
        ASSERT_EQ(obj->put_OwnTimer(0), S_OK);
        ASSERT_EQ(obj->put_Active(1), S_OK);
    }

    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(obj->TimerTick(), S_OK);
    }

    // Ticks until pred holds, at most maxTicks times.
    bool TickUntil(const std::function<bool()>& pred, int maxTicks = 200)
    {
        // pred is checked before each tick and once after the last, so maxTicks 200 allows 200
        // ticks and 201 checks; TimerTick results are ignored here.
        for (int i = 0; i < maxTicks; ++i) {
            if (pred())
                return true;
            obj->TimerTick();
        }
        return pred();
    }

    // Ticks until every controller is only being polled (its queues are
    // empty: a waiting request would go out at least every second turn).
    void Settle(int maxTicks = 400)
    {
        std::map<std::string, size_t> start;
        for (auto& [ip, c] : net.controllers)
            start[ip] = c.requests.size();
        auto idle = [&] {
            for (auto& [ip, c] : net.controllers) {
                if (c.silent)
                    continue;
                // Each answering controller needs at least 4 requests since the snapshot, and its
                // last 4 must all be code 0: with 10 at the start, it needs 14 or more.
                if (c.requests.size() < start[ip] + 4)
                    return false;
                for (size_t i = c.requests.size() - 4; i < c.requests.size(); ++i)
                    if (c.requests[i].Code() != 0)
                        return false;
            }
            return true;
        };
        EXPECT_TRUE(TickUntil(idle, maxTicks)) << "controllers never went idle";
    }

    // Members are destroyed in reverse order, so obj is released first, before net whose address
    // the channels' closures hold, and registryDir goes last.
    TempRegistryDir registryDir;
    FakeNet net;
    ComPtr<IVartekEasyInterface> obj;
};

}  // namespace autotest
