#include "roads/road_continuation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::roads {
namespace {

// The cells of a shoe's Big road, in the order dealt.
std::vector<ShownCell> roadOf(std::string_view letters) {
    std::vector<ShownCell> cells;
    for (const BigRoadCell& c : bigRoad(letters).cells) cells.push_back({c.pos, c.side});
    return cells;
}

// What a board that shows only its newest `columns` columns shows of a shoe, numbered from its first
// column shown, column by column as a page lists them.
std::vector<ShownCell> boardOf(std::string_view letters, int columns) {
    auto cells = roadOf(letters);
    int used = 0;
    for (const auto& c : cells) used = std::max(used, c.pos.x + 1);
    const int first = std::max(0, used - columns);
    std::vector<ShownCell> shown;
    for (const auto& c : cells)
        if (c.pos.x >= first) shown.push_back({{c.pos.x - first, c.pos.y}, c.side});
    std::ranges::sort(shown, [](const ShownCell& a, const ShownCell& b) {
        return std::pair{a.pos.x, a.pos.y} < std::pair{b.pos.x, b.pos.y};
    });
    return shown;
}

// The road a continuation makes, as "x,y" places with their side.
std::string placesOf(const ContinuedRoad& road, const std::vector<ShownCell>& stored,
                     const std::vector<ShownCell>& reading) {
    std::string out;
    for (const RoadCellRef& ref : road.order) {
        const ShownCell c = ref.fromReading ? ShownCell{{reading[ref.index].pos.x + road.offset, reading[ref.index].pos.y},
                                                        reading[ref.index].side}
                                            : stored[ref.index];
        out += std::to_string(c.pos.x) + "," + std::to_string(c.pos.y) + (c.side == Side::Banker ? "B " : "P ");
    }
    return out;
}

std::string placesOf(std::string_view letters) {
    ContinuedRoad whole;
    const auto cells = roadOf(letters);
    for (std::size_t i = 0; i < cells.size(); ++i) whole.order.push_back({false, i});
    return placesOf(whole, cells, {});
}

// A shoe dealt hand by hand onto a board `columns` wide: every reading goes on from the one before,
// and the road continued equals the whole shoe's.
ContinuedRoad dealOnto(std::string_view letters, int columns, std::string& road) {
    std::vector<ShownCell> stored;
    RoadWindow window;
    ContinuedRoad last;
    for (std::size_t n = 1; n <= letters.size(); ++n) {
        const auto reading = boardOf(letters.substr(0, n), columns);
        last = continueRoad(stored, window, reading);
        if (last.kind == Continuation::Neither || (n > 1 && last.kind == Continuation::NewShoe)) {
            ADD_FAILURE() << "hand " << n << " of " << letters;
            return last;
        }
        road = placesOf(last, stored, reading);
        std::vector<ShownCell> next;
        for (const RoadCellRef& ref : last.order)
            next.push_back(ref.fromReading ? ShownCell{{reading[ref.index].pos.x + last.offset, reading[ref.index].pos.y},
                                                       reading[ref.index].side}
                                           : stored[ref.index]);
        stored = next;
        window = last.window;
    }
    return last;
}

TEST(RoadContinuation, ALongShoeOnANarrowBoardIsOneRoad) {
    // Ties are no cells: they leave the places as they are. The second shoe has a dragon tail that
    // crosses the board's left edge as it scrolls.
    const char* shoes[] = {
        "BPPTBBPBPBBPPBPBPTTBPBBPPPBPBPBBPBPBPPBPBBPPBPBPBTBPPBBPBPBPBPPBBBPBPPBPBBPBPBBPPBPBBPBPPBPB",
        "PPBBBBBBBBBPBPPBPBPBBPBPPPBPBBPBPBPPBPBPPPPPPPPBPBPBBPBPBPPBPBPBPBBPBPBPBPBBPBPPBP",
    };
    for (const char* shoe : shoes) {
        SCOPED_TRACE(shoe);
        std::string road;
        const ContinuedRoad last = dealOnto(shoe, 20, road);
        EXPECT_EQ(road, placesOf(shoe));
        EXPECT_GT(last.offset, 10); // the board did scroll
    }
}

// Where a board `columns` wide lies on a shoe's road.
RoadWindow windowOf(std::string_view letters, int columns) {
    int used = 0;
    for (const auto& c : roadOf(letters)) used = std::max(used, c.pos.x + 1);
    return {std::max(0, used - columns), std::min(used, columns)};
}

TEST(RoadContinuation, SameShoeScrolledOrNew) {
    const std::string shoe = "BPPBBBPBPBBPPBPBPBPPBBBPBBPPBPBPBPBBPBBPPBPBPBBBBBBBBBPBPBPPBPPB";
    const std::string s45 = shoe.substr(0, 45); // its last hand begins a column
    // A shoe whose nine Banker hands run along the bottom row from its second column: the first
    // prefix whose board no longer shows the tail's first column, dealt one hand further, scrolls
    // with the tail across the board's left edge.
    const std::string tailed = "PPBBBBBBBBBPBPPBPBPBBPBPPPBPBBPBPBPPBPBPPBPBPBBPBPBPPBPBPBPB";
    std::size_t across = 1;
    while (windowOf(tailed.substr(0, across), 20).start < 2) ++across;
    ASSERT_LT(windowOf(tailed.substr(0, across + 1), 20).start, 5);
    const struct Case {
        const char* name;
        std::string stored;
        RoadWindow last;
        std::vector<ShownCell> reading;
        Continuation kind;
        std::string road; // the road's places after the reading
    } cases[] = {
        {"a hand added, board not full", "BPPBB", windowOf("BPPBB", 20), boardOf("BPPBBP", 20), Continuation::Same,
         placesOf("BPPBBP")},
        {"the same reading again", "BPPBB", windowOf("BPPBB", 20), boardOf("BPPBB", 20), Continuation::Same,
         placesOf("BPPBB")},
        {"scrolled by one column", s45, windowOf(s45, 20), boardOf(shoe.substr(0, 46), 20), Continuation::Scrolled,
         placesOf(shoe.substr(0, 46))},
        {"scrolled by several columns, a tail among them", s45, windowOf(s45, 20), boardOf(shoe.substr(0, 58), 20),
         Continuation::Scrolled, placesOf(shoe.substr(0, 58))},
        {"a hand added down the newest column of a full board", shoe.substr(0, 59), windowOf(shoe.substr(0, 59), 20),
         boardOf(shoe.substr(0, 60), 20), Continuation::Same, placesOf(shoe.substr(0, 60))},
        {"a dragon tail across the board's left edge", tailed.substr(0, across), windowOf(tailed.substr(0, across), 20),
         boardOf(tailed.substr(0, across + 3), 20), Continuation::Scrolled, placesOf(tailed.substr(0, across + 3))},
        {"ties between hands change no place", "BPPTB", windowOf("BPPTB", 20), boardOf("BPPTBTTB", 20),
         Continuation::Same, placesOf("BPPBB")},
        {"the newest hands gone for a moment", "BPPBBPBPPB", windowOf("BPPBBPBPPB", 20), boardOf("BPPBBPB", 20),
         Continuation::Same, placesOf("BPPBBPB")},
        {"a new shoe whose first column is the old first column", "BBPPBPBPPBBPBPBBPPBPB",
         windowOf("BBPPBPBPPBBPBPBBPPBPB", 20), boardOf("BBP", 20), Continuation::NewShoe, placesOf("BBP")},
        {"a new shoe on a scrolled board, its first hand the old shoe's last", s45, windowOf(s45, 20),
         boardOf(shoe.substr(44, 1), 20), Continuation::NewShoe, placesOf(shoe.substr(44, 1))},
        {"a new shoe that begins as the board's newest columns end", s45, windowOf(s45, 20),
         boardOf(shoe.substr(39, 6), 20), Continuation::NewShoe, placesOf(shoe.substr(39, 6))},
        {"the first reading", "", {}, boardOf("PPB", 20), Continuation::NewShoe, placesOf("PPB")},
        {"another table's road whose first column matches the stored road's newest", "PBBPPPBB",
         windowOf("PBBPPPBB", 20), boardOf("BBPBBBP", 20), Continuation::NewShoe, placesOf("BBPBBBP")},
        {"another board's marks", "BPPBB", windowOf("BPPBB", 20), {{{0, 0}, Side::Banker}, {{1, 0}, Side::Banker}},
         Continuation::Neither, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = roadOf(c.stored);
        const ContinuedRoad got = continueRoad(stored, c.last, c.reading);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(placesOf(got, stored, c.reading), c.road);
    }
}

} // namespace
} // namespace orvane::roads
