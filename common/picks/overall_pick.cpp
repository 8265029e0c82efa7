#include "picks/overall_pick.hpp"

#include <optional>

namespace orvane::picks {

namespace {

std::optional<Entry> winningEntry(const Prediction& prediction) {
    std::optional<Entry> best;
    for (const Entry& entry : prediction) {
        if (entry.side == Side::Tie) continue;
        if (!best || entry.value >= best->value) best = entry;
    }
    return best;
}

} // namespace

Overall overallPick(std::span<const Prediction> predictions) {
    Overall r;
    if (predictions.empty()) return r;
    double playerTotal = 0;
    double bankerTotal = 0;
    for (const auto& prediction : predictions) {
        const auto winner = winningEntry(prediction);
        if (!winner) continue;
        if (winner->side == Side::Player) {
            playerTotal += winner->value;
            ++r.playerVotes;
        } else if (winner->side == Side::Banker) {
            bankerTotal += winner->value;
            ++r.bankerVotes;
        }
    }
    const auto n = static_cast<double>(predictions.size());
    r.playerAverage = playerTotal / n;
    r.bankerAverage = bankerTotal / n;
    if (r.playerAverage > r.bankerAverage) {
        r.label = Overall::Label::Player;
        r.confidence = r.playerAverage;
    } else if (r.bankerAverage > r.playerAverage) {
        r.label = Overall::Label::Banker;
        r.confidence = r.bankerAverage;
    } else {
        r.confidence = 0.5;
        r.label = r.playerVotes > r.bankerVotes   ? Overall::Label::Player
                  : r.bankerVotes > r.playerVotes ? Overall::Label::Banker
                                                  : Overall::Label::Even;
    }
    return r;
}

} // namespace orvane::picks
