#include "reader/road_store.hpp"
#include "reader/tables.hpp"

#include "base/log.hpp"
#include "base/text.hpp"
#include "roads/big_road.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

using namespace orvane;
using road::Road;
using road::SVGData;

namespace {

SVGData cell(int x, int y, const std::string& type) {
    std::string letter = type.empty() ? "P" : road::outcomeLetter({"", "", "", type, "", ""});
    return SVGData{std::to_string(x), std::to_string(y), letter, type, "div > svg#c" + std::to_string(x), "tag:svg"};
}

// n alternating hands, two per column.
Road shoe(int n) {
    Road r;
    for (int i = 0; i < n; ++i) r.push_back(cell(i / 2, i % 2, i % 4 < 2 ? "player" : "Banker"));
    return r;
}

class RoadStore : public ::testing::Test {
protected:
    void SetUp() override {
        road::resetForTests();
        road::setSessionResetHandler([this](road::Table&) { ++resets; });
    }
    void TearDown() override { road::setSessionResetHandler({}); }

    Road stored() {
        return *road::publishedRoad(*road::mainTable());
    }

    int resets = 0;
    log::Capture logs;
};

} // namespace

TEST_F(RoadStore, FirstReadingLogsTheAddedHandsAndStartsASession) {
    road::updateSvgData(shoe(12));
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                                "[SVG_UPDATE] New game(s) added! Current: 0 → New: 12 (+12 games)",
                                "[SVG_UPDATE] Previous recent 10: No games",
                                "[SVG_UPDATE] Updated recent 10: B-B-P-P-B-B-P-P-B-B",
                                "[SVG_UPDATE] New games added: P-P-B-B-P-P-B-B-P-P-B-B",
                                "[SESSION] First data received, considering it a new session. New data count: 12",
                                "[SESSION] New game session detected, clearing svgDataList and master history.",
                                "[SESSION] Cleared master history and prediction cache for new session",
                            }));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(stored(), shoe(12));

    logs.clear();
    road::updateSvgData(shoe(12));
    EXPECT_TRUE(logs.lines().empty());
    EXPECT_EQ(resets, 1);
}

TEST_F(RoadStore, OneNewHandNamesItsResultSelectorAndElement) {
    road::updateSvgData(shoe(12));
    logs.clear();
    Road next = shoe(12);
    // Found by its text: no item name, the side only in Text.
    next.push_back(SVGData{"6", "0", "P", "", "svg.cell", "tag:svg, data-x:6"});
    road::updateSvgData(next);
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                                "[SVG_UPDATE] New game(s) added! Current: 12 → New: 13 (+1 games)",
                                "[SVG_UPDATE] Previous recent 10: B-B-P-P-B-B-P-P-B-B",
                                "[SVG_UPDATE] Updated recent 10: B-P-P-B-B-P-P-B-B-P",
                                "[SVG_UPDATE] New game result: Player (Type: )",
                                "[SVG_UPDATE] HTML Selector: svg.cell",
                                "[SVG_UPDATE] Element Details: tag:svg, data-x:6",
                            }));
    EXPECT_EQ(resets, 1);
}

TEST_F(RoadStore, TwoNewHandsAreListedByType) {
    road::updateSvgData(shoe(12));
    logs.clear();
    Road next = shoe(12);
    next.push_back(cell(6, 0, "Player"));
    next.push_back(cell(7, 0, "banker"));
    road::updateSvgData(next);
    EXPECT_TRUE(logs.contains("[SVG_UPDATE] New games added: P-B"));
}

TEST_F(RoadStore, SessionRules) {
    struct Case {
        const char* name;
        Road next;
        bool newSession;
        std::string line;
    };
    Road twelve = shoe(12);
    Road scrolled(twelve.begin() + 5, twelve.end()); // 7 records, the first one still stored
    Road otherType = shoe(12);
    otherType[0].Type = "something else";
    Road unknownStart = shoe(13);
    unknownStart[0].DataY = "5";
    const Case cases[] = {
        {"shrunk by six", Road(shoe(6)), true,
         "[SESSION] Data count drastically decreased from 12 to 6, considering it a new session."},
        {"scrolled by five", scrolled, false, ""},
        {"first record differs only in Type", otherType, false, ""},
        {"first record not found", unknownStart, true,
         "[SESSION] First item of new data not found in old data, considering it a new session. New data count: 13, "
         "Old data count: 12"},
    };
    for (const auto& c : cases) {
        road::resetForTests();
        road::updateSvgData(shoe(12));
        resets = 0;
        logs.clear();
        road::updateSvgData(c.next);
        EXPECT_EQ(resets, c.newSession ? 1 : 0) << c.name;
        if (!c.line.empty()) {
            EXPECT_TRUE(logs.contains(c.line)) << c.name;
        }
        if (!c.newSession && c.next.size() <= 12) {
            EXPECT_TRUE(logs.lines().empty()) << c.name;
        }
        EXPECT_EQ(stored(), c.next) << c.name;
    }
}

