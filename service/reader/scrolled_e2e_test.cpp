// The real orvane program reading a demo table whose scoreboard shows only its newest 20 columns, the
// oldest scrolled out, through a visible Chromium: from the board's document and from its pixels.

#include "reader/e2e_sandbox.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace orvane::reader {
namespace {

using namespace e2e;

// The service's JSON answer; an object holding the reply's status and body when it is none.
json served(const std::string& target) {
    auto reply = httpRequest(8081, "GET", target, {{"X-API-Key", apiKey}});
    json body = json::parse(reply.body, nullptr, false);
    if (!body.is_object()) return {{"status", reply.status}, {"body", reply.body}};
    return body;
}

long tiesIn(const std::string& letters) { return std::ranges::count(letters, 'T'); }

// Deals the shoe a few hands at a time, as a table deals it, and after each few checks that the served
// road is the table's hand for hand; then that the shoe is one in the archive, its ties all counted,
// and that the next shoe, which begins like this one, is a shoe of its own.
void readLongShoe(Sandbox& box, int table, const std::string& shoe) {
    const auto archived = [] { return served("/api/shoes").value("total", -1); };
    const int before = archived();
    for (std::size_t dealt = 0; dealt < shoe.size();) {
        const std::size_t step = std::min<std::size_t>(3, shoe.size() - dealt);
        box.deal(table, shoe.substr(dealt, step));
        dealt += step;
        const std::string want = box.dealtRoad(table);
        ASSERT_TRUE(eventually([&] { return box.servedRoad() == want; }, 20s))
            << "after " << dealt << " hands: served " << box.servedRoad() << ", dealt " << want << "\n" << box.log();
    }
    ASSERT_TRUE(eventually([&] { return served("/api/reading").value("ties", -1) == tiesIn(shoe); }, 10s))
        << served("/api/reading").dump() << ", dealt " << tiesIn(shoe) << " ties";
    ASSERT_TRUE(eventually([&] { return archived() == before + 1; }, 10s)) << served("/api/shoes").dump();
    // The archive's newest shoe holds every hand (its writes may lag a little).
    const auto newestShoeHands = [] {
        json last;
        const json shoes = served("/api/shoes");
        for (const json& each : shoes.value("shoes", json::array()))
            if (last.is_null() || each.value("id", 0) > last.value("id", 0)) last = each;
        return last.is_object() ? last.value("hands", 0) : -1;
    };
    const int hands = static_cast<int>(box.dealtRoad(table).size());
    EXPECT_TRUE(eventually([&] { return newestShoeHands() == hands; }, 10s)) << served("/api/shoes").dump();

    box.demo("POST", "/control/shoe?table=" + std::to_string(table));
    box.deal(table, shoe.substr(0, 6));
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == box.dealtRoad(table); }, 20s)) << box.log();
    EXPECT_TRUE(box.hasLine("[SESSION] Data count drastically decreased from " + std::to_string(hands) + " to " +
                            std::to_string(box.dealtRoad(table).size()) + ", considering it a new session."))
        << box.log();
}

// 72 hands (most of what one of the demo's shoes holds) with ties and a run of nine Banker hands whose
// tail crosses the board's left edge as it scrolls on.
const std::string longShoe = "BPPTBBBBBBBBBPBPPBPBTBPPBPBPBBPBPPTBPBPPBBPBPBPPPBPBBPBPTPBPBBPPBPBPBBPB";

// The demo's first table opened by the lobby in a window of its own, in the skin.
void openTable(Sandbox& box, const std::string& skin) {
    const std::uint16_t demoPort = box.startDemo();
    box.startOrvane("http://127.0.0.1:" + std::to_string(demoPort) + "/?autoopen=1&skin=" + skin);
    ASSERT_FALSE(box.waitForMatch(R"(\[CRAWLER\] 새로운 창 감지: .* \(Target ID: (\w+)\))", 60s).empty()) << box.log();
}

TEST(ReaderEndToEnd, AScrolledBoardIsOneShoeReadFromItsDocument) {
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(openTable(box, "scrolled"));
    readLongShoe(box, 1, longShoe);
    EXPECT_EQ(served("/api/reading").value("source", json()), "dom");
}

// The same drawn on a canvas. The pixels give a board only when its columns are a Big road from the
// first one shown, so this shoe has no run longer than a column.
TEST(ReaderEndToEnd, AScrolledBoardIsOneShoeReadFromItsPixels) {
    const std::string shoe = "BPPTBBBBBPBPPBPBTBPPBPBPBBPBPPTBPBPPBBPBPBPPPBPBBPBPTPBPBBPPBPBPBBPBPTBP";
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(openTable(box, "scrolled-canvas"));
    readLongShoe(box, 1, shoe);
    EXPECT_EQ(served("/api/reading").value("source", json()), "pixels");
}

} // namespace
} // namespace orvane::reader
