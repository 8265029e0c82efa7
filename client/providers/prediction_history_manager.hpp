#pragma once

#include "models/prediction_history.hpp"

#include <QList>
#include <QString>

namespace tivra {

// The client's store of scored predictions: one table for the whole run, strategy → records in the
// order they were saved, at most 100 per strategy: those with the highest turn numbers. Never
// written to disk. UI thread only.
class PredictionHistoryManager {
public:
    static constexpr qsizetype maxPerStrategy = 100;

    // The stored list itself; a strategy without one gives an empty list that is not stored.
    static const QList<PredictionHistory>& getHistories(const QString& strategy);
    static void saveHistory(const PredictionHistory& record);
    // Strategies whose lists become empty keep their (empty) lists.
    static void clearHistoriesBySession(const QString& sessionId);
    // Strategy names with a list, in no particular order.
    static QList<QString> strategies();
    // Empties the whole table (tests start from a clean store).
    static void clearAll();
};

} // namespace tivra
