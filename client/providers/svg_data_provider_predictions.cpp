// The prediction side of the road data provider: the service's next-hand predictions and its
// scored history, filed per strategy for the current session.
#include "providers/prediction_history_manager.hpp"
#include "providers/svg_data_provider.hpp"
#include "services/console.hpp"

namespace tivra {

void SvgDataProvider::_generatePredictions(std::function<void(QList<Prediction>)> done) {
    if (!_isAnalysisReady) {
        done({});
        return;
    }
    _fetchServicePredictions([this, done = std::move(done)](PredictionsAndHistory reply) {
        auto& [next, history] = reply;
        if (!history.isEmpty()) {
            consoleLog(QStringLiteral("[TAVEN] Clearing and updating history for session: ") + _currentSessionId);
            PredictionHistoryManager::clearHistoriesBySession(_currentSessionId);
            for (const PredictionHistory& record : history) PredictionHistoryManager::saveHistory(record);
            consoleLog(QStringLiteral("[TAVEN] Saved ") + QString::number(history.size()) +
                       QStringLiteral(" history entries for current session"));
        }
        done(std::move(next));
    });
}

void SvgDataProvider::_fetchServicePredictions(std::function<void(PredictionsAndHistory)> done) {
    _apiService->fetchPredictions(this, [this, done = std::move(done)](ApiResult reply) {
        auto fail = [&](const QString& error) {
            consoleLog(QStringLiteral("[TAVEN] Error fetching predictions: ") + error);
            done({});
        };
        if (!reply) return fail(reply.error());
        if (reply->statusCode != 200) {
            consoleLog(QStringLiteral("[TAVEN] Prediction server error: ") + QString::number(reply->statusCode));
            done({});
            return;
        }
        const auto json = nlohmann::ordered_json::parse(reply->body.toUtf8(), nullptr, false);
        if (json.is_discarded()) return fail(QStringLiteral("the prediction reply is not valid JSON"));
        if (!json.is_object()) return fail(QStringLiteral("the prediction reply is not a JSON object"));
        const auto next = json.find("nextPredictions");
        if (next == json.end() || !next->is_array()) return fail(QStringLiteral("\"nextPredictions\" is not an array"));
        const auto history = json.find("history");
        if (history == json.end() || !history->is_array()) return fail(QStringLiteral("\"history\" is not an array"));

        PredictionsAndHistory result;
        for (const auto& element : *next) {
            auto prediction = Prediction::fromJson(element);
            if (!prediction) return fail(prediction.error());
            result.first.append(std::move(*prediction));
        }
        const Timestamp now = _deps.clock->now();
        for (const auto& element : *history) {
            auto record = PredictionHistory::fromJson(element, _currentSessionId, now);
            if (!record) return fail(record.error());
            result.second.append(std::move(*record));
        }
        done(std::move(result));
    });
}

QList<PredictionHistory> SvgDataProvider::generateFullHistoryForStrategy(const QString& strategy) const {
    QList<PredictionHistory> current;
    for (const PredictionHistory& record : PredictionHistoryManager::getHistories(strategy))
        if (record.gameSessionId == _currentSessionId) current.append(record);
    return current;
}

} // namespace tivra
