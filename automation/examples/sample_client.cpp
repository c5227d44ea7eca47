// A sample automation client of VartekControl: it creates the object by its
// ProgID (the registry names the module), advises an event sink, registers
// one UDP controller and polls it with its own loop (OwnTimer 0 and
// TimerTick), printing every event it receives.
//
//   vartek-sample --ip 127.0.0.2 --port 4000 --seconds 5 --local-address 127.0.0.1
#include "Com.h"
#include "VartekControl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr LONG ControllerId = 1;
constexpr LONG ConTypeUdp = 2;

struct Options {
    std::string ip;
    int port = 0;
    int addr = -1;  // from the IP's last octet unless given
    std::string auth;
    double seconds = 5;
    long ticks = 0;  // when given, run this many ticks instead of seconds
    int interval = 55;
    std::string localAddress;
    std::optional<int> localPort;
    bool allStates = false;
};

void Usage(FILE* to)
{
    std::fputs("usage: vartek-sample --ip IP --port PORT [options]\n"
               "  --ip IP               the controller's IP address\n"
               "  --port PORT           the controller's UDP port\n"
               "  --addr N              its bus address (default: the last number of IP)\n"
               "  --auth CODE           its authorization code (default: none)\n"
               "  --seconds S           run time (default 5)\n"
               "  --ticks N             run N ticks instead of a time\n"
               "  --interval MS         period of TimerTick calls (default 55)\n"
               "  --local-address IP    store LocalAddress (the address the server's UDP sockets bind to)\n"
               "  --local-port P        store BasePort P and PortRange 1 (0: a free port of the local address)\n"
               "  --all-states          print every OnState (default: only changes)\n"
               "The two --local options write the server's settings under\n"
               "HKEY_LOCAL_MACHINE\\Software\\Norvix\\VartekControl before the pollers are built.\n",
               to);
}

// Parses text as a base-10 long and accepts it only if all of it is digits, strtol did not report
// overflow through errno, and the value lies in [low, high]. For example, "65536" with high 65535
// is rejected, and so is "12x" because end stops at 'x'. On rejection, out is left untouched.
bool ParseInt(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < low || v > high)
        return false;
    out = v;
    return true;
}

// 0 ok, 1 help shown, 2 bad command line.
int ParseOptions(int argc, char** argv, Options& o)
{
    // Flags that take no value are handled before the check for a following argument. Every other
    // option then takes the next argv entry as its value.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            Usage(stdout);
            return 1;
        }
        if (a == "--all-states") {
            o.allStates = true;
            continue;
        }
        // A value-taking option given last, such as a trailing "--port", ends parsing here with
        // code 2.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vartek-sample: %s needs a value\n", a.c_str());
            return 2;
        }
        const char* v = argv[++i];
        long n = 0;
        bool ok = true;
        if (a == "--ip")
            o.ip = v;
        else if (a == "--port")
            ok = ParseInt(v, 1, 65535, n) && (o.port = int(n), true);
        else if (a == "--addr")
            ok = ParseInt(v, 0, 255, n) && (o.addr = int(n), true);
        else if (a == "--auth")
            o.auth = v;
        else if (a == "--seconds") {
            // Fractional run times such as "0.5" are accepted. The value must parse completely and
            // lie in (0, 86400].
            char* end = nullptr;
            o.seconds = std::strtod(v, &end);
            ok = end != v && !*end && o.seconds > 0 && o.seconds <= 86400;
        } else if (a == "--ticks")
            ok = ParseInt(v, 1, 100000000, n) && (o.ticks = n, true);
        else if (a == "--interval")
            ok = ParseInt(v, 1, 10000, n) && (o.interval = int(n), true);
        else if (a == "--local-address")
            o.localAddress = v;
        else if (a == "--local-port")
            ok = ParseInt(v, 0, 65535, n) && (o.localPort = int(n), true);
        else {
            std::fprintf(stderr, "vartek-sample: unknown option %s\n", a.c_str());
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "vartek-sample: bad value for %s: %s\n", a.c_str(), v);
            return 2;
        }
    }
    // Checked after the loop, so options may appear in any order.
    in_addr probe{};
    if (o.ip.empty() || o.port == 0 || inet_pton(AF_INET, o.ip.c_str(), &probe) != 1) {
        std::fprintf(stderr, "vartek-sample: --ip (dotted address) and --port are required\n");
        return 2;
    }
    if (o.addr < 0)
        o.addr = int(ntohl(probe.s_addr) & 0xFF);
    // probe is reused only to validate the dotted form; its previous contents are not needed any
    // more.
    if (!o.localAddress.empty() && inet_pton(AF_INET, o.localAddress.c_str(), &probe) != 1) {
        std::fprintf(stderr, "vartek-sample: --local-address must be a dotted address\n");
        return 2;
    }
    return 0;
}