// The main table reads one window after another: a road from another table's address always begins a
// session, however much it looks like the stored one; another address of the same table does not.
TEST_F(RoadStore, ARoadFromAnotherTableBeginsASession) {
    const std::string one = "http://127.0.0.1:8090/table/1";
    struct Case {
        const char* name;
        std::string nextSource;
        bool newSession;
    };
    const Case cases[] = {
        {"another table", "http://127.0.0.1:8090/table/2", true},
        {"another table on another host", "http://127.0.0.1:8091/table/1", true},
        {"the same table with another query", one + "?session=7", false},
        {"the same table with a fragment", one + "#road", false},
    };
    for (const auto& c : cases) {
        for (int length : {7, 12, 13, 20}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " hands");
            road::resetForTests();
            road::setRoadSource(one + "?session=1");
            road::updateSvgData(shoe(12));
            resets = 0;
            logs.clear();
            road::setRoadSource(c.nextSource);
            road::updateSvgData(shoe(length));
            EXPECT_EQ(resets, c.newSession ? 1 : 0);
            EXPECT_EQ(logs.contains("[SESSION] The road is now read from another table (" + one + " → " +
                                    text::withoutQueryOrFragment(c.nextSource) +
                                    "), considering it a new session."),
                      c.newSession);
            EXPECT_EQ(stored(), shoe(length));
        }
    }
}

TEST_F(RoadStore, LongerRoadWithUnknownFirstRecordLogsUpdateBeforeTheSession) {
    road::updateSvgData(shoe(12));
    logs.clear();
    Road next = shoe(13);
    next[0].DataX = "99";
    road::updateSvgData(next);
    auto lines = logs.lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[SVG_UPDATE] New game(s) added! Current: 12 → New: 13 (+1 games)");
    EXPECT_EQ(lines[lines.size() - 3].rfind("[SESSION] First item of new data not found", 0), 0u);
}

TEST(FormatRecentGames, LettersFromType) {
    Road mixed{cell(0, 0, "banker"), cell(1, 0, "PLAYER"), cell(1, 1, "x-player-x"), cell(2, 0, "tie"),
               cell(3, 0, "Banker")};
    EXPECT_EQ(road::formatRecentGames(mixed, 10), "B-P-P-B");
    EXPECT_EQ(road::formatRecentGames(mixed, 2), "B");
    EXPECT_EQ(road::formatRecentGames({}, 10), "No games");
    EXPECT_EQ(road::formatRecentGames({cell(0, 0, "tie")}, 10), "No valid games");
}

