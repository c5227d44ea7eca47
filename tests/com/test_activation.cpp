// Activation of the C test module through the registry, and its unloading.
#include "Comtest.h"

#include <dlfcn.h>

namespace {

using vcom::ComPtr;
using vcom::RegKey;
using vcom::Variant;

const CLSID CLSID_TestObject = {0x6E0C1B52, 0x94A7, 0x4F3D, {0x8B, 0x21, 0xC4, 0xD5, 0xE6, 0xF7, 0x08, 0x11}};
constexpr const char* kProgId = "Vartek.TestObject";

// RTLD_NOLOAD makes dlopen return a handle only when the library is already mapped, and it never
// loads it; the dlclose gives back the reference that a successful probe adds, so checking does
// not keep the module resident.
bool ModuleLoaded()
{
    void* h = dlopen(VCOM_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// Each test gets a fresh registry directory holding the test module's class and a ProgID key, so
// the ProgID can be looked up from the CLSID and the CLSID from the ProgID.
class Activation : public TempRegistry {
protected:
    void SetUp() override
    {
        TempRegistry::SetUp();
        // RegisterClass writes the CLSID-to-ProgID direction; the ProgID key created next holds
        // the CLSID that CLSIDFromProgID reads back.
        RegisterClass(CLSID_TestObject, VCOM_TEST_MODULE);
        RegKey progId;
        ASSERT_EQ(progId.Create(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\CLSID"), ERROR_SUCCESS);
        // An empty value name sets the key's default value.
        ASSERT_EQ(progId.SetString("", vcom::GuidToString(CLSID_TestObject)), ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // Modules whose objects are all gone get their chance to unload before the registry
        // directory is removed.
        CoFreeUnusedLibraries();
        TempRegistry::TearDown();
    }
    // Static so that tests can register further classes with other module paths. An ASSERT failing
    // here returns only from this helper: the test is marked failed, but the caller goes on.
    static void RegisterClass(const CLSID& clsid, const std::string& path)
    {
        const std::string cls = "CLSID\\" + vcom::GuidToString(clsid);
        RegKey server;
        ASSERT_EQ(server.Create(HKEY_CLASSES_ROOT, cls + "\\InprocServer32"), ERROR_SUCCESS);
        ASSERT_EQ(server.SetString("", path), ERROR_SUCCESS);
        ASSERT_EQ(server.SetString("ThreadingModel", "Apartment"), ERROR_SUCCESS);
        RegKey progId;
        ASSERT_EQ(progId.Create(HKEY_CLASSES_ROOT, cls + "\\ProgID"), ERROR_SUCCESS);
        ASSERT_EQ(progId.SetString("", kProgId), ERROR_SUCCESS);
    }
    // Uses EXPECT because ASSERT needs a void function. On failure it returns an empty pointer,
    // which callers check with ASSERT_TRUE. It goes through the ProgID first, so lookup and
    // activation are both exercised.
    static ComPtr<IDispatch> Create()
    {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(u"Vartek.TestObject", &clsid), S_OK);
        ComPtr<IDispatch> obj;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.PutVoid()), S_OK);
        return obj;
    }
};

TEST_F(Activation, ProgIdLeadsToTheClass)
{
    CLSID clsid{};
    // The lowercase spelling differs from the key written in SetUp, so success shows that lookup
    // ignores case.
    ASSERT_EQ(CLSIDFromProgID(u"vartek.testobject", &clsid), S_OK) << "ProgIDs ignore case like every key";
    EXPECT_TRUE(clsid == CLSID_TestObject);
    // An unregistered ProgID gives CO_E_CLASSSTRING; a null ProgID gives E_INVALIDARG.
    EXPECT_EQ(CLSIDFromProgID(u"Vartek.Missing", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);

    LPOLESTR progId = nullptr;
    // The ProgID is read from the ProgID subkey that RegisterClass wrote; the caller frees the
    // returned string with CoTaskMemFree.
    ASSERT_EQ(ProgIDFromCLSID(CLSID_TestObject, &progId), S_OK);
    EXPECT_EQ(vcom::Utf16ToUtf8(progId), kProgId);
    CoTaskMemFree(progId);
}

// A C++ client drives the object written in C: both vtable forms agree, and
// a string allocated inside the module is freed out here.
TEST_F(Activation, CreatedObjectAnswersThroughDispatch)
{
    ComPtr<IDispatch> obj = Create();
    ASSERT_TRUE(obj);
    DISPID answer = 0, name = 0;
    // Both names are resolved first; the two property gets below then pass no arguments.
    ASSERT_EQ(vcom::DispIdOf(obj.Get(), "ANSWER", &answer), S_OK);
    ASSERT_EQ(vcom::DispIdOf(obj.Get(), "name", &name), S_OK);
    Variant result;
    ASSERT_EQ(vcom::DispInvoke(obj.Get(), answer, DISPATCH_PROPERTYGET, nullptr, 0, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);
    Variant text;
    ASSERT_EQ(vcom::DispInvoke(obj.Get(), name, DISPATCH_PROPERTYGET, nullptr, 0, &text), S_OK);
    ASSERT_EQ(text.vt, VT_BSTR);
    // The length prefix is checked as well as the text: 5 characters for "probe".
    EXPECT_EQ(SysStringLen(text.bstrVal), 5u);
    EXPECT_EQ(vcom::BstrToUtf8(text.bstrVal), "probe");

    ComPtr<IUnknown> unk;
    EXPECT_EQ(obj->QueryInterface(IID_IUnknown, unk.PutVoid()), S_OK);
    ComPtr<IUnknown> none;
    // The created object hands out IUnknown but refuses the factory interface.
    EXPECT_EQ(obj->QueryInterface(IID_IClassFactory, none.PutVoid()), E_NOINTERFACE);
}

TEST_F(Activation, FailuresAreReportedWithTheirCodes)
{
    ComPtr<IUnknown> obj;
    const CLSID unknown = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    // An unknown CLSID and an unsupported context both give REGDB_E_CLASSNOTREG. The second call
    // asks for a local server of a class that is registered.
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, obj.PutVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, obj.PutVoid()),
              REGDB_E_CLASSNOTREG)
        << "only in-process servers exist";
    // A null output pointer is refused with E_POINTER before anything is created.
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);

    // Aggregation is the module's decision; its answer comes through.
    ComPtr<IDispatch> outer = Create();
    // Passing a non-null outer object requests aggregation, and the module's refusal is returned
    // unchanged.
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, outer.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown, obj.PutVoid()),
              CLASS_E_NOAGGREGATION);
    // Asking CoCreateInstance for IClassFactory asks the object, not its factory, so the result is
    // E_NOINTERFACE.
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, obj.PutVoid()),
              E_NOINTERFACE);

    // A module that does not load, and one without DllGetClassObject.
    const CLSID missing = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
    // The path lies in the test's own temporary directory, where no such file exists, so loading
    // fails with CO_E_DLLNOTFOUND.
    RegisterClass(missing, dir_ + "/no-such-module.so");
    EXPECT_EQ(CoCreateInstance(missing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, obj.PutVoid()), CO_E_DLLNOTFOUND);
    char runtime[1024];
    // Given the address of SysAllocString, the call writes the file name of the library that
    // contains it. A nonzero result means a path was written. That library loads but offers no
    // DllGetClassObject, which gives CO_E_ERRORINDLL.
    ASSERT_GT(VcomGetModuleFileName(reinterpret_cast<const void*>(&SysAllocString), runtime, sizeof runtime), 0u);
    const CLSID notServer = {0x22222222, 0x3333, 0x4444, {5, 5, 6, 6, 7, 7, 8, 8}};
    RegisterClass(notServer, runtime);
    EXPECT_EQ(CoCreateInstance(notServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, obj.PutVoid()), CO_E_ERRORINDLL);
}

