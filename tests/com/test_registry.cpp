// The registry: round trips, deletion, concurrent writers and damaged files.
#include "Comtest.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using vcom::RegKey;

// Reads the whole file as raw bytes, so hive text can be compared byte for byte. A file that
// cannot be opened gives an empty string, because nothing is copied from its buffer.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncates the file and writes it in binary mode, so the test decides every byte of a hive,
// including leaving it completely empty.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Each test in this fixture finds a hive's file through HiveFile, which TempRegistry provides.
class Registry : public TempRegistry {};

// Values are written inside an inner scope, so those RegKey objects are gone before the file is
// read. The key is then reopened by a path cased differently in every component.
TEST_F(Registry, ValuesRoundTripThroughTheHiveFile)
{
    {
        RegKey key;
        DWORD disposition = 0;
        HKEY raw = nullptr;
        // The raw call's disposition shows the key did not exist before. The key.Create on the
        // same path right after it then opens the key the raw call made.
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Norvix\\VartekControl", 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &raw, &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
        RegCloseKey(raw);
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Norvix\\VartekControl"), ERROR_SUCCESS);
        EXPECT_EQ(key.SetDword("BasePort", 3000), ERROR_SUCCESS);
        // The empty name addresses the key's default value.
        EXPECT_EQ(key.SetString("", "default text"), ERROR_SUCCESS);
        // Quotes, backslashes, line breaks and Cyrillic survive the text form.
        EXPECT_EQ(key.SetString("Path", "C:\\Program Files\\\"x\"\nline two\tНорвикс"), ERROR_SUCCESS);
        // This is expected to overwrite BasePort rather than add a second value:
        // GetDword("BasePort") below returns 2500, not 3000.
        EXPECT_EQ(key.SetDword("basePORT", 2500), ERROR_SUCCESS) << "same value, other case";
    }
    // The test checks only that the hive file contains the header text somewhere, not where it
    // sits.
    EXPECT_NE(ReadFile(HiveFile("HKEY_LOCAL_MACHINE")).find("VARTEK-REGISTRY 1"), std::string::npos);

    RegKey key;
    // Every component differs in case from how it was created, so success shows that key lookup
    // ignores case.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\norvix\\vartekcontrol"), ERROR_SUCCESS);
    EXPECT_EQ(key.GetDword("BasePort"), 2500u);
    EXPECT_EQ(key.GetString(""), "default text");
    EXPECT_EQ(key.GetString("path"), "C:\\Program Files\\\"x\"\nline two\tНорвикс");
    // GetString's result converts to false for a value that was never set.
    EXPECT_FALSE(key.GetString("Missing"));

    // The hives are separate.
    RegKey other;
    // The same path under another root is not found, so HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER
    // are stored apart.
    EXPECT_EQ(other.Open(HKEY_CURRENT_USER, "Software\\Norvix\\VartekControl"), ERROR_FILE_NOT_FOUND);
}