TEST(OutcomeLetter, FromTypeElseFromText) {
    struct Case {
        std::string text, type, want;
    };
    const Case cases[] = {
        {"", "player", "P"},
        {"", "Banker", "B"},
        {"B", "player", "P"}, // the item name decides when it names a side
        {"P", "Big-road", "P"}, // the role-name pipeline names the road, not the side
        {"b", "Big-road", "B"},
        {"Player", "", "P"},
        {"BANKER", "", "B"},
        {"플레이어", "", "P"},
        {"뱅커", "", "B"},
        {"T", "tie", ""},
        {"", "", ""},
        {"Pl", "", ""},
        {"P ", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(road::outcomeLetter({"1", "0", c.text, c.type, "", ""}), c.want) << c.text << " / " << c.type;
    Road dots{{"0", "0", "P", "Big-road", "", ""}, {"1", "0", "B", "Big-road", "", ""}};
    EXPECT_EQ(road::formatRecentGames(dots, 10), "P-B");
}

TEST(RoadJson, SixMembersInOrderWithHtmlCharactersEscaped) {
    Road r{SVGData{"1", "0", "P", "player", "div > svg", "tag:svg & more"}};
    std::string text = road::toJson(r);
    EXPECT_EQ(text, R"([{"DataX":"1","DataY":"0","Text":"P","Type":"player","Selector":"div \u003e svg",)"
                    R"("Element":"tag:svg \u0026 more"}])");
    EXPECT_EQ(nlohmann::json::parse(text)[0]["Selector"], "div > svg");
    EXPECT_EQ(road::toJson(Road{}), "[]");
}

namespace {

// What a board that shows only its newest `columns` columns shows of a shoe: its records column by
// column, numbered from the first column shown, as a page lists them.
Road boardOf(std::string_view letters, int columns, const std::string& selector = "svg.cell") {
    const auto road = roads::bigRoad(letters);
    int used = 0;
    for (const auto& c : road.cells) used = std::max(used, c.pos.x + 1);
    const int first = std::max(0, used - columns);
    std::vector<roads::BigRoadCell> shown;
    for (const auto& c : road.cells)
        if (c.pos.x >= first) shown.push_back(c);
    std::ranges::sort(shown, [](const auto& a, const auto& b) {
        return std::pair{a.pos.x, a.pos.y} < std::pair{b.pos.x, b.pos.y};
    });
    Road out;
    for (const auto& c : shown) {
        const bool banker = c.side == roads::Side::Banker;
        out.push_back({std::to_string(c.pos.x - first), std::to_string(c.pos.y), banker ? "B" : "P",
                       banker ? "banker" : "player", selector, "tag:svg"});
    }
    return out;
}

std::string lettersOf(const Road& road) {
    std::string out;
    for (const auto& r : road) out += road::outcomeLetter(r);
    return out;
}

std::string placesOf(const Road& road) {
    std::string out;
    for (const auto& r : road) out += r.DataX + "," + r.DataY + " ";
    return out;
}

} // namespace

// A board 20 columns wide read hand by hand through a long shoe: the stored road is the whole shoe, each
// hand in its column of the shoe's road, and the shoe is one session however far the board scrolled.
// The next shoe, which begins like this one, is a session of its own. Tie marks placed on the road keep
// those of the columns scrolled out of view.
TEST_F(RoadStore, AScrollingBoardKeepsTheWholeShoe) {
    const std::string shoe = "BBPBPPBBPBPBBBBBBBBBPPBPBPBBPPBPBPPBBPBPPPBPBPBBPBPBPPBPBBPBPBPPBPBBPPPPPPPPBPBPBBPBPPBPBBPBB";
    for (std::size_t n = 1; n <= shoe.size(); ++n) road::updateSvgData(boardOf(shoe.substr(0, n), 20));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(lettersOf(stored()), shoe);
    std::string dealt; // the whole road, in the order dealt
    for (const auto& c : roads::bigRoad(shoe).cells) dealt += std::to_string(c.pos.x) + "," + std::to_string(c.pos.y) + " ";
    EXPECT_EQ(placesOf(stored()), dealt);
    const auto lines = logs.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.starts_with("[SESSION] The board scrolled by 1 column(s); the shoe goes on (");
    }));

    auto& table = *road::mainTable();
    road::recordReading(table, {}, {{"3", "0", 1}});
    road::recordReading(table, {}, road::tiesOnRoad(table, {{"0", "5", 2}, {"19", "0", 1}}));
    const int first = table.columnOffset;
    EXPECT_GT(first, 20);
    EXPECT_EQ(road::tableReading(table).ties,
              (std::vector<road::TieMark>{{"3", "0", 1}, {std::to_string(first), "5", 2}, {std::to_string(first + 19), "0", 1}}));

    logs.clear();
    road::updateSvgData(boardOf("BB", 20));
    EXPECT_EQ(resets, 2);
    EXPECT_TRUE(logs.contains("[SESSION] Data count drastically decreased from " + std::to_string(shoe.size()) +
                              " to 2, considering it a new session."));
    EXPECT_EQ(stored(), boardOf("BB", 20));
    road::updateSvgData(boardOf("BBP", 20));
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(road::tiesOnRoad(table, {}), std::vector<road::TieMark>{});
}

// A road read from pixels is stored only where it goes on from the stored road or begins a new shoe;
// anything else is dropped, the stored road kept, and said in one counted line a minute.
TEST_F(RoadStore, PixelReadingsThatGoOnNowhereAreDropped) {
    auto& table = *road::mainTable();
    const std::uint64_t window = road::windowOf(table);
    const Road seven = boardOf("BPPBBPB", 20, "pixels");
    ASSERT_EQ(road::updateSvgDataFromPixels(table, seven, window, true), road::PixelStore::Stored);
    logs.clear();
    Road misread = boardOf("BPPBBPBP", 20, "pixels");
    misread[3].DataY = "3"; // a hand seen a row too low: no Big road
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(road::updateSvgDataFromPixels(table, misread, window, true), road::PixelStore::Dropped);
    EXPECT_EQ(stored(), seven);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                                "[CRAWLER] 저장된 대길표와 이어지지 않는 화면 읽기를 버렸습니다: 8칸 (저장 7칸, 1분 동안 1건)"}));

    // The same misreading from a document's cells is the page's own word: stored as it came.
    road::updateSvgData(table, misread, window);
    EXPECT_EQ(stored(), misread);

    // A new shoe on the board read before; one elsewhere (a derived road while the Big road cannot be
    // read) would begin none.
    const Road next = boardOf("PBPBB", 20, "pixels");
    EXPECT_EQ(road::updateSvgDataFromPixels(table, next, window, false), road::PixelStore::Dropped);
    EXPECT_EQ(stored(), misread);
    EXPECT_EQ(road::updateSvgDataFromPixels(table, next, window, true), road::PixelStore::Stored);
    EXPECT_EQ(stored(), next);
    const Road more = boardOf("PBPBBP", 20, "pixels");
    EXPECT_EQ(road::updateSvgDataFromPixels(table, more, window, false), road::PixelStore::Stored);
    EXPECT_EQ(stored(), more);
}
