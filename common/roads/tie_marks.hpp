#pragma once

// Where a shoe's ties fall among its hands, from the marks a table draws on its Big road.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::roads {

// A Big road cell as the page names it: its column and row texts.
struct CellName {
    std::string x;
    std::string y;
};

// A tie mark drawn on a cell: the number of ties it stands for.
struct CellTies {
    CellName cell;
    int count = 1;
};

// The ties dealt after each hand (hands oldest first, each named by its cell). A table draws a tie on
// the cell of the win before it, so the ties a cell's marks count follow that cell's hand. Ties dealt
// before the shoe's first win have no cell of their own; the tables draw them on the first win's cell,
// where they cannot be told from the ties after it, so they count after the first hand. A mark on a
// cell that shows no hand counts nothing, and a mark counts once, for the first hand on its cell.
std::vector<int> tiesAfterHands(const std::vector<CellName>& hands, const std::vector<CellTies>& marks);

// The letters of the shoe in the order dealt: each hand's letter ("P" or "B") followed by a "T" for
// every tie after it. `ties` holds one count per letter of `hands`; missing counts are no ties.
std::string dealtLetters(std::string_view hands, const std::vector<int>& ties);

// The hands alone ("P" and "B") of letters in the order dealt.
std::string handsOf(std::string_view dealt);

} // namespace orvane::roads
