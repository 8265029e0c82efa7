/*
 * Reduces each prediction to its winning entry, sums values and votes per side, then picks the
 * label from them. Equal votes are settled before the averages are compared.
 */
#include "picks/overall_pick.hpp"

namespace orvane::picks {

Overall overallPick(std::span<const Prediction> predictions) {
    Overall r;
    // Keeps label None and avoids dividing by zero below.
    if (predictions.empty()) return r;
    double playerTotal = 0;
    double bankerTotal = 0;
    for (const auto& prediction : predictions) {
        const auto winner = winningEntry(prediction);
        if (!winner) continue;
        const Entry& entry = prediction[*winner];
        if (entry.side == Side::Player) {
            playerTotal += entry.value;
            ++r.playerVotes;
        } else if (entry.side == Side::Banker) {
            bankerTotal += entry.value;
            ++r.bankerVotes;
        }
    }
    // Predictions without a Player or Banker winner still count in n: one Player at 0.8 beside one
    // with only Tie entries averages 0.4.
    const auto n = static_cast<double>(predictions.size());
    r.playerAverage = playerTotal / n;
    r.bankerAverage = bankerTotal / n;
    if (r.playerVotes == r.bankerVotes) {
        r.label = Overall::Label::Even;
        r.confidence = 0.5;
    } else if (r.playerAverage > r.bankerAverage) {
        r.label = Overall::Label::Player;
        r.confidence = r.playerAverage;
    } else if (r.bankerAverage > r.playerAverage) {
        r.label = Overall::Label::Banker;
        r.confidence = r.bankerAverage;
    } else {
        // Level averages, unequal votes: one Player at 0.8 against two Bankers at 0.4 gives Banker
        // at 0.5.
        r.confidence = 0.5;
        r.label = r.playerVotes > r.bankerVotes ? Overall::Label::Player : Overall::Label::Banker;
    }
    return r;
}

} // namespace orvane::picks
