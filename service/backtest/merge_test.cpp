#include "backtest/merge.hpp"
#include "backtest/report_json.hpp"
#include "backtest/run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace orvane::backtest {
namespace {

constexpr std::uint64_t seed = 31;
constexpr std::uint64_t shoesInRun = 7;

Report reportOf(std::uint64_t first, std::uint64_t end, std::optional<PartInfo> part) {
    RunRequest request;
    request.seed = seed;
    request.firstShoe = first;
    request.endShoe = end;
    request.jobs = 2;
    request.keepShoes = true;
    RunResult run = runShoes(request);
    Report report;
    report.seed = seed;
    report.totals = run.totals;
    report.details = true;
    report.shoes = std::move(run.shoes);
    report.part = part;
    return report;
}

class BacktestMerge : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new std::filesystem::path(std::filesystem::path(std::getenv("TMPDIR")) / "merge");
        std::filesystem::create_directories(*folder_);
        for (std::uint64_t k = 0; k < 3; ++k) {
            const ShoeRange range = partOf(shoesInRun, k, 3);
            write("part" + std::to_string(k) + ".json",
                  encodeJson(reportOf(range.first, range.end, PartInfo{k, 3, shoesInRun})));
        }
        whole_ = new Report(reportOf(0, shoesInRun, std::nullopt));
    }
    static void TearDownTestSuite() {
        delete folder_;
        delete whole_;
    }
    static std::filesystem::path path(const std::string& name) { return *folder_ / name; }
    static void write(const std::string& name, const std::string& text) {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::filesystem::path* folder_;
    static Report* whole_;
};

std::filesystem::path* BacktestMerge::folder_ = nullptr;
Report* BacktestMerge::whole_ = nullptr;

TEST_F(BacktestMerge, PartsInAnyOrderGiveTheWholeRunByteForByte) {
    for (bool details : {true, false}) {
        auto merged = mergeParts({path("part2.json"), path("part0.json"), path("part1.json")}, details);
        ASSERT_TRUE(merged) << merged.error().message;
        Report whole = *whole_;
        whole.details = details;
        EXPECT_EQ(encodeJson(*merged), encodeJson(whole));
    }
}

TEST_F(BacktestMerge, PartsThatDoNotMakeOneRunAreRefusedNamingTheFile) {
    Report other = reportOf(0, 3, PartInfo{0, 3, shoesInRun});
    other.seed = seed + 1;
    write("other-seed.json", encodeJson(other));
    Report noDetails = reportOf(0, 3, PartInfo{0, 3, shoesInRun});
    noDetails.details = false;
    write("no-details.json", encodeJson(noDetails));
    write("whole.json", encodeJson(*whole_));
    write("broken.json", read("part1.json").substr(0, 100));
    std::string tampered = read("part1.json");
    tampered.replace(tampered.find("\"hits\""), 6, "\"hots\"");
    write("tampered.json", tampered);

    struct Case {
        std::vector<std::string> files;
        bool details;
        std::string message;
    };
    const std::string dir = folder_->string() + "/";
    const Case cases[] = {
        {{"part0.json", "part1.json"}, false, "part 2 of 3 is missing"},
        {{"part0.json", "part1.json", "part1.json", "part2.json"}, false, dir + "part1.json: part 1 given twice"},
        {{"part1.json", "other-seed.json"},
         false,
         dir + "other-seed.json: part of another run (seed 32, part 0 of 3, 7 shoes)"},
        {{"no-details.json", "part1.json", "part2.json"},
         true,
         dir + "no-details.json: has no shoe details (run the parts with --details)"},
        {{"whole.json"}, false, dir + "whole.json: the report (not a part of a split run) has no \"part\""},
        {{"tampered.json"}, false, dir + "tampered.json: Polynomial3 has no \"hits\""},
        {{"missing.json"}, false, dir + "missing.json: cannot be read"},
    };
    for (const auto& c : cases) {
        std::vector<std::filesystem::path> files;
        for (const auto& f : c.files)
            files.push_back(path(f));
        auto merged = mergeParts(files, c.details);
        ASSERT_FALSE(merged) << c.message;
        EXPECT_EQ(merged.error().message, c.message);
    }
    auto broken = mergeParts({path("broken.json")}, false);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with(dir + "broken.json: not JSON: ")) << broken.error().message;
}

} // namespace
} // namespace orvane::backtest
