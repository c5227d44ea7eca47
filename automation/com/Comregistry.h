/* The registry: hives HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and
 * HKEY_LOCAL_MACHINE kept as text files in $VARTEK_REGISTRY_DIR (default
 * $XDG_CONFIG_HOME/Norvix/registry, XDG default ~/.config). Paths and value
 * names are UTF-8, separated by backslashes, compared without regard to ASCII
 * case. Every change is a read-modify-write of the hive file under an
 * exclusive lock with an atomic replace, so concurrent writers lose nothing.
 * A damaged hive file answers ERROR_REGISTRY_CORRUPT and is never rewritten.
 */
#ifndef VARTEK_COMREGISTRY_H
#define VARTEK_COMREGISTRY_H

#include "Comtypes.h"

#ifdef __cplusplus
struct VcomRegKey;
#else
typedef struct VcomRegKey VcomRegKey;
#endif
typedef VcomRegKey* HKEY;
typedef LONG LSTATUS;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define ERROR_SUCCESS ((LSTATUS)0)
#define ERROR_FILE_NOT_FOUND ((LSTATUS)2)
#define ERROR_ACCESS_DENIED ((LSTATUS)5)
#define ERROR_INVALID_HANDLE ((LSTATUS)6)
#define ERROR_NOT_ENOUGH_MEMORY ((LSTATUS)8)
#define ERROR_INVALID_PARAMETER ((LSTATUS)87)
#define ERROR_LOCK_FAILED ((LSTATUS)167)
#define ERROR_MORE_DATA ((LSTATUS)234)
#define ERROR_NO_MORE_ITEMS ((LSTATUS)259)
#define ERROR_CANTOPEN ((LSTATUS)1011)
#define ERROR_CANTREAD ((LSTATUS)1012)
#define ERROR_CANTWRITE ((LSTATUS)1013)
#define ERROR_REGISTRY_CORRUPT ((LSTATUS)1015)
#define ERROR_KEY_DELETED ((LSTATUS)1018)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x0
#define REG_CREATED_NEW_KEY 0x1
#define REG_OPENED_EXISTING_KEY 0x2

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

typedef struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

VCOM_EXTERN_C_BEGIN

/* As the platform's functions; class, security and last-write-time
 * parameters are accepted and ignored (times come back as zero). Writes
 * through a handle opened without KEY_SET_VALUE (values) or
 * KEY_CREATE_SUB_KEY (subkeys) fail with ERROR_ACCESS_DENIED. */
VCOM_API LSTATUS RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD Reserved, char* lpClass, DWORD dwOptions,
                                REGSAM samDesired, const void* lpSecurityAttributes, HKEY* phkResult,
                                DWORD* lpdwDisposition);
VCOM_API LSTATUS RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);
VCOM_API LSTATUS RegCloseKey(HKEY hKey);
/* REG_SZ data is text up to its first NUL (or cbData); REG_DWORD takes 4 bytes. */
VCOM_API LSTATUS RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                               DWORD cbData);
/* REG_SZ comes back NUL-terminated, the NUL counted in *lpcbData. */
VCOM_API LSTATUS RegQueryValueEx(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                                 DWORD* lpcbData);
VCOM_API LSTATUS RegDeleteValue(HKEY hKey, const char* lpValueName);
/* Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise). */
VCOM_API LSTATUS RegDeleteKey(HKEY hKey, const char* lpSubKey);
/* lpSubKey NULL: empties hKey (subkeys and values) but keeps it. */
VCOM_API LSTATUS RegDeleteTree(HKEY hKey, const char* lpSubKey);
/* Subkeys in case-insensitive name order; *lpcchName in characters. */
VCOM_API LSTATUS RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD* lpReserved,
                              char* lpClass, DWORD* lpcchClass, FILETIME* lpftLastWriteTime);
/* Values in the order they were first set. */
VCOM_API LSTATUS RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                              DWORD* lpType, BYTE* lpData, DWORD* lpcbData);

/* The directory the hives live in now (from the environment at each call). */
VCOM_API DWORD VcomRegistryDirectory(char* buffer, DWORD size);

VCOM_EXTERN_C_END

#ifdef __cplusplus
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vcom {

// A key handle that closes itself.
class RegKey {
public:
    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    RegKey(RegKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    RegKey& operator=(RegKey&& other) noexcept
    {
        if (this != &other) {
            Close();
            key_ = other.key_;
            other.key_ = nullptr;
        }
        return *this;
    }
    ~RegKey() { Close(); }

    LSTATUS Create(HKEY parent, const std::string& path, REGSAM sam = KEY_ALL_ACCESS)
    {
        Close();
        return RegCreateKeyEx(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key_, nullptr);
    }
    LSTATUS Open(HKEY parent, const std::string& path, REGSAM sam = KEY_READ)
    {
        Close();
        return RegOpenKeyEx(parent, path.c_str(), 0, sam, &key_);
    }
    void Close()
    {
        if (key_)
            RegCloseKey(key_);
        key_ = nullptr;
    }
    bool IsOpen() const { return key_ != nullptr; }
    HKEY Get() const { return key_; }

    LSTATUS SetString(const std::string& name, const std::string& value)
    {
        return RegSetValueEx(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
    }
    LSTATUS SetDword(const std::string& name, DWORD value)
    {
        return RegSetValueEx(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    std::optional<std::string> GetString(const std::string& name) const;
    std::optional<DWORD> GetDword(const std::string& name) const;
    std::vector<std::string> SubKeys() const;
    LSTATUS DeleteValue(const std::string& name) { return RegDeleteValue(key_, name.c_str()); }
    LSTATUS DeleteTree(const std::string& subKey) { return RegDeleteTree(key_, subKey.c_str()); }

private:
    HKEY key_ = nullptr;
};

inline std::optional<std::string> RegKey::GetString(const std::string& name) const
{
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    std::string text(size, '\0');
    if (RegQueryValueEx(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    text.resize(size > 0 ? size - 1 : 0);
    return text;
}

inline std::optional<DWORD> RegKey::GetDword(const std::string& name) const
{
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueEx(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return value;
}

inline std::vector<std::string> RegKey::SubKeys() const
{
    std::vector<std::string> names;
    for (DWORD i = 0; i < 1000000; ++i) {
        char name[512];
        DWORD len = sizeof name;
        if (RegEnumKeyEx(key_, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    return names;
}

}  // namespace vcom
#endif

#endif
