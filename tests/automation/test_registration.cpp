// The server's entry points: class factory, unloading, registration in the
// COM layer's registry (read back from the hive files), the registration
// tool and the sample client's refusals. Module-level behaviour is checked
// on copies of libVartekControl.so, each a module of its own.
#include "AutoTest.h"
#include "Vartekcontrol.h"
#include "Xcommport.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <sstream>
#include <thread>

namespace autotest {
namespace {

namespace fs = std::filesystem;

const std::string ClassKey = "CLSID\\{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48}";
const std::string ProgIdKey = "VartekControl.VartekEasyInterface";
const std::string TypeLibKey = "TypeLib\\{3E1C5A07-6B2D-4F90-8C1E-5D7A9B2C4E61}";
const HRESULT HrRegistryCorrupt = HRESULT_FROM_WIN32(ERROR_REGISTRY_CORRUPT);

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A hive file as text: keys (lower case) -> value name ("@" default) -> text.
using Hive = std::map<std::string, std::map<std::string, std::string>>;

std::string Unquote(const std::string& text)
{
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size()) {
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

Hive ReadHive(const fs::path& file)
{
    Hive hive;
    std::ifstream in(file);
    std::string line, key;
    while (std::getline(in, line)) {
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            key = Lower(line.substr(1, line.size() - 2));
            hive[key];
            continue;
        }
        const size_t eq = line.find("\"=");
        if (line.rfind("@=", 0) == 0)
            hive[key]["@"] = Unquote(line.substr(2));
        else if (!line.empty() && line[0] == '"' && eq != std::string::npos)
            hive[key][line.substr(1, eq - 1)] = Unquote(line.substr(eq + 2));
    }
    return hive;
}

std::optional<std::string> Value(const Hive& hive, const std::string& key, const std::string& name = "@")
{
    auto k = hive.find(Lower(key));
    if (k == hive.end())
        return std::nullopt;
    auto v = k->second.find(name);
    if (v == k->second.end())
        return std::nullopt;
    return v->second;
}

bool HasKey(const Hive& hive, const std::string& key)
{
    return hive.count(Lower(key)) > 0;
}

// A module loaded by the test with its entry points.
class Module {
public:
    explicit Module(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module()
    {
        if (handle)
            dlclose(handle);
    }
    bool Loaded() const { return handle != nullptr; }
    template <class F>
    F* Entry(const char* name) const
    {
        return handle ? reinterpret_cast<F*>(dlsym(handle, name)) : nullptr;
    }
    HRESULT Register() const { return Call("DllRegisterServer"); }
    HRESULT Unregister() const { return Call("DllUnregisterServer"); }
    HRESULT CanUnloadNow() const { return Call("DllCanUnloadNow"); }

private:
    HRESULT Call(const char* name) const
    {
        auto f = Entry<HRESULT()>(name);
        return f ? f() : E_UNEXPECTED;
    }
    void* handle;
};

// Whether the module at path is loaded in this process now.
bool IsLoaded(const std::string& path)
{
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// The file of the module that holds an interface's vtable.
std::string ModuleOf(IUnknown* object)
{
    Dl_info info{};
    if (!object || !dladdr(*reinterpret_cast<void**>(object), &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// A fresh registry and a copy of the server module in a temporary folder.
class ModuleCopy : public ::testing::Test {
protected:
    // Copies the module to <registry dir>/folder/libVartekControl.so.
    std::string CopyModule(const std::string& folder = "lib")
    {
        const fs::path dir = fs::path(registry.Dir) / folder;
        fs::create_directories(dir);
        const fs::path target = dir / "libVartekControl.so";
        fs::copy_file(VARTEK_CONTROL_MODULE, target, fs::copy_options::overwrite_existing);
        return target.string();
    }
    Hive Classes() const { return ReadHive(fs::path(registry.Dir) / "HKEY_CLASSES_ROOT.hive"); }
    void CorruptClassesHive() const
    {
        std::ofstream(fs::path(registry.Dir) / "HKEY_CLASSES_ROOT.hive") << "not a hive\n";
    }

    TempRegistryDir registry;
};

// ---------------------------------------------------------------- class factory

struct ClassObjectCase {
    const char* name;
    const GUID* clsid;
    const IID* iid;
    bool nullPpv;
    HRESULT expected;
};

class GetClassObject : public ::testing::TestWithParam<ClassObjectCase> {};

TEST_P(GetClassObject, AnswersOnlyForItsClass)
{
    const auto& c = GetParam();
    void* p = reinterpret_cast<void*>(1);
    const HRESULT hr = DllGetClassObject(*c.clsid, *c.iid, c.nullPpv ? nullptr : &p);
    EXPECT_EQ(hr, c.expected);
    if (c.nullPpv)
        return;
    if (SUCCEEDED(hr)) {
        ASSERT_NE(p, nullptr);
        static_cast<IUnknown*>(p)->Release();
    } else {
        EXPECT_EQ(p, nullptr) << "a refused request leaves no pointer behind";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ClassFactory, GetClassObject,
    ::testing::Values(ClassObjectCase{"Factory", &CLSID_VartekEasyInterface, &IID_IClassFactory, false, S_OK},
                      ClassObjectCase{"Unknown", &CLSID_VartekEasyInterface, &IID_IUnknown, false, S_OK},
                      ClassObjectCase{"NullPpv", &CLSID_VartekEasyInterface, &IID_IClassFactory, true, E_POINTER},
                      ClassObjectCase{"OtherClassNullPpv", &LIBID_VartekControl, &IID_IClassFactory, true, E_POINTER},
                      ClassObjectCase{"OtherClass", &LIBID_VartekControl, &IID_IClassFactory, false,
                                      CLASS_E_CLASSNOTAVAILABLE},
                      ClassObjectCase{"InterfaceIdAsClass", &IID_IVartekEasyInterface, &IID_IUnknown, false,
                                      CLASS_E_CLASSNOTAVAILABLE},
                      ClassObjectCase{"FactoryIsNoObject", &CLSID_VartekEasyInterface, &IID_IVartekEasyInterface, false,
                                      E_NOINTERFACE}),
    [](const auto& info) { return std::string(info.param.name); });

ComPtr<IClassFactory> Factory()
{
    ComPtr<IClassFactory> f;
    EXPECT_EQ(DllGetClassObject(CLSID_VartekEasyInterface, IID_IClassFactory, f.PutVoid()), S_OK);
    return f;
}

TEST(ClassFactory, OneFactoryLivesAsLongAsTheModule)
{
    auto first = Factory();
    auto second = Factory();
    ASSERT_TRUE(first);
    EXPECT_EQ(second.Get(), first.Get());
    IClassFactory* raw = first.Get();
    first.Reset();
    second.Reset();
    // With every reference released the module still keeps it.
    auto again = Factory();
    EXPECT_EQ(again.Get(), raw);
    ComPtr<IVartekEasyInterface> obj;
    EXPECT_EQ(again->CreateInstance(nullptr, IID_IVartekEasyInterface, obj.PutVoid()), S_OK);
    EXPECT_TRUE(obj);
}

TEST(ClassFactory, FirstRequestsFromSeveralThreadsShareOneFactory)
{
    TempRegistryDir registry;
    const fs::path copy = fs::path(registry.Dir) / "libVartekControl.so";
    fs::copy_file(VARTEK_CONTROL_MODULE, copy);
    Module module(copy.string());
    ASSERT_TRUE(module.Loaded());
    auto get = module.Entry<HRESULT(REFCLSID, REFIID, void**)>("DllGetClassObject");
    ASSERT_NE(get, nullptr);
    constexpr int Threads = 8;
    std::atomic<int> ready{0};
    std::vector<IClassFactory*> got(Threads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            for (int spin = 0; ready < Threads && spin < 10000000; ++spin) {
            }
            get(CLSID_VartekEasyInterface, IID_IClassFactory, reinterpret_cast<void**>(&got[i]));
        });
    for (auto& t : threads)
        t.join();
    for (IClassFactory* f : got) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f, got[0]);
        f->Release();
    }
}

struct CreateCase {
    const char* name;
    bool outer;
    const IID* iid;
    bool nullPpv;
    HRESULT expected;
};

class FactoryCreate : public ::testing::TestWithParam<CreateCase> {};

TEST_P(FactoryCreate, ChecksItsArguments)
{
    const auto& c = GetParam();
    auto factory = Factory();
    ASSERT_TRUE(factory);
    Outer outer;
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(c.outer ? &outer : nullptr, *c.iid, c.nullPpv ? nullptr : &p), c.expected);
    if (!c.nullPpv) {
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(VartekModuleLockCount(), 0) << "a refused object is gone";
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    EXPECT_EQ(outer.refs, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    ClassFactory, FactoryCreate,
    ::testing::Values(CreateCase{"NullPpv", false, &IID_IVartekEasyInterface, true, E_POINTER},
                      CreateCase{"AggregatedNullPpv", true, &IID_IUnknown, true, E_POINTER},
                      CreateCase{"AggregatedAskingForTheInterface", true, &IID_IVartekEasyInterface, false,
                                 CLASS_E_NOAGGREGATION},
                      CreateCase{"AggregatedAskingForDispatch", true, &IID_IDispatch, false, CLASS_E_NOAGGREGATION},
                      CreateCase{"UnknownInterface", false, &IID_IClassFactory, false, E_NOINTERFACE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClassFactory, AggregatedInstanceCountsAsALiveObject)
{
    auto factory = Factory();
    Outer outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    outer.inner = inner;
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    IVartekEasyInterface* itf = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IVartekEasyInterface, reinterpret_cast<void**>(&itf)), S_OK);
    IUnknown* identity = nullptr;
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, &outer) << "the inner object answers with its outer's identity";
    identity->Release();
    itf->Release();
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// ---------------------------------------------------------------- unloading

TEST(UnloadNow, FalseWhileAnObjectLivesTrueAfterItsLastRelease)
{
    auto factory = Factory();
    EXPECT_EQ(DllCanUnloadNow(), S_OK) << "the factory itself holds no lock";
    IVartekEasyInterface* a = nullptr;
    IVartekEasyInterface* b = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVartekEasyInterface, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVartekEasyInterface, reinterpret_cast<void**>(&b)), S_OK);
    a->AddRef();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    a->Release();
    a->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the second object still lives";
    b->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(UnloadNow, LockServerHoldsTheModule)
{
    auto factory = Factory();
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "one lock is still held";
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    // An unlock without a lock must not release a live object's hold.
    ComPtr<IVartekEasyInterface> obj;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVartekEasyInterface, obj.PutVoid()), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    obj.Reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

class Activation : public ModuleCopy {};

TEST_F(Activation, ModuleIsUnloadedOnlyAfterTheLastRelease)
{
    const std::string path = CopyModule();
    {
        Module m(path);
        ASSERT_EQ(m.Register(), S_OK);
    }
    ASSERT_FALSE(IsLoaded(path));

    ComPtr<IVartekEasyInterface> obj;
    ASSERT_EQ(CoCreateInstance(CLSID_VartekEasyInterface, nullptr, CLSCTX_INPROC_SERVER, IID_IVartekEasyInterface,
                               obj.PutVoid()),
              S_OK);
    EXPECT_EQ(ModuleOf(obj.Get()), path);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_VartekEasyInterface, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    obj.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(path)) << "LockServer keeps the module";
    ASSERT_EQ(CoCreateInstance(CLSID_VartekEasyInterface, nullptr, CLSCTX_INPROC_SERVER, IID_IVartekEasyInterface,
                               obj.PutVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(path)) << "a live object keeps the module";
    LONG active = -1;
    EXPECT_EQ(obj->get_Active(&active), S_OK);
    obj.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(path));
}

// ---------------------------------------------------------------- registration

class Registration : public ModuleCopy {};

TEST_F(Registration, WritesEveryKeyAndValue)
{
    const std::string path = CopyModule();
    Module m(path);
    ASSERT_EQ(m.Register(), S_OK);
    const Hive hive = Classes();
    const std::string lib = "{3E1C5A07-6B2D-4F90-8C1E-5D7A9B2C4E61}";
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {ClassKey, "@", "VartekEasyInterface Object"},
        {ClassKey + "\\InprocServer32", "@", path},
        {ClassKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {ProgIdKey, "@", "VartekEasyInterface Object"},
        {ProgIdKey + "\\CLSID", "@", "{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48}"},
        {ClassKey + "\\ProgID", "@", "VartekControl.VartekEasyInterface"},
        {ClassKey + "\\Version", "@", "1.0"},
        {ClassKey + "\\Typelib", "@", lib},
        {TypeLibKey + "\\1.0", "@", "VartekControl Library"},
        {TypeLibKey + "\\1.0\\0\\linux64", "@", path},
        {TypeLibKey + "\\1.0\\FLAGS", "@", "0"},
        {TypeLibKey + "\\1.0\\HELPDIR", "@", fs::path(path).parent_path().string()},
        {"Interface\\{A0B7C2D9-5E13-4B6F-9A28-71C3E0F45D8B}", "@", "IVartekEasyInterface"},
        {"Interface\\{A0B7C2D9-5E13-4B6F-9A28-71C3E0F45D8B}\\TypeLib", "@", lib},
        {"Interface\\{C95E0A31-27B8-4D4C-B6F1-0E83D2A7596C}", "@", "IVartekEasyInterfaceEvents"},
    };
    for (const auto& [key, name, value] : expected)
        EXPECT_EQ(Value(hive, key, name).value_or("<missing>"), value) << key << " " << name;
    // Nothing else under the class and ProgID keys.
    size_t classKeys = 0;
    for (const auto& [key, values] : hive) {
        if (key.rfind(Lower(ClassKey), 0) == 0 || key.rfind(Lower(ProgIdKey), 0) == 0) {
            ++classKeys;
            EXPECT_LE(values.size(), key == Lower(ClassKey + "\\InprocServer32") ? 2u : 1u) << key;
        }
    }
    EXPECT_EQ(classKeys, 7u);

    // The registry as the platform's functions see it.
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"VartekControl.VartekEasyInterface", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_VartekEasyInterface);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_VartekEasyInterface, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"VartekControl.VartekEasyInterface");
    CoTaskMemFree(progId);
}

TEST_F(Registration, UnregistrationRemovesTheClassAndKeepsTheTypeLibrary)
{
    const std::string path = CopyModule();
    Module m(path);
    ASSERT_EQ(m.Register(), S_OK);
    ComPtr<IVartekEasyInterface> obj;
    ASSERT_EQ(CoCreateInstance(CLSID_VartekEasyInterface, nullptr, CLSCTX_INPROC_SERVER, IID_IVartekEasyInterface,
                               obj.PutVoid()),
              S_OK);
    obj.Reset();

    ASSERT_EQ(m.Unregister(), S_OK);
    const Hive hive = Classes();
    EXPECT_FALSE(HasKey(hive, ClassKey));
    EXPECT_FALSE(HasKey(hive, ClassKey + "\\InprocServer32"));
    EXPECT_FALSE(HasKey(hive, ProgIdKey));
    EXPECT_FALSE(HasKey(hive, ProgIdKey + "\\CLSID"));
    EXPECT_EQ(Value(hive, TypeLibKey + "\\1.0").value_or(""), "VartekControl Library");
    EXPECT_EQ(Value(hive, TypeLibKey + "\\1.0\\0\\linux64").value_or(""), path);
    EXPECT_TRUE(HasKey(hive, "Interface\\{A0B7C2D9-5E13-4B6F-9A28-71C3E0F45D8B}"));

    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"VartekControl.VartekEasyInterface", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CoCreateInstance(CLSID_VartekEasyInterface, nullptr, CLSCTX_INPROC_SERVER, IID_IVartekEasyInterface,
                               obj.PutVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(m.Unregister(), S_OK) << "nothing left to remove is no failure";
}

TEST_F(Registration, ModuleInAFolderWithASpaceIsRegisteredUnderItsLongPath)
{
    const std::string path = CopyModule("Program Files/Norvix Vartek");
    {
        Module m(path);
        ASSERT_EQ(m.Register(), S_OK);
    }
    const Hive hive = Classes();
    EXPECT_EQ(Value(hive, ClassKey + "\\InprocServer32").value_or(""), path) << "no short names on this system";
    EXPECT_EQ(Value(hive, TypeLibKey + "\\1.0\\0\\linux64").value_or(""), path);

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"VartekControl.VartekEasyInterface", &clsid), S_OK);
    ComPtr<IVartekEasyInterface> obj;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVartekEasyInterface, obj.PutVoid()), S_OK);
    EXPECT_EQ(ModuleOf(obj.Get()), path);
}

