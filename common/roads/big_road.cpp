/*
 * Turns outcome letters into runs and places on the Big road, and reads such a road back into
 * dealing order. Both directions rest on placeRuns: bigRoad collects run lengths first and takes
 * its positions from it, while dealingOrder recovers run lengths from the places and accepts them
 * only if placeRuns gives the same places again. A change to the placement rule therefore has to
 * be matched in the walk of dealingOrder.
 */
#include "big_road.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace orvane::roads {

std::vector<GridPos> placeRuns(const std::vector<int>& runLengths) {
    std::vector<GridPos> positions;
    std::set<std::pair<int, int>> taken;
    int start = 0;
    for (std::size_t r = 0; r < runLengths.size(); ++r) {
        // Counts from the previous run's first column, not the end of its tail: after a run of 8
        // ending at 2,5 the next starts at 1,0.
        if (r > 0) ++start;
        // A tail that turned right along the top row has taken this column's first place.
        while (taken.contains({start, 0})) ++start;
        GridPos at{start, 0};
        bool turned = false;
        for (int i = 0; i < runLengths[r]; ++i) {
            if (i > 0) {
                if (!turned && at.y + 1 < roadRows && !taken.contains({at.x, at.y + 1}))
                    ++at.y;
                else {
                    // Stays set for the rest of the run, so a tail never goes down again even
                    // where the place below is free.
                    turned = true;
                    ++at.x;
                }
            }
            taken.insert({at.x, at.y});
            positions.push_back(at);
        }
    }
    return positions;
}

BigRoad bigRoad(std::string_view letters) {
    BigRoad road;
    for (char letter : letters) {
        Side side;
        switch (letter) {
        case 'P':
        case 'p': side = Side::Player; break;
        case 'B':
        case 'b': side = Side::Banker; break;
        case 'T':
        case 't':
            if (road.cells.empty())
                ++road.leadingTies;
            else
                ++road.cells.back().ties;
            // Goes on to the next letter, so a tie neither starts nor breaks a run: "BTB" is one
            // run of two.
            continue;
        default: continue;
        }
        if (road.cells.empty() || road.cells.back().side != side)
            road.runLengths.push_back(1);
        else
            ++road.runLengths.back();
        // The place is filled in below, once the run lengths are final; each cell adds one to a
        // run, so cells and positions share their indexes.
        road.cells.push_back({{}, side, 0});
    }
    const auto positions = placeRuns(road.runLengths);
    for (std::size_t i = 0; i < road.cells.size(); ++i) road.cells[i].pos = positions[i];
    return road;
}

std::optional<std::vector<std::size_t>> dealingOrder(const std::vector<ShownCell>& cells) {
    std::map<std::pair<int, int>, std::size_t> at;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const GridPos p = cells[i].pos;
        // The emplace fails when two cells claim one place, which no road has.
        if (p.x < 0 || p.y < 0 || p.y >= roadRows || !at.emplace(std::pair{p.x, p.y}, i).second)
            return std::nullopt;
    }
    // Each run is followed from a top-row cell in column order: down while its side goes on below,
    // then right along its row. Whether that walk is the only reading is settled at the end, by laying
    // the runs found out again and comparing every place.
    std::set<std::pair<int, int>> walked;
    std::vector<std::size_t> order;
    std::vector<int> runs;
    std::optional<Side> lastSide;
    for (const auto& [place, first] : at) {
        (void)first;
        // Copies the key, so the walk can move x and y without touching the map.
        auto [x, y] = place;
        if (y != 0 || walked.contains(place)) continue;
        const Side side = cells[at.at(place)].side;
        // Neighbouring runs of one side would have been a single run, so 0,0,B with 1,0,B is
        // refused.
        if (lastSide == side) return std::nullopt;
        lastSide = side;
        int length = 0;
        bool turned = false;
        while (true) {
            walked.insert({x, y});
            order.push_back(at.at({x, y}));
            ++length;
            auto sameSide = [&](int cx, int cy) {
                auto it = at.find({cx, cy});
                return it != at.end() && !walked.contains({cx, cy}) && cells[it->second].side == side;
            };
            if (!turned && sameSide(x, y + 1)) {
                ++y;
                continue;
            }
            // Only the bottom row or a cell of an earlier run lets a run turn. A cell of the other
            // side not yet walked does not, as it would have been dealt later.
            const bool blocked = y + 1 >= roadRows || walked.contains({x, y + 1});
            if ((turned || blocked) && sameSide(x + 1, y)) {
                turned = true;
                ++x;
                continue;
            }
            break;
        }
        runs.push_back(length);
    }
    // Cells no walk reached belong to no run, such as 1,1,B in a tail that turns from 0,1 with 0,2
    // free.
    if (order.size() != cells.size()) return std::nullopt;
    // Catches roads that walk cleanly but lie elsewhere: 1,0,B 1,1,B 2,0,P gives runs 2 and 1,
    // which placeRuns starts at 0,0. No cells at all pass and give an empty order.
    const auto expected = placeRuns(runs);
    for (std::size_t i = 0; i < order.size(); ++i)
        if (!(cells[order[i]].pos == expected[i])) return std::nullopt;
    return order;
}

} // namespace orvane::roads
