#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>

namespace tivra {

// One strategy's record over every archived shoe, as /api/stats gives it.
struct LifetimeRecord {
    QString strategy;
    qint64 predictions = 0;
    qint64 hits = 0;
    // Hit rate and its 95 % interval; absent while there are no predictions.
    std::optional<double> hitRate;
    double low = 0;
    double high = 0;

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

enum class Verdict { NoRecord, NoEdge, Better, Worse };

// Where the always-Banker rate lies against the record's interval: inside it the strategy has shown
// no edge; below the whole interval it has done better so far, above it worse.
Verdict verdictOf(const LifetimeRecord& record, const LifetimeRecord& alwaysBanker);

} // namespace tivra