// The cast shows failure codes, which are negative as HRESULT, as eight hex digits with the high
// bit set. Sixteen bytes holds "0x", eight digits and the terminator.
std::string Hr(HRESULT hr)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

// The message a failed member left in the error information.
std::string LastError()
{
    // GetErrorInfo returns S_FALSE when no error object is set, so anything but S_OK means there
    // is no message. The returned object is owned here and released after reading.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return {};
    vcom::Bstr text;
    info->GetDescription(text.Put());
    info->Release();
    return text.Utf8();
}

// Returns whether hr succeeded. On failure it prints the step name, the hex code and the error
// description, if one was left.
bool Check(const char* what, HRESULT hr)
{
    if (SUCCEEDED(hr))
        return true;
    std::string message = LastError();
    std::fprintf(stderr, "vartek-sample: %s failed: %s%s%s\n", what, Hr(hr).c_str(), message.empty() ? "" : " ",
                 message.c_str());
    return false;
}

// A UDP port nobody holds right now on address.
int FreeUdpPort(const std::string& address)
{
    // Binding to port 0 lets the kernel choose a port, and getsockname reads back which one. The
    // socket is closed before returning, so only the number is handed back. Returns -1 if the
    // socket cannot be created or bound.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // An empty address is probed on 127.0.0.1.
    inet_pton(AF_INET, address.empty() ? "127.0.0.1" : address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// The server's settings, as an installer or administrator would store them.
bool StoreServerSettings(const Options& o)
{
    // With neither --local option given, the registry is not opened at all.
    if (o.localAddress.empty() && !o.localPort)
        return true;
    vcom::RegKey key;
    LSTATUS st = key.Create(HKEY_LOCAL_MACHINE, "Software\\Norvix\\VartekControl");
    if (st == ERROR_SUCCESS && !o.localAddress.empty())
        st = key.SetString("LocalAddress", o.localAddress);
    int port = o.localPort.value_or(0);
    if (o.localPort && port == 0 && (port = FreeUdpPort(o.localAddress)) <= 0) {
        std::fprintf(stderr, "vartek-sample: no free UDP port on %s\n", o.localAddress.c_str());
        return false;
    }
    // Each write runs only while st is still ERROR_SUCCESS, so the first registry failure stops
    // later writes and is the code reported below.
    if (st == ERROR_SUCCESS && o.localPort)
        st = key.SetDword("BasePort", DWORD(port));
    if (st == ERROR_SUCCESS && o.localPort)
        st = key.SetDword("PortRange", 1);
    if (st != ERROR_SUCCESS) {
        std::fprintf(stderr, "vartek-sample: cannot store the server's settings (registry error %d)\n", int(st));
        return false;
    }
    // The temporary from to_string lives until the end of the full expression, so its c_str stays
    // valid for printf.
    std::printf("server settings:%s%s%s%s\n", o.localAddress.empty() ? "" : " LocalAddress=", o.localAddress.c_str(),
                o.localPort ? " BasePort=" : "", o.localPort ? std::to_string(port).c_str() : "");
    return true;
}

// ---------------------------------------------------------------- events

struct EventInfo {
    const char* name;
    // Names are matched to the arguments by position after Invoke reverses their order; arguments
    // beyond this list print as argN.
    const char* params;  // comma-separated, in parameter order
};

const std::map<DISPID, EventInfo>& Events()
{
    // The table is built once, on the first call, and shared by Invoke and PrintSummary.
    static const std::map<DISPID, EventInfo> events = {
        {VARTEK_DISPID_OnComm, {"OnComm", "Id,Status"}},
        {VARTEK_DISPID_OnState, {"OnState", "Id,CSW,IOStat,RdrMode1,RdrMode2,RdrMode3,RdrMode4,FirstEvent,LastEvent"}},
        {VARTEK_DISPID_OnEvent, {"OnEvent", "Id,Sn,EvDateTime,EvCode,Device,EvData"}},
        {VARTEK_DISPID_OnAccessAck, {"OnAccessAck", "Id,CardNum,RdrNum,EvCode"}},
        {VARTEK_DISPID_OnCell,
         {"OnCell", "Id,CellNum,Flags,CardNum,Activate,Deactivate,PIN,TzRdr1,TzRdr2,TzRdr3,TzRdr4,UseLimit"}},
        {VARTEK_DISPID_OnTime, {"OnTime", "Id,Value"}},
        {VARTEK_DISPID_OnHoliday, {"OnHoliday", "Id,HNum,Flags,HDate"}},
        {VARTEK_DISPID_OnTimeZone, {"OnTimeZone", "Id,TzNum"}},
        {VARTEK_DISPID_OnRdrCfg,
         {"OnRdrCfg", "Id,RdrNum,Type,Prog,Flags,HOTime,LockerTime,LockerDelay,AreaEnter,AreaExit"}},
        {VARTEK_DISPID_OnCfg,
         {"OnCfg", "Id,FacilityCode,PinDigits,DuressOffs,ReaderPres,InputPres,InputTypes,BroadcastRepeatCount,"
                   "FCFirst,FCCount,CNFirst,CNCount,TotalCards,TotalEvents"}},
        {VARTEK_DISPID_OnLink, {"OnLink", "Id,LinkNum,EvCode,EvSource,Action,Object,Data,Filter"}},
        {VARTEK_DISPID_OnLocat, {"OnLocat", "Id,CellNum,AreaNum"}},
        {VARTEK_DISPID_OnAuth, {"OnAuth", "Id,AuthNum,Level,AuthStr"}},
        {VARTEK_DISPID_OnIPList, {"OnIPList", "Id,IP1,IP2,IP3,IP4,IP5,IP6,IP7,IP8"}},
        {VARTEK_DISPID_OnNetCfg, {"OnNetCfg", "Id,IPAddr,SubNet,IPPort,Reserved,Flags"}},
        {VARTEK_DISPID_OnOk, {"OnOk", "Id,RequestCode"}},
        {VARTEK_DISPID_OnError, {"OnError", "Id,ErrCode,RequestCode"}},
        {VARTEK_DISPID_OnVersion, {"OnVersion", "Id,Version"}},
    };
    return events;
}

std::string ArgText(const VARIANT& v)
{
    vcom::Variant text;
    // Every VT_R8 argument is rendered as a date. If that conversion fails, it falls through to
    // the plain numeric conversion below.
    if (v.vt == VT_R8) {  // event dates travel as doubles
        vcom::Variant date;
        date.vt = VT_DATE;
        date.date = v.dblVal;
        if (SUCCEEDED(VariantChangeType(&text, &date, 0, VT_BSTR)))
            return text.bstrVal ? vcom::BstrToUtf8(text.bstrVal) : "";
    }
    // Strings are quoted, so an empty string still shows as "".
    if (v.vt == VT_BSTR)
        return "\"" + (v.bstrVal ? vcom::BstrToUtf8(v.bstrVal) : std::string()) + "\"";
    if (SUCCEEDED(VariantChangeType(&text, &v, 0, VT_BSTR)) && text.bstrVal)
        return vcom::BstrToUtf8(text.bstrVal);
    // Shown for values that VariantChangeType cannot turn into text.
    return "?";
}

// The event sink: a plain IDispatch that answers for the event interface.
class TSampleSink final : public IDispatch {
public:
    explicit TSampleSink(bool allStates) : AllStates(allStates) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // Answering for the events dispinterface is what lets the server accept this object in
        // Advise.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_IVartekEasyInterfaceEvents) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++Refs; }
    // Release never deletes the object; the count starts at 1 and only tracks calls.
    ULONG Release() override { return --Refs; }  // lives on main's stack
    // No type information is offered, and name lookup always fails, so the server must call Invoke
    // by DISPID.
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }

    // Counts every DISPID, unknown ones included, and prints a line such as "OnComm Id=1
    // Status=1".
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        ++Counts[id];
        auto it = Events().find(id);
        std::ostringstream line;
        line << (it != Events().end() ? it->second.name : "event " + std::to_string(id));
        std::vector<std::string> names;
        if (it != Events().end()) {
            std::istringstream split(it->second.params);
            for (std::string n; std::getline(split, n, ',');)
                names.push_back(n);
        }
        // Arguments arrive last first.
        const UINT count = params ? params->cArgs : 0;
        for (UINT i = 0; i < count; ++i) {
            // rgvarg holds the arguments in reverse, so for OnComm rgvarg[1] is Id and rgvarg[0]
            // is Status.
            const VARIANT& v = params->rgvarg[count - 1 - i];
            line << ' ' << (i < names.size() ? names[i] : "arg" + std::to_string(i + 1)) << '=' << ArgText(v);
        }
        // Status is the last parameter and therefore sits in rgvarg[0]; only the value 1 counts as
        // online.
        if (id == VARTEK_DISPID_OnComm && count == 2)
            Online = params->rgvarg[0].lVal == 1;
        // EverOnline latches: a later OnComm with another status does not clear it.
        if (id == VARTEK_DISPID_OnComm && Online)
            EverOnline = true;
        const std::string text = line.str();
        // The whole formatted line is compared, so an OnState is printed when any of its values
        // differs from the last one printed.
        if (id == VARTEK_DISPID_OnState && !AllStates) {
            if (text == LastState)
                return S_OK;
            LastState = text;
        }
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        return S_OK;
    }

    // Counts is a std::map, so the totals are listed in DISPID order.
    void PrintSummary() const
    {
        std::printf("events:");
        for (const auto& [id, n] : Counts) {
            auto it = Events().find(id);
            std::printf(" %s=%ld", it != Events().end() ? it->second.name : std::to_string(id).c_str(), n);
        }
        std::printf("\n");
    }

    // Read by Run after polling to decide whether to exit with code 3.
    bool EverOnline = false;

private:
    bool AllStates;
    bool Online = false;
    std::string LastState;
    // Per-DISPID totals of Invoke calls, including calls whose OnState line was suppressed.
    std::map<DISPID, long> Counts;
    ULONG Refs = 1;
};