TEST_F(Registration, RegistryFailuresAreReported)
{
    const std::string path = CopyModule();
    Module m(path);
    CorruptClassesHive();
    EXPECT_EQ(m.Register(), HrRegistryCorrupt);
    EXPECT_EQ(m.Unregister(), HrRegistryCorrupt);
    std::ifstream in(fs::path(registry.Dir) / "HKEY_CLASSES_ROOT.hive");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "not a hive\n") << "a damaged hive is left alone";
}

// ---------------------------------------------------------------- LocalAddress

struct LocalAddressCase {
    const char* name;
    std::optional<std::string> stored;
    std::string bound;
};

class LocalAddress : public ServerTest, public ::testing::WithParamInterface<LocalAddressCase> {
protected:
    TempRegistryDir registry;
};

TEST_P(LocalAddress, ChannelsBindToTheStoredAddress)
{
    const auto& c = GetParam();
    vcom::RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Norvix\\VartekControl"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("BasePort", 3100), ERROR_SUCCESS);
    if (c.stored) {
        ASSERT_EQ(key.SetString("LocalAddress", *c.stored), ERROR_SUCCESS);
    }
    AddUdp(1, 2, "127.0.0.2");
    ASSERT_EQ(obj->CreatePollers(), S_OK);
    ASSERT_EQ(obj->put_Active(1), S_OK);
    ASSERT_EQ(net.opened.size(), 1u);
    EXPECT_EQ(net.opened[0].localAddress, c.bound);
    EXPECT_EQ(net.opened[0].portNum, 3100);
}

