#pragma once

#include "models/probabilities.hpp"

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>

namespace tivra {

using Timestamp = std::chrono::system_clock::time_point;

// ISO-8601 local time without a zone, with milliseconds, and microseconds appended when they are
// not zero: "2025-03-01T14:05:09.123" or "2025-03-01T14:05:09.123456".
QString formatLocalTimestamp(Timestamp t);

// One scored prediction of one strategy for one past hand.
struct PredictionHistory {
    QString strategy;
    QString predictedOutcome; // "Player" or "Banker"
    QString actualOutcome;
    Timestamp timestamp;             // when the client built the record
    double predictionProbability{};  // the Player value, whichever side was predicted
    bool isCorrect{};
    std::int64_t turnNumber{};
    QString gameSessionId;
    Probabilities allProbabilities;

    // An element of the service's "history" ("turn", "strategy", "probabilities", "actualOutcome",
    // "isCorrect"), stamped with the given session id and time. Both "Player" and "Banker" must be
    // in the table; equal values predict "Banker".
    static std::expected<PredictionHistory, QString> fromJson(const nlohmann::ordered_json& json,
                                                              const QString& gameSessionId, Timestamp now);

    // The nine members in declaration order.
    nlohmann::ordered_json toJson() const;
};

} // namespace tivra
