// Activation of in-process servers: ProgID and class keys in HKCR, one
// dlopen per module, its DllGetClassObject, and unloading through
// DllCanUnloadNow. Also the registration keys of type libraries.
#include "Comregistry.h"
#include "Comruntime.h"
#include "Comutil.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

// One entry per loaded module: the handle from dlopen and the DllGetClassObject found in it.
struct Module {
    void* handle = nullptr;
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    int busy = 0;  // calls under way that must not see the module unloaded
};

std::mutex modulesMutex;
std::vector<Module> modules;

// Nesting depth of CoInitialize/CoInitializeEx, kept separately for each thread; initialization
// keeps no other state.
thread_local int initCount = 0;

HRESULT FromWin32(LSTATUS st)
{
    return st == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(st);
}

// Default value of HKCR\<path>, or nothing.
bool ReadDefault(const std::string& path, std::string& out)
{
    // Answers false when the key is missing or has no default string; an empty default answers
    // true with an empty out.
    vcom::RegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS)
        return false;
    const auto value = key.GetString("");
    if (!value)
        return false;
    out = *value;
    return true;
}

std::string ClassKey(REFCLSID clsid)
{
    return "CLSID\\" + vcom::GuidToString(clsid);
}

// Loads the module on first use and marks it busy.
HRESULT Acquire(const std::string& path, void*& outHandle, LPFNGETCLASSOBJECT& outGet)
{
    // dlopen returns the same handle for a module that is already loaded, which is how a second
    // use finds its entry below; the lock is taken only after loading.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    std::lock_guard guard(modulesMutex);
    for (Module& m : modules) {
        if (m.handle == handle) {
            dlclose(handle);  // our entry already holds the module
            ++m.busy;
            outHandle = m.handle;
            outGet = m.getClassObject;
            return S_OK;
        }
    }
    // A module without DllGetClassObject is closed again and never enters the list.
    auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
    if (!get) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    // A new entry starts with a busy count of 1 for this call.
    modules.push_back(Module{handle, get, 1});
    outHandle = handle;
    outGet = get;
    return S_OK;
}

void Unbusy(void* handle)
{
    std::lock_guard guard(modulesMutex);
    for (Module& m : modules)
        if (m.handle == handle)
            --m.busy;
}

// Reads the module path from the default value of HKCR\CLSID\{clsid}\InprocServer32 and asks that
// module's DllGetClassObject; only the in-process context is served.
HRESULT ClassObject(REFCLSID rclsid, DWORD ctx, REFIID riid, void** ppv, void** module)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!(ctx & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    std::string path;
    if (!ReadDefault(ClassKey(rclsid) + "\\InprocServer32", path) || path.empty())
        return REGDB_E_CLASSNOTREG;
    void* handle = nullptr;
    LPFNGETCLASSOBJECT get = nullptr;
    HRESULT hr = Acquire(path, handle, get);
    if (FAILED(hr))
        return hr;
    hr = get(rclsid, riid, ppv);
    // When module is given, the busy mark is handed to the caller even if get failed, so the
    // caller has to call Unbusy on it.
    if (module)
        *module = handle;  // the caller ends the busy mark
    else
        Unbusy(handle);
    return hr;
}

HRESULT SetDefault(const std::string& path, const std::string& value)
{
    vcom::RegKey key;
    LSTATUS st = key.Create(HKEY_CLASSES_ROOT, path);
    if (st == ERROR_SUCCESS)
        st = key.SetString("", value);
    return FromWin32(st);
}

std::string VersionKey(WORD major, WORD minor)
{
    char buf[32];
    // Version keys are hex: major 1 and minor 10 give "1.a".
    std::snprintf(buf, sizeof buf, "%x.%x", major, minor);
    return buf;
}

}  // namespace

