#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>

namespace tivra {

// One record's predictions and hits on one archived shoe, as the service counted them.
struct ShoeRecordLine {
    QString strategy;
    qint64 predictions = 0;
    qint64 hits = 0;
    friend bool operator==(const ShoeRecordLine&, const ShoeRecordLine&) = default;
};

// A line of /api/shoes.
struct PastShoeSummary {
    qint64 id = 0;
    QString table;
    QString started;  // UTC, "2026-12-15T14:05:09Z"
    QString lastSeen; // the same form
    qint64 hands = 0, player = 0, banker = 0;
    std::optional<qint64> ties; // none for a shoe kept before ties were
    QList<ShoeRecordLine> strategies;
    ShoeRecordLine overall, alwaysBanker;
    friend bool operator==(const PastShoeSummary&, const PastShoeSummary&) = default;
    static std::expected<PastShoeSummary, QString> fromJson(const nlohmann::ordered_json& json);
};

// A page of /api/shoes, newest first.
struct PastShoePage {
    qint64 page = 1, perPage = 0, total = 0;
    QList<PastShoeSummary> shoes;
    static std::expected<PastShoePage, QString> fromJson(const nlohmann::ordered_json& json);
};

struct TurnPrediction {
    QString strategy;
    double player = 0; // the Player probability
    QString predicted; // "Player" or "Banker"
    bool correct = false;
    friend bool operator==(const TurnPrediction&, const TurnPrediction&) = default;
};

// A scored hand of an archived shoe: what each strategy predicted for it, and the overall pick when the
// card showed a side.
struct PastTurn {
    qint64 turn = 0; // 1-based number of the hand in the shoe
    QString actual;
    QList<TurnPrediction> predictions;
    std::optional<TurnPrediction> overall;
    friend bool operator==(const PastTurn&, const PastTurn&) = default;
};

// /api/shoes/<id>.
struct PastShoe {
    PastShoeSummary summary;
    QStringList outcomes; // "Player" or "Banker", in the order dealt
    // The same with a "Tie" for every tie where it was dealt; empty when tiesKnown is false (a shoe
    // kept before ties were).
    QStringList dealt;
    bool tiesKnown = false;
    QList<PastTurn> turns;
    static std::expected<PastShoe, QString> fromJson(const nlohmann::ordered_json& json);

    // What was dealt up to hand `hand` (1-based) and the ties after it, before the next hand; only the
    // hands when the ties are not known.
    QStringList dealtThrough(qint64 hand) const;

    // The scored turn of hand `hand` (1-based); none before scoring began.
    const PastTurn* turnOf(qint64 hand) const;
};

} // namespace tivra
