// Readings of a fixture page in a real Chromium: the items come over when they change, and only then.

#include "reader/reader_test_support.hpp"
#include "reader/road_reading.hpp"
#include "reader/road_script.hpp"
#include "reader/window_reading.hpp"

#include "base/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane::reader {
namespace {

using testing::FixtureSite;
using testing::TestBrowser;

class RoadReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = cdp::navigate(chrome.tab(), site.url("same_origin.html"));
        ASSERT_TRUE(loaded) << loaded.error().message;
    }

    // Runs a statement in the page's road frame.
    void inFrame(const std::string& statement) {
        auto done = cdp::evaluateBool(chrome.tab(),
                                      "(function (doc) { " + statement + "; return true; })"
                                      "(document.getElementById('game').contentDocument)");
        ASSERT_TRUE(done) << done.error().message;
    }

    RoadReading read(const RoadReading& previous) {
        auto reading = readRoad(chrome.tab(), previous);
        EXPECT_TRUE(reading) << reading.error().message;
        return reading.value_or(RoadReading{});
    }

    RoadItems scriptItems() {
        auto items = cdp::evaluateRecords(chrome.tab(), std::string(roadScript));
        EXPECT_TRUE(items) << items.error().message;
        return items.value_or(RoadItems{});
    }

    FixtureSite site{testing::testdataDir()};
    TestBrowser chrome;
};

TEST_F(RoadReadingTest, ItemsComeOverOnlyWhenTheyChange) {
    const RoadReading first = read(RoadReading{});
    EXPECT_TRUE(first.transferred);
    EXPECT_EQ(*first.items, scriptItems());
    ASSERT_EQ(first.items->size(), 6u);

    const RoadReading same = read(first);
    EXPECT_FALSE(same.transferred);
    EXPECT_EQ(same.items, first.items);

    // Changes of every kind the store can see: an outcome, a colour only, and the page's structure
    // (which changes the cells' selectors) with the road itself the same.
    struct Change {
        const char* what;
        const char* apply;
        const char* undo;
    };
    const Change changes[] = {
        {"outcome", "doc.querySelector('[name=banker]').setAttribute('name', 'player')",
         "doc.querySelector('[data-x=\"0\"][data-y=\"2\"] [name]').setAttribute('name', 'banker')"},
        {"colour", "doc.querySelector('path').setAttribute('fill', '#0071bc')",
         "doc.querySelector('path').setAttribute('fill', '#0000ff')"},
        {"selector", "doc.querySelector('.board').id = 'moved'", "doc.querySelector('.board').removeAttribute('id')"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        inFrame(change.apply);
        const RoadReading changed = read(first);
        EXPECT_TRUE(changed.transferred);
        EXPECT_EQ(*changed.items, scriptItems());
        EXPECT_NE(*changed.items, *first.items);

        inFrame(change.undo);
        const RoadReading back = read(changed);
        EXPECT_TRUE(back.transferred);
        EXPECT_EQ(*back.items, *first.items);
    }
}

TEST_F(RoadReadingTest, AnEmptyRoadIsAReadingToo) {
    // The frame still holds an svg, so it stays the road's document; the top document's five cells
    // are not read.
    inFrame("doc.body.innerHTML = '<svg></svg>'");
    const RoadReading empty = read(RoadReading{});
    EXPECT_TRUE(empty.transferred);
    EXPECT_TRUE(empty.items->empty());
    EXPECT_FALSE(read(empty).transferred);
}

// A page that has replaced the engine's own functions gets a clear error, not a wrong road.
TEST_F(RoadReadingTest, APageThatBreaksTheReadingGivesAnError) {
    struct Breakage {
        const char* statement;
        const char* error;
    };
    const Breakage breakages[] = {
        {"Array.prototype.map = undefined", "TypeError"},
        {"JSON.stringify = function () { return 7; }", "expected the road as JSON text, got number"},
        {"JSON.stringify = function () { return '[1'; }", "the road text is not JSON"},
        {"JSON.stringify = function () { return '[1]'; }", "expected a record, got number"},
    };
    for (const auto& breakage : breakages) {
        SCOPED_TRACE(breakage.statement);
        auto loaded = cdp::navigate(chrome.tab(), site.url("same_origin.html"));
        ASSERT_TRUE(loaded) << loaded.error().message;
        ASSERT_TRUE(cdp::evaluate(chrome.tab(), std::string(breakage.statement) + "; true"));
        auto broken = readRoad(chrome.tab(), RoadReading{});
        ASSERT_FALSE(broken);
        EXPECT_NE(broken.error().message.find(breakage.error), std::string::npos) << broken.error().message;
    }
}

// The window's reading runs in the reader's own world, in the top document as in frames: a page that
// replaces what the script uses, in its own world, neither breaks nor shapes it.
TEST_F(RoadReadingTest, AWindowsReadingIsOutOfThePagesReach) {
    const RoadItems expected = scriptItems();
    ASSERT_GE(expected.size(), enoughItems);
    for (const char* where : {"window", "document.getElementById('game').contentWindow"}) {
        const std::string target = where;
        ASSERT_TRUE(cdp::evaluate(chrome.tab(), target + ".JSON.stringify = function () { return 'x'.repeat(1 << 22); };" +
                                                    target + ".Array.prototype.map = undefined; true"));
    }
    WindowReader window;
    for (int pass = 0; pass < 2; ++pass) {
        auto road = readWindowRoad(chrome.tab(), window);
        ASSERT_TRUE(road) << road.error().message;
        EXPECT_EQ(*road->reading.items, expected) << "pass " << pass;
        EXPECT_TRUE(road->source.frameId.empty()) << "read by the top document";
    }
    endWindowReader(chrome.tab(), window);
}

// A hostile page can claim a road of any size; the engine's work grows with its square.
TEST_F(RoadReadingTest, AReadingOfMoreThanTwoThousandCellsIsRefused) {
    struct Claim {
        int cells;
        const char* error; // empty: accepted
    };
    const Claim claims[] = {
        {2000, ""},
        {2001, "the road of 2001 cells exceeds the 2000 a reading may hold; the last road is kept"},
        {50000, "the road of 50000 cells exceeds the 2000 a reading may hold; the last road is kept"},
    };
    for (const auto& claim : claims) {
        SCOPED_TRACE(claim.cells);
        auto loaded = cdp::navigate(chrome.tab(), site.url("same_origin.html"));
        ASSERT_TRUE(loaded) << loaded.error().message;
        ASSERT_TRUE(cdp::evaluate(chrome.tab(), "const text = JSON.stringify(Array.from({length: " +
                                                    std::to_string(claim.cells) +
                                                    "}, (_, i) => ({x: String(i), y: '0', text: 'P', name: 'player',"
                                                    " selector: 's', element: 'e'})));"
                                                    " JSON.stringify = function () { return text; }; true"));
        auto reading = readRoad(chrome.tab(), RoadReading{});
        if (*claim.error) {
            ASSERT_FALSE(reading);
            EXPECT_EQ(reading.error().message, claim.error);
        } else {
            ASSERT_TRUE(reading) << reading.error().message;
            EXPECT_EQ(reading->items->size(), static_cast<std::size_t>(claim.cells));
        }
    }
}

} // namespace
} // namespace orvane::reader

