// The "최종 추천" card, the archive and the backtest each turn a set of strategy predictions into the
// overall pick; what is scored must be what the card showed, so all three must agree on every set.
#include "sections/recommendation.hpp"

#include "models/baccarat_result.hpp"

#include "archive/records.hpp"
#include "backtest/shoe.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tivra {
namespace {

enum class Pick { Player, Banker, None };

const char* nameOf(Pick p) {
    return p == Pick::Player ? "Player" : p == Pick::Banker ? "Banker" : "none";
}

struct Pair {
    double player, banker;
};

// Values that make level averages and level votes common, beside arbitrary ones; half of them in
// the form the contrarian rule leaves (Player 1 − q, Banker q).
Pair randomPair(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> kind(0, 3), grid(0, 4), tenth(0, 10);
    std::uniform_real_distribution<double> any(0, 1);
    double q = 0;
    switch (kind(rng)) {
    case 0: q = grid(rng) / 4.0; break;
    case 1: q = tenth(rng) / 10.0; break;
    default: q = any(rng); break;
    }
    if (std::bernoulli_distribution(0.5)(rng)) return {q, 1 - q};
    return {1 - q, q};
}

Pick cardPick(const std::vector<Pair>& set) {
    QList<Prediction> predictions;
    for (std::size_t i = 0; i < set.size(); ++i)
        predictions.append(Prediction{QString::number(i), Probabilities{{"Banker", set[i].banker}, {"Player", set[i].player}}});
    const QString label = overallRecommendation(predictions).label;
    return label == outcome::player ? Pick::Player : label == outcome::banker ? Pick::Banker : Pick::None;
}

Pick archivePick(const std::vector<Pair>& set) {
    orvane::archive::ScoredTurn turn{11, "Banker", {}};
    for (const auto& p : set)
        turn.predictions.push_back({"s", p.player, p.player < 0.5 ? "Banker" : "Player", false, p.banker});
    const auto pick = orvane::archive::overallPick(turn);
    if (!pick) return Pick::None;
    return pick->predicted == "Player" ? Pick::Player : Pick::Banker;
}

Pick backtestPick(const std::vector<Pair>& set) {
    std::vector<orvane::engine::PredictionHistory> history;
    for (std::size_t i = 0; i < set.size(); ++i) {
        orvane::engine::PredictionHistory h;
        h.Turn = 11;
        h.Strategy = std::string(orvane::backtest::recordDisplayName(i % orvane::backtest::strategyCount));
        h.Probabilities = {set[i].player, set[i].banker};
        h.ActualOutcome = "Banker";
        h.IsCorrect = set[i].player < 0.5;
        history.push_back(h);
    }
    std::array<orvane::backtest::Tally, orvane::backtest::recordCount> records{};
    orvane::backtest::tallyHistory(history, records);
    const auto& overall = records[orvane::backtest::overallRecord];
    if (overall.predictions == 0) return Pick::None;
    return overall.hits == 1 ? Pick::Banker : Pick::Player; // the hand was Banker
}

TEST(OverallPickAgreement, CardArchiveAndBacktestPickTheSameSideOrNoneOnTenThousandSets) {
    std::mt19937_64 rng(20261216);
    std::uniform_int_distribution<int> size(1, 6);
    int none = 0;
    for (int i = 0; i < 10000; ++i) {
        std::vector<Pair> set(static_cast<std::size_t>(size(rng)));
        for (auto& p : set)
            p = randomPair(rng);
        const Pick card = cardPick(set);
        none += card == Pick::None;
        ASSERT_EQ(nameOf(archivePick(set)), std::string(nameOf(card))) << "set " << i;
        ASSERT_EQ(nameOf(backtestPick(set)), std::string(nameOf(card))) << "set " << i;
    }
    // The sets do reach the card's tie rules.
    EXPECT_GT(none, 20);
}

} // namespace
} // namespace tivra
