// The automation object's members: identity, states, checks, error
// information, properties, pollers and the own timer.
// The client header first: it stands on its own.
#include "VartekControl.h"

#include "AutoTest.h"

#include "Vartekconv.h"
#include "Vartekrequest.h"

#include <dlfcn.h>

#include <set>

extern "C" {
// C-linkage helpers that the CClient and Identity tests call with the raw interface pointer;
// c_start takes the Id, address, IP text and auth text, and its HRESULT must be S_OK.
HRESULT c_start(IVartekEasyInterface* obj, LONG id, LONG addr, BSTR ip, BSTR auth);
// Fills exactly twelve LONG values, which the CClient test compares in order against a fixed list.
void c_properties(IVartekEasyInterface* obj, LONG out[12]);
// Returns 0 when every call it makes succeeds, and writes the status it read into online; right
// after c_start that status is expected to be -1.
int c_every_request(IVartekEasyInterface* obj, LONG id, BSTR* texts, LONG* online);
// Expected to return 1 on a fresh object.
int c_same_dispatch(IVartekEasyInterface* obj);
}

namespace autotest {
namespace {

// ---------------------------------------------------------------- identity

TEST(Identity, AnswersOnlyItsFourInterfaces)
{
    // The object comes back in a smart pointer, so every interface a test takes out of it must be
    // released separately.
    auto obj = CreateObject();
    ASSERT_TRUE(obj);
    void* p = nullptr;
    ASSERT_EQ(obj->QueryInterface(IID_IDispatch, &p), S_OK);
    // The IDispatch pointer must be the object pointer itself, so the raw p holds an extra
    // reference that the Release on the next line gives back.
    EXPECT_EQ(p, static_cast<void*>(obj.Get()));
    obj->Release();
    // COM identity: asking for IUnknown through any interface must yield one and the same pointer,
    // checked here through the object and through its connection point container.
    ComPtr<IUnknown> unk1, unk2;
    ASSERT_EQ(obj->QueryInterface(IID_IUnknown, unk1.PutVoid()), S_OK);
    ComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(obj->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
    ASSERT_EQ(cpc->QueryInterface(IID_IUnknown, unk2.PutVoid()), S_OK);
    EXPECT_EQ(unk1.Get(), unk2.Get());
    // These five IIDs belong to interfaces the object uses or hands out, but the object itself
    // must refuse them all.
    for (const IID* iid : {&IID_IClassFactory, &IID_IConnectionPoint, &IID_IErrorInfo, &DIID_IVartekEasyInterfaceEvents,
                           &IID_IEnumConnections}) {
        // A non-null sentinel proves that a refused QueryInterface clears the out pointer rather
        // than leaving it untouched.
        p = reinterpret_cast<void*>(1);
        EXPECT_EQ(obj->QueryInterface(*iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(c_same_dispatch(obj.Get()), 1);
}

TEST(Identity, CreationChecksItsArguments)
{
    // A null out pointer fails with E_POINTER before anything else is looked at.
    EXPECT_EQ(VartekCreateEasyInterface(nullptr, IID_IVartekEasyInterface, nullptr), E_POINTER);
    Outer outer;
    void* p = reinterpret_cast<void*>(1);
    // Aggregation is only allowed when IID_IUnknown is asked for, so an outer object with the
    // interface IID is refused and the out pointer is cleared.
    EXPECT_EQ(VartekCreateEasyInterface(&outer, IID_IVartekEasyInterface, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(VartekCreateEasyInterface(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // Each refused creation must leave no object alive, so the module lock count goes back to
    // zero.
    EXPECT_EQ(VartekModuleLockCount(), 0) << "a refused object is gone";
}

TEST(Identity, AggregatedObjectDelegatesToItsOuter)
{
    Outer outer;
    IUnknown* inner = nullptr;
    // With an outer object, the only IID allowed is IUnknown, and the pointer returned is the
    // inner, non-delegating unknown, which the outer keeps in outer.inner.
    ASSERT_EQ(VartekCreateEasyInterface(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    outer.inner = inner;
    EXPECT_EQ(VartekModuleLockCount(), 1);
    IVartekEasyInterface* itf = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IVartekEasyInterface, reinterpret_cast<void**>(&itf)), S_OK);
    // Taking the interface through the inner unknown adds a reference to the outer object, so its
    // count goes up to 2.
    EXPECT_EQ(outer.refs, 2u) << "references of the interface belong to the outer object";
    IUnknown* viaItf = nullptr;
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaItf)), S_OK);
    // QueryInterface through the interface delegates to the outer object, so IUnknown resolves to
    // &outer and not to the inner object.
    EXPECT_EQ(viaItf, &outer);
    viaItf->Release();
    LONG v = 0;
    // A property call through the aggregated interface must still reach the inner object's own
    // state.
    EXPECT_EQ(itf->put_MaxTick(5), S_OK);
    EXPECT_EQ(itf->get_MaxTick(&v), S_OK);
    EXPECT_EQ(v, 5);
    itf->Release();
    EXPECT_EQ(outer.refs, 1u);
    // Once the interface's reference has been returned to the outer object, the outer's pointer to
    // the inner unknown is the only one left; releasing it reaches zero and unlocks the module.
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(VartekModuleLockCount(), 0);
}

TEST(Identity, EachLiveObjectLocksTheModule)
{
    {
        auto a = CreateObject();
        auto b = CreateObject();
        // Each live object holds one module lock, so two objects give a count of 2, and leaving
        // the scope releases both.
        EXPECT_EQ(VartekModuleLockCount(), 2);
    }
    EXPECT_EQ(VartekModuleLockCount(), 0);
}

TEST(Identity, SharedLibraryExportsItsFactory)
{
    // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps the library's symbols out
    // of the global namespace, so dlsym below sees only what the library itself exports.
    void* lib = dlopen(VARTEK_CONTROL_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Create = HRESULT (*)(IUnknown*, REFIID, void**);
    auto create = reinterpret_cast<Create>(dlsym(lib, "VartekCreateEasyInterface"));
    ASSERT_NE(create, nullptr);
    // The lock-count function is reachable from the test binary but must not be exported by the
    // shared library.
    EXPECT_EQ(dlsym(lib, "VartekModuleLockCount"), nullptr) << "only the entry points are exported";
    {
        // The inner scope makes sure the object is released before dlclose; a Release after
        // unloading would run code that is no longer mapped.
        ComPtr<IVartekEasyInterface> obj;
        ASSERT_EQ(create(nullptr, IID_IVartekEasyInterface, obj.PutVoid()), S_OK);
        Client client(obj.Get(), Style::Late);
        // Through late-bound dispatch, a request on an inactive object fails with DISP_E_EXCEPTION
        // and carries the text checked on the next line.
        EXPECT_EQ(client.Call("GetTime", {1}), DISP_E_EXCEPTION);
        EXPECT_EQ(client.lastError, "Must be active!");
        LONG status = 0;
        EXPECT_EQ(obj->IsOnline(1, &status), S_OK);
        // IsOnline itself succeeds when the object is inactive and reports -2 as the status.
        EXPECT_EQ(status, -2);
    }
    dlclose(lib);
}

// ---------------------------------------------------------------- the C client

TEST(CClient, ReachesEveryMemberThroughTheCVtable)
{
    // Gives the test its own registry folder, so settings from other tests cannot leak in.
    TempRegistryDir registry;
    FakeNet net;
    auto& ctl = net.Add("127.0.0.1", 9);
    auto obj = CreateObject();
    // With the transport factory replaced, every channel the object opens goes into FakeNet, and
    // the requests can be inspected there.
    VartekSetTransportFactory(obj.Get(), net.Factory());

    LONG props[12];
    c_properties(obj.Get(), props);
    // The values must come back in exactly this order before any start.
    EXPECT_EQ(std::vector<LONG>(props, props + 12), (std::vector<LONG>{0, 300, 0, 7, 0, 8, 0, 9, 0, 0, 0, -2}));

    vcom::Bstr ip("127.0.0.1"), auth("k");
    // Registers and starts Id 5 at controller address 9, with "k" as the auth text.
    ASSERT_EQ(c_start(obj.Get(), 5, 9, ip.Get(), auth.Get()), S_OK);
    // Eight IP texts followed by the auth text "code"; raw holds borrowed BSTRs and is only valid
    // as long as texts is alive.
    std::vector<vcom::Bstr> texts;
    for (int i = 1; i <= 8; ++i)
        texts.emplace_back(("10.0.0." + std::to_string(i)).c_str());
    texts.emplace_back("code");
    std::vector<BSTR> raw;
    for (auto& t : texts)
        raw.push_back(t.Get());
    LONG online = 0;
    EXPECT_EQ(c_every_request(obj.Get(), 5, raw.data(), &online), 0);
    // No exchange has happened yet, so the link is reported as -1, neither online nor offline.
    EXPECT_EQ(online, -1);
    // Ticks until GetVersion, the last queued command, has gone out, giving up after 400 ticks so
    // that a stalled queue cannot hang the test.
    for (int i = 0; i < 400 && ctl.WithCode(VartekCmd::GetVersion).empty(); ++i)
        obj->TimerTick();
    // Twenty more ticks leave room for the status requests that follow the commands.
    for (int i = 0; i < 20; ++i)
        obj->TimerTick();

    // Status requests and commands keep their own order.
    const std::set<int> status = {VartekCmd::GetEvents, VartekCmd::GetTime, VartekCmd::SetTime};
    std::vector<int> commands, statusCodes;
    // Poll frames are left out because their number depends on timing; the rest is split into
    // status requests and commands.
    for (const auto& r : ctl.requests) {
        if (r.Code() == VartekCmd::Poll)
            continue;
        (status.count(r.Code()) ? statusCodes : commands).push_back(r.Code());
    }
    using namespace VartekCmd;
    // Commands must reach the controller in exactly this sequence, each appearing once.
    EXPECT_EQ(commands,
              (std::vector<int>{AccessControl, MaskInputs,  RelayCtl,  SetRdrModes, GetCells,  GetHolidays, SetCells,
                                GetTimeZone,   SetHolidays, GetRdrCfg, SetTimeZone, GetCfg,    SetRdrCfg,   SetCfg,
                                GetNetCfg,     SetNetCfg,   GetLink,   GetLocat,    SetLocat,  GetAuth,     SetLink,
                                GetIPList,     SetAuth,     SetIPList, Restart,     GetVersion}));
    // Activation reads the clock first, and after that come GetEvents, GetTime and SetTime in that
    // order.
    ASSERT_GE(statusCodes.size(), 4u);
    EXPECT_EQ(statusCodes[0], GetTime) << "the clock reading of activation";
    EXPECT_EQ(std::vector<int>(statusCodes.begin() + 1, statusCodes.begin() + 4),
              (std::vector<int>{GetEvents, GetTime, SetTime}));
    // Arguments travel in declaration order.
    EXPECT_EQ(ctl.WithCode(GetEvents)[0].Own(), (std::vector<uint8_t>{100, 0, 5}));
    // Payload bytes are compared exactly, so reordering the parameters of a member would break
    // these checks.
    EXPECT_EQ(ctl.WithCode(RelayCtl)[0].Own(), (std::vector<uint8_t>{2, 1, 30}));  // relay, command, pulse
    EXPECT_EQ(ctl.WithCode(SetRdrCfg)[0].Own(), (std::vector<uint8_t>{1, 2, 3, 4, 0, 5, 6, 7, 8, 9}));
    // SetAuth carries the new auth text "code", while the very first frame of the run is still
    // encoded with the start-up text "k".
    EXPECT_EQ(DecodeAuth(ctl.WithCode(SetAuth)[0].Own().data(), 2), "code");
    EXPECT_EQ(DecodeAuth(ctl.requests[0].frame.data(), 5), "k");
}

// ---------------------------------------------------------------- checks and errors

struct MemberCase {
    // Member name used for the dispatch lookup and for the generated test name.
    const char* name;
    // Parameter count including the leading Id.
    int params;
};

// Lets googletest print the member name instead of raw bytes when a case fails.
void PrintTo(const MemberCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every member that needs the running state, with its parameter count.
const MemberCase kRequestMembers[] = {
    {"Flush", 1},       {"GetEvents", 3},  {"AccessControl", 4}, {"MaskInputs", 5},   {"RelayControl", 4},
    {"SetRdrModes", 5}, {"GetCells", 3},   {"SetCell", 12},      {"GetTime", 1},      {"SetTime", 2},
    {"GetHolidays", 2}, {"SetHoliday", 4}, {"GetTimeZone", 2},   {"SetTimeZone", 26}, {"GetRdrCfg", 2},
    {"SetRdrCfg", 10},  {"GetCfg", 1},     {"SetCfg", 14},       {"GetNetCfg", 1},    {"SetNetCfg", 6},
    {"GetLink", 2},     {"SetLink", 8},    {"GetLocat", 2},      {"SetLocat", 3},     {"GetAuth", 2},
    {"SetAuth", 4},     {"GetIPList", 1},  {"SetIPList", 9},     {"Restart", 2},      {"GetVersion", 1},
};

// Runs every member in kRequestMembers through late-bound dispatch, one test per member.
class RequestMembers : public ServerTest, public ::testing::WithParamInterface<MemberCase> {
protected:
    // Calls by name with Id 1 and zeros (texts "0"), so every parameter count is checked too.
    HRESULT CallWithZeros(Client& c)
    {
        // The argument count matches the member's parameter count, so a wrong count would show up
        // as a different HRESULT (DISP_E_BADPARAMCOUNT) instead of the expected exception.
        std::vector<Arg> args{1};
        for (int i = 1; i < GetParam().params; ++i)
            args.push_back(0);
        return c.Call(GetParam().name, args);
    }
};

// Pollers exist but Active was never set, so each member must refuse with the inactive text.
TEST_P(RequestMembers, FailWhileInactive)
{
    AddUdp(1, 1, "127.0.0.1");
    // Creating the pollers alone must not make the object active.
    ASSERT_EQ(obj->CreatePollers(), S_OK);
    Client c(obj.Get(), Style::Late);
    EXPECT_EQ(CallWithZeros(c), DISP_E_EXCEPTION);
    EXPECT_EQ(c.lastScode, DISP_E_EXCEPTION);
    EXPECT_EQ(c.lastError, "Must be active!");
    // The error source is the fixed name the object reports for every failure.
    EXPECT_EQ(c.lastSource, "VartekControl.VartekEasyInterface");
    LONG status = 0;
    EXPECT_EQ(obj->IsOnline(1, &status), S_OK);
    EXPECT_EQ(status, -2);
}

// Id 2 is registered and the object runs, but the call uses Id 1, so the Id lookup is what fails.
TEST_P(RequestMembers, FailForAnUnknownId)
{
    AddUdp(2, 1, "127.0.0.1");
    Start();
    Client c(obj.Get(), Style::Late);
    EXPECT_EQ(CallWithZeros(c), DISP_E_EXCEPTION);
    EXPECT_EQ(c.lastError, "VARTEK not found!");
}

// The lambda names each generated test after its member, for example
// RequestMembers.FailWhileInactive/GetCfg.
INSTANTIATE_TEST_SUITE_P(All, RequestMembers, ::testing::ValuesIn(kRequestMembers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, FailureCarriesErrorInformation)
{
    Client c(obj.Get(), Style::Early);
    // 0x80020009 is DISP_E_EXCEPTION; with early binding the failure carries the same text and
    // source, and also the interface GUID.
    EXPECT_EQ(c.Call("GetCfg", {1}), HRESULT(0x80020009));
    EXPECT_EQ(c.lastError, "Must be active!");
    EXPECT_EQ(c.lastSource, "VartekControl.VartekEasyInterface");
    EXPECT_EQ(c.lastGuid, IID_IVartekEasyInterface);
    IErrorInfo* info = nullptr;
    // A direct vtable call sets the thread's error object, which GetErrorInfo then hands over to
    // the caller.
    ASSERT_EQ(obj->GetCfg(1), DISP_E_EXCEPTION);
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    vcom::Bstr help;
    // Preset to 1 so the check shows that GetHelpContext really wrote 0.
    DWORD context = 1;
    info->GetHelpFile(help.Put());
    info->GetHelpContext(&context);
    info->Release();
    // No help file and a zero help context are attached to the error.
    EXPECT_EQ(help.Get(), nullptr);
    EXPECT_EQ(context, 0u);
}

TEST_F(ServerTest, ConfiguringFailsWhileRunning)
{
    AddUdp(1, 1, "127.0.0.1");
    Start();
    // Both binding styles must give the same refusal.
    for (Style style : {Style::Early, Style::Late}) {
        Client c(obj.Get(), style);
        // While running, neither registering a controller nor rebuilding the pollers is allowed.
        EXPECT_EQ(c.Call("CreateVartek", {2, 2, 2048, 2, std::string("127.0.0.2"), std::string("")}), DISP_E_EXCEPTION);
        EXPECT_EQ(c.lastError, "Must be inactive!");
        EXPECT_EQ(c.Call("CreatePollers", {}), DISP_E_EXCEPTION);
        EXPECT_EQ(c.lastError, "Must be inactive!");
    }
}

TEST_F(ServerTest, DuplicateIdIsRefusedAndTheFirstEntryStays)
{
    // Id 1 is taken first at address 5, and the attempt below uses the same Id with address 6 on
    // another IP.
    auto& first = AddUdp(1, 5, "127.0.0.1");
    auto& second = net.Add("127.0.0.2", 6);
    Client c(obj.Get(), Style::Early);
    EXPECT_EQ(c.Call("CreateVartek", {1, 6, 2048, 2, std::string("127.0.0.2"), std::string("")}), DISP_E_EXCEPTION);
    // A duplicate Id fails with the generic creation text, not with a text of its own.
    EXPECT_EQ(c.lastError, "Can't create VARTEK!");
    Start();
    ASSERT_TRUE(TickUntil([&] { return !first.requests.empty(); }));
    // The first request going to address 5 shows that the original entry was kept.
    EXPECT_EQ(first.requests[0].Addr(), 5);
    Tick(5);
    // Nothing ever reaches the second controller, so the refused entry left no channel behind.
    EXPECT_TRUE(second.requests.empty());
}

TEST_F(ServerTest, ThousandControllersAndNoMore)
{
    vcom::Bstr ip("127.0.0.1"), none("");
    // Ids 3, 6, ..., 3000 fill the table with exactly 1000 entries.
    for (LONG id = 1; id <= 1000; ++id)
        ASSERT_EQ(obj->CreateVartek(id * 3, 1, 2048, 3, ip.Get(), none.Get()), S_OK) << id;
    Client c(obj.Get(), Style::Late);
    // A 1001st registration is refused with the same text as a duplicate.
    EXPECT_EQ(c.Call("CreateVartek", {5000, 1, 2048, 3, std::string("127.0.0.1"), std::string("")}), DISP_E_EXCEPTION);
    EXPECT_EQ(c.lastError, "Can't create VARTEK!");
    // The last one registered has its write buffer.
    ASSERT_EQ(obj->CreatePollers(), S_OK);
    // The own timer is switched off before Active is set, so no timer fires during the checks.
    ASSERT_EQ(obj->put_OwnTimer(0), S_OK);
    ASSERT_EQ(obj->put_Active(1), S_OK);
    // Id 3000 (1000 * 3), the last one registered, can be flushed, which shows that it received a
    // write buffer.
    EXPECT_EQ(obj->Flush(3000), S_OK);
    // The refused Id 5000 was never stored.
    EXPECT_EQ(c.Call("Flush", {5000}), DISP_E_EXCEPTION);
    EXPECT_EQ(c.lastError, "VARTEK not found!");
}

TEST_F(ServerTest, OtherConnectionTypeIsAcceptedButNeverSent)
{
    vcom::Bstr ip("127.0.0.3"), none("");
    // The fourth argument, 3, is a connection type that is not UDP (UDP is 2); registration still
    // succeeds.
    ASSERT_EQ(obj->CreateVartek(4, 1, 2048, 3, ip.Get(), none.Get()), S_OK);
    auto& ghost = net.Add("127.0.0.3", 1);
    auto& real = AddUdp(5, 2, "127.0.0.1");
    Start();
    // Requests for that Id are accepted and return S_OK even though they are never sent.
    EXPECT_EQ(obj->GetTime(4), S_OK);
    EXPECT_EQ(obj->RelayControl(4, 1, 1, 1), S_OK);
    Tick(20);
    EXPECT_FALSE(real.requests.empty());
    EXPECT_TRUE(ghost.requests.empty());
    // Only the UDP controller gets a channel.
    EXPECT_EQ(net.opened.size(), 1u) << "no channel for connection type 3";
    LONG status = 0;
    EXPECT_EQ(obj->IsOnline(4, &status), S_OK);
    // With no channel, Id 4 never leaves the initial -1 status.
    EXPECT_EQ(status, -1);
}

TEST_F(ServerTest, ClearWhileRunningForgetsEverything)
{
    auto& ctl = AddUdp(1, 1, "127.0.0.1");
    Start();
    // Two requests make sure the poller is running before Clear.
    ASSERT_TRUE(TickUntil([&] { return ctl.requests.size() >= 2; }));
    ASSERT_EQ(obj->SetCell(1, 1, 1, 111, 0, 0, 0, 0, 0, 0, 0, 0), S_OK);
    ASSERT_EQ(obj->put_MaxTick(17), S_OK);
    ASSERT_EQ(obj->put_Interval(200), S_OK);
    Client c(obj.Get(), Style::Late);
    // Clear is called while active and must stop the object as well as drop the registrations.
    ASSERT_EQ(c.Call("Clear", {}), S_OK);
    EXPECT_EQ(c.Get("Active"), 0);
    // MaxTick and Interval survive Clear, and the test also expects OwnTimer to read back as 0.
    EXPECT_EQ(c.Get("MaxTick"), 17);
    EXPECT_EQ(c.Get("Interval"), 200);
    EXPECT_EQ(c.Get("OwnTimer"), 0);
    LONG status = 0;
    EXPECT_EQ(obj->IsOnline(1, &status), S_OK);
    EXPECT_EQ(status, -2);
    // Active again without registering: the Id is gone.
    ASSERT_EQ(obj->put_Active(1), S_OK);
    EXPECT_EQ(obj->IsOnline(1, &status), S_OK);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(c.Call("Flush", {1}), DISP_E_EXCEPTION);
    EXPECT_EQ(c.lastError, "VARTEK not found!");
    // Registered again, the pending cell was discarded with its buffer.
    ASSERT_EQ(obj->put_Active(0), S_OK);
    vcom::Bstr ip("127.0.0.1"), none("");
    ASSERT_EQ(obj->CreateVartek(1, 1, 2048, 2, ip.Get(), none.Get()), S_OK);
    Start();
    ASSERT_EQ(obj->Flush(1), S_OK);
    Settle();
    // The SetCell from before Clear was never sent after re-registration, so the pending write
    // left with the old buffer.
    EXPECT_TRUE(ctl.WithCode(VartekCmd::SetCells).empty());
}

TEST_F(ServerTest, IsOnlineFollowsTheLink)
{
    auto& ctl = AddUdp(1, 1, "127.0.0.1");
    // With MaxTick and MaxConnect both at 1, the link changes state after only a few ticks.
    ASSERT_EQ(obj->put_MaxTick(1), S_OK);
    ASSERT_EQ(obj->put_MaxConnect(1), S_OK);
    Start();
    LONG status = 0;
    obj->IsOnline(1, &status);
    // -1 before any exchange, 1 once the controller has answered, and 0 after four silent ticks.
    EXPECT_EQ(status, -1);
    Tick(3);
    obj->IsOnline(1, &status);
    EXPECT_EQ(status, 1);
    ctl.silent = true;
    Tick(4);
    obj->IsOnline(1, &status);
    EXPECT_EQ(status, 0);
    // A null status pointer fails with E_POINTER.
    EXPECT_EQ(obj->IsOnline(1, nullptr), E_POINTER);
}

// A controller that carries a restart out does not answer it and may be
// back before the host gives up on the link: the restart goes out once, and
// the controller is polled on.
TEST_F(ServerTest, AnUnansweredRestartIsSentOnce)
{
    auto& ctl = AddUdp(1, 1, "127.0.0.1");
    // The fake takes Restart in but sends no answer, so the host sees it as unanswered.
    ctl.unanswered = {VartekCmd::Restart};
    ASSERT_EQ(obj->put_MaxTick(2), S_OK);
    Start();
    // Wait for two requests so the link is up before the restart is queued.
    ASSERT_TRUE(TickUntil([&] { return ctl.requests.size() >= 2; }));
    ASSERT_EQ(obj->Restart(1, 0), S_OK);
    Tick(30);
    // Even with no answer, Restart goes out exactly once, while polling carries on and the link
    // reads 1 afterwards.
    EXPECT_EQ(ctl.WithCode(VartekCmd::Restart).size(), 1u);
    EXPECT_GT(ctl.WithCode(VartekCmd::Poll).size(), 5u);
    LONG status = 0;
    obj->IsOnline(1, &status);
    EXPECT_EQ(status, 1);
}

// IsOnline by name: Status by reference (long or variant), or as the result.
TEST_F(ServerTest, IsOnlineThroughDispatchInEveryForm)
{
    AddUdp(1, 1, "127.0.0.1");
    Start();
    Tick(3);
    DISPID id = 0;
    // The name lookup ignores case: "isonline" resolves to the IsOnline DISPID.
    ASSERT_EQ(vcom::DispIdOf(obj.Get(), "isonline", &id), S_OK);
    EXPECT_EQ(id, VARTEK_DISPID_IsOnline);

    LONG status = 0;
    Variant args[2];
    args[0] = Variant::I4(1);
    // First form: Status as a by-reference LONG, written through plVal.
    args[1].vt = VT_BYREF | VT_I4;
    args[1].plVal = &status;
    EXPECT_EQ(vcom::DispInvoke(obj.Get(), id, DISPATCH_METHOD, args, 2), S_OK);
    EXPECT_EQ(status, 1);

    Variant holder;
    // Second form: by-reference VARIANT, which receives a VT_I4 with value 1.
    args[1].vt = VT_BYREF | VT_VARIANT;
    args[1].pvarVal = &holder;
    EXPECT_EQ(vcom::DispInvoke(obj.Get(), id, DISPATCH_METHOD, args, 2), S_OK);
    EXPECT_EQ(holder.vt, VT_I4);
    EXPECT_EQ(holder.lVal, 1);
    // Resets the tag so args[1] no longer refers to holder, a local variable.
    args[1].vt = VT_EMPTY;

    // Third form, with one argument: the status comes back as the call's result, both as a method
    // and as method-or-property-get.
    for (WORD flags : {WORD(DISPATCH_METHOD), WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET)}) {
        Variant result;
        // The text "1" is converted to Id 1.
        Variant one[1] = {Variant::Str("1")};
        EXPECT_EQ(vcom::DispInvoke(obj.Get(), id, flags, one, 1, &result), S_OK);
        EXPECT_EQ(result.vt, VT_I4);
        EXPECT_EQ(result.lVal, 1);
        Variant unknown[1] = {Variant::I4(99)};
        EXPECT_EQ(vcom::DispInvoke(obj.Get(), id, flags, unknown, 1, &result), S_OK);
        // An unknown Id still succeeds and yields -2.
        EXPECT_EQ(result.lVal, -2);
    }
    Variant bad[1] = {Variant::Str("one")};
    UINT argErr = 7;
    // Text that cannot become a number fails with a type mismatch, and argErr names position 0,
    // the only argument.
    EXPECT_EQ(vcom::DispInvoke(obj.Get(), id, DISPATCH_METHOD, bad, 1, nullptr, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
}

TEST_F(ServerTest, DispatchRejectsWhatTheTypeInformationDoesNotHold)
{
    DISPID id = 0;
    // SetMem and GetMem are not part of the dispatch interface, so their names are unknown.
    EXPECT_EQ(vcom::DispIdOf(obj.Get(), "SetMem", &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(vcom::DispIdOf(obj.Get(), "GetMem", &id), DISP_E_UNKNOWNNAME);
    Variant two[2] = {Variant::I4(1), Variant::I4(2)};
    // GetTime takes one argument, so two are refused; DISPID 42 matches no member.
    EXPECT_EQ(vcom::DispInvoke(obj.Get(), VARTEK_DISPID_GetTime, DISPATCH_METHOD, two, 2), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(vcom::DispInvoke(obj.Get(), 42, DISPATCH_METHOD, two, 0), DISP_E_MEMBERNOTFOUND);
    UINT count = 5;
    EXPECT_EQ(obj->GetTypeInfoCount(&count), S_OK);
    // The object offers no type information through IDispatch.
    EXPECT_EQ(count, 0u);
}

// ---------------------------------------------------------------- properties

struct ClampCase {
    const char* property;
    LONG put;
    LONG expected;
};

void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.property << "=" << c.put;
}

// Each clamp case runs once early-bound and once late-bound.
class Clamps : public ::testing::TestWithParam<std::tuple<ClampCase, Style>> {};

TEST_P(Clamps, PutStoresTheClampedValue)
{
    // A fresh object for each case, so no earlier put can affect the value read back.
    auto [c, style] = GetParam();
    auto obj = CreateObject();
    Client client(obj.Get(), style);
    ASSERT_EQ(client.Put(c.property, c.put), S_OK);
    EXPECT_EQ(client.Get(c.property), c.expected);
}

// Interval is clamped to 55..1000 (10 gives 55, 5000 gives 1000, -1 gives 55); MaxError and
// MaxTick to 1..100; MaxConnect to at least 1; any non-zero OwnTimer is stored as 1.
INSTANTIATE_TEST_SUITE_P(
    Properties, Clamps,
    ::testing::Combine(::testing::Values(ClampCase{"Interval", 10, 55}, ClampCase{"Interval", 5000, 1000},
                                         ClampCase{"Interval", -1, 55}, ClampCase{"Interval", 321, 321},
                                         ClampCase{"MaxError", 0, 1}, ClampCase{"MaxError", 500, 100},
                                         ClampCase{"MaxTick", 500, 100}, ClampCase{"MaxTick", 0, 1},
                                         ClampCase{"MaxConnect", -3, 1}, ClampCase{"MaxConnect", 42, 42},
                                         ClampCase{"OwnTimer", 5, 1}, ClampCase{"OwnTimer", 0, 0}),
                       ::testing::Values(Style::Early, Style::Late)));

TEST(Properties, NewObjectDefaults)
{
    auto obj = CreateObject();
    Client c(obj.Get(), Style::Late);
    EXPECT_EQ(c.Get("Active"), 0);
    EXPECT_EQ(c.Get("Interval"), 55);
    EXPECT_EQ(c.Get("OwnTimer"), 1);
    EXPECT_EQ(c.Get("MaxError"), 10);
    EXPECT_EQ(c.Get("MaxConnect"), 3);
    EXPECT_EQ(c.Get("MaxTick"), 10);
    // Getters refuse a null out pointer.
    EXPECT_EQ(obj->get_Active(nullptr), E_POINTER);
}

TEST_F(ServerTest, LimitsReachThePollers)
{
    auto& ctl = AddUdp(1, 1, "127.0.0.1");
    Start();
    // The limits are changed after Start, so this checks that running pollers pick them up.
    ASSERT_EQ(obj->put_MaxTick(2), S_OK);
    ASSERT_EQ(obj->put_MaxConnect(1), S_OK);
    Tick(3);
    ctl.silent = true;
    size_t before = ctl.requests.size();
    // One request out, two silent ticks, and the controller is offline.
    Tick(3);
    LONG status = 9;
    obj->IsOnline(1, &status);
    EXPECT_EQ(status, 0);
    // While silent, no more than two requests are sent before the controller is declared offline.
    EXPECT_LE(ctl.requests.size() - before, 2u);
}

// ---------------------------------------------------------------- pollers and ports

struct PortCase {
    const char* name;
    // BasePort written as a DWORD when set.
    std::optional<DWORD> basePort;
    // PortRange written as a DWORD when set.
    std::optional<DWORD> portRange;
    // BasePort written as text, which must be ignored.
    bool basePortAsText;
    // How many UDP controllers to register.
    int controllers;
    // First local port expected to be opened.
    int firstPort;
    // Number of consecutive ports expected, one channel each.
    int distinctPorts;
};

void PrintTo(const PortCase& c, std::ostream* os)
{
    *os << c.name;
}

class PollerPorts : public ServerTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PollerPorts, UdpControllersShareTheLocalPortRange)
{
    const auto& c = GetParam();
    // The key is only created when a case needs it, so NoKey really runs without one.
    if (c.basePort || c.portRange || c.basePortAsText) {
        vcom::RegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Norvix\\VartekControl"), ERROR_SUCCESS);
        if (c.basePort)
            key.SetDword("BasePort", *c.basePort);
        if (c.portRange)
            key.SetDword("PortRange", *c.portRange);
        if (c.basePortAsText)
            key.SetString("BasePort", "4000");
    }
    vcom::Bstr none("");
    // Each controller gets its own IP 127.0.1.(i+1) and Id i, all on UDP.
    for (int i = 0; i < c.controllers; ++i) {
        vcom::Bstr ip(("127.0.1." + std::to_string(i + 1)).c_str());
        ASSERT_EQ(obj->CreateVartek(i, 1, 2048, 2, ip.Get(), none.Get()), S_OK);
    }
    Start();
    std::vector<int> ports;
    // Channels are expected in order, with ports firstPort, firstPort + 1, and so on.
    for (const auto& p : net.opened)
        ports.push_back(p.portNum);
    std::vector<int> expected;
    for (int i = 0; i < c.distinctPorts; ++i)
        expected.push_back(c.firstPort + i);
    EXPECT_EQ(ports, expected);
}

// Defaults are base 2000 and 16 ports; a range of 100 is capped at 32 ports for 40 controllers;
// more controllers than ports share them; text "4000" leaves the base at 2000.
INSTANTIATE_TEST_SUITE_P(Registry, PollerPorts,
                         ::testing::Values(PortCase{"NoKey", {}, {}, false, 20, 2000, 16},
                                           PortCase{"BasePortOnly", 3000, {}, false, 20, 3000, 16},
                                           PortCase{"RangeAboveLimit", {}, 100, false, 40, 2000, 32},
                                           PortCase{"SmallRange", 2500, 3, false, 7, 2500, 3},
                                           PortCase{"FewerControllersThanPorts", {}, {}, false, 3, 2000, 3},
                                           PortCase{"TextValueIgnored", {}, {}, true, 20, 2000, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- timers

TEST_F(ServerTest, OwnTimerDrivesTheComponentOnlyWhileActive)
{
    auto& ctl = AddUdp(1, 1, "127.0.0.1");
    ASSERT_EQ(obj->CreatePollers(), S_OK);
    ASSERT_EQ(obj->put_OwnTimer(1), S_OK);
    // The own timer is not created while inactive, so pumping runs nothing.
    EXPECT_EQ(VcomPumpMessages(120), 0) << "no timer while inactive";
    ASSERT_EQ(obj->put_Active(1), S_OK);
    // With the own timer, TimerTick leaves polling to it.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(obj->TimerTick(), S_OK);
    EXPECT_TRUE(ctl.requests.empty());
    int ran = 0;
    // Pumps in 200 ms slices until three requests are seen, giving up after 50 slices.
    for (int i = 0; i < 50 && ctl.requests.size() < 3; ++i)
        ran += VcomPumpMessages(200);
    EXPECT_GE(ran, 3);
    EXPECT_GE(ctl.requests.size(), 3u);
    // Switched off while running: gone at once.
    ASSERT_EQ(obj->put_OwnTimer(0), S_OK);
    EXPECT_EQ(VcomPumpMessages(120), 0);
    size_t before = ctl.requests.size();
    for (int i = 0; i < 4; ++i)
        obj->TimerTick();
    EXPECT_EQ(ctl.requests.size(), before + 4) << "one exchange per TimerTick";
    // Inactive again: on creates nothing until Active.
    ASSERT_EQ(obj->put_Active(0), S_OK);
    // Switching it on while inactive creates no timer; it only appears once Active is set.
    ASSERT_EQ(obj->put_OwnTimer(1), S_OK);
    EXPECT_EQ(VcomPumpMessages(120), 0);
    ASSERT_EQ(obj->put_Active(1), S_OK);
    EXPECT_GE(VcomPumpMessages(300), 1);
}

TEST_F(ServerTest, IntervalChangesTheRunningTimer)
{
    AddUdp(1, 1, "127.0.0.1");
    ASSERT_EQ(obj->CreatePollers(), S_OK);
    ASSERT_EQ(obj->put_Interval(1000), S_OK);
    ASSERT_EQ(obj->put_Active(1), S_OK);
    // Counts only: with 1000 ms nothing is due within 150 ms, with 55 ms something is.
    EXPECT_EQ(VcomPumpMessages(150), 0);
    // The new interval applies to the timer that is already running.
    ASSERT_EQ(obj->put_Interval(55), S_OK);
    int ran = 0;
    for (int i = 0; i < 10 && ran == 0; ++i)
        ran += VcomPumpMessages(200);
    EXPECT_GE(ran, 1);
}

TEST_F(ServerTest, DestroyedObjectLeavesNoTimer)
{
    AddUdp(1, 1, "127.0.0.1");
    ASSERT_EQ(obj->CreatePollers(), S_OK);
    ASSERT_EQ(obj->put_Active(1), S_OK);
    // Releasing the last reference while active must also stop the timer, so nothing fires
    // afterwards.
    obj.Reset();
    EXPECT_EQ(VartekModuleLockCount(), 0);
    EXPECT_EQ(VcomPumpMessages(150), 0);
}

}  // namespace
}  // namespace autotest

// ---------------------------------------------------------------- the log folder

namespace {

// Sets (value given) or removes an environment variable for its lifetime.
class EnvVar {
public:
    // Restores the earlier value, or the absence of one, when the object goes out of scope.
    EnvVar(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        // Copied into a string, because the pointer from getenv may become invalid after setenv or
        // unsetenv.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // Not copyable, so one saved value can never be restored twice.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    // Not owned: the name must outlive the object, and string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

// The log folder is chosen from VARTEK_LOG_DIR, then the registry LogDir, then
// XDG_STATE_HOME/vartek, then HOME/.local/state/vartek.
TEST(LogFolder, EnvironmentThenRegistryThenTheUserStateFolder)
{
    using autotest::CreateObject;
    using autotest::TempRegistryDir;
    struct Case {
        const char* what;
        std::optional<std::string> env, registry, state;
        std::string expected;  // below the test's folder
    };
    // An empty VARTEK_LOG_DIR counts as not set, so the registry value wins in that case.
    const std::vector<Case> cases = {
        {"environment first", "env/logs", "reg/logs", "state", "env/logs"},
        {"registry value", std::nullopt, "reg/logs", "state", "reg/logs"},
        {"empty variable is none", "", "reg/logs", "state", "reg/logs"},
        {"state folder", std::nullopt, std::nullopt, "state", "state/vartek"},
        {"home without a state folder", std::nullopt, std::nullopt, std::nullopt, "home/.local/state/vartek"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh registry folder and root, so a LogDir written in one case cannot
        // leak into the next.
        TempRegistryDir registry;
        const std::filesystem::path root = std::filesystem::path(registry.Dir) / "root";
        // Maps a relative path below root, keeping "not given" as nullopt and empty text as empty,
        // which sets the variable to "" instead of removing it.
        auto under = [&](const std::optional<std::string>& rel) -> std::optional<std::string> {
            if (!rel)
                return std::nullopt;
            return rel->empty() ? std::string() : (root / *rel).string();
        };
        if (c.registry) {
            vcom::RegKey key;
            ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Norvix\\VartekControl"), ERROR_SUCCESS);
            ASSERT_EQ(key.SetString("LogDir", *under(c.registry)), ERROR_SUCCESS);
        }
        EnvVar env("VARTEK_LOG_DIR", under(c.env));
        EnvVar state("XDG_STATE_HOME", under(c.state));
        // HOME is always set below root, so even the last fallback stays inside the test's folder.
        EnvVar home("HOME", (root / "home").string());
        // The object is created only after the registry and the environment are set up, so the
        // folder it reports reflects them.
        auto obj = CreateObject();
        ASSERT_TRUE(obj);
        const std::string dir = VartekLogDir(obj.Get());
        EXPECT_EQ(dir, (root / c.expected).string());
        // The chosen folder must already exist.
        EXPECT_TRUE(std::filesystem::is_directory(dir));  // made for the operator's "vartek.log"
    }
}
