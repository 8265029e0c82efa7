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
    // What the verdicts of this view mean, in one line; empty from a service that sends none.
    QString verdictMeaning;
    // Whether this view's dealt hands look like fair dealing: the service's line, and whether a test
    // departs; empty from a service that sends none.
    QString fairnessLine;
    bool fairnessDeparts = false;

    static std::expected<LifetimeStats, QString> fromJson(const nlohmann::ordered_json& json);
    // The record of a strategy by its display name.
    const LifetimeRecord* find(const QString& strategy) const;
};

// The verdict to show: none without predictions or from a service that gave none, otherwise the
// service's (which says itself when there are too few turns for one).
Verdict verdictOf(const LifetimeRecord& record);

} // namespace tivra
