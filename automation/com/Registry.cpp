// The registry: one text file per hive.
//
//   VARTEK-REGISTRY 1
//   [CLSID\{...}\InprocServer32]
//   @="/opt/vartek/libVartekControl.so"
//   "ThreadingModel"="Apartment"
//   "BasePort"=dword:000007d0
//   "Blob"=hex(3):01,ff
//   END
//
// Every key has its own section, parents first. Strings escape \\ \" \n \r
// \t and other control bytes as \xHH. The closing END line tells a complete
// file from a cut one. A file that does not parse is reported as
// ERROR_REGISTRY_CORRUPT and left alone: writes refuse to replace it, so that
// keys are never lost silently.
//
// Readers parse the file as it is; writers take an exclusive flock on
// registry.lock, read, change and replace the file through a temporary file
// and rename, so a reader sees either the old or the new file and two writers
// never overwrite each other's keys.
#include "Comregistry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ordered to match the hive indices 0 to 2 that Resolve derives from the predefined keys.
constexpr const char* kHiveFiles[] = {"HKEY_CLASSES_ROOT.hive", "HKEY_CURRENT_USER.hive", "HKEY_LOCAL_MACHINE.hive"};
constexpr const char* kHeader = "VARTEK-REGISTRY 1";
constexpr const char* kTrailer = "END";
// Longest accepted key name, in bytes.
constexpr size_t kMaxKeyName = 255;
// Keys nest at most this deep, as on Windows: the tree is built, written and
// destroyed recursively, and a deeper hive would overflow the stack.
constexpr size_t kMaxDepth = 512;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII only; all other bytes compare exactly.
bool NoCaseEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Orders by folded bytes as unsigned values, then by length. So "ab" sorts before "ABc", and "Key"
// and "KEY" are the same map entry. RegEnumKeyEx reports subkeys in this order.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const unsigned char x = static_cast<unsigned char>(Lower(a[i]));
            const unsigned char y = static_cast<unsigned char>(Lower(b[i]));
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
};

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    // REG_DWORD data is four bytes in machine order; every other type keeps its raw bytes.
    std::string data;  // REG_SZ/REG_EXPAND_SZ: the text without its NUL
};

struct Node {
    std::string name;
    std::vector<Value> values;
    // Looked up without regard to case, while each child keeps its stored spelling in name.
    std::map<std::string, std::unique_ptr<Node>, NoCaseLess> subkeys;

    // Linear and case-insensitive; an empty name finds the default value.
    Value* FindValue(std::string_view n)
    {
        for (Value& v : values)
            if (NoCaseEqual(v.name, n))
                return &v;
        return nullptr;
    }
    Node* Child(const std::string& n)
    {
        auto it = subkeys.find(n);
        return it == subkeys.end() ? nullptr : it->second.get();
    }
    // emplace never replaces an existing key, so callers test Child first.
    Node* AddChild(const std::string& n)
    {
        auto node = std::make_unique<Node>();
        node->name = n;
        Node* raw = node.get();
        subkeys.emplace(n, std::move(node));
        return raw;
    }
};

using Path = std::vector<std::string>;

// An empty path returns the root itself, and any missing part yields null.
Node* Walk(Node& root, const Path& path)
{
    Node* n = &root;
    for (const std::string& part : path) {
        n = n->Child(part);
        if (!n)
            return nullptr;
    }
    return n;
}

// Rejects empty names, names over 255 bytes, backslashes and control bytes including DEL.
bool ValidKeyName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxKeyName)
        return false;
    for (const char c : name)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Backslash-separated path; leading and trailing backslashes are dropped.
bool SplitPath(const char* text, Path& out)
{
    out.clear();
    // A null path means the key itself, that is, an empty list.
    if (!text)
        return true;
    std::string_view s(text);
    while (!s.empty() && s.front() == '\\')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == '\\')
        s.remove_suffix(1);
    // "\\a\\b\\" gives {a, b}, while "a\\\\b" has an empty part and fails.
    while (!s.empty()) {
        const size_t cut = s.find('\\');
        const std::string_view part = s.substr(0, cut);
        if (!ValidKeyName(part))
            return false;
        out.emplace_back(part);
        if (cut == std::string_view::npos)
            break;
        s.remove_prefix(cut + 1);
    }
    return true;
}

