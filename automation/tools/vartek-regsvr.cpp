// vartek-regsvr [-u] MODULE: loads an in-process server module and calls its
// DllRegisterServer (or, with -u, DllUnregisterServer) against the registry
// in $VARTEK_REGISTRY_DIR.
#include "Comregistry.h"
#include "Comtypes.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <dlfcn.h>

namespace {

// 0 for success, 1 when the module cannot be resolved or loaded, lacks the entry, or the entry
// returns a failure code, and 2 for a wrong command line.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

void Usage(FILE* to)
{
    std::fputs("usage: vartek-regsvr [-u] MODULE | --version\n"
               "  Calls DllRegisterServer of MODULE (with -u: DllUnregisterServer) and prints its result.\n"
               "  The registry is the folder $VARTEK_REGISTRY_DIR (default ~/.config/Norvix/registry).\n",
               to);
}

}  // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    const char* module = nullptr;
    // Options and the module name may come in any order; a second module name or an unknown option
    // ends with status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-u" || arg == "--unregister") {
            unregister = true;
        } else if (arg == "-h" || arg == "--help") {
            Usage(stdout);
            return ExitOk;
        } else if (arg == "--version") {
            std::puts("vartek-regsvr " VARTEK_VERSION);
            return ExitOk;
        } else if (arg == "--") {
            // "--" must be followed by exactly one argument, the last one, and no module may have
            // come before it; this lets a module name start with a dash, as in "-u -- -mod.so".
            if (i + 2 != argc || module) {
                Usage(stderr);
                return ExitUsage;
            }
            module = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "vartek-regsvr: unknown option %s\n", arg.c_str());
            Usage(stderr);
            return ExitUsage;
        } else if (module) {
            Usage(stderr);
            return ExitUsage;
        } else {
            module = argv[i];
        }
    }
    // The loop takes an empty argument "" as a module name, so it is rejected here.
    if (!module || !*module) {
        Usage(stderr);
        return ExitUsage;
    }

    // Load exactly this file (a bare name would be looked up in the library
    // path), under its full name, which the module registers as its own.
    std::error_code ec;
    const std::string path = std::filesystem::absolute(module, ec).lexically_normal().string();
    if (ec) {
        std::fprintf(stderr, "vartek-regsvr: %s: %s\n", module, ec.message().c_str());
        return ExitFailed;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::fprintf(stderr, "vartek-regsvr: cannot load %s: %s\n", path.c_str(), why ? why : "unknown error");
        return ExitFailed;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    using Entry = HRESULT (*)(void);
    // The entry takes no arguments and returns an HRESULT.
    auto call = reinterpret_cast<Entry>(dlsym(handle, entry));
    if (!call) {
        std::fprintf(stderr, "vartek-regsvr: %s has no %s\n", path.c_str(), entry);
        dlclose(handle);
        return ExitFailed;
    }
    const HRESULT hr = call();
    char registry[4096] = "";
    VcomRegistryDirectory(registry, sizeof registry);
    std::printf("%s in %s %s: 0x%08X\n", entry, path.c_str(), SUCCEEDED(hr) ? "succeeded" : "failed",
                static_cast<unsigned>(hr));
    std::printf("registry: %s\n", registry);
    dlclose(handle);
    // The status follows SUCCEEDED, so a non-negative code such as S_FALSE (1) still exits with 0.
    return SUCCEEDED(hr) ? ExitOk : ExitFailed;
}
