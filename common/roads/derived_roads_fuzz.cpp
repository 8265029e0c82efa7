// The Big road and its derived roads over arbitrary hand sequences. What must hold: the Big road keeps
// every hand, the derived roads have the length their rule gives, and what a road says it would add
// after the next hand is what it adds once that hand is dealt.

#include "roads/derived_roads.hpp"

#include "fuzz/fuzz_target.hpp"

#include <numeric>
#include <set>
#include <string>

using namespace orvane;
using namespace orvane::roads;

namespace {

// A road's entries start at the second row of the column `back` columns in (counted from 0), or at
// the top of the next one: every hand from there on adds one.
std::size_t expectedLength(const std::vector<int>& runs, DerivedRoad road) {
    const auto back = static_cast<std::size_t>(road);
    if (runs.size() <= back) return 0;
    return static_cast<std::size_t>(std::accumulate(runs.begin() + static_cast<std::ptrdiff_t>(back), runs.end(), 0)) - 1;
}

// Every entry has a place of its own within the rows, and the places alone give back the order of the
// entries (a tail turns right, so column order is not that order).
void checkPlacement(const std::vector<ShownCell>& shown, std::size_t count) {
    fuzz::require(shown.size() == count, "one position per entry");
    std::set<std::pair<int, int>> taken;
    for (const auto& cell : shown) {
        fuzz::require(cell.pos.y >= 0 && cell.pos.y < roadRows, "a position lies within the rows");
        fuzz::require(taken.insert({cell.pos.x, cell.pos.y}).second, "no two entries share a place");
    }
    const auto order = dealingOrder(shown);
    fuzz::require(order.has_value(), "the places are a road laid out by the placement rule");
    for (std::size_t i = 0; order && i < order->size(); ++i)
        fuzz::require((*order)[i] == i, "the places give back the order of the entries");
}

} // namespace

ORVANE_FUZZ_TARGET(derived_roads) {
    fuzz::Reader in(data);
    const bool mapped = in.byte() & 1;
    std::string letters;
    for (std::uint8_t b : in.rest()) letters += mapped ? "PBT"[b % 3] : static_cast<char>(b);

    const BigRoad road = bigRoad(letters);
    std::size_t hands = 0;
    std::size_t ties = 0;
    for (char c : letters) {
        if (c == 'P' || c == 'p' || c == 'B' || c == 'b') ++hands;
        if (c == 'T' || c == 't') ++ties;
    }
    fuzz::require(road.cells.size() == hands, "the Big road keeps every Player and Banker hand");
    std::size_t tiesKept = static_cast<std::size_t>(road.leadingTies);
    for (const auto& cell : road.cells) tiesKept += static_cast<std::size_t>(cell.ties);
    fuzz::require(tiesKept == ties, "the Big road keeps every tie");
    fuzz::require(static_cast<std::size_t>(std::accumulate(road.runLengths.begin(), road.runLengths.end(), 0)) == hands,
                  "the runs add up to the hands");
    std::vector<ShownCell> cells;
    for (const auto& cell : road.cells) cells.push_back({cell.pos, cell.side});
    checkPlacement(cells, hands);

    const DerivedRoads derived = derivedRoads(road);
    for (std::size_t i = 0; i < derivedRoadKinds.size(); ++i) {
        const auto& marks = derived.marks[i];
        fuzz::require(marks.size() == expectedLength(road.runLengths, derivedRoadKinds[i]),
                      "a derived road has the length its rule gives");
        std::vector<ShownCell> placed;
        for (const auto& cell : placeMarks(marks))
            placed.push_back({cell.pos, cell.mark == Mark::Red ? Side::Banker : Side::Player});
        checkPlacement(placed, marks.size());

        for (auto [next, preview] : {std::pair{'B', derived.afterBanker[i]}, std::pair{'P', derived.afterPlayer[i]}}) {
            const auto after = derivedMarks(bigRoad(letters + next).runLengths, derivedRoadKinds[i]);
            fuzz::require(after.size() == marks.size() + (preview ? 1 : 0), "the preview says whether an entry is added");
            fuzz::require(std::equal(marks.begin(), marks.end(), after.begin()), "the next hand keeps the entries");
            if (preview) fuzz::require(after.back() == *preview, "the preview is the entry the next hand adds");
        }
    }
    return 0;
}
