/*
 * Compares the JSON text byte for byte: single numbers and strings through the free append
 * functions, then whole documents through json::Writer's chained calls. Numbers are also parsed
 * back with nlohmann::json, so the expected texts are held to the exact double as well. The writer
 * is read through text(), and ok() tells whether every value could be written.
 */
#include "base/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

using namespace orvane;

TEST(JsonNumbers, ShortestRoundTripForm) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1"},
        {0.5, "0.5"},
        {1 - 0.7, "0.30000000000000004"},
        {0.0, "0"},
        {-0.0, "-0"},
        {3.2e-7, "3.2e-7"},
        {1e-6, "0.000001"},
        {-4.5e-10, "-4.5e-10"},
        {1e21, "1e+21"},
        {123456789.0, "123456789"},
        {0.41, "0.41"},
    };
    for (auto [value, want] : cases) {
        std::string out;
        ASSERT_TRUE(json::appendNumber(out, value));
        EXPECT_EQ(out, want);
        // -0.0 compares equal to 0.0, so the sign of zero is held only by the text comparison
        // above.
        EXPECT_EQ(nlohmann::json::parse(out).get<double>(), value) << want;
    }
    std::string out;
    // JSON has no form for NaN or infinity: the append must report false and leave the output
    // untouched.
    EXPECT_FALSE(json::appendNumber(out, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(json::appendNumber(out, std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(out.empty());
}

TEST(JsonStrings, EscapesHtmlCharactersAndSeparators) {
    const std::pair<std::string, std::string> cases[] = {
        {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
        {"quote\" back\\", R"("quote\" back\\")"},
        {"line\nfeed\ttab\r", R"("line\nfeed\ttab\r")"},
        {std::string("nul\x01", 4), R"("nul\u0001")"},
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
        {"3차 다항 회귀", "\"3차 다항 회귀\""},
        {"bad\xFFutf8", R"("bad\ufffdutf8")"},
    };
    for (const auto& [in, want] : cases) {
        std::string out;
        json::appendString(out, in);
        EXPECT_EQ(out, want);
    }
}

TEST(JsonWriter, CompactAndIndentedForms) {
    json::Writer compact;
    compact.beginObject().key("a").beginArray().endArray().key("b").beginArray().value(1).value("x").endArray();
    compact.key("c").beginObject().key("d").value(true).endObject().key("e").null().endObject();
    EXPECT_EQ(compact.text(), R"({"a":[],"b":[1,"x"],"c":{"d":true},"e":null})");
    EXPECT_TRUE(compact.ok());

    json::Writer indented(2);
    indented.beginArray().beginObject().key("id").value(1).key("username").value("a").endObject().endArray();
    EXPECT_EQ(indented.text(), "[\n  {\n    \"id\": 1,\n    \"username\": \"a\"\n  }\n]");
    // An empty array gets no line break even when indentation is on.
    json::Writer empty(2);
    empty.beginArray().endArray();
    EXPECT_EQ(empty.text(), "[]");

    // The chain runs on past a value that cannot be written; the failure shows only in ok()
    // afterwards.
    json::Writer bad;
    bad.beginArray().value(std::nan("")).endArray();
    EXPECT_FALSE(bad.ok());
}
