/*
 * Feeds broken JSON to the real parser and compares the exact text parseErrorText makes of each
 * failure, so a change in the library's wording fails here too.
 */
#include "jsontext/parse_error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

std::string errorFor(const std::string& text) {
    try {
        auto parsed = nlohmann::json::parse(text);
        return parsed.dump();
    } catch (const std::exception& e) {
        return orvane::jsontext::parseErrorText(e);
    }
    return "parsed";
}

TEST(ParseErrorText, NamesThePlaceAndTheReasonButNeverTheText) {
    struct Case {
        std::string text;
        std::string want;
    };
    // The first text is 45 characters long, so its missing quote is noticed at column 46, one past
    // the end. In the second the reader stops at column 15, the V of the unquoted word.
    const Case cases[] = {
        {"{\"tokenSigningKey\": \"VeryPrivateSigningKey999",
         "line 1, column 46: syntax error while parsing value - invalid string: missing closing quote"},
        {"{\n  \"password\": VeryPrivatePassword\n}",
         "line 2, column 15: syntax error while parsing value - invalid literal"},
        {"{\"password\" \"Secret123456\"}",
         "line 1, column 26: syntax error while parsing object separator - unexpected string literal; expected ':'"},
        {"", "line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
             "literal"},
        {"[1e999999]", "a number out of range"},
    };
    for (const auto& c : cases) {
        std::string got = errorFor(c.text);
        EXPECT_EQ(got, c.want) << c.text;
        // Still catches a leak if an expected string above is changed to one that quotes the
        // input.
        EXPECT_EQ(got.find("Private"), std::string::npos);
        EXPECT_EQ(got.find("Secret"), std::string::npos);
    }
}

} // namespace
