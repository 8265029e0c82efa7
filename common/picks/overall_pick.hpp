#pragma once

#include "picks/side.hpp"

#include <span>

// The one rule that turns the strategies' predictions for a hand into the overall pick: the dashboard
// shows it on its "최종 추천" card, and the archive and the backtest score it, so what is scored is
// what was shown.
namespace orvane::picks {

struct Overall {
    enum class Label { Player, Banker, Even, None };
    Label label = Label::None; // Even: as many strategies lean each way; None: no predictions
    double confidence = 0;     // the winning average; 0.5 when Even or the averages are level; 0 for None
    double playerAverage = 0;
    double bankerAverage = 0;
    int playerVotes = 0;
    int bankerVotes = 0;

    // A side to bet and score: Player or Banker.
    bool picksSide() const { return label == Label::Player || label == Label::Banker; }
};

// Each prediction's winning entry (winningEntry) adds its value to its side's total and one vote. The
// averages divide by every prediction, so the confidence is no single strategy's probability. As many
// votes each way give Even: the strategies name no side, so neither does the pick (the card shows no
// side, and the archive and the backtest score none), whatever the averages. Otherwise the larger
// average wins, and level averages go to the side with more votes.
Overall overallPick(std::span<const Prediction> predictions);

} // namespace orvane::picks
