#include "big_road.hpp"

namespace orvane::roads {

std::vector<GridPos> placeRuns(const std::vector<int>& runLengths) {
    std::vector<GridPos> positions;
    int column = 0;
    for (int length : runLengths) {
        for (int i = 0; i < length; ++i) positions.push_back({column + i / roadRows, i % roadRows});
        column += (length + roadRows - 1) / roadRows;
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
            continue;
        default: continue;
        }
        if (road.cells.empty() || road.cells.back().side != side)
            road.runLengths.push_back(1);
        else
            ++road.runLengths.back();
        road.cells.push_back({{}, side, 0});
    }
    const auto positions = placeRuns(road.runLengths);
    for (std::size_t i = 0; i < road.cells.size(); ++i) road.cells[i].pos = positions[i];
    return road;
}

} // namespace orvane::roads
