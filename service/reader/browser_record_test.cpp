/*
 * Pins down the text form of a browser record in both directions. What recordText writes,
 * parseRecord must read back as an equal record, and malformed text must come back as an error
 * with an exact message. Both work on plain strings here, so the tests need neither a browser nor
 * a file.
 */
#include "reader/browser.hpp"

#include <gtest/gtest.h>

namespace orvane::cdp {
namespace {

TEST(BrowserRecord, ItsTextGivesBackTheSameRecord) {
    const BrowserRecord records[] = {
        {4242, "/usr/lib/chromium/chromium", 40123, "/devtools/browser/0a1b", "TAB1", "WINDOW2"},
        // Before the first table window there is none to name.
        {7, "/opt/chrome/chrome", 1, "/devtools/browser/x", "TAB1", ""},
    };
    for (const auto& record : records) {
        // Writing and reading are checked as a pair, so a field that either side drops, reorders
        // or changes shows up as an unequal record.
        auto parsed = parseRecord(recordText(record));
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(*parsed, record);
    }
}

TEST(BrowserRecord, ARecordThatIsNotOneIsRefusedWithItsReason) {
    // A newline ends a line and does not open another, so the second text counts as 5 lines, not
    // 6. "42 " is refused for its trailing space alone, and 65536 is one past the largest port,
    // 65535.
    const std::pair<const char*, const char*> cases[] = {
        {"", "a browser record has 6 lines, this one 0"},
        {"42\n/usr/bin/chromium\n9222\n/devtools/browser/x\nA\n", "a browser record has 6 lines, this one 5"},
        {"42\n/usr/bin/chromium\n9222\n/devtools/browser/x\nA\nB\nC\n", "a browser record has 6 lines, this one 7"},
        {"0\n/usr/bin/chromium\n9222\n/devtools/browser/x\nA\nB\n", "the browser's process id is not a positive number: 0"},
        {"-3\n/usr/bin/chromium\n9222\n/devtools/browser/x\nA\nB\n", "the browser's process id is not a positive number: -3"},
        {"42 \n/usr/bin/chromium\n9222\n/devtools/browser/x\nA\nB\n", "the browser's process id is not a positive number: 42 "},
        {"42\n/usr/bin/chromium\n65536\n/devtools/browser/x\nA\nB\n", "the DevTools port is not a port number: 65536"},
        {"42\n/usr/bin/chromium\nport\n/devtools/browser/x\nA\nB\n", "the DevTools port is not a port number: port"},
        {"42\nchromium\n9222\n/devtools/browser/x\nA\nB\n", "the browser's program is not a full path: chromium"},
        {"42\n\n9222\n/devtools/browser/x\nA\nB\n", "the browser's program is not a full path: "},
        {"42\n/usr/bin/chromium\n9222\ndevtools\nA\nB\n", "the DevTools endpoint path does not begin with /: devtools"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        auto parsed = parseRecord(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().message, reason);
    }
}

} // namespace
} // namespace orvane::cdp
