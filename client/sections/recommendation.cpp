#include "recommendation.hpp"

#include "models/baccarat_result.hpp"
#include "sections/percent.hpp"

#include <algorithm>

namespace tivra {

std::optional<Probabilities::Entry> winningEntry(const Probabilities& probabilities)
{
    std::optional<Probabilities::Entry> best;
    for (const auto& entry : probabilities) {
        if (entry.first == outcome::tie)
            continue;
        if (!best || entry.second >= best->second)
            best = entry;
    }
    return best;
}

int Recommendation::votesForLabel() const
{
    if (label == outcome::player)
        return playerVotes;
    if (label == outcome::banker)
        return bankerVotes;
    return 0;
}

Recommendation overallRecommendation(const QList<Prediction>& predictions)
{
    Recommendation r;
    double playerTotal = 0;
    double bankerTotal = 0;
    for (const auto& prediction : predictions) {
        const auto winner = winningEntry(prediction.probabilities);
        if (!winner)
            continue;
        if (winner->first == outcome::player) {
            playerTotal += winner->second;
            ++r.playerVotes;
        } else if (winner->first == outcome::banker) {
            bankerTotal += winner->second;
            ++r.bankerVotes;
        }
    }
    if (predictions.isEmpty()) {
        r.label = noRecommendationLabel;
        return r;
    }
    const auto n = static_cast<double>(predictions.size());
    r.playerAverage = playerTotal / n;
    r.bankerAverage = bankerTotal / n;
    if (r.playerAverage > r.bankerAverage) {
        r.label = outcome::player;
        r.confidence = r.playerAverage;
    } else if (r.bankerAverage > r.playerAverage) {
        r.label = outcome::banker;
        r.confidence = r.bankerAverage;
    } else {
        r.confidence = 0.5;
        if (r.playerVotes > r.bankerVotes)
            r.label = outcome::player;
        else if (r.bankerVotes > r.playerVotes)
            r.label = outcome::banker;
        else
            r.label = evenLabel;
    }
    return r;
}

int HitRate::percent() const
{
    return countPercent(correct, total);
}

HitRate hitRate(const QList<PredictionHistory>& history)
{
    HitRate rate;
    rate.total = history.size();
    rate.correct = std::count_if(history.begin(), history.end(), [](const auto& h) { return h.isCorrect; });
    return rate;
}

QList<PredictionHistory> sortedByTurn(QList<PredictionHistory> history)
{
    std::stable_sort(history.begin(), history.end(),
                     [](const auto& a, const auto& b) { return a.turnNumber < b.turnNumber; });
    return history;
}

QString historyMarkTooltip(const PredictionHistory& record)
{
    return QStringLiteral("턴 ") + QString::number(record.turnNumber) + QStringLiteral(": 예측 ") +
           record.predictedOutcome + QStringLiteral(", 결과 ") + record.actualOutcome;
}

} // namespace tivra
