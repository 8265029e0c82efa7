/*
 * Table-driven checks of the text helpers, the command-line word splitter and the JSON readers.
 * Most tests run a list of inputs through one function and print the input when an expectation
 * fails, so a new case is usually one more row. In the number tables an empty pair of braces
 * stands for nullopt, a refused input.
 */
#include "base/command_line.hpp"
#include "base/json_read.hpp"
#include "base/text.hpp"

#include <gtest/gtest.h>

using namespace orvane;

TEST(ParseInt64, AcceptsOnlySignAndDigits) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"3", 3},       {"+3", 3},       {"003", 3},        {"-1", -1},
        {"", {}},       {"+", {}},       {" 3", {}},        {"3 ", {}},
        {"3/x", {}},    {"1.5", {}},     {"0x10", {}},      {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},                {"9223372036854775808", {}},
    };
    for (auto [in, want] : cases) EXPECT_EQ(text::parseInt64(in), want) << in;
}

TEST(CommandLine, OptionWordsAndWholeNumbers) {
    // An empty value and an absent one differ: "--out=" gives "", "--seed" gives nullopt. The
    // split is at the first "=", and a word with fewer than two leading dashes stays whole.
    const std::tuple<const char*, const char*, std::optional<std::string>> words[] = {
        {"--seed=42", "--seed", "42"}, {"--out=", "--out", ""},        {"--a=b=c", "--a", "b=c"},
        {"--seed", "--seed", {}},      {"file=x.json", "file=x.json", {}}, {"-s=3", "-s=3", {}},
    };
    for (auto [word, name, value] : words) {
        const auto split = cli::splitOptionWord(word);
        EXPECT_EQ(split.name, name) << word;
        EXPECT_EQ(split.value, value) << word;
    }
    // Unlike parseInt64, this parser refuses a plus sign as well as a minus.
    const std::pair<const char*, std::optional<std::uint64_t>> numbers[] = {
        {"0", 0}, {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", {}}, {"", {}},
        {"-1", {}}, {"+1", {}}, {"12x", {}}, {" 1", {}},
    };
    for (auto [text, want] : numbers) EXPECT_EQ(cli::parseWholeNumber(text), want) << text;
}

TEST(ConstantTimeEquals, ComparesBytes) {
    EXPECT_TRUE(text::constantTimeEquals("abc", "abc"));
    EXPECT_TRUE(text::constantTimeEquals("", ""));
    EXPECT_FALSE(text::constantTimeEquals("abc", "abC"));
    EXPECT_FALSE(text::constantTimeEquals("abc", "abcd"));
    EXPECT_FALSE(text::constantTimeEquals("", "a"));
}

TEST(JsonRead, FirstValueWholeValueAndMemberLookup) {
    // parseFirstValue ignores what follows the first value, while parseWhole accepts only
    // whitespace around it.
    auto first = json::parseFirstValue(R"([1,2] trailing text)");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 2u);
    EXPECT_FALSE(json::parseWhole(R"({"a":1} x)"));
    EXPECT_TRUE(json::parseWhole(" {\"a\":1} \n"));
    EXPECT_FALSE(json::parseFirstValue(""));

    // nlohmann::json orders its keys by byte, so "UserName" comes before "username"; expecting "b"
    // requires the exact spelling to win over that earlier near match.
    auto obj = nlohmann::json::parse(R"({"UserName":"a","username":"b","PASSWORD":"c"})");
    EXPECT_EQ(*json::findMember(obj, "username"), "b");
    EXPECT_EQ(*json::findMember(obj, "password"), "c");
    EXPECT_EQ(json::findMember(obj, "id"), nullptr);
}

namespace orvane {
namespace {

TEST(PageText, KeepsWhatIsShownAndDropsWhatRewritesIt) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string want;
    };
    // Some literals are split because a hex escape takes every hex digit after it: "\x07d" would
    // be one escape. In the row with a limit of 5, "abc" takes three bytes and the next character
    // three more, so 6 exceeds the limit.
    const Case cases[] = {
        {"Baccarat 7 · 바카라", 100, "Baccarat 7 · 바카라"},
        {"a\u202eb\u2066c\u200fd\u2028e", 100, "abcde"}, // bidirectional controls and separators
        {"a\nb\tc\x07" "d\x7f", 100, "abcd"},                // C0 controls and DEL
        {"a\u0085b\u009bc", 100, "abc"},                     // C1 controls
        {"a\xff" "b\xc0\xaf" "c", 100, "a\ufffdb\ufffd\ufffdc"},   // bytes of no well-formed character
        {"abc바카라", 5, "abc"},                               // cut between characters, never inside one
        {"", 10, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::pageText(c.in, c.max), c.want) << c.in;
}

} // namespace
} // namespace orvane
