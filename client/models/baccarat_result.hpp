#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace tivra {

// The outcome words the client works with.
namespace outcome {
inline const QString player = QStringLiteral("Player");
inline const QString banker = QStringLiteral("Banker");
inline const QString tie = QStringLiteral("Tie");
inline const QString unknown = QStringLiteral("Unknown");
} // namespace outcome

// One hand as the client keeps it.
struct BaccaratResult {
    QString outcome; // "Player", "Banker", "Tie" or "Unknown"
    QString dataX;
    QString dataY;

    // {"outcome":…,"dataX":…,"dataY":…} in that order; only the local cache uses it.
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const BaccaratResult&, const BaccaratResult&) = default;
};

} // namespace tivra
