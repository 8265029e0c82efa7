#pragma once

// Whether a reading of a table's Big road goes on with the road stored for it, and how.
//
// A scoreboard may show only its newest columns: once it is full, each new column pushes the oldest
// out on the left, and a page may number the columns it shows from its own first one. A reading is
// therefore a window onto the shoe's road, and the stored road (the whole shoe as read so far) is
// continued by laying the reading over the stored road's newest columns. The rule, in this order:
//
//   (a) Same shoe, not scrolled: laid at the same column as the reading before, the reading shows every
//       stored hand of those columns, each in its place and with its side, and the stored hands come
//       first when the road so laid is dealt out; whatever the reading adds follows them.
//       A page may show a few hands fewer for a moment (a redraw): a reading at the same column that
//       shows the stored road less at most maxFallBack of its newest hands is the same shoe too.
//   (b) Same shoe, scrolled: the same, laid some columns further right. Only a reading at least as wide
//       as the one before can have scrolled (a board shows its oldest columns until it is full), and at
//       least half of its columns, holding at least minScrollOverlap stored hands, must lie over stored
//       ones: a full board shows far more, while another table's road or a new shoe seldom matches so
//       much by chance. Of the places that fit, the leftmost one (the largest overlap, the fewest hands
//       added) is taken. The hands scrolled out stay stored.
//   (c) A new shoe: neither, and the reading is a Big road on its own, laid out from its first column.
//       A road never loses more than those few hands, so a reading that shows fewer without scrolling
//       (a new shoe that began like the old one) is a new shoe too.
//   Otherwise the reading is neither a continuation nor a road (another board's marks, a misreading).
//
// A scroll is never a new shoe: however far the board scrolled, its overlap with the stored road keeps
// it in the shoe it belongs to.

#include "roads/big_road.hpp"

#include <cstddef>
#include <vector>

namespace orvane::roads {

inline constexpr std::size_t maxFallBack = 5;
inline constexpr std::size_t minScrollOverlap = 12;

// Where the last reading lay on the stored road: its first column and how many columns it spanned.
struct RoadWindow {
    int start = 0;
    int columns = 0;
    friend bool operator==(const RoadWindow&, const RoadWindow&) = default;
};

enum class Continuation { Same, Scrolled, NewShoe, Neither };

// One cell of the road that results: a stored cell, or a reading's (placed `offset` columns on).
struct RoadCellRef {
    bool fromReading = false;
    std::size_t index = 0;
    friend bool operator==(const RoadCellRef&, const RoadCellRef&) = default;
};

struct ContinuedRoad {
    Continuation kind = Continuation::Neither;
    // Column c of the reading, as the reading numbers its columns, is column c + offset of the road.
    int offset = 0;
    // The road's cells in the order dealt: for Same and Scrolled the stored cells left of the reading and
    // every cell of the reading; for NewShoe the reading's alone. Empty for Neither.
    std::vector<RoadCellRef> order;
    RoadWindow window; // where this reading lies on the road
};

// The columns a reading spans, from its first to its last.
int columnSpan(const std::vector<ShownCell>& cells);

// `stored` in the order dealt, in the road's columns; `reading` in any order, in its own columns (any
// first column). A stored road that is empty makes the reading a new shoe whatever it shows.
ContinuedRoad continueRoad(const std::vector<ShownCell>& stored, RoadWindow last, const std::vector<ShownCell>& reading);

} // namespace orvane::roads
