// Every input a fuzz target ever failed on (fuzz/regressions/<target>/) and
// every seed (fuzz/corpus/<target>/) goes once more through the target's
// entry function, built here with the normal compiler. An entry aborts on a
// broken promise, so the failing file is named before it runs.
#include "Fuzzentries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TTarget {
    const char* Name;
    int (*Entry)(const uint8_t*, size_t);
};

const TTarget kTargets[] = {
#ifdef VARTEK_REPLAY_PROTOCOL
    {"reply", FuzzReply},       {"poller", FuzzPoller},
#endif
#ifdef VARTEK_REPLAY_SIMULATOR
    {"simframe", FuzzSimFrame},
#endif
#ifdef VARTEK_REPLAY_COM
    {"registry", FuzzRegistry},
#endif
#ifdef VARTEK_REPLAY_CONFIGURATOR
    {"vrk", FuzzVrk},           {"cardholders", FuzzCardholders}, {"directory", FuzzDirectory},
    {"vrkgrid", FuzzVrkGrid},
#endif
#ifdef VARTEK_REPLAY_AUTOMATION
    {"invoke", FuzzInvoke},
#endif
};

std::vector<fs::path> Inputs(const std::string& target, const char* kind)
{
    std::vector<fs::path> files;
    fs::path dir = fs::path(VARTEK_FUZZ_DIR) / kind / target;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

int Replay(const TTarget& t, const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::fprintf(stderr, "replaying %s\n", file.c_str());
    // A copy of exactly the input's size, so that reading past it is caught
    // by the sanitizer build.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    return t.Entry(exact.get(), bytes.size());
}

class FuzzReplay : public ::testing::TestWithParam<TTarget> {};

}  // namespace

TEST_P(FuzzReplay, SavedFindingsAndSeedsPass)
{
    const TTarget& t = GetParam();
    std::vector<fs::path> seeds = Inputs(t.Name, "corpus");
    std::vector<fs::path> found = Inputs(t.Name, "regressions");
    // Every target has seeds; losing them would silently test nothing.
    ASSERT_FALSE(seeds.empty()) << "no seeds in fuzz/corpus/" << t.Name;
    for (const auto& f : found)
        EXPECT_EQ(Replay(t, f), 0) << f;
    for (const auto& f : seeds)
        EXPECT_EQ(Replay(t, f), 0) << f;
    // An empty input is a valid script too.
    EXPECT_EQ(t.Entry(nullptr, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TTarget>& info) { return std::string(info.param.Name); });
