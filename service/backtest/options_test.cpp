/*
 * Checks parseOptions from both sides: which argument lists it accepts and what they set, and
 * which it refuses and with what message. Each call gets a plain list of words without the program
 * name. Messages are compared whole, so rewording one in the parser means changing the table here
 * as well.
 */
#include "backtest/options.hpp"

#include <gtest/gtest.h>

namespace orvane::backtest {
namespace {

TEST(BacktestOptions, ReadsEveryOptionInBothForms) {
    // The words mix "--name value" with "--name=value". The seed is 2^53 - 1, the largest one
    // accepted; one more is refused in the table of bad options.
    auto o = parseOptions(
        {"--shoes", "500", "--seed=9007199254740991", "--jobs", "3", "--format=csv", "--out", "r.csv", "--svg=c.svg"});
    ASSERT_TRUE(o) << o.error().message;
    EXPECT_EQ(o->shoes, 500u);
    EXPECT_EQ(o->seed, 9007199254740991u);
    EXPECT_EQ(o->jobs, 3u);
    EXPECT_EQ(o->format, Format::Csv);
    EXPECT_EQ(o->out, std::filesystem::path("r.csv"));
    EXPECT_EQ(o->svg, std::filesystem::path("c.svg"));
    EXPECT_FALSE(o->details);
    EXPECT_FALSE(o->shardIndex);
}

TEST(BacktestOptions, DefaultsAndMergeFiles) {
    auto none = parseOptions({});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->shoes, 1000u);
    EXPECT_FALSE(none->seed);
    // Zero stands for no choice: the run then takes its job count from the hardware. A typed
    // "--jobs 0" is refused, so the two cannot be confused.
    EXPECT_EQ(none->jobs, 0u);
    // Left unset so that runBacktest can choose between a table and JSON by where the output goes.
    EXPECT_FALSE(none->format);

    // --merge takes file names up to the next option, so --format ends the list after b.json.
    auto merge = parseOptions({"--merge", "a.json", "b.json", "--format", "table", "--svg", "c.svg"});
    ASSERT_TRUE(merge) << merge.error().message;
    EXPECT_EQ(merge->merge, (std::vector<std::filesystem::path>{"a.json", "b.json"}));
    EXPECT_EQ(merge->format, Format::Table);
    EXPECT_EQ(merge->svg, std::filesystem::path("c.svg"));

    auto details = parseOptions({"--details", "--shard", "0/3"});
    ASSERT_TRUE(details);
    EXPECT_EQ(details->format, Format::Json) << "--details asks for JSON";
    EXPECT_EQ(details->shardIndex, 0u);
    EXPECT_EQ(details->shardCount, 3u);
}

TEST(BacktestOptions, BadOptionsAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--shoes"}, "--shoes needs a value"},
        {{"--shoes", "0"}, "--shoes must be a whole number from 1, not 0"},
        {{"--shoes=-4"}, "--shoes must be a whole number from 1, not -4"},
        {{"--seed", "9007199254740992"},
         "--seed must be a whole number from 0 to 9007199254740991, not 9007199254740992"},
        {{"--seed", "12x"}, "--seed must be a whole number from 0 to 9007199254740991, not 12x"},
        {{"--jobs", "0"}, "--jobs must be a whole number from 1 to 1024, not 0"},
        {{"--format", "xml"}, "--format must be table, csv or json, not xml"},
        {{"--out="}, "--out needs a file name"},
        {{"--shard", "3/3"}, "--shard must be K/N with 0 <= K < N, not 3/3"},
        {{"--shard", "1"}, "--shard must be K/N with 0 <= K < N, not 1"},
        {{"--shard", "0/3", "--format", "table"},
         "--shard writes the JSON of its part; merge the parts for a table or csv"},
        {{"--shard", "0/3", "--svg", "c.svg"}, "--shard writes the JSON of its part; draw the chart with --merge"},
        {{"--details", "--format", "csv"}, "--details goes with --format json only"},
        {{"--details=yes"}, "--details takes no value"},
        {{"--merge"}, "--merge needs the parts' files"},
        {{"--merge", "a.json", "--seed", "4"}, "--seed belongs to a run, not to --merge"},
        {{"--merge", "a.json", "--shoes", "4"}, "--shoes belongs to a run, not to --merge"},
    };
    for (const auto& c : cases) {
        auto o = parseOptions(c.args);
        // Stops here on an accepted case, because the next line reads an error that would not
        // exist.
        ASSERT_FALSE(o) << c.message;
        EXPECT_EQ(o.error().message, c.message);
    }
}

} // namespace
} // namespace orvane::backtest
