#pragma once

#include "models/prediction.hpp"
#include "models/prediction_history.hpp"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

namespace tivra {

// The vote line always counts against the six strategies the service runs, whatever arrived.
inline constexpr int strategyCount = 6;

// The label when as many strategies lean each way: neither side is recommended.
inline const QString evenLabel = QStringLiteral("Even");
// What the card says when as many strategies lean each way.
inline QString splitLabel() { return QCoreApplication::translate("PredictionSection", "의견 갈림"); }
inline const QString noRecommendationLabel = QStringLiteral("N/A");

// The entry a strategy's card shows as its pick, by the rule the service scores it with
// (orvane::picks::winningEntry). None for a table without an entry that is not "Tie".
std::optional<Probabilities::Entry> winningEntry(const Probabilities& probabilities);

struct Recommendation {
    QString label;          // "Player", "Banker", evenLabel or "N/A"
    double confidence = 0;  // 0 for "N/A"
    double playerAverage = 0;
    double bankerAverage = 0;
    int playerVotes = 0;
    int bankerVotes = 0;

    // Votes for the label itself; 0 for a label that is no outcome.
    int votesForLabel() const;
};

// Every strategy counts once: each adds its winning value to that outcome's total and one vote; the
// averages divide by all strategies, so the confidence is not any one strategy's probability.
Recommendation overallRecommendation(const QList<Prediction>& predictions);

// A strategy's hit rate over its scored records; 0 without records.
struct HitRate {
    qsizetype correct = 0;
    qsizetype total = 0;

    double fraction() const { return total == 0 ? 0.0 : static_cast<double>(correct) / static_cast<double>(total); }
    int percent() const; // whole percent, halves up
};

HitRate hitRate(const QList<PredictionHistory>& history);

// A copy of the records ordered by turn, smallest first; records of one turn keep their order.
QList<PredictionHistory> sortedByTurn(QList<PredictionHistory> history);

// "턴 <turn>: 예측 <predicted>, 결과 <actual>", the tooltip of one history mark.
QString historyMarkTooltip(const PredictionHistory& record);

} // namespace tivra
