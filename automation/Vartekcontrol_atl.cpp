#include "Vartekcontrol_atl.h"

#include "Comregistry.h"
#include "Comruntime.h"
#include "Comutil.h"
#include "Vartekcontrol_tlb.h"
#include "Vartekeasyinterfaceimpl.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace {

std::atomic<LONG> lockCount{0};
// Locks taken by LockServer(TRUE): an unmatched LockServer(FALSE) must not
// eat a live object's lock, or the module could be unloaded under it.
std::atomic<LONG> serverLocks{0};

constexpr const char* ProgIdKey = "VartekControl.VartekEasyInterface";
constexpr const char* ThreadingModel = "Apartment";

// Automation marshaler of dispinterfaces, as a type library registers them.
constexpr CLSID CLSID_PSDispatch = {0x00020420, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class TVartekClassFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The module owns the factory; references only keep a count.
    ULONG AddRef() override { return ++Refs; }
    ULONG Release() override { return Refs > 1 ? --Refs : 1; }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        return VartekCreateEasyInterface(outer, riid, ppv);
    }

    HRESULT LockServer(BOOL fLock) override
    {
        if (fLock) {
            ++serverLocks;
            VartekModuleLock();
            return S_OK;
        }
        LONG held = serverLocks.load();
        while (held > 0 && !serverLocks.compare_exchange_weak(held, held - 1)) {
        }
        if (held > 0)
            VartekModuleUnlock();
        return S_OK;
    }

private:
    std::atomic<ULONG> Refs{1};
};

HRESULT FromWin32(LSTATUS st)
{
    return st == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(st);
}

HRESULT SetDefault(const std::string& path, const std::string& value)
{
    vcom::RegKey key;
    LSTATUS st = key.Create(HKEY_CLASSES_ROOT, path);
    if (st == ERROR_SUCCESS)
        st = key.SetString("", value);
    return FromWin32(st);
}

HRESULT SetNamed(const std::string& path, const std::string& name, const std::string& value)
{
    vcom::RegKey key;
    LSTATUS st = key.Create(HKEY_CLASSES_ROOT, path);
    if (st == ERROR_SUCCESS)
        st = key.SetString(name, value);
    return FromWin32(st);
}

bool HasWhiteSpace(const std::string& text)
{
    for (unsigned char c : text)
        if (std::isspace(c))
            return true;
    return false;
}

// The short (8.3) form of a path. Linux file systems keep no short names, so
// the answer is the long path, as on a Windows volume without 8.3 names.
std::string ShortPathName(const std::string& path)
{
    return path;
}

std::string ClassKey()
{
    return "CLSID\\" + vcom::GuidToString(CLSID_VartekEasyInterface);
}

}  // namespace

LONG VartekModuleLock(void)
{
    return ++lockCount;
}
LONG VartekModuleUnlock(void)
{
    return --lockCount;
}
LONG VartekModuleLockCount(void)
{
    return lockCount.load();
}

HRESULT VartekCreateEasyInterface(IUnknown* outer, REFIID riid, void** ppv)
{
    return TVartekEasyInterfaceImpl::CreateInstance(outer, riid, ppv);
}

HRESULT VartekGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_VartekEasyInterface)
        return CLASS_E_CLASSNOTAVAILABLE;
    // Made once, under the lock of a static's first initialisation, on the
    // first request; it lives until the module is unloaded.
    static TVartekClassFactory factory;
    return factory.QueryInterface(riid, ppv);
}

namespace {

HRESULT RegisterServer(const char* modulePath)
{
    std::string path = modulePath;
    if (HasWhiteSpace(path))
        path = ShortPathName(path);

    const std::string classKey = ClassKey();
    const std::string clsid = vcom::GuidToString(CLSID_VartekEasyInterface);
    const std::string libid = vcom::GuidToString(LIBID_VartekControl);
    char version[32];
    std::snprintf(version, sizeof version, "%d.%d", VARTEK_CONTROL_LIB_MAJOR, VARTEK_CONTROL_LIB_MINOR);

    HRESULT hr = SetDefault(classKey, VartekTlb::ClassHelp);
    if (SUCCEEDED(hr))
        hr = SetDefault(classKey + "\\InprocServer32", path);
    if (SUCCEEDED(hr))
        hr = SetNamed(classKey + "\\InprocServer32", "ThreadingModel", ThreadingModel);
    if (SUCCEEDED(hr))
        hr = SetDefault(ProgIdKey, VartekTlb::ClassHelp);
    if (SUCCEEDED(hr))
        hr = SetDefault(std::string(ProgIdKey) + "\\CLSID", clsid);
    if (SUCCEEDED(hr))
        hr = SetDefault(classKey + "\\ProgID", ProgIdKey);
    if (SUCCEEDED(hr))
        hr = SetDefault(classKey + "\\Version", version);
    if (SUCCEEDED(hr))
        hr = SetDefault(classKey + "\\Typelib", libid);
    if (FAILED(hr))
        return hr;

    // The type library lives in the module itself; its help directory is the
    // module's folder. Its interfaces are registered with it.
    const std::string helpDir = std::filesystem::path(path).parent_path().string();
    hr = VcomRegisterTypeLib(LIBID_VartekControl, VARTEK_CONTROL_LIB_MAJOR, VARTEK_CONTROL_LIB_MINOR, 0,
                             VartekTlb::LibraryHelp, path.c_str(), helpDir.c_str(), 0);
    if (SUCCEEDED(hr))
        hr = VcomRegisterInterface(IID_IVartekEasyInterface, "IVartekEasyInterface", nullptr, LIBID_VartekControl,
                                   VARTEK_CONTROL_LIB_MAJOR, VARTEK_CONTROL_LIB_MINOR);
    if (SUCCEEDED(hr))
        hr = VcomRegisterInterface(DIID_IVartekEasyInterfaceEvents, "IVartekEasyInterfaceEvents", &CLSID_PSDispatch,
                                   LIBID_VartekControl, VARTEK_CONTROL_LIB_MAJOR, VARTEK_CONTROL_LIB_MINOR);
    return hr;
}

HRESULT UnregisterServer()
{
    // Keys that are already gone are fine; a hive we cannot change is not.
    HRESULT result = S_OK;
    for (const std::string& key : {ClassKey(), std::string(ProgIdKey)}) {
        const LSTATUS st = RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
        if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND && SUCCEEDED(result))
            result = FromWin32(st);
    }
    return result;
}

}  // namespace

// Nothing may be thrown across the C entry points.
HRESULT VartekRegisterServer(const char* modulePath)
{
    if (!modulePath || !*modulePath)
        return E_INVALIDARG;
    try {
        return RegisterServer(modulePath);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT VartekUnregisterServer(void)
{
    try {
        return UnregisterServer();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

DWORD VartekModuleFileName(char* buffer, DWORD size)
try {
    char raw[4096];
    if (!buffer || VcomGetModuleFileName(reinterpret_cast<const void*>(&VartekModuleFileName), raw, sizeof raw) == 0)
        return 0;
    // A module loaded by a relative path reports that path: make it whole.
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(raw, ec);
    if (ec)
        return 0;
    const std::string text = full.lexically_normal().string();
    if (text.size() + 1 > size)
        return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
} catch (...) {
    return 0;
}
