/*
 * Turns tie marks on cells into a count per hand, writes those counts out as letters in dealing
 * order, and can strip the ties again.
 */
#include "tie_marks.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace orvane::roads {

std::vector<int> tiesAfterHands(const std::vector<CellName>& hands, const std::vector<CellTies>& marks) {
    // The keys are views into the strings of marks, which outlive this map.
    std::map<std::pair<std::string_view, std::string_view>, int> onCell;
    // Clamped before adding, so a negative count cannot cancel another mark on the same cell.
    for (const auto& mark : marks)
        onCell[{mark.cell.x, mark.cell.y}] += std::max(0, mark.count);
    std::vector<int> ties;
    ties.reserve(hands.size());
    for (const auto& hand : hands) {
        auto it = onCell.find({hand.x, hand.y});
        // Taking the count leaves 0 behind, so a second hand on the same cell gets none.
        ties.push_back(it == onCell.end() ? 0 : std::exchange(it->second, 0));
    }
    return ties;
}

std::string dealtLetters(std::string_view hands, const std::vector<int>& ties) {
    std::string out;
    out.reserve(hands.size());
    for (std::size_t i = 0; i < hands.size(); ++i) {
        out += hands[i];
        if (i < ties.size() && ties[i] > 0) out.append(static_cast<std::size_t>(ties[i]), 'T');
    }
    return out;
}

std::string handsOf(std::string_view dealt) {
    std::string out;
    out.reserve(dealt.size());
    for (char c : dealt)
        if (c == 'P' || c == 'B') out += c;
    return out;
}

} // namespace orvane::roads
