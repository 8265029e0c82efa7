// The road extraction script in a real Chromium against small fixture pages.

#include "reader/reader_test_support.hpp"
#include "reader/road_script.hpp"

#include <gtest/gtest.h>

namespace orvane::reader {
namespace {

using testing::FixtureSite;
using testing::TestBrowser;

class RoadScriptTest : public ::testing::Test {
protected:
    void open(const std::string& page, const std::string& host = "127.0.0.1") {
        auto loaded = cdp::navigate(chrome.tab(), site.url(page, host));
        ASSERT_TRUE(loaded) << loaded.error().message;
    }

    std::vector<cdp::TextRecord> read() {
        auto items = cdp::evaluateRecords(chrome.tab(), std::string(roadScript));
        EXPECT_TRUE(items) << items.error().message;
        return items.value_or(std::vector<cdp::TextRecord>{});
    }

    // The items as "x,y,text,source" separated by spaces: position, outcome and pipeline at a glance.
    std::string summary() {
        std::string out;
        for (const auto& item : read()) {
            if (!out.empty()) out += ' ';
            out += item.at("x") + "," + item.at("y") + "," + item.at("text") + "," + item.at("source");
        }
        return out;
    }

    FixtureSite site{testing::testdataDir()};
    TestBrowser chrome;
};

// Each fixture page and the items the script reads from it. The pages share one browser: a browser
// of its own for each page cost more than the reading it checks.
TEST_F(RoadScriptTest, ReadsTheRoadEachPageShows) {
    struct PageCase {
        const char* page;
        const char* expected;
    };
    for (const PageCase& c : {
             PageCase{"empty.html", ""},
             // The road lies in a same-origin frame; the top document's own cells are not read.
             PageCase{"same_origin.html",
                      "0,0,P,MainBoard 0,1,P,MainBoard 0,2,B,MainBoard 1,0,P,MainBoard 1,1,B,MainBoard 1,2,B,MainBoard"},
             // A frame of another origin cannot be read, so the top document is.
             PageCase{"other_origin.html",
                      "7,0,B,MainBoard 7,1,B,MainBoard 7,2,B,MainBoard 7,3,B,MainBoard 7,4,B,MainBoard"},
             PageCase{"ties.html", ""},
             PageCase{"mixed.html", "0,0,P,MainBoard 1,0,B,MainBoard 3,0,B,MainBoard"},
             // Name before text before colour; rgb() and short hex colours; green and grey give nothing;
             // a colour the script cannot parse is still decided by the browser's computed fill.
             PageCase{"outcome_rules.html", "0,0,B,MainBoard 1,0,P,MainBoard 2,0,B,MainBoard 3,0,B,MainBoard "
                                            "4,0,P,MainBoard 7,0,P,MainBoard 8,0,B,MainBoard 9,0,B,MainBoard "
                                            "10,0,B,MainBoard"},
             // Four items from MainBoard do not end the search; twelve from Coordinates do.
             PageCase{"threshold_twelve.html",
                      "0,0,P,Coordinates 1,0,P,Coordinates 2,0,P,Coordinates 3,0,P,Coordinates 10,0,B,Coordinates "
                      "11,0,B,Coordinates 12,0,B,Coordinates 13,0,B,Coordinates 14,0,B,Coordinates "
                      "15,0,B,Coordinates 16,0,B,Coordinates 17,0,B,Coordinates"},
             PageCase{"threshold_four.html", "0,0,P,MainBoard 1,0,P,MainBoard 2,0,P,MainBoard 3,0,P,MainBoard"},
             // The first pipeline with anything stays best so far against later small results...
             PageCase{"best_so_far.html", "0,0,P,Coordinates 1,0,P,Coordinates 2,0,P,Coordinates"},
             // ...until a later pipeline reaches five.
             PageCase{"late_winner.html", "20,0,B,ByRole:Big-road 21,0,B,ByRole:Big-road 22,0,B,ByRole:Big-road "
                                          "23,0,B,ByRole:Big-road 24,0,B,ByRole:Big-road 25,0,B,ByRole:Big-road"},
             PageCase{"sort_columns.html", "9,0,B,MainBoard 10,0,B,MainBoard 10,1,P,MainBoard"},
             // The cell without a position sorts by its place in the pipeline's list (1).
             PageCase{"no_position.html", "0,0,P,MainBoard ,,P,MainBoard 3,0,B,MainBoard"},
             // Derived-road dots: cx/cy when present, else the circle's index and row 0; ties dropped.
             PageCase{"dots.html", "3,0,P,Dots:BigEye-road 5,5,B,Dots:BigEye-road 5,15,P,Dots:BigEye-road"},
         }) {
        SCOPED_TRACE(c.page);
        open(c.page);
        EXPECT_EQ(summary(), c.expected);
    }
}

TEST_F(RoadScriptTest, ItemsCarryTheirKeysInOrder) {
    open("same_origin.html");
    auto text = cdp::evaluateString(chrome.tab(), "JSON.stringify(" + std::string(roadScript) + "[0])");
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, R"({"x":"0","y":"0","text":"P","color":"#0000ff","name":"player","svgX":"2","svgY":"3",)"
                     R"("source":"MainBoard","containerClass":"board","containerRole":"Big-road",)"
                     R"("containerTop":"10","containerHeight":"120",)"
                     R"("selector":"html > body > div.board > svg","element":"tag:svg, data-x:0, data-y:0, )"
                     R"(data-type:coordinates, name:player"})");
}

TEST_F(RoadScriptTest, RoleAndDotItemsDescribeTheirCells) {
    open("late_winner.html");
    auto items = read();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], (cdp::TextRecord{{"x", "20"}, {"y", "0"}, {"text", "B"}, {"color", "#d0021b"},
                                         {"name", "banker"}, {"svgX", ""}, {"svgY", ""},
                                         {"source", "ByRole:Big-road"},
                                         {"selector", "html > body > div.rightFooter > div > svg"},
                                         {"element", "tag:svg, data-x:20, data-y:0, data-type:coordinates, "
                                                     "name:banker"}}));

    open("dots.html");
    items = read();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], (cdp::TextRecord{{"x", "3"}, {"y", "0"}, {"text", "P"}, {"color", "rgb(30, 60, 200)"},
                                         {"name", "BigEye-road"}, {"svgX", "3"}, {"svgY", "0"},
                                         {"source", "Dots:BigEye-road"},
                                         {"selector", "html > body > svg > circle"},
                                         {"element", "tag:circle, cx:none, cy:none, fill:rgb(30, 60, 200)"}}));
}

TEST_F(RoadScriptTest, ChangesNothingInThePage) {
    open("outcome_rules.html");
    const std::string snapshot = "document.documentElement.outerHTML";
    auto before = cdp::evaluateString(chrome.tab(), snapshot);
    read();
    auto after = cdp::evaluateString(chrome.tab(), snapshot);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(*before, *after);
}

} // namespace
} // namespace orvane::reader