TEST_F(Activation, ModuleUnloadsOnlyWhenItsLockCountIsZero)
{
    // Earlier tests in the same process may have left the module loaded, so the test first frees
    // it and confirms it is gone.
    CoFreeUnusedLibraries();
    ASSERT_FALSE(ModuleLoaded());
    ComPtr<IDispatch> first = Create();
    ComPtr<IDispatch> second = Create();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(ModuleLoaded());

    // With two live objects, releasing one must not unload the module.
    first.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ModuleLoaded()) << "one object is still alive";

    // A server lock keeps it too.
    ComPtr<IClassFactory> factory;
    // The factory from CoGetClassObject can lock the server. After LockServer(TRUE), the module
    // stays loaded even when no objects remain.
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    second.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ModuleLoaded()) << "locked by LockServer";
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    // The lock is released before the factory, so nothing holds the module when it is freed below.
    factory.Reset();

    // Loaded once however often it was used: one unload releases it.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleLoaded());

    // And it loads again on demand.
    ComPtr<IDispatch> again = Create();
    EXPECT_TRUE(again);
    again.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleLoaded());
}

TEST_F(Activation, TypeLibraryAndInterfaceKeys)
{
    const GUID libid = {0x3E1C5A07, 0x6B2D, 0x4F90, {0x8C, 0x1E, 0x5D, 0x7A, 0x9B, 0x2C, 0x4E, 0x61}};
    const IID iid = {0xA0B7C2D9, 0x5E13, 0x4B6F, {0x9A, 0x28, 0x71, 0xC3, 0xE0, 0xF4, 0x5D, 0x8B}};
    const std::string lib = "TypeLib\\" + vcom::GuidToString(libid);
    // Version 1.10 with locale 0. The minor number 10 is written in hexadecimal, which gives the
    // key name "1.a".
    ASSERT_EQ(VcomRegisterTypeLib(libid, 1, 10, 0, "Test Library", "/opt/lib/test.so", "/opt/lib", 0), S_OK);
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, lib + "\\1.a"), ERROR_SUCCESS) << "versions are hexadecimal";
    EXPECT_EQ(key.GetString(""), "Test Library");
    RegKey path, flags, helpdir;
    // The module path sits under version, then locale ("0"), then the platform key.
    ASSERT_EQ(path.Open(HKEY_CLASSES_ROOT, lib + "\\1.a\\0\\linux64"), ERROR_SUCCESS);
    EXPECT_EQ(path.GetString(""), "/opt/lib/test.so");
    ASSERT_EQ(flags.Open(HKEY_CLASSES_ROOT, lib + "\\1.a\\FLAGS"), ERROR_SUCCESS);
    EXPECT_EQ(flags.GetString(""), "0");
    ASSERT_EQ(helpdir.Open(HKEY_CLASSES_ROOT, lib + "\\1.a\\HELPDIR"), ERROR_SUCCESS);
    EXPECT_EQ(helpdir.GetString(""), "/opt/lib");

    // The last two arguments, 1 and 0, come back as the TypeLib subkey's Version value "1.0".
    ASSERT_EQ(VcomRegisterInterface(iid, "ITest", nullptr, libid, 1, 0), S_OK);
    const std::string itf = "Interface\\" + vcom::GuidToString(iid);
    RegKey name, proxy, tlb;
    ASSERT_EQ(name.Open(HKEY_CLASSES_ROOT, itf), ERROR_SUCCESS);
    EXPECT_EQ(name.GetString(""), "ITest");
    ASSERT_EQ(proxy.Open(HKEY_CLASSES_ROOT, itf + "\\ProxyStubClsid32"), ERROR_SUCCESS);
    EXPECT_EQ(proxy.GetString(""), "{00020424-0000-0000-C000-000000000046}");
    ASSERT_EQ(tlb.Open(HKEY_CLASSES_ROOT, itf + "\\TypeLib"), ERROR_SUCCESS);
    EXPECT_EQ(tlb.GetString(""), vcom::GuidToString(libid));
    EXPECT_EQ(tlb.GetString("Version"), "1.0");

    // A second version survives the removal of the first.
    ASSERT_EQ(VcomRegisterTypeLib(libid, 2, 0, 0, "Test Library 2", "/opt/lib/test2.so", nullptr, 0), S_OK);
    // Removing 1.10 leaves "2.0" as the only subkey of the library key.
    EXPECT_EQ(VcomUnRegisterTypeLib(libid, 1, 10, 0), S_OK);
    RegKey libKey;
    ASSERT_EQ(libKey.Open(HKEY_CLASSES_ROOT, lib), ERROR_SUCCESS);
    EXPECT_EQ(libKey.SubKeys(), (std::vector<std::string>{"2.0"}));
    // The key is closed before the same RegKey object is reopened.
    libKey.Close();
    EXPECT_EQ(VcomUnRegisterTypeLib(libid, 2, 0, 0), S_OK);
    // Removing the last version removes the library key itself, and removing that version again
    // fails with TYPE_E_REGISTRYACCESS.
    EXPECT_EQ(libKey.Open(HKEY_CLASSES_ROOT, lib), ERROR_FILE_NOT_FOUND) << "no version left";
    EXPECT_EQ(VcomUnRegisterTypeLib(libid, 2, 0, 0), TYPE_E_REGISTRYACCESS);
    // Unregistering the interface removes its whole Interface key.
    EXPECT_EQ(VcomUnRegisterInterface(iid), S_OK);
    EXPECT_EQ(name.Open(HKEY_CLASSES_ROOT, itf), ERROR_FILE_NOT_FOUND);
}

// No fixture and no registry are needed here. The second initialisation on the same thread returns
// S_FALSE, and it too needs its own CoUninitialize. After two calls the count is back to zero, so
// the next CoInitialize returns S_OK again.
TEST(Apartment, InitialisationCountsPerThread)
{
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

}  // namespace
