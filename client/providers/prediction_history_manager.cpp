#include "providers/prediction_history_manager.hpp"

#include <QHash>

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
    if (list.size() > maxPerStrategy) list.remove(0, list.size() - maxPerStrategy);
}

void PredictionHistoryManager::clearHistoriesBySession(const QString& sessionId) {
    for (auto& list : histories())
        list.removeIf([&](const PredictionHistory& record) { return record.gameSessionId == sessionId; });
}

QList<QString> PredictionHistoryManager::strategies() { return histories().keys(); }

void PredictionHistoryManager::clearAll() { histories().clear(); }

} // namespace tivra