// ---- text form ----

void AppendQuoted(std::string& out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Other control bytes become \xHH in lower case; byte 1, for example, is written as
            // \x01.
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// path is built in place: each child appends its name, recurses, and cuts path back to its old
// length.
void AppendSection(std::string& out, const Node& node, std::string& path, bool isRoot)
{
    // Every key except the root gets a header even without values, so empty keys survive a round
    // trip. The root's "[]" header is written only when it has values.
    if (!isRoot || !node.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
    }
    for (const Value& v : node.values) {
        if (v.name.empty())
            out += '@';
        else
            AppendQuoted(out, v.name);
        out += '=';
        // Only REG_SZ is written as quoted text. REG_EXPAND_SZ and every other type are written as
        // hex(type) bytes.
        if (v.type == REG_SZ) {
            AppendQuoted(out, v.data);
        } else if (v.type == REG_DWORD && v.data.size() == 4) {
            DWORD d = 0;
            std::memcpy(&d, v.data.data(), 4);
            char buf[24];
            std::snprintf(buf, sizeof buf, "dword:%08x", d);
            out += buf;
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "hex(%u):", v.type);
            out += buf;
            for (size_t i = 0; i < v.data.size(); ++i) {
                // Bytes are separated by commas with no leading comma. Empty data gives "hex(n):"
                // on its own.
                std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", static_cast<unsigned char>(v.data[i]));
                out += buf;
            }
        }
        out += '\n';
    }
    for (const auto& [name, child] : node.subkeys) {
        const size_t mark = path.size();
        if (!path.empty())
            path += '\\';
        path += child->name;
        AppendSection(out, *child, path, false);
        path.resize(mark);
    }
}

std::string Serialize(const Node& root)
{
    // Writes the header, then the sections parents first in map order, then the trailer that Parse
    // requires as the last line.
    std::string out = kHeader;
    out += '\n';
    std::string path;
    AppendSection(out, root, path, true);
    out += kTrailer;
    out += '\n';
    return out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted string at the front of s and removes it from s.
bool ReadQuoted(std::string_view& s, std::string& out)
{
    out.clear();
    if (s.empty() || s.front() != '"')
        return false;
    size_t i = 1;
    while (i < s.size()) {
        const char c = s[i];
        // The first unescaped quote ends the string. s is advanced only on success.
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        // A backslash as the last character leaves the string unterminated.
        if (i + 1 >= s.size())
            return false;
        const char e = s[i + 1];
        i += 2;
        switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // \x must be followed by exactly two hex digits.
            if (i + 1 >= s.size())
                return false;
            const int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi << 4 | lo);
            i += 2;
            break;
        }
        // Unknown escapes fail rather than pass through.
        default: return false;
        }
    }
    // Reached when no closing quote is found.
    return false;
}

