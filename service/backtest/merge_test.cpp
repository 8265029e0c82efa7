/*
 * Checks that the parts of a split run merge into the report of the same run done whole, and that
 * files which cannot make up one run are refused with the expected message. The suite deals one
 * small run once, as three part files on disk and as a whole report in memory. The tests share
 * these and write their altered copies under other names, so part0.json to part2.json must stay as
 * they were set up.
 */
#include "backtest/merge.hpp"
#include "backtest/report_json.hpp"
#include "backtest/run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace orvane::backtest {
namespace {

constexpr std::uint64_t seed = 31;
// 7 does not divide by 3, so the three parts cannot all have the same size.
constexpr std::uint64_t shoesInRun = 7;

// Deals the shoes from first up to, but not including, end. Without a part the report stands for a
// whole run. The shoe details are always kept, so a test that needs a report without them clears
// the flag itself.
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
        // The suite needs TMPDIR to be set, as getenv gives null otherwise. The folder is not
        // emptied afterwards, so files of an earlier run may still be in it.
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
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before anything reads it.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Made once before the first test and deleted after the last; a test that needs a changed
    // report works on a copy.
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
        // Comparing the JSON text checks the totals and, with details, the order of the shoes,
        // though the parts were given as 2, 0, 1.
        EXPECT_EQ(encodeJson(*merged), encodeJson(whole));
    }
}

TEST_F(BacktestMerge, PartsThatDoNotMakeOneRunAreRefusedNamingTheFile) {
    Report other = reportOf(0, 3, PartInfo{0, 3, shoesInRun});
    // Only the seed in the report changes; the shoes were dealt from 31. The range 0 to 3 is part
    // 0's own, so nothing but the seed is wrong.
    other.seed = seed + 1;
    write("other-seed.json", encodeJson(other));
    Report noDetails = reportOf(0, 3, PartInfo{0, 3, shoesInRun});
    noDetails.details = false;
    write("no-details.json", encodeJson(noDetails));
    write("whole.json", encodeJson(*whole_));
    write("broken.json", read("part1.json").substr(0, 100));
    std::string tampered = read("part1.json");
    // Renames the first such key only, which is Polynomial3's, as the message expected below
    // shows.
    tampered.replace(tampered.find("\"hits\""), 6, "\"hots\"");
    write("tampered.json", tampered);

    struct Case {
        std::vector<std::string> files;
        bool details;
        std::string message;
    };
    const std::string dir = folder_->string() + "/";
    // The first file read sets the run that the others are held against, so other-seed.json must
    // come second to be the one named. A missing part shows only once all files are read, so that
    // message names no file.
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
    // Only the start is compared, so the rest of the message may change freely.
    EXPECT_TRUE(broken.error().message.starts_with(dir + "broken.json: not JSON: ")) << broken.error().message;
}

TEST_F(BacktestMerge, CountsNoRunCanGiveAreRefused) {
    auto edited = [&](const std::string& from, const std::string& to, const std::function<void(nlohmann::json&)>& edit) {
        auto doc = nlohmann::json::parse(read(from));
        edit(doc);
        write(to, doc.dump(2));
    };
    // 2^52, just over half the limit of 2^53 - 1. One part with it added still passes, but two
    // reach at least 2^53, so the sum is refused at the second part.
    const std::uint64_t half = std::uint64_t{1} << 52;
    // Each part possible alone, their sum past what a JSON reader holds exactly.
    for (int k = 0; k < 3; ++k)
        edited("part" + std::to_string(k) + ".json", "big" + std::to_string(k) + ".json", [&](nlohmann::json& d) {
            // player and hands grow by the same amount, so Player and Banker hands still add up to
            // hands and the part is possible by itself.
            d["player"] = d["player"].get<std::uint64_t>() + half;
            d["hands"] = d["hands"].get<std::uint64_t>() + half;
        });
    // Counts that wrap past 2^64 into a sum that looks right.
    edited("part0.json", "wrapped.json", [&](nlohmann::json& d) {
        d["player"] = std::uint64_t{1} << 63;
        d["banker"] = std::uint64_t{1} << 63; // with the player's, 2^64: 0 once wrapped
        // With ties equal to hands, a sum of all three that wrapped would be 0 + hands and look
        // right. The limit on each single count has to catch it.
        d["ties"] = d["hands"];
    });
    edited("part0.json", "huge-hands.json", [&](nlohmann::json& d) {
        d["hands"] = std::uint64_t{1} << 63;
        // The ties fill up the rest, so the three counts add up to 2^63 without wrapping, and
        // again only the limit on a single count refuses the file.
        d["ties"] = (std::uint64_t{1} << 63) - d["player"].get<std::uint64_t>() - d["banker"].get<std::uint64_t>();
    });
    edited("part0.json", "too-many-picks.json", [&](nlohmann::json& d) {
        auto& r = d["strategies"][0];
        r["predictions"] = d["player"].get<std::uint64_t>() + d["banker"].get<std::uint64_t>() + 1;
    });
    edited("part0.json", "banker-hits.json", [&](nlohmann::json& d) {
        // Predictions are at their highest allowed value and the hits do not exceed them, so those
        // checks pass. All hits are then on Banker, more than Banker won as soon as Player won one
        // hand.
        auto& r = d["alwaysBanker"];
        r["predictions"] = d["player"].get<std::uint64_t>() + d["banker"].get<std::uint64_t>();
        r["hits"] = r["predictions"];
        r["bankerHits"] = r["predictions"];
    });
    const std::string dir = folder_->string() + "/";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"big0.json", "big1.json", "big2.json"}, "the parts' counts add up past 9007199254740991"},
        {{"wrapped.json"}, dir + "wrapped.json: a count past 9007199254740991"},
        {{"huge-hands.json"}, dir + "huge-hands.json: a count past 9007199254740991"},
        {{"too-many-picks.json"}, dir + "too-many-picks.json: Polynomial3: more predictions than Player and Banker hands"},
        {{"banker-hits.json"}, dir + "banker-hits.json: alwaysBanker: more hits than hands won"},
    };
    for (const auto& [files, message] : cases) {
        std::vector<std::filesystem::path> paths;
        for (const auto& f : files) paths.push_back(path(f));
        auto merged = mergeParts(paths, false);
        ASSERT_FALSE(merged) << message;
        EXPECT_EQ(merged.error().message, message);
    }
}

TEST_F(BacktestMerge, OnlyRegularFilesAreRead) {
    const auto fifo = path("part.fifo");
    // What an earlier run left must go first: mkfifo fails and create_symlink throws when the name
    // exists.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::remove(path("zero-link.json"));
    std::filesystem::create_symlink("/dev/zero", path("zero-link.json"));
    std::filesystem::remove(path("part-link.json"));
    std::filesystem::create_symlink(path("part0.json"), path("part-link.json"));
    // Nothing writes to the FIFO and /dev/zero has no end, so a merge that read either would hang
    // or fill memory instead of returning. The link shows that the kind of its target is what
    // counts.
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {fifo, fifo.string() + ": not a regular file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {path("zero-link.json"), path("zero-link.json").string() + ": not a regular file"},
    };
    for (const auto& [file, message] : cases) {
        auto merged = mergeParts({file}, false);
        ASSERT_FALSE(merged) << message;
        EXPECT_EQ(merged.error().message, message);
    }
    // A link to a part, as a user may make one, is read.
    auto linked = mergeParts({path("part-link.json"), path("part1.json"), path("part2.json")}, false);
    EXPECT_TRUE(linked) << linked.error().message;
}

} // namespace
} // namespace orvane::backtest