namespace orvane::reader {
namespace {

// Every text of a reading is the page's: long ones are cut, so the served road stays small.
TEST(RoadReadingBounds, LongFieldsAreCutAndTheServedRoadStaysSmall) {
    const std::string longText(2048, 'n');
    const std::string detail(400, 'n');
    auto cells = nlohmann::json::array();
    for (std::size_t i = 0; i < maxRoadCells; ++i)
        cells.push_back({{"x", std::to_string(i) + detail}, {"y", "0"}, {"text", "P"}, {"name", "player" + longText},
                         {"selector", detail}, {"element", "tag:circle\u202e" + detail}});
    auto reading = decodeReading(cells.dump(), RoadReading{});
    ASSERT_TRUE(reading) << reading.error().message;
    const auto road = toRoad(*reading->items);
    ASSERT_EQ(road.size(), maxRoadCells);
    EXPECT_EQ(road[7].DataX, "7" + std::string(maxCoordinateBytes - 1, 'n'));
    EXPECT_EQ(road[7].Type, "player" + std::string(maxNameBytes - 6, 'n'));
    EXPECT_EQ(road[7].Selector.size(), maxDetailBytes);
    EXPECT_EQ(road[7].Element, "tag:circle" + std::string(maxDetailBytes - 10, 'n'));
    EXPECT_LT(road::toJson(road).size(), 1024u * 1024u);
}

TEST(RoadReadingBounds, AnOversizedReadingIsNotParsedAndThePreviousOneStands) {
    log::Capture logs;
    RoadReading previous;
    previous.text = R"([{"x":"0","y":"0","text":"P","name":"player"}])";
    previous.items = std::make_shared<const RoadItems>(RoadItems{{{"x", "0"}, {"y", "0"}, {"text", "P"}}});
    const std::string huge = "[" + std::string(maxReadingBytes, ' ') + "]";
    for (int i = 0; i < 3; ++i) {
        auto reading = decodeReading(huge, previous);
        ASSERT_TRUE(reading) << reading.error().message;
        EXPECT_FALSE(reading->transferred);
        EXPECT_EQ(reading->text, previous.text);
        EXPECT_EQ(reading->items, previous.items);
    }
    // At most one line for the three (none when an earlier refusal in this process wrote this minute's):
    // the page may send such a reading every pass.
    const auto lines = logs.lines();
    EXPECT_LE(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("대길표 읽기가 너무 커서") != std::string::npos; }),
              1);
}

} // namespace
} // namespace orvane::reader