extern "C" {

VCOM_API HRESULT CoInitialize(void* pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

VCOM_API HRESULT CoInitializeEx(void*, DWORD)
{
    // The first call on a thread answers S_OK and each nested call answers S_FALSE; both arguments
    // are ignored.
    return initCount++ == 0 ? S_OK : S_FALSE;
}

VCOM_API void CoUninitialize(void)
{
    // Extra calls never drive the count below zero.
    if (initCount > 0)
        --initCount;
}

VCOM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid)
{
    if (!lpszProgID || !lpclsid)
        return E_INVALIDARG;
    const std::string progId = vcom::Utf16ToUtf8(lpszProgID);
    std::string text;
    // The CLSID is the default value of HKCR\<progId>\CLSID. A backslash would let the ProgID name
    // a nested key path, so it is refused like an unknown ProgID.
    if (progId.empty() || progId.find('\\') != std::string::npos || !ReadDefault(progId + "\\CLSID", text))
        return CO_E_CLASSSTRING;
    const auto guid = vcom::GuidFromString(text);
    if (!guid)
        return CO_E_CLASSSTRING;
    *lpclsid = *guid;
    return S_OK;
}

VCOM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID)
{
    if (!lplpszProgID)
        return E_INVALIDARG;
    *lplpszProgID = nullptr;
    std::string text;
    if (!ReadDefault(ClassKey(clsid) + "\\ProgID", text))
        return REGDB_E_CLASSNOTREG;
    const std::u16string wide = vcom::Utf8ToUtf16(text);
    // The caller frees the result with CoTaskMemFree; the copy includes the terminating NUL.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!out)
        return E_OUTOFMEMORY;
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    *lplpszProgID = out;
    return S_OK;
}

VCOM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv)
{
    return ClassObject(rclsid, dwClsContext, riid, ppv, nullptr);
}

VCOM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    void* module = nullptr;
    // The module stays busy from getting the factory until after CreateInstance and Release, so
    // CoFreeUnusedLibraries cannot unload it in between.
    HRESULT hr = ClassObject(rclsid, dwClsContext, IID_IClassFactory, reinterpret_cast<void**>(&factory), &module);
    if (SUCCEEDED(hr) && factory) {
        hr = factory->CreateInstance(pUnkOuter, riid, ppv);
        factory->Release();
    } else if (SUCCEEDED(hr)) {
        hr = E_NOINTERFACE;
    }
    if (module)
        Unbusy(module);
    return hr;
}

VCOM_API void CoFreeUnusedLibraries(void)
{
    std::lock_guard guard(modulesMutex);
    for (auto it = modules.begin(); it != modules.end();) {
        auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(it->handle, "DllCanUnloadNow"));
        // A busy module, or one without DllCanUnloadNow, stays loaded; DllCanUnloadNow runs with
        // modulesMutex held.
        if (it->busy == 0 && canUnload && canUnload() == S_OK) {
            dlclose(it->handle);
            it = modules.erase(it);
        } else {
            ++it;
        }
    }
}

// Copies the path of the module that contains addr and returns its length without the NUL. It
// returns 0 when addr lies in no module or when size cannot hold the path and its NUL; for
// example, a 10-character path needs size 11.
VCOM_API DWORD VcomGetModuleFileName(const void* addr, char* buffer, DWORD size)
{
    Dl_info info{};
    if (!buffer || !dladdr(addr, &info) || !info.dli_fname)
        return 0;
    const size_t len = std::strlen(info.dli_fname);
    if (len + 1 > size)
        return 0;
    std::memcpy(buffer, info.dli_fname, len + 1);
    return static_cast<DWORD>(len);
}

