// Every kept input of every fuzz target, run through the target's own function in the ordinary build:
// what a fuzzer once found stays found without a fuzzer installed.

#include "fuzz/fuzz_target.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define ORVANE_REPLAY_TARGET(name) int orvaneFuzz_##name(::orvane::fuzz::Bytes data);
#include "fuzz_targets.inc"
#undef ORVANE_REPLAY_TARGET

namespace {

struct Target {
    const char* name;
    int (*run)(orvane::fuzz::Bytes);
    friend void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }
};

const std::vector<Target> targets = {
#define ORVANE_REPLAY_TARGET(name) {#name, &orvaneFuzz_##name},
#include "fuzz_targets.inc"
#undef ORVANE_REPLAY_TARGET
};

std::vector<std::filesystem::path> corpusFiles(const std::string& target) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ORVANE_FUZZ_CORPUS) / target))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryKeptInputRunsThrough) {
    auto files = corpusFiles(GetParam().name);
    // A target without kept inputs would replay nothing and pass: that is a fault of the corpus.
    ASSERT_FALSE(files.empty()) << "no kept inputs for " << GetParam().name;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        auto bytes = bytesOf(file);
        EXPECT_EQ(GetParam().run(orvane::fuzz::Bytes(bytes.data(), bytes.size())), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(targets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CorpusReplay, EveryCorpusFolderHasItsTarget) {
    for (const auto& entry : std::filesystem::directory_iterator(ORVANE_FUZZ_CORPUS)) {
        auto name = entry.path().filename().string();
        EXPECT_TRUE(std::any_of(targets.begin(), targets.end(), [&](const Target& t) { return name == t.name; }))
            << "corpus folder without a target: " << name;
    }
}

} // namespace