// Exercises the two-step query protocol: first ask only for type and size, then pass a buffer.
// Also checks that binary data keeps every byte.
TEST_F(Registry, QueryReportsSizesAndShortBuffers)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Sizes"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("Text", "hello"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // A null data pointer asks for the type and needed size only.
    ASSERT_EQ(RegQueryValueEx(key.Get(), "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Six is the five characters of "hello" plus the terminating NUL.
    EXPECT_EQ(size, 6u) << "the NUL counts";
    char small[3];
    size = sizeof small;
    // Three bytes are fewer than the six needed, so the call fails with ERROR_MORE_DATA and still
    // writes the needed size back into size.
    EXPECT_EQ(RegQueryValueEx(key.Get(), "Text", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegQueryValueEx(key.Get(), "Nothing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    const BYTE three[3] = {1, 2, 3};
    // A REG_DWORD whose data is 3 bytes long is refused rather than padded.
    EXPECT_EQ(RegSetValueEx(key.Get(), "Short", 0, REG_DWORD, three, 3), ERROR_INVALID_PARAMETER);
    // The blob mixes a zero byte, 0xFF, a line feed and a double quote, bytes that a text hive
    // must escape. They must come back unchanged.
    const BYTE blob[4] = {0, 0xFF, 0x0A, 0x22};
    ASSERT_EQ(RegSetValueEx(key.Get(), "Blob", 0, REG_BINARY, blob, 4), ERROR_SUCCESS);
    BYTE back[8] = {};
    // The buffer is larger than the data, and size is overwritten with the actual 4 bytes.
    size = sizeof back;
    ASSERT_EQ(RegQueryValueEx(key.Get(), "Blob", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(back, blob, 4), 0);
}

TEST_F(Registry, EnumerationAndDisposition)
{
    RegKey root;
    ASSERT_EQ(root.Create(HKEY_CLASSES_ROOT, "Enum"), ERROR_SUCCESS);
    // Children are created out of alphabetical order and in mixed case.
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        RegKey child;
        ASSERT_EQ(child.Create(root.Get(), name), ERROR_SUCCESS);
    }
    // The list is sorted, not in creation order: "beta" was created first but comes second.
    EXPECT_EQ(root.SubKeys(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));

    HKEY again = nullptr;
    DWORD disposition = 0;
    // "ALPHA" matches the existing "Alpha", so the disposition reports an opened key, not a new
    // one.
    ASSERT_EQ(RegCreateKeyEx(root.Get(), "ALPHA", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(again);

    root.SetString("second", "2");
    root.SetString("first", "1");
    char name[16];
    DWORD len = sizeof name;
    // Index 0 is the value set first, so values enumerate in the order they were set, unlike the
    // sorted subkeys.
    ASSERT_EQ(RegEnumValue(root.Get(), 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "second") << "values keep the order they were set in";
    len = sizeof name;
    // Only indices 0 and 1 exist, so index 2 is past the end.
    EXPECT_EQ(RegEnumValue(root.Get(), 2, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // Every subkey name here has at least four letters, so a buffer of three characters cannot
    // hold the one at index 1.
    len = 3;
    EXPECT_EQ(RegEnumKeyEx(root.Get(), 1, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
}

TEST_F(Registry, DeleteTreeRemovesOnlyTheSubtree)
{
    // Builds {A} with two children, a sibling {B} and an unrelated top-level key. Each key's
    // default value records its own path.
    for (const char* path : {"CLSID\\{A}\\InprocServer32", "CLSID\\{A}\\ProgID", "CLSID\\{B}", "Other"}) {
        RegKey k;
        ASSERT_EQ(k.Create(HKEY_CLASSES_ROOT, path), ERROR_SUCCESS) << path;
        k.SetString("", path);
    }
    RegKey clsid;
    ASSERT_EQ(clsid.Open(HKEY_CLASSES_ROOT, "CLSID", KEY_ALL_ACCESS), ERROR_SUCCESS);
    // RegDeleteKey refuses a key that still has subkeys. Only RegDeleteTree removes a whole
    // branch.
    EXPECT_EQ(RegDeleteKey(clsid.Get(), "{A}"), ERROR_ACCESS_DENIED) << "has subkeys";
    // The lowercase path still finds CLSID\{A}, and the branch goes with all of its children.
    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "clsid\\{a}"), ERROR_SUCCESS);
    EXPECT_EQ(clsid.SubKeys(), (std::vector<std::string>{"{B}"}));
    RegKey other;
    EXPECT_EQ(other.Open(HKEY_CLASSES_ROOT, "Other", KEY_ALL_ACCESS), ERROR_SUCCESS);
    // Deleting the same branch again fails because it no longer exists.
    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "CLSID\\{A}"), ERROR_FILE_NOT_FOUND);

    // Without a subkey the key is emptied but stays.
    EXPECT_EQ(RegDeleteTree(clsid.Get(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(clsid.SubKeys().empty());
    RegKey stillThere;
    // Reopening by path shows the emptied CLSID key itself was kept.
    EXPECT_EQ(stillThere.Open(HKEY_CLASSES_ROOT, "CLSID"), ERROR_SUCCESS);

    // "Other" has no subkeys, so plain RegDeleteKey succeeds while the handle opened earlier stays
    // open.
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "Other"), ERROR_SUCCESS);
    // Writing through the stale handle fails and does not recreate the key.
    EXPECT_EQ(other.SetString("x", "y"), ERROR_KEY_DELETED) << "a handle to a deleted key";
    EXPECT_FALSE(other.GetString(""));
}

TEST_F(Registry, HandlesAreCheckedAndRespectTheirAccess)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Access"), ERROR_SUCCESS);
    RegKey readOnly;
    // This handle has KEY_READ only. Every write through it must be refused.
    ASSERT_EQ(readOnly.Open(HKEY_CURRENT_USER, "Access", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(readOnly.SetString("x", "y"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    // Creating a subkey needs write access on the parent, which a KEY_READ handle lacks.
    EXPECT_EQ(RegCreateKeyEx(readOnly.Get(), "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_ACCESS_DENIED);

    // An integer cast to HKEY that no open or create call returned. Closing it and writing through
    // it are both rejected.
    HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    // The data length of 2 covers 'y' and its NUL.
    EXPECT_EQ(RegSetValueEx(bogus, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("y"), 2), ERROR_INVALID_HANDLE);
    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Access", 0, KEY_READ, &raw), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(raw), ERROR_SUCCESS);
    // Once closed, the same handle value is no longer accepted.
    EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE) << "closed twice";

    // The C literal yields a, two backslashes, b, so there is an empty component between the
    // separators.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr),
              ERROR_INVALID_PARAMETER)
        << "empty path component";
    // A path written with a leading backslash names the same key.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "\\Access", 0, KEY_READ, &raw), ERROR_SUCCESS);
    RegCloseKey(raw);
}

// Saves one environment variable on construction and restores or removes it on destruction. This
// way the test's setenv and unsetenv calls do not outlast it, even when an ASSERT returns early.
struct EnvGuard {
    const char* name;
    std::string saved;
    bool had;
    // had tells an unset variable apart from one set to an empty string, so the destructor knows
    // whether to unset or restore.
    explicit EnvGuard(const char* n) : name(n), had(std::getenv(n) != nullptr)
    {
        if (had)
            saved = std::getenv(n);
    }
    ~EnvGuard()
    {
        if (had)
            setenv(name, saved.c_str(), 1);
        else
            unsetenv(name);
    }
};

// Checks the order of lookup. VARTEK_REGISTRY_DIR is used as given. Otherwise an absolute
// XDG_CONFIG_HOME gets a fixed suffix. Otherwise HOME gets ".config" and the same suffix.
TEST(RegistryDirectory, FollowsTheEnvironment)
{
    EnvGuard dir("VARTEK_REGISTRY_DIR"), xdg("XDG_CONFIG_HOME"), home("HOME");
    char buf[512];
    setenv("VARTEK_REGISTRY_DIR", "/srv/reg", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    ASSERT_GT(VcomRegistryDirectory(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "/srv/reg");
    unsetenv("VARTEK_REGISTRY_DIR");
    ASSERT_GT(VcomRegistryDirectory(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "/cfg/Norvix/registry");
    // A relative XDG_CONFIG_HOME is ignored and the HOME-based path is used, exactly as if it were
    // unset.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/op", 1);
    ASSERT_GT(VcomRegistryDirectory(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "/home/op/.config/Norvix/registry");
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_GT(VcomRegistryDirectory(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "/home/op/.config/Norvix/registry");
    // Four bytes cannot hold the path and its NUL, so the function returns 0 instead of a cut
    // path.
    EXPECT_EQ(VcomRegistryDirectory(buf, 4), 0u) << "too small";
}

// Two processes writing into the same key at once lose nothing.
TEST_F(Registry, ConcurrentWritersLoseNoKeys)
{
    // Each child writes 40 subkeys and 40 values, so 80 of each are expected in the end.
    constexpr int kEach = 40;
    {
        // The parent key exists before any child starts. Children reach it through Open, which
        // would fail if it were missing.
        RegKey shared;
        ASSERT_EQ(shared.Create(HKEY_LOCAL_MACHINE, "Shared"), ERROR_SUCCESS);
    }
    int gate[2];
    // The pipe is a start gate. Children block in read until every write end is closed, and read
    // then returns 0 for end of file.
    ASSERT_EQ(pipe(gate), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // Both children are forked before the parent closes its ends, so neither can start early.
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            char go;
            // The child must close its own copy of the write end, or its read could never see end
            // of file.
            close(gate[1]);
            // Start together: both block until the parent closes the pipe.
            const bool started = read(gate[0], &go, 1) == 0;
            // Any read result other than end of file counts as a failure, so a broken gate shows
            // in the exit status.
            int failures = started ? 0 : 1;
            for (int i = 0; i < kEach; ++i) {
                // Child 0 writes a0 to a39 and child 1 writes b0 to b39, so the two never collide
                // on a name.
                const std::string name = std::string(c ? "b" : "a") + std::to_string(i);
                RegKey key;
                // Each round makes two hive changes: a subkey under Shared and a DWORD value on
                // Shared, opened fresh each round.
                if (key.Create(HKEY_LOCAL_MACHINE, "Shared\\" + name) != ERROR_SUCCESS)
                    ++failures;
                RegKey shared;
                if (shared.Open(HKEY_LOCAL_MACHINE, "Shared", KEY_ALL_ACCESS) != ERROR_SUCCESS ||
                    shared.SetDword(name, static_cast<DWORD>(i)) != ERROR_SUCCESS)
                    ++failures;
            }
            // _exit leaves the child without running the test framework's teardown or static
            // destructors. Only the exit status reports failures to the parent.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    // Closing both parent ends releases the gate.
    close(gate[0]);
    close(gate[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegKey shared;
    ASSERT_EQ(shared.Open(HKEY_LOCAL_MACHINE, "Shared"), ERROR_SUCCESS);
    // All 80 subkeys are present, so no write by one process was lost to the other's.
    EXPECT_EQ(shared.SubKeys().size(), 2u * kEach);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kEach; ++i) {
            const std::string name = std::string(c ? "b" : "a") + std::to_string(i);
            // Each value holds its loop index; for example "b17" holds 17.
            EXPECT_EQ(shared.GetDword(name), static_cast<DWORD>(i)) << name;
        }
}

// A damaged hive file makes every operation on that hive return ERROR_REGISTRY_CORRUPT and is left
// byte-identical, while other hives keep working.
TEST_F(Registry, DamagedHiveIsReportedAndNeverOverwritten)
{
    {
        RegKey key;
        // A nested key with both string and DWORD values gives the good file several sections to
        // cut into.
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, "CLSID\\{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48}\\InprocServer32"),
                  ERROR_SUCCESS);
        ASSERT_EQ(key.SetString("", "/opt/vartek/libVartekControl.so"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetString("ThreadingModel", "Apartment"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword("Number", 7), ERROR_SUCCESS);
    }
    // The good text is used to build damaged variants and to restore the hive at the end.
    const std::string good = ReadFile(HiveFile("HKEY_CLASSES_ROOT"));
    // Each case is hive text the reader must reject: truncated copies of the good file, bytes that
    // are not hive text, and small hand-written files with one defect each.
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"cut in half", good.substr(0, good.size() / 2)},
        {"cut before the end line", good.substr(0, good.size() - 4)},
        {"empty file", ""},
        {"random bytes", std::string("\x7f"
                                     "ELF\x02\x01\x01\0\0garbage",
                                     17)},
        {"no header", good.substr(good.find('\n') + 1)},
        {"bad dword", "VARTEK-REGISTRY 1\n[A]\n\"x\"=dword:12\nEND\n"},
        {"bad escape", "VARTEK-REGISTRY 1\n[A]\n\"x\"=\"a\\qb\"\nEND\n"},
        {"section twice", "VARTEK-REGISTRY 1\n[A]\n[a]\nEND\n"},
        {"value twice", "VARTEK-REGISTRY 1\n[A]\n@=\"1\"\n@=\"2\"\nEND\n"},
        {"value before any key", "VARTEK-REGISTRY 1\n@=\"1\"\nEND\n"},
        {"empty key name", "VARTEK-REGISTRY 1\n[A\\\\B]\nEND\n"},
    };
    RegKey hklm;
    // This key is opened before any damage and is used to show that HKEY_LOCAL_MACHINE is
    // unaffected.
    ASSERT_EQ(hklm.Create(HKEY_LOCAL_MACHINE, "Unrelated"), ERROR_SUCCESS);
    for (const auto& c : cases) {
        // Each case starts from its own text, not from what an earlier case left.
        WriteFile(HiveFile("HKEY_CLASSES_ROOT"), c.text);
        HKEY key = nullptr;
        // Open, create, write and delete all fail the same way on the damaged hive.
        EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT) << c.label;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_REGISTRY_CORRUPT)
            << c.label;
        EXPECT_EQ(RegSetValueEx(HKEY_CLASSES_ROOT, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("y"), 2),
                  ERROR_REGISTRY_CORRUPT)
            << c.label;
        EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "CLSID"), ERROR_REGISTRY_CORRUPT) << c.label;
        // None of the four calls above may write the file back, so the damaged bytes stay exactly
        // as written.
        EXPECT_EQ(ReadFile(HiveFile("HKEY_CLASSES_ROOT")), c.text) << c.label << ": the file was rewritten";
        // Activation reads the same hive and reports the class as missing.
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(u"VartekControl.VartekEasyInterface", &clsid), CO_E_CLASSSTRING) << c.label;
        // The other hives go on working.
        EXPECT_EQ(hklm.SetDword("Still", 1), ERROR_SUCCESS) << c.label;
    }

    // Putting the good file back brings every key back.
    WriteFile(HiveFile("HKEY_CLASSES_ROOT"), good);
    RegKey key;
    // The good file parses again with no leftover state from the damaged cases.
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, "CLSID\\{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48}\\InprocServer32"),
              ERROR_SUCCESS);
    EXPECT_EQ(key.GetString("ThreadingModel"), "Apartment");
    EXPECT_EQ(key.GetDword("Number"), 7u);
}

}  // namespace