bool ParseValueLine(std::string_view s, Value& v)
{
    if (s.empty())
        return false;
    // '@' names the default value. A quoted name must be non-empty so that it cannot be mistaken
    // for the default.
    if (s.front() == '@') {
        v.name.clear();
        s.remove_prefix(1);
    } else if (!ReadQuoted(s, v.name) || v.name.empty()) {
        return false;
    }
    if (s.empty() || s.front() != '=')
        return false;
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '"') {
        v.type = REG_SZ;
        // Nothing may follow the closing quote. The text may not contain a NUL, because queries
        // append one.
        return ReadQuoted(s, v.data) && s.empty() && v.data.find('\0') == std::string::npos;
    }
    if (s.substr(0, 6) == "dword:") {
        s.remove_prefix(6);
        // Exactly eight hex digits are required. They are read most significant first and stored
        // in machine order, matching the memcpy in AppendSection.
        if (s.size() != 8)
            return false;
        DWORD d = 0;
        for (const char c : s) {
            const int h = HexValue(c);
            if (h < 0)
                return false;
            d = d << 4 | static_cast<DWORD>(h);
        }
        v.type = REG_DWORD;
        v.data.assign(reinterpret_cast<const char*>(&d), 4);
        return true;
    }
    if (s.substr(0, 4) == "hex(") {
        s.remove_prefix(4);
        DWORD type = 0;
        size_t digits = 0;
        // Takes at most ten decimal digits for the type.
        while (!s.empty() && s.front() >= '0' && s.front() <= '9' && digits < 10) {
            type = type * 10 + static_cast<DWORD>(s.front() - '0');
            s.remove_prefix(1);
            ++digits;
        }
        if (digits == 0 || s.substr(0, 2) != "):")
            return false;
        s.remove_prefix(2);
        v.type = type;
        v.data.clear();
        while (!s.empty()) {
            // Commas separate pairs, so a leading comma or a trailing comma fails.
            if (!v.data.empty()) {
                if (s.front() != ',')
                    return false;
                s.remove_prefix(1);
            }
            if (s.size() < 2)
                return false;
            const int hi = HexValue(s[0]), lo = HexValue(s[1]);
            if (hi < 0 || lo < 0)
                return false;
            v.data += static_cast<char>(hi << 4 | lo);
            s.remove_prefix(2);
        }
        // The text form is only for REG_SZ; a string stored as hex keeps its NUL rule.
        if ((type == REG_SZ || type == REG_EXPAND_SZ) && v.data.find('\0') != std::string::npos)
            return false;
        // A REG_DWORD written in hex form must still be four bytes.
        return type != REG_DWORD || v.data.size() == 4;
    }
    return false;
}

bool Parse(std::string_view text, Node& root)
{
    std::vector<std::string_view> lines;
    // A final newline adds no empty line, so a file ending in "\nEND\n" has "END" as its last
    // line.
    while (!text.empty()) {
        const size_t cut = text.find('\n');
        if (cut == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, cut));
        text.remove_prefix(cut + 1);
    }
    // The header must come first and the trailer last. A cut file lacks the trailer and is
    // rejected as a whole.
    if (lines.size() < 2 || lines.front() != kHeader || lines.back() != kTrailer)
        return false;

    std::unordered_set<std::string> declared;
    Node* current = nullptr;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Blank lines and lines starting with ';' are skipped.
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (line.size() < 2 || line.back() != ']')
                return false;
            const std::string inner(line.substr(1, line.size() - 2));
            Path path;
            // A leading or trailing backslash is refused here, because SplitPath would drop it
            // silently. "[]" names the root.
            if ((!inner.empty() && (inner.front() == '\\' || inner.back() == '\\')) ||
                !SplitPath(inner.c_str(), path) || path.size() > kMaxDepth)
                return false;
            std::string lowered;
            for (const char c : inner)
                lowered += Lower(c);
            // Repeated sections, compared without regard to case, make the file invalid; they are
            // never merged.
            if (!declared.insert(lowered).second)
                return false;
            // Missing parents are created on the way, so a section may come before its parent's.
            current = &root;
            for (const std::string& part : path) {
                Node* next = current->Child(part);
                current = next ? next : current->AddChild(part);
            }
            continue;
        }
        // A value line before any section has no key to belong to.
        if (!current)
            return false;
        Value v;
        // A value name repeated within one key makes the file invalid.
        if (!ParseValueLine(line, v) || current->FindValue(v.name))
            return false;
        current->values.push_back(std::move(v));
    }
    return true;
}

// ---- files ----