// ---------------------------------------------------------------- the run

int Run(const Options& o)
{
    // The settings are written before the object is created, so they are in place by the time
    // CreatePollers runs.
    if (!StoreServerSettings(o))
        return 1;

    CLSID clsid{};
    // String-literal concatenation with u"" makes the ProgID a UTF-16 literal, as CLSIDFromProgID
    // takes.
    HRESULT hr = CLSIDFromProgID(u"" VARTEK_CONTROL_PROGID, &clsid);
    if (FAILED(hr)) {
        std::fprintf(stderr, "vartek-sample: %s is not registered (%s); run vartek-regsvr libVartekControl.so\n",
                     VARTEK_CONTROL_PROGID, Hr(hr).c_str());
        return 1;
    }
    vcom::ComPtr<IVartekEasyInterface> server;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVartekEasyInterface, server.PutVoid());
    if (!Check("CoCreateInstance", hr))
        return 1;

    // The sink lives on this stack frame, so Run must call Unadvise before it returns on the
    // normal path.
    TSampleSink sink(o.allStates);
    vcom::ComPtr<IConnectionPointContainer> container;
    vcom::ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    // Short-circuiting stops at the first failure, so each step only runs when the pointer it
    // needs was obtained.
    if (!Check("QueryInterface(IConnectionPointContainer)",
               server->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) ||
        !Check("FindConnectionPoint", container->FindConnectionPoint(DIID_IVartekEasyInterfaceEvents, point.Put())) ||
        !Check("Advise", point->Advise(&sink, &cookie)))
        return 1;

    vcom::Bstr ip(o.ip.c_str()), auth(o.auth.c_str());
    // The steps run in this order: the controller is registered, the pollers are built, the
    // object's own timer is turned off, polling is activated, and then a version request is sent.
    // Its answer arrives as an OnVersion event during the ticks.
    if (!Check("CreateVartek", server->CreateVartek(ControllerId, o.addr, o.port, ConTypeUdp, ip.Get(), auth.Get())) ||
        !Check("CreatePollers", server->CreatePollers()) || !Check("OwnTimer", server->put_OwnTimer(0)) ||
        !Check("Active", server->put_Active(1)) || !Check("GetVersion", server->GetVersion(ControllerId)))
        return 1;
    std::printf("polling controller %d at %s:%d (bus address %d)\n", int(ControllerId), o.ip.c_str(), o.port, o.addr);
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    // next advances by exactly one period from the start, so the schedule does not drift. If a
    // TimerTick overruns, sleep_until returns at once and the following ticks catch up.
    const auto period = std::chrono::milliseconds(o.interval);
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    auto next = Clock::now();
    bool ok = true;
    // A nonzero tick count takes precedence over the run time. With the defaults of 5 s and 55 ms,
    // ticks start at 0, 55, ..., 4950 ms, which makes about 91 calls.
    for (long tick = 0; o.ticks ? tick < o.ticks : Clock::now() < end; ++tick) {
        if (!Check("TimerTick", server->TimerTick())) {
            ok = false;
            break;
        }
        next += period;
        std::this_thread::sleep_until(next);
    }

    // Shutdown runs in order: polling is stopped, the sink is detached, and all interface pointers
    // are released before CoFreeUnusedLibraries, so the module can be unloaded.
    Check("Active", server->put_Active(0));
    point->Unadvise(cookie);
    point.Reset();
    container.Reset();
    server.Reset();
    CoFreeUnusedLibraries();
    sink.PrintSummary();
    // A run whose ticks all succeeded still exits with 3 if OnComm never reported status 1.
    if (!sink.EverOnline) {
        std::fprintf(stderr, "vartek-sample: the controller did not answer\n");
        return 3;
    }
    return ok ? 0 : 1;
}

}  // namespace

// Exit codes are 0 after help, 2 for a bad command line (with usage on stderr), and otherwise
// Run's result: 0, 1 on a failed call, or 3 for no answer.
int main(int argc, char** argv)
{
    Options o;
    switch (ParseOptions(argc, argv, o)) {
    case 1: return 0;
    case 2: Usage(stderr); return 2;
    default: break;
    }
    // Run releases all of its COM pointers before it returns, so nothing is still held when
    // CoUninitialize runs.
    CoInitialize(nullptr);
    const int rc = Run(o);
    CoUninitialize();
    return rc;
}
