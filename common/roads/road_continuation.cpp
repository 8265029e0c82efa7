/*
 * Lays the reading over the stored road at one column shift after another, starting where the last
 * reading lay and moving right. At each shift it builds a trial road from the stored cells left of
 * the reading plus the reading itself, and has it put in dealing order. The first shift whose
 * order begins with the stored hands wins, and the result refers to cells by index into the two
 * inputs. If no shift fits, the reading is tried alone as a new shoe.
 */
#include "roads/road_continuation.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace orvane::roads {

namespace {

// Needs at least one cell, so callers deal with an empty list first. The cells may come in any
// order.
int firstColumn(const std::vector<ShownCell>& cells) {
    int first = cells.front().pos.x;
    for (const ShownCell& c : cells) first = std::min(first, c.pos.x);
    return first;
}

// The dealing order of cells that may be numbered from any first column.
std::optional<std::vector<std::size_t>> orderFromFirstColumn(std::vector<ShownCell> cells) {
    // Returns an empty order rather than no order, because firstColumn cannot be asked about an
    // empty list.
    if (cells.empty()) return std::vector<std::size_t>{};
    const int first = firstColumn(cells);
    for (ShownCell& c : cells) c.pos.x -= first;
    return dealingOrder(cells);
}

std::vector<RoadCellRef> identityOrder(std::size_t count) {
    std::vector<RoadCellRef> refs;
    for (std::size_t i = 0; i < count; ++i) refs.push_back({true, i});
    return refs;
}

} // namespace

// Gaps count too: cells in columns 3 and 7 alone span 5.
int columnSpan(const std::vector<ShownCell>& cells) {
    if (cells.empty()) return 0;
    int last = cells.front().pos.x;
    for (const ShownCell& c : cells) last = std::max(last, c.pos.x);
    return last - firstColumn(cells) + 1;
}

ContinuedRoad continueRoad(const std::vector<ShownCell>& stored, RoadWindow last, const std::vector<ShownCell>& reading) {
    ContinuedRoad out;
    if (reading.empty()) return out;
    const int first = firstColumn(reading);
    const int span = columnSpan(reading);
    std::vector<ShownCell> own = reading;
    for (ShownCell& c : own) c.pos.x -= first;
    std::map<std::pair<int, int>, Side> shown;
    for (const ShownCell& c : own) shown.emplace(std::pair{c.pos.x, c.pos.y}, c.side);

    // The offset stays 0, so a new shoe keeps the reading's own column numbers and its window
    // starts at the reading's first column. Indices found on the shifted copy hold for the reading
    // as well, since both list their cells in the same sequence.
    auto asNewShoe = [&](std::optional<std::vector<std::size_t>> order) {
        out.kind = Continuation::NewShoe;
        out.window = {first, span};
        if (!order) {
            // Reached only when nothing is stored, as the call at the end passes an order it
            // already has. The cells are then kept in the sequence in which they were read.
            out.order = identityOrder(reading.size());
            return out;
        }
        for (std::size_t i : *order) out.order.push_back({true, i});
        return out;
    };
    if (stored.empty()) return asNewShoe(dealingOrder(own));

    // The furthest column is searched for, because a run that turned along the bottom row can
    // reach further right than the newest hand.
    int storedLast = stored.front().pos.x;
    for (const ShownCell& c : stored) storedLast = std::max(storedLast, c.pos.x);
    for (int shift = last.start; shift <= storedLast; ++shift) {
        // A board narrower than before has not scrolled: it shows its oldest columns until it is full.
        if (shift > last.start && span < last.columns) break;
        if (shift > last.start) {
            const auto overlap = std::ranges::count_if(stored, [&](const ShownCell& c) { return c.pos.x >= shift; });
            // Both measures can only shrink as the shift grows, so the search ends here instead of
            // trying the next column. With a span of 20 and stored columns up to 24, shift 15
            // leaves 10 columns and may go on, while shift 16 leaves 9 and stops.
            if (2 * (storedLast - shift + 1) < span || static_cast<std::size_t>(overlap) < minScrollOverlap) break;
        }
        const bool covers = std::ranges::all_of(stored, [&](const ShownCell& c) {
            if (c.pos.x < shift) return true;
            auto at = shown.find({c.pos.x - shift, c.pos.y});
            return at != shown.end() && at->second == c.side;
        });
        // In its place a reading may also show the stored road less its newest few hands.
        if (!covers && shift != last.start) continue;

        // The two lists grow in step: refs[i] tells where road[i] came from, which lets the order
        // found for the trial road be turned into references.
        std::vector<ShownCell> road;
        std::vector<RoadCellRef> refs;
        for (std::size_t i = 0; i < stored.size(); ++i)
            if (stored[i].pos.x < shift) {
                road.push_back(stored[i]);
                refs.push_back({false, i});
            }
        for (std::size_t i = 0; i < own.size(); ++i) {
            road.push_back({{own[i].pos.x + shift, own[i].pos.y}, own[i].side});
            refs.push_back({true, i});
        }
        // The trial road need not begin at column 0, since a new shoe is kept under the page's own
        // numbering.
        const auto order = orderFromFirstColumn(road);
        if (!order) continue;
        // The stored hands come first (or, fallen back, the road is the stored road's beginning).
        const std::size_t common = std::min(stored.size(), road.size());
        // With 10 stored hands and a trial road of 7, 3 are missing and the place may still fit;
        // with 4 left, 6 are missing and it is refused.
        if (!covers && stored.size() - common > maxFallBack) continue;
        bool storedFirst = true;
        for (std::size_t i = 0; i < common && storedFirst; ++i) {
            const ShownCell& c = road[(*order)[i]];
            storedFirst = c.pos == stored[i].pos && c.side == stored[i].side;
        }
        if (!storedFirst) continue;
        out.kind = shift == last.start ? Continuation::Same : Continuation::Scrolled;
        // For a reading numbered from column 5 and laid at road column 12 this is 7.
        out.offset = shift - first;
        out.window = {shift, span};
        for (std::size_t i : *order) out.order.push_back(refs[i]);
        return out;
    }

    // No earlier step has changed the result unless it also returned it, so a reading that cannot
    // be dealt alone leaves as Neither with an empty order.
    if (auto order = dealingOrder(own)) return asNewShoe(std::move(order));
    return out;
}

} // namespace orvane::roads
