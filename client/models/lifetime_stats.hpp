#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>

namespace tivra {

enum class Verdict { NoRecord, TooFew, NoEdge, Better, Worse };

// The service's judgement of a record against always betting Banker on the same turns: the
// difference of the hit rates, its interval and the verdict. The dashboard shows it as given.
struct VersusBanker {
    std::optional<double> difference; // absent while there are no predictions
    double low = 0;
    double high = 0;
    Verdict verdict = Verdict::NoRecord; // NoRecord when the service gave none

    static std::expected<VersusBanker, QString> fromJson(const nlohmann::ordered_json& json);
};

// One strategy's record over every archived shoe, as /api/stats gives it.
struct LifetimeRecord {
    QString strategy;
    qint64 predictions = 0;
    qint64 hits = 0;
    // Hit rate and its 95 % interval; absent while there are no predictions.
    std::optional<double> hitRate;
    double low = 0;
    double high = 0;
    VersusBanker versusBanker;

    static std::expected<LifetimeRecord, QString> fromJson(const nlohmann::ordered_json& json);
};

// How the service's archive is writing: "ok", "retrying" (writes fail and are tried again) or "off".
struct ArchiveHealth {
    QString state = QStringLiteral("ok");
    qint64 pendingTurns = 0;
    QString lastError;
};

struct LifetimeStats {
    qint64 shoes = 0;
    qint64 hands = 0;
    QList<LifetimeRecord> strategies;
    LifetimeRecord overall;
    LifetimeRecord alwaysBanker;
    ArchiveHealth archive;

    static std::expected<LifetimeStats, QString> fromJson(const nlohmann::ordered_json& json);
    // The record of a strategy by its display name.
    const LifetimeRecord* find(const QString& strategy) const;
};

// The verdict to show: none without predictions, too few below the turns a verdict needs,
// otherwise the service's.
Verdict verdictOf(const LifetimeRecord& record);

} // namespace tivra
