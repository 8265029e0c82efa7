#pragma once

// Sample dashboard states shared by the screen's checks, the screenshot tool and the benchmark.
// Header-only and outside the library on purpose: the client itself never shows invented data.

#include "screens/dashboard_state.hpp"

#include <QStringList>

#include <algorithm>

namespace tivra::samples {

inline const QStringList strategyNames{"3차 다항 회귀", "로지스틱 회귀", "푸리에 급수",
                                       "마르코프 모델", "스플라인 보간", "가우시안 프로세스"};

// A shoe with runs of several lengths, ties and one unknown hand; `offset` shifts the pattern so that
// two shoes of equal length differ.
inline QList<BaccaratResult> results(int count, int offset = 0)
{
    static const char pattern[] = "BBPBTPPPBBBBPTBPPBBBBBBBPBPTPPBBPPPPBPBX";
    const int length = static_cast<int>(sizeof(pattern) - 1);
    QList<BaccaratResult> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const char c = pattern[(i + offset) % length];
        const QString word = c == 'P' ? outcome::player : c == 'B' ? outcome::banker : c == 'T' ? outcome::tie
                                                                                       : outcome::unknown;
        list.append({word, QString::number(12.5 + i * 18), QString::number(8.5 + (i % 6) * 18)});
    }
    return list;
}

// Hands written as letters: P, B, T and anything else for an unknown hand.
inline QList<BaccaratResult> resultsOf(const QString& pattern)
{
    QList<BaccaratResult> list;
    for (QChar c : pattern)
        list.append({c == 'P' ? outcome::player : c == 'B' ? outcome::banker : c == 'T' ? outcome::tie
                                                                            : outcome::unknown,
                     "0", "0"});
    return list;
}

// The service's table order: "Banker" first.
inline Prediction prediction(const QString& strategy, double player)
{
    return Prediction{strategy, {{outcome::banker, 1.0 - player}, {outcome::player, player}}};
}

inline QList<Prediction> predictions()
{
    const double players[] = {0.62, 0.41, 0.58, 0.66, 0.37, 0.55};
    QList<Prediction> list;
    for (int i = 0; i < 6; ++i)
        list.append(prediction(strategyNames[i], players[i]));
    return list;
}

// Scored records of one strategy for turns 11 to 10 + count (shifted by `offset`), of which the
// history store keeps the 100 with the lowest turns, stored newest first as the service sends them;
// every third is a miss.
inline QList<PredictionHistory> history(const QString& strategy, int count, const QString& session, int offset = 0)
{
    QList<PredictionHistory> list;
    for (int i = std::min(count, 100); i >= 1; --i) {
        PredictionHistory h;
        h.strategy = strategy;
        h.turnNumber = 10 + offset + i;
        h.isCorrect = i % 3 != 0;
        h.predictedOutcome = i % 2 ? outcome::player : outcome::banker;
        h.actualOutcome = h.isCorrect ? h.predictedOutcome : (i % 2 ? outcome::banker : outcome::player);
        h.gameSessionId = session;
        h.allProbabilities = {{outcome::banker, 0.45}, {outcome::player, 0.55}};
        list.append(h);
    }
    return list;
}

// Lifetime records over the archive: one strategy ahead of always betting Banker, one behind, one
// with too few turns for a verdict, the rest without an edge either way, as the service judged them.
inline LifetimeStats lifetime()
{
    auto record = [](const QString& name, qint64 hits, qint64 n, double low, double high,
                     Verdict verdict = Verdict::NoEdge) {
        return LifetimeRecord{name, n, hits, double(hits) / double(n), low, high,
                              VersusBanker{double(hits) / double(n) - 0.5068, -0.01, 0.01, verdict}};
    };
    LifetimeStats s;
    s.shoes = 168;
    s.hands = 11680;
    s.strategies = {record(strategyNames[0], 5230, 10000, 0.5132, 0.5328, Verdict::Better),
                    record(strategyNames[1], 512, 1000, 0.4810, 0.5429),
                    record(strategyNames[2], 4790, 10000, 0.4692, 0.4888, Verdict::Worse),
                    record(strategyNames[3], 2561, 5000, 0.4983, 0.5260),
                    record(strategyNames[4], 48, 90, 0.4310, 0.6329, Verdict::TooFew),
                    record(strategyNames[5], 701, 1380, 0.4816, 0.5343)};
    s.overall = record(QStringLiteral("최종 추천"), 5112, 10000, 0.5014, 0.5210);
    s.alwaysBanker = record(QStringLiteral("항상 뱅커"), 5068, 10000, 0.4970, 0.5166);
    return s;
}

inline DashboardState noResults()
{
    return {};
}

inline DashboardState collecting(int count)
{
    DashboardState s;
    s.results = results(count);
    s.currentSessionId = QStringLiteral("12.5_1765800000000");
    s.currentResultCount = count;
    return s;
}

inline DashboardState ready(int count, int offset = 0)
{
    DashboardState s = collecting(count);
    s.results = results(count, offset);
    s.isAnalysisReady = true;
    s.predictions = predictions();
    for (int i = 0; i < 6; ++i)
        s.histories.insert(strategyNames[i], history(strategyNames[i], std::max(0, count - 10 - i * 3), s.currentSessionId, offset));
    s.lifetime = lifetime();
    return s;
}

// A new shoe has just been detected while 40 hands are held.
inline DashboardState newGame(int count = 40)
{
    DashboardState s = ready(count);
    s.isNewGame = true;
    s.currentSessionId = QStringLiteral("3.0_1765800100000");
    return s;
}

} // namespace tivra::samples
