// The registry's hive parser: the input is the text of a hive file, read
// through the registry functions as a client reads it, then changed once.
//
// Promises checked: a hive that does not parse answers
// ERROR_REGISTRY_CORRUPT everywhere and is never rewritten; one that parses
// keeps every key and value (name, type, bytes) through a rewrite, and
// queries hand out exactly the bytes they report.
#include "Fuzzentries.h"
#include "Fuzzinput.h"

#include "Comregistry.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const char* kProbe = "vartek fuzz probe";

const std::string& RegistryDirForFuzz()
{
    static const std::string dir = [] {
        std::string base =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        std::string templ = base + "/vartek-fuzz-registry-XXXXXX";
        FUZZ_CHECK(mkdtemp(templ.data()) != nullptr);
        // Left behind only as one small folder when the process dies.
        static struct TCleanup {
            std::string Dir;
            ~TCleanup()
            {
                for (const char* f : {"/HKEY_CURRENT_USER.hive", "/registry.lock"})
                    unlink((Dir + f).c_str());
                rmdir(Dir.c_str());
            }
        } cleanup{templ};
        return templ;
    }();
    return dir;
}

// Set on every call: a test run in the same process may have pointed the
// registry elsewhere since, and the user's own registry must stay untouched.
std::string HiveFile()
{
    setenv("VARTEK_REGISTRY_DIR", RegistryDirForFuzz().c_str(), 1);
    return RegistryDirForFuzz() + "/HKEY_CURRENT_USER.hive";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

struct TBudget {
    int Calls = 400;
};

// Keys and values below key as text; false when a call failed.
bool Dump(HKEY key, std::string& out, int depth, TBudget& budget)
{
    // Every call reads and parses the whole hive again (about eight calls a
    // key): fifty keys are what one input gets.
    budget.Calls -= 8;
    if (depth > 600 || budget.Calls < 0)
        return true;
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD nameLen = sizeof name;
        DWORD type = 0;
        DWORD size = 0;
        LSTATUS st = RegEnumValue(key, i, name, &nameLen, nullptr, &type, nullptr, &size);
        if (st == ERROR_NO_MORE_ITEMS)
            break;
        if (st != ERROR_SUCCESS)
            return false;
        std::string valueName(name, nameLen);
        // The query hands out exactly the size the enumeration reported,
        // and refuses a buffer one byte short.
        std::vector<BYTE> data(size + 1, 0xAA);
        DWORD got = size;
        DWORD qtype = 0;
        // Names with an embedded NUL cannot be queried by name.
        if (valueName.find('\0') == std::string::npos) {
            FUZZ_CHECK(RegQueryValueEx(key, valueName.c_str(), nullptr, &qtype, data.data(), &got) == ERROR_SUCCESS);
            FUZZ_CHECK(got == size && qtype == type && data[size] == 0xAA);
            if (size > 0) {
                DWORD shortSize = size - 1;
                FUZZ_CHECK(RegQueryValueEx(key, valueName.c_str(), nullptr, nullptr, data.data(), &shortSize) ==
                           ERROR_MORE_DATA);
                FUZZ_CHECK(shortSize == size);
            }
        } else {
            got = size;
            DWORD again = sizeof name;
            FUZZ_CHECK(RegEnumValue(key, i, name, &again, nullptr, &qtype, data.data(), &got) == ERROR_SUCCESS);
            FUZZ_CHECK(again == nameLen && got == size && qtype == type && data[size] == 0xAA);
        }
        out += "value " + valueName + " " + std::to_string(type) + " " +
               std::string(reinterpret_cast<char*>(data.data()), size) + "\n";
    }
    for (DWORD i = 0;; ++i) {
        char name[300];
        DWORD nameLen = sizeof name;
        LSTATUS st = RegEnumKeyEx(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr);
        if (st == ERROR_NO_MORE_ITEMS)
            break;
        if (st != ERROR_SUCCESS)
            return false;
        std::string child(name, nameLen);
        out += "key " + child + " {\n";
        HKEY sub = nullptr;
        FUZZ_CHECK(RegOpenKeyEx(key, child.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS);
        bool ok = Dump(sub, out, depth + 1, budget);
        RegCloseKey(sub);
        if (!ok)
            return false;
        out += "}\n";
    }
    return true;
}

}  // namespace

int FuzzRegistry(const uint8_t* data, size_t size)
{
    const std::string path = HiveFile();
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::string before = ReadFile(path);

    HKEY root = nullptr;
    LSTATUS st = RegOpenKeyEx(HKEY_CURRENT_USER, nullptr, 0, KEY_ALL_ACCESS, &root);
    const BYTE x[] = "x";
    if (st != ERROR_SUCCESS) {
        FUZZ_CHECK(st == ERROR_REGISTRY_CORRUPT);
        FUZZ_CHECK(RegSetValueEx(HKEY_CURRENT_USER, kProbe, 0, REG_SZ, x, 2) == ERROR_REGISTRY_CORRUPT);
        HKEY created = nullptr;
        FUZZ_CHECK(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                                  nullptr) == ERROR_REGISTRY_CORRUPT);
        FUZZ_CHECK(ReadFile(path) == before);
        return 0;
    }

    TBudget budget;
    std::string first;
    HKEY existing = nullptr;
    bool probeFree = RegOpenKeyEx(HKEY_CURRENT_USER, "Vartek Fuzz", 0, KEY_READ, &existing) == ERROR_FILE_NOT_FOUND;
    if (existing)
        RegCloseKey(existing);
    if (Dump(root, first, 0, budget) && budget.Calls >= 0 && probeFree) {
        // One change rewrites the file; everything else stays as it was.
        HKEY probe = nullptr;
        FUZZ_CHECK(RegCreateKeyEx(HKEY_CURRENT_USER, "Vartek Fuzz\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &probe, nullptr) == ERROR_SUCCESS);
        FUZZ_CHECK(RegSetValueEx(probe, kProbe, 0, REG_SZ, x, 2) == ERROR_SUCCESS);
        FUZZ_CHECK(RegCloseKey(probe) == ERROR_SUCCESS);
        FUZZ_CHECK(RegDeleteTree(HKEY_CURRENT_USER, "Vartek Fuzz") == ERROR_SUCCESS);
        TBudget again;
        std::string second;
        FUZZ_CHECK(Dump(root, second, 0, again));
        FUZZ_CHECK(second == first);
    }
    RegCloseKey(root);
    return 0;
}

VARTEK_FUZZ_ENTRY(FuzzRegistry)