INSTANTIATE_TEST_SUITE_P(Registry, LocalAddress,
                         ::testing::Values(LocalAddressCase{"Missing", std::nullopt, "0.0.0.0"},
                                           LocalAddressCase{"Loopback", "127.0.0.1", "127.0.0.1"},
                                           LocalAddressCase{"Padded", " 127.0.0.9 ", "127.0.0.9"},
                                           LocalAddressCase{"Empty", "", "0.0.0.0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- COM1..COM16

class PortMapSetting : public ServerTest {
protected:
    TempRegistryDir registry;
    ~PortMapSetting() override { TXCommPort::SetPortMap({}); }
};

TEST_F(PortMapSetting, SerialDevicesComeFromTheRegistryWhenPollersAreCreated)
{
    vcom::RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Norvix\\VartekControl"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("COM1", "/dev/serial/by-id/usb-rs485-if00"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("COM2", "  "), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("COM17", "/dev/ttyUSB9"), ERROR_SUCCESS);
    unsetenv("VARTEK_COM2");
    ASSERT_EQ(obj->CreatePollers(), S_OK);
    EXPECT_EQ(TXCommPort::DeviceName(1), "/dev/serial/by-id/usb-rs485-if00");
    EXPECT_EQ(TXCommPort::DeviceName(2), "/dev/ttyS1") << "a blank value maps nothing";
    EXPECT_EQ(TXCommPort::PortMap().count(17), 0u) << "only COM1..COM16";

    // A value removed is gone at the next creation of the pollers.
    ASSERT_EQ(key.DeleteValue("COM1"), ERROR_SUCCESS);
    ASSERT_EQ(obj->CreatePollers(), S_OK);
    EXPECT_EQ(TXCommPort::DeviceName(1), "/dev/ttyS0");
}

// ---------------------------------------------------------------- vartek-regsvr

class RegsvrTool : public ModuleCopy {};

TEST_F(RegsvrTool, RegistersAndUnregisters)
{
    const std::string path = CopyModule("Program Files");
    auto run = RunProgram({VARTEK_REGSVR_EXE, path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("DllRegisterServer in " + path + " succeeded: 0x00000000"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(registry.Dir), std::string::npos) << "it names the registry it wrote";
    EXPECT_EQ(Value(Classes(), ClassKey + "\\InprocServer32").value_or(""), path);

    run = RunProgram({VARTEK_REGSVR_EXE, "-u", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("DllUnregisterServer in " + path + " succeeded: 0x00000000"), std::string::npos) << run.out;
    EXPECT_FALSE(HasKey(Classes(), ClassKey));
    EXPECT_TRUE(HasKey(Classes(), TypeLibKey));
}

TEST_F(RegsvrTool, ARelativeNameIsRegisteredInFull)
{
    const std::string path = CopyModule();
    auto run = RunProgram({VARTEK_REGSVR_EXE, "libVartekControl.so"}, fs::path(path).parent_path().string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Value(Classes(), ClassKey + "\\InprocServer32").value_or(""), path);
}

struct ToolFailure {
    const char* name;
    std::vector<std::string> args;  // "MODULE" stands for a copy of the server
    bool corruptHive;
    int exitCode;
    std::string message;  // in stdout or stderr
};

class RegsvrFailure : public ModuleCopy, public ::testing::WithParamInterface<ToolFailure> {};

TEST_P(RegsvrFailure, ExitsNonZeroWithAReason)
{
    const auto& c = GetParam();
    const std::string module = CopyModule();
    std::vector<std::string> argv{VARTEK_REGSVR_EXE};
    for (const auto& a : c.args)
        argv.push_back(a == "MODULE" ? module : a);
    if (c.corruptHive)
        CorruptClassesHive();
    auto run = RunProgram(argv);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, RegsvrFailure,
    ::testing::Values(ToolFailure{"NoModule", {}, false, 2, "usage: vartek-regsvr"},
                      ToolFailure{"UnknownOption", {"-x", "MODULE"}, false, 2, "unknown option -x"},
                      ToolFailure{"TwoModules", {"MODULE", "MODULE"}, false, 2, "usage: vartek-regsvr"},
                      ToolFailure{"MissingFile", {"/nonexistent/libNothing.so"}, false, 1, "cannot load"},
                      ToolFailure{"NotAServer", {VARTEK_COM_MODULE}, false, 1, "has no DllRegisterServer"},
                      ToolFailure{"RegisterFails", {"MODULE"}, true, 1, "failed: 0x800703F7"},
                      ToolFailure{"UnregisterFails", {"-u", "MODULE"}, true, 1, "failed: 0x800703F7"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the sample client

class SampleClient : public ModuleCopy {};

TEST_F(SampleClient, RefusesWhenTheServerIsNotRegistered)
{
    auto run = RunProgram({VARTEK_SAMPLE_EXE, "--ip", "127.0.0.2", "--port", "4000", "--ticks", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("VartekControl.VartekEasyInterface is not registered"), std::string::npos) << run.err;
}

TEST_F(SampleClient, ReportsAControllerThatDoesNotAnswer)
{
    ASSERT_EQ(RunProgram({VARTEK_REGSVR_EXE, CopyModule()}).exitCode, 0);
    // Nobody listens on the controller's port: it stays offline.
    auto run = RunProgram({VARTEK_SAMPLE_EXE, "--ip", "127.0.0.2", "--port", "9", "--ticks", "20", "--interval", "5",
                           "--local-address", "127.0.0.1", "--local-port", "0"});
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    EXPECT_NE(run.err.find("the controller did not answer"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("OnComm Id=1 Status=1"), std::string::npos) << run.out;
}

TEST_F(SampleClient, RejectsABadCommandLine)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--port", "4000"},
                                                 {"--ip", "localhost", "--port", "4000"},
                                                 {"--ip", "127.0.0.2", "--port", "70000"},
                                                 {"--ip", "127.0.0.2", "--port", "4000", "--ticks", "x"}}) {
        std::vector<std::string> argv{VARTEK_SAMPLE_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        auto run = RunProgram(argv);
        EXPECT_EQ(run.exitCode, 2) << args.back();
        EXPECT_NE(run.err.find("usage: vartek-sample"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace autotest
