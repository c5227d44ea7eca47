// Shared helpers of the COM runtime tests.
#pragma once

#include "Com.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Points the registry at a fresh directory for one test and removes it after.
class TempRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vcom-reg-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        setenv("VARTEK_REGISTRY_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("VARTEK_REGISTRY_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string HiveFile(const char* hive) const { return dir_ + "/" + hive + ".hive"; }

    std::string dir_;
};