VCOM_API HRESULT VcomRegisterTypeLib(REFGUID libid, WORD wVerMajor, WORD wVerMinor, LCID lcid, const char* helpString,
                                     const char* path, const char* helpDir, WORD flags)
{
    if (!path || !*path)
        return E_INVALIDARG;
    // Writes under TypeLib\{libid}\<major.minor>: the help string as the default, the path under
    // <lcid in hex>\linux64, the flags in decimal under FLAGS, and HELPDIR. Writing stops at the
    // first failure and keeps the keys already written.
    const std::string base = "TypeLib\\" + vcom::GuidToString(libid) + "\\" + VersionKey(wVerMajor, wVerMinor);
    char lcidText[16], flagText[16];
    std::snprintf(lcidText, sizeof lcidText, "%x", lcid);
    std::snprintf(flagText, sizeof flagText, "%u", flags);
    HRESULT hr = SetDefault(base, helpString ? helpString : "");
    if (SUCCEEDED(hr))
        hr = SetDefault(base + "\\" + lcidText + "\\linux64", path);
    if (SUCCEEDED(hr))
        hr = SetDefault(base + "\\FLAGS", flagText);
    if (SUCCEEDED(hr))
        hr = SetDefault(base + "\\HELPDIR", helpDir ? helpDir : "");
    return hr;
}

VCOM_API HRESULT VcomUnRegisterTypeLib(REFGUID libid, WORD wVerMajor, WORD wVerMinor, LCID)
{
    const std::string lib = "TypeLib\\" + vcom::GuidToString(libid);
    vcom::RegKey key;
    LSTATUS st = key.Open(HKEY_CLASSES_ROOT, lib, KEY_ALL_ACCESS);
    // A missing library or a missing version answers TYPE_E_REGISTRYACCESS.
    if (st == ERROR_FILE_NOT_FOUND)
        return TYPE_E_REGISTRYACCESS;
    if (st != ERROR_SUCCESS)
        return FromWin32(st);
    st = key.DeleteTree(VersionKey(wVerMajor, wVerMinor));
    if (st == ERROR_FILE_NOT_FOUND)
        return TYPE_E_REGISTRYACCESS;
    if (st != ERROR_SUCCESS)
        return FromWin32(st);
    // Removing the last version removes the whole TypeLib\{libid} key; a key that is already gone
    // counts as success.
    if (key.SubKeys().empty()) {
        key.Close();
        st = RegDeleteTree(HKEY_CLASSES_ROOT, lib.c_str());
        if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND)
            return FromWin32(st);
    }
    return S_OK;
}

VCOM_API HRESULT VcomRegisterInterface(REFIID iid, const char* name, const CLSID* proxyStub, REFGUID libid,
                                       WORD wVerMajor, WORD wVerMinor)
{
    const std::string base = "Interface\\" + vcom::GuidToString(iid);
    // A null proxyStub means CLSID_PSOAInterface, and ProxyStubClsid and ProxyStubClsid32 both get
    // the same value.
    const std::string proxy = vcom::GuidToString(proxyStub ? *proxyStub : CLSID_PSOAInterface);
    HRESULT hr = SetDefault(base, name ? name : "");
    if (SUCCEEDED(hr))
        hr = SetDefault(base + "\\ProxyStubClsid", proxy);
    if (SUCCEEDED(hr))
        hr = SetDefault(base + "\\ProxyStubClsid32", proxy);
    if (SUCCEEDED(hr))
        hr = SetDefault(base + "\\TypeLib", vcom::GuidToString(libid));
    if (SUCCEEDED(hr)) {
        vcom::RegKey key;
        // The TypeLib subkey holds the library GUID as its default, and the version, in the hex
        // form of VersionKey, in the value named Version.
        LSTATUS st = key.Open(HKEY_CLASSES_ROOT, base + "\\TypeLib", KEY_ALL_ACCESS);
        if (st == ERROR_SUCCESS)
            st = key.SetString("Version", VersionKey(wVerMajor, wVerMinor));
        hr = FromWin32(st);
    }
    return hr;
}

VCOM_API HRESULT VcomUnRegisterInterface(REFIID iid)
{
    const std::string base = "Interface\\" + vcom::GuidToString(iid);
    const LSTATUS st = RegDeleteTree(HKEY_CLASSES_ROOT, base.c_str());
    // Unregistering an interface that is not registered succeeds.
    return st == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(st);
}

}  // extern "C"