std::string HomeDirectory()
{
    // Tries HOME first, then the password database, then /tmp.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

std::string RegistryDir()
{
    // An explicit directory variable overrides everything else.
    if (const char* dir = std::getenv("VARTEK_REGISTRY_DIR"); dir && *dir)
        return dir;
    std::string base;
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else
        base = HomeDirectory() + "/.config";
    return base + "/Norvix/registry";
}

std::string HivePath(const std::string& dir, int hive)
{
    return dir + "/" + kHiveFiles[hive];
}

LSTATUS MakeDirs(const std::string& dir)
{
    struct stat st {};
    // An existing path that is not a directory cannot hold the hives.
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_CANTWRITE;
    // Creates each prefix in turn: "/a/b" makes "/a" and then "/a/b". Starting at 1 skips the
    // empty prefix before a leading slash, and components that already exist are accepted.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/')
            continue;
        const std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

LSTATUS LoadHive(const std::string& dir, int hive, Node& root)
{
    const int fd = open(HivePath(dir, hive).c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file counts as an empty hive, not as an error.
    if (fd < 0)
        return errno == ENOENT ? ERROR_SUCCESS : ERROR_CANTREAD;
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        // Interrupted reads are retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return ERROR_CANTREAD;
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return Parse(text, root) ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

LSTATUS SaveHive(const std::string& dir, int hive, const Node& root)
{
    const std::string path = HivePath(dir, hive);
    // The temporary file sits beside the hive, so rename replaces the hive within one directory.
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return ERROR_CANTWRITE;
    // mkstemp creates the file private, and fchmod makes it readable like the hive it replaces.
    // fsync comes before rename so the hive's name never points at unwritten data.
    const bool ok = fchmod(fd, 0644) == 0 && WriteAll(fd, Serialize(root)) && fsync(fd) == 0;
    // On any failure the temporary file is removed and the old hive stays in place.
    if (close(fd) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

// Read-modify-write under the registry's file lock. The change reports
// whether it altered anything; an unchanged hive is not rewritten.
template <class Change>
LSTATUS ModifyHive(int hive, Change&& change)
{
    const std::string dir = RegistryDir();
    LSTATUS st = MakeDirs(dir);
    if (st != ERROR_SUCCESS)
        return st;
    // Locking a separate file keeps the lock on one inode while the hive file itself is replaced
    // by rename.
    const int lock = open((dir + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
    int rc;
    // Waits for the lock, retrying when a signal interrupts the wait.
    while ((rc = flock(lock, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        close(lock);
        return ERROR_LOCK_FAILED;
    }
    Node root;
    st = LoadHive(dir, hive, root);
    bool changed = false;
    // A hive that failed to load, a corrupt one included, is neither changed nor saved.
    if (st == ERROR_SUCCESS)
        st = change(root, changed);
    if (st == ERROR_SUCCESS && changed)
        st = SaveHive(dir, hive, root);
    close(lock);  // releases the flock
    return st;
}

template <class Look>
LSTATUS ReadHive(int hive, Look&& look)
{
    // No file lock is taken here; rename ensures a reader sees either the whole old file or the
    // whole new one.
    Node root;
    const LSTATUS st = LoadHive(RegistryDir(), hive, root);
    return st == ERROR_SUCCESS ? look(root) : st;
}

// ---- handles ----

struct Handle {
    // Stores the path, not a node. Every call re-reads the file and so notices keys deleted in the
    // meantime.
    int hive;
    Path path;
    // Rights granted at open time; the create, set and delete calls check them.
    REGSAM sam;
};

std::mutex registryMutex;  // handles, and one registry operation at a time in this process
// Holds every live handle; a key value is dereferenced only after it is found here.
std::unordered_set<Handle*> handles;

struct Target {
    int hive = -1;
    Path path;
    REGSAM sam = 0;
};

LSTATUS Resolve(HKEY key, Target& out)
{
    const auto raw = reinterpret_cast<uintptr_t>(key);
    // Values in this range map to hive index raw minus the base, 0 to 2, and get full access.
    if (raw >= 0x80000000u && raw <= 0x80000002u) {
        out.hive = static_cast<int>(raw - 0x80000000u);
        out.path.clear();
        out.sam = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    auto* h = reinterpret_cast<Handle*>(key);
    // Closed handles and arbitrary values are refused without being read.
    if (!key || handles.find(h) == handles.end())
        return ERROR_INVALID_HANDLE;
    out.hive = h->hive;
    out.path = h->path;
    out.sam = h->sam;
    return ERROR_SUCCESS;
}

HKEY NewHandle(int hive, Path path, REGSAM sam)
{
    // Owned through the set until RegCloseKey erases and deletes it.
    auto* h = new Handle{hive, std::move(path), sam};
    handles.insert(h);
    return reinterpret_cast<HKEY>(h);
}

Path Join(const Path& base, const Path& sub)
{
    Path full = base;
    full.insert(full.end(), sub.begin(), sub.end());
    return full;
}

std::string ValueName(const char* name)
{
    // A null name means the default value, stored under the empty name.
    return name ? name : "";
}

// Bytes a query hands out: strings get their NUL back.
std::string OutBytes(const Value& v)
{
    // Strings are stored without a NUL: "abc" is stored as three bytes and handed out as four.
    std::string bytes = v.data;
    if (v.type == REG_SZ || v.type == REG_EXPAND_SZ)
        bytes += '\0';
    return bytes;
}

LSTATUS CopyOut(const std::string& bytes, BYTE* data, DWORD* cbData)
{
    // Without a size pointer nothing can be reported, so asking for data then is an error.
    if (!cbData)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const DWORD need = static_cast<DWORD>(bytes.size());
    if (data) {
        // A buffer that is too small gets the needed size and ERROR_MORE_DATA. A null buffer makes
        // the call a size query.
        if (*cbData < need) {
            *cbData = need;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, bytes.data(), need);
    }
    *cbData = need;
    return ERROR_SUCCESS;
}

LSTATUS CopyName(const std::string& name, char* out, DWORD* cch)
{
    // On input *cch counts the buffer including the NUL; on success it is the name's length
    // without the NUL. On ERROR_MORE_DATA it is left unchanged.
    if (*cch < name.size() + 1)
        return ERROR_MORE_DATA;
    std::memcpy(out, name.c_str(), name.size() + 1);
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

VCOM_API LSTATUS RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD, char*, DWORD, REGSAM samDesired, const void*,
                                HKEY* phkResult, DWORD* lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::lock_guard guard(registryMutex);
    Target t;
    LSTATUS st = Resolve(hKey, t);
    if (st != ERROR_SUCCESS)
        return st;
    Path sub;
    if (!SplitPath(lpSubKey, sub))
        return ERROR_INVALID_PARAMETER;
    const Path full = Join(t.path, sub);
    // Applies the same depth limit the parser accepts.
    if (full.size() > kMaxDepth)
        return ERROR_INVALID_PARAMETER;

    // Most calls find the key already there: no lock, no rewrite.
    bool exists = false;
    // This first check reads without the file lock, and most calls end here.
    st = ReadHive(t.hive, [&](Node& root) {
        if (!Walk(root, t.path))
            return ERROR_KEY_DELETED;
        exists = Walk(root, full) != nullptr;
        return ERROR_SUCCESS;
    });
    if (st != ERROR_SUCCESS)
        return st;
    bool created = false;
    if (!exists) {
        // Create access is required only when something actually has to be created.
        if (!(t.sam & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        // Walks the tree again under the lock, because another writer may have created or deleted
        // keys since the read.
        st = ModifyHive(t.hive, [&](Node& root, bool& changed) {
            Node* n = Walk(root, t.path);
            if (!n)
                return ERROR_KEY_DELETED;
            for (const std::string& part : sub) {
                Node* next = n->Child(part);
                if (!next) {
                    next = n->AddChild(part);
                    // created is set only when this call added a part. A key that another writer
                    // made in between is reported as opened.
                    created = changed = true;
                }
                n = next;
            }
            return ERROR_SUCCESS;
        });
        if (st != ERROR_SUCCESS)
            return st;
    }
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandle(t.hive, full, samDesired);
    return ERROR_SUCCESS;
}

VCOM_API LSTATUS RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, HKEY* phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::lock_guard guard(registryMutex);
    Target t;
    LSTATUS st = Resolve(hKey, t);
    if (st != ERROR_SUCCESS)
        return st;
    Path sub;
    if (!SplitPath(lpSubKey, sub))
        return ERROR_INVALID_PARAMETER;
    const Path full = Join(t.path, sub);
    // Opening only reads the hive, so no rights of hKey are checked.
    st = ReadHive(t.hive, [&](Node& root) {
        if (!Walk(root, t.path))
            return ERROR_KEY_DELETED;
        return Walk(root, full) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (st != ERROR_SUCCESS)
        return st;
    *phkResult = NewHandle(t.hive, full, samDesired);
    return ERROR_SUCCESS;
}

VCOM_API LSTATUS RegCloseKey(HKEY hKey)
{
    std::lock_guard guard(registryMutex);
    const auto raw = reinterpret_cast<uintptr_t>(hKey);
    // Predefined roots are never allocated, so closing one does nothing.
    if (raw >= 0x80000000u && raw <= 0x80000002u)
        return ERROR_SUCCESS;
    auto* h = reinterpret_cast<Handle*>(hKey);
    if (!hKey || handles.erase(h) == 0)
        return ERROR_INVALID_HANDLE;
    delete h;
    return ERROR_SUCCESS;
}

VCOM_API LSTATUS RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                               DWORD cbData)
{
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    Value v;
    v.name = ValueName(lpValueName);
    v.type = dwType;
    const char* bytes = reinterpret_cast<const char*>(lpData);
    // String data ends at the first NUL or after cbData bytes, whichever comes first, so a
    // caller's terminator is not stored.
    if (dwType == REG_SZ || dwType == REG_EXPAND_SZ) {
        size_t n = 0;
        while (n < cbData && bytes[n])
            ++n;
        v.data.assign(bytes ? bytes : "", n);
    } else {
        // A REG_DWORD must be exactly four bytes.
        if (dwType == REG_DWORD && cbData != 4)
            return ERROR_INVALID_PARAMETER;
        v.data.assign(bytes ? bytes : "", cbData);
    }
    std::lock_guard guard(registryMutex);
    Target t;
    const LSTATUS st = Resolve(hKey, t);
    if (st != ERROR_SUCCESS)
        return st;
    if (!(t.sam & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return ModifyHive(t.hive, [&](Node& root, bool& changed) {
        Node* n = Walk(root, t.path);
        if (!n)
            return ERROR_KEY_DELETED;
        if (Value* old = n->FindValue(v.name)) {
            // Setting the same type and bytes again leaves changed false, so the file is not
            // rewritten.
            changed = old->type != v.type || old->data != v.data;
            old->type = v.type;
            old->data = v.data;
        } else {
            n->values.push_back(v);
            changed = true;
        }
        return ERROR_SUCCESS;
    });
}

VCOM_API LSTATUS RegQueryValueEx(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                                 DWORD* lpcbData)
{
    // The reserved pointer must be null, and a data buffer needs a size pointer.
    if (lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(registryMutex);
    Target t;
    const LSTATUS st = Resolve(hKey, t);
    if (st != ERROR_SUCCESS)
        return st;
    return ReadHive(t.hive, [&](Node& root) {
        Node* n = Walk(root, t.path);
        if (!n)
            return ERROR_KEY_DELETED;
        const Value* v = n->FindValue(ValueName(lpValueName));
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        if (lpType)
            *lpType = v->type;
        return CopyOut(OutBytes(*v), lpData, lpcbData);
    });
}

VCOM_API LSTATUS RegDeleteValue(HKEY hKey, const char* lpValueName)
{
    std::lock_guard guard(registryMutex);
    Target t;
    const LSTATUS st = Resolve(hKey, t);
    if (st != ERROR_SUCCESS)
        return st;
    if (!(t.sam & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    const std::string name = ValueName(lpValueName);
    return ModifyHive(t.hive, [&](Node& root, bool& changed) {
        Node* n = Walk(root, t.path);
        if (!n)
            return ERROR_KEY_DELETED;
        for (auto it = n->values.begin(); it != n->values.end(); ++it) {
            if (NoCaseEqual(it->name, name)) {
                n->values.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        // When the value is not found, changed stays false and nothing is written.
        return ERROR_FILE_NOT_FOUND;
    });
}

VCOM_API LSTATUS RegDeleteKey(HKEY hKey, const char* lpSubKey)
{
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(registryMutex);
    Target t;
    const LSTATUS st = Resolve(hKey, t);
    if (st != ERROR_SUCCESS)
        return st;
    Path sub;
    if (!SplitPath(lpSubKey, sub))
        return ERROR_INVALID_PARAMETER;
    Path full = Join(t.path, sub);
    // An empty full path is the hive root, which cannot be deleted.
    if (full.empty())
        return ERROR_ACCESS_DENIED;  // a hive's root stays
    // The last part names the key to delete; full then addresses its parent.
    const std::string leaf = full.back();
    full.pop_back();
    return ModifyHive(t.hive, [&](Node& root, bool& changed) {
        Node* parent = Walk(root, full);
        Node* target = parent ? parent->Child(leaf) : nullptr;
        if (!target)
            return ERROR_FILE_NOT_FOUND;
        // Only keys without subkeys are deleted here; their values go with them.
        if (!target->subkeys.empty())
            return ERROR_ACCESS_DENIED;
        // The map's comparison makes this erase match leaf in any case.
        parent->subkeys.erase(leaf);
        changed = true;
        return ERROR_SUCCESS;
    });
}

VCOM_API LSTATUS RegDeleteTree(HKEY hKey, const char* lpSubKey)
{
    std::lock_guard guard(registryMutex);
    Target t;
    const LSTATUS st = Resolve(hKey, t);
    if (st != ERROR_SUCCESS)
        return st;
    Path sub;
    if (!SplitPath(lpSubKey, sub))
        return ERROR_INVALID_PARAMETER;
    // Without a subkey, the key's own values and subkeys are cleared but the key itself stays.
    if (sub.empty()) {
        return ModifyHive(t.hive, [&](Node& root, bool& changed) {
            Node* n = Walk(root, t.path);
            if (!n)
                return ERROR_KEY_DELETED;
            changed = !n->values.empty() || !n->subkeys.empty();
            n->values.clear();
            n->subkeys.clear();
            return ERROR_SUCCESS;
        });
    }
    Path full = Join(t.path, sub);
    const std::string leaf = full.back();
    full.pop_back();
    // Removes the whole subtree with a single write.
    return ModifyHive(t.hive, [&](Node& root, bool& changed) {
        Node* parent = Walk(root, full);
        if (!parent || !parent->Child(leaf))
            return ERROR_FILE_NOT_FOUND;
        parent->subkeys.erase(leaf);
        changed = true;
        return ERROR_SUCCESS;
    });
}

VCOM_API LSTATUS RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD* lpReserved,
                              char* lpClass, DWORD* lpcchClass, FILETIME* lpftLastWriteTime)
{
    if (!lpName || !lpcchName || lpReserved)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(registryMutex);
    Target t;
    const LSTATUS st = Resolve(hKey, t);
    if (st != ERROR_SUCCESS)
        return st;
    return ReadHive(t.hive, [&](Node& root) {
        Node* n = Walk(root, t.path);
        if (!n)
            return ERROR_KEY_DELETED;
        // Indices follow the case-insensitive map order. Each call re-reads the file, so a
        // concurrent change can shift them between calls.
        if (dwIndex >= n->subkeys.size())
            return ERROR_NO_MORE_ITEMS;
        auto it = n->subkeys.begin();
        std::advance(it, dwIndex);
        const LSTATUS rc = CopyName(it->second->name, lpName, lpcchName);
        if (rc != ERROR_SUCCESS)
            return rc;
        // No class names are kept; an empty one is returned when there is room for it.
        if (lpClass && lpcchClass && *lpcchClass > 0) {
            lpClass[0] = '\0';
            *lpcchClass = 0;
        }
        // No write times are kept, so the time is zero.
        if (lpftLastWriteTime)
            *lpftLastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

VCOM_API LSTATUS RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                              DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(registryMutex);
    Target t;
    const LSTATUS st = Resolve(hKey, t);
    if (st != ERROR_SUCCESS)
        return st;
    return ReadHive(t.hive, [&](Node& root) {
        Node* n = Walk(root, t.path);
        if (!n)
            return ERROR_KEY_DELETED;
        if (dwIndex >= n->values.size())
            return ERROR_NO_MORE_ITEMS;
        // Values are numbered in file order, which for new values is the order they were added.
        const Value& v = n->values[dwIndex];
        const LSTATUS rc = CopyName(v.name, lpValueName, lpcchValueName);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (lpType)
            *lpType = v.type;
        return CopyOut(OutBytes(v), lpData, lpcbData);
    });
}

VCOM_API DWORD VcomRegistryDirectory(char* buffer, DWORD size)
{
    const std::string dir = RegistryDir();
    // Returns the length without the NUL, or 0 when the buffer cannot hold the path and its NUL.
    if (!buffer || size < dir.size() + 1)
        return 0;
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return static_cast<DWORD>(dir.size());
}

}  // extern "C"
