/*
 * Turns the strategies' probability tables into the pick each card shows and into one overall
 * recommendation, and scored records into a hit rate, a turn-ordered list and mark tooltips. The
 * choosing itself is left to orvane::picks: entriesOf translates the word-keyed tables into its
 * side-keyed entries, and the answers are translated back into words and Qt types here. Nothing is
 * kept between calls.
 */
#include "recommendation.hpp"

#include "models/baccarat_result.hpp"
#include "sections/percent.hpp"

#include "picks/overall_pick.hpp"

#include <QCoreApplication>

#include <algorithm>

namespace tivra {

namespace {

// Gives one entry per table entry, in the table's order, because winningEntry uses the position it
// gets back to index the original table. A word that is no known outcome becomes Other rather than
// being dropped, which would shift the positions after it.
std::vector<orvane::picks::Entry> entriesOf(const Probabilities& probabilities)
{
    std::vector<orvane::picks::Entry> list;
    list.reserve(probabilities.size());
    for (const auto& [word, value] : probabilities) {
        const auto side = word == outcome::player   ? orvane::picks::Side::Player
                          : word == outcome::banker ? orvane::picks::Side::Banker
                          : word == outcome::tie    ? orvane::picks::Side::Tie
                                                    : orvane::picks::Side::Other;
        list.push_back({side, value});
    }
    return list;
}

} // namespace

std::optional<Probabilities::Entry> winningEntry(const Probabilities& probabilities)
{
    const auto at = orvane::picks::winningEntry(entriesOf(probabilities));
    if (!at)
        return std::nullopt;
    return probabilities.entries()[*at];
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
    std::vector<orvane::picks::Prediction> entries;
    entries.reserve(static_cast<std::size_t>(predictions.size()));
    for (const auto& prediction : predictions)
        entries.push_back(entriesOf(prediction.probabilities));
    const auto pick = orvane::picks::overallPick(entries);
    Recommendation r;
    r.confidence = pick.confidence;
    r.playerAverage = pick.playerAverage;
    r.bankerAverage = pick.bankerAverage;
    r.playerVotes = pick.playerVotes;
    r.bankerVotes = pick.bankerVotes;
    // Even and None become words that are no outcome, so votesForLabel gives 0 for them although
    // the vote counts are copied above.
    switch (pick.label) {
    case orvane::picks::Overall::Label::Player: r.label = outcome::player; break;
    case orvane::picks::Overall::Label::Banker: r.label = outcome::banker; break;
    case orvane::picks::Overall::Label::Even: r.label = evenLabel; break;
    case orvane::picks::Overall::Label::None: r.label = noRecommendationLabel; break;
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
    // The argument is already this function's own copy, so sorting it in place leaves the caller's
    // list alone.
    std::stable_sort(history.begin(), history.end(),
                     [](const auto& a, const auto& b) { return a.turnNumber < b.turnNumber; });
    return history;
}

QString historyMarkTooltip(const PredictionHistory& record)
{
    return QCoreApplication::translate("Recommendation", "턴 ") + QString::number(record.turnNumber) + QCoreApplication::translate("Recommendation", ": 예측 ") +
           record.predictedOutcome + QCoreApplication::translate("Recommendation", ", 결과 ") + record.actualOutcome;
}

} // namespace tivra
