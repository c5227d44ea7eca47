// A hive whose keys nest deeper than the registry allows is damaged, not a
// reason to crash: the tree is built, written and destroyed recursively, and
// a file of a few hundred kilobytes used to overflow the stack of every
// program that opened the registry.
#include "Comregistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class RegistryDepth : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vartek-depth-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        Dir = pattern;
        setenv("VARTEK_REGISTRY_DIR", Dir.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("VARTEK_REGISTRY_DIR");
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    std::string Hive() const { return Dir + "/HKEY_CURRENT_USER.hive"; }

    static std::string Path(int depth)
    {
        std::string p = "k";
        for (int i = 1; i < depth; ++i)
            p += "\\k";
        return p;
    }

    void WriteHive(int depth) const
    {
        std::ofstream(Hive()) << "VARTEK-REGISTRY 1\n[" << Path(depth) << "]\n\"v\"=\"x\"\nEND\n";
    }

    std::string ReadHive() const
    {
        std::ifstream f(Hive());
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    std::string Dir;
};

}  // namespace

TEST_F(RegistryDepth, OverlyDeepHiveIsReportedDamagedAndLeftAlone)
{
    WriteHive(400000);
    const std::string before = ReadHive();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "k", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
    vcom::RegKey created;
    EXPECT_EQ(created.Create(HKEY_CURRENT_USER, "Software"), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(ReadHive(), before);
}

TEST_F(RegistryDepth, KeysNestUpTo512Levels)
{
    // The deepest allowed key reads back and survives a rewrite.
    WriteHive(512);
    vcom::RegKey deepest;
    ASSERT_EQ(deepest.Open(HKEY_CURRENT_USER, Path(512)), ERROR_SUCCESS);
    EXPECT_EQ(deepest.GetString("v"), std::string("x"));
    vcom::RegKey other;
    ASSERT_EQ(other.Create(HKEY_CURRENT_USER, "Software\\Norvix"), ERROR_SUCCESS);
    ASSERT_EQ(other.SetString("after", "1"), ERROR_SUCCESS);
    ASSERT_EQ(deepest.Open(HKEY_CURRENT_USER, Path(512)), ERROR_SUCCESS);

    // One level more is refused, by the file and by the functions.
    const std::string before = ReadHive();
    vcom::RegKey tooDeep;
    EXPECT_EQ(tooDeep.Create(HKEY_CURRENT_USER, Path(513)), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(tooDeep.Create(deepest.Get(), "k"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReadHive(), before);
    WriteHive(513);
    EXPECT_EQ(deepest.Open(HKEY_CURRENT_USER, "k"), ERROR_REGISTRY_CORRUPT);
}
