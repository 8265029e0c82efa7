#include "providers/prediction_history_manager.hpp"

#include <QHash>

#include <algorithm>

namespace tivra {

namespace {

QHash<QString, QList<PredictionHistory>>& histories() {
    static QHash<QString, QList<PredictionHistory>> table;
    return table;
}

} // namespace

const QList<PredictionHistory>& PredictionHistoryManager::getHistories(const QString& strategy) {
    static const QList<PredictionHistory> none;
    auto it = histories().constFind(strategy);
    return it == histories().cend() ? none : *it;
}

void PredictionHistoryManager::saveHistory(const PredictionHistory& record) {
    auto& list = histories()[record.strategy];
    list.append(record);
    // The service sends its history newest first, so dropping the record saved first would keep
    // the oldest turns; the lowest turn goes instead (the one saved first among equals).
    if (list.size() > maxPerStrategy) {
        const auto lowest = std::min_element(list.cbegin(), list.cend(), [](const auto& a, const auto& b) {
            return a.turnNumber < b.turnNumber;
        });
        list.erase(lowest);
    }
}

void PredictionHistoryManager::clearHistoriesBySession(const QString& sessionId) {
    for (auto& list : histories())
        list.removeIf([&](const PredictionHistory& record) { return record.gameSessionId == sessionId; });
}

QList<QString> PredictionHistoryManager::strategies() { return histories().keys(); }

void PredictionHistoryManager::clearAll() { histories().clear(); }

} // namespace tivra
