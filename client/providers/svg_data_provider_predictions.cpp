// The prediction side of the road data provider: the service's next-hand predictions and its
// scored history, filed per strategy for the current session.
#include "providers/prediction_history_manager.hpp"
#include "providers/svg_data_provider.hpp"
#include "services/console.hpp"

namespace tivra {

void SvgDataProvider::_generatePredictions() {
    // While the channel is live the service sends them once computed.
    if (_liveCoversShown() && !_catchingUp) return;
    if (_predictionsInFlight || !_isAnalysisReady || _predictionsVersion >= _roadVersion) return;
    const PredictionTicket ticket{_currentSessionId, _roadVersion, _tableEpoch};
    _predictionsInFlight = true;
    _fetchServicePredictions(ticket, [this, ticket](std::expected<PredictionsAndHistory, QString> reply) {
        _predictionsInFlight = false;
        const bool stale = ticket.tableEpoch != _tableEpoch || ticket.sessionId != _currentSessionId ||
                           ticket.roadVersion <= _predictionsVersion;
        if (stale) {
            _generatePredictions();
            return;
        }
        if (!reply) {
            // No answer: the predictions stay owed and the next poll asks again.
            if (!_predictions.isEmpty()) {
                _predictions.clear();
                emit changed();
            }
            return;
        }
        _applyPredictions(ticket, *reply);
        // The road may have moved on while the request was out.
        _generatePredictions();
    });
}

void SvgDataProvider::_applyPredictions(const PredictionTicket& ticket, const PredictionsAndHistory& reply) {
    const auto& [next, history] = reply;
    if (!history.isEmpty()) {
        consoleLog(QStringLiteral("[TAVEN] Clearing and updating history for session: ") + ticket.sessionId);
        PredictionHistoryManager::clearHistoriesBySession(ticket.sessionId);
        for (const PredictionHistory& record : history) PredictionHistoryManager::saveHistory(record);
        consoleLog(QStringLiteral("[TAVEN] Saved ") + QString::number(history.size()) +
                   QStringLiteral(" history entries for current session"));
    }
    _predictions = next;
    _predictionsVersion = ticket.roadVersion;
    _logPredictionUpdate();
    emit changed();
    // The lifetime records change only when the service scored a hand, which it has by the time it
    // answers the predictions of the road that added it.
    _fetchLifetimeStats();
}

// A reply that cannot be used is logged and answers two empty lists; only a request that got no
// reply at all (refused, reset, timed out) answers an error.
void SvgDataProvider::_fetchServicePredictions(
    PredictionTicket ticket, std::function<void(std::expected<PredictionsAndHistory, QString>)> done) {
    _apiService->fetchPredictions(this, [this, ticket = std::move(ticket), done = std::move(done)](ApiResult reply) {
        auto logError = [](const QString& error) {
            consoleLog(QStringLiteral("[TAVEN] Error fetching predictions: ") + error);
        };
        auto fail = [&](const QString& error) {
            logError(error);
            done(PredictionsAndHistory{});
        };
        if (!reply) {
            logError(reply.error());
            done(std::unexpected(reply.error()));
            return;
        }
        if (reply->statusCode != 200) {
            consoleLog(QStringLiteral("[TAVEN] Prediction server error: ") + QString::number(reply->statusCode));
            done(PredictionsAndHistory{});
            return;
        }
        const auto json = nlohmann::ordered_json::parse(reply->body.toUtf8(), nullptr, false);
        if (json.is_discarded()) return fail(QStringLiteral("the prediction reply is not valid JSON"));
        auto decoded = _decodePredictions(json, ticket.sessionId);
        if (!decoded) return fail(decoded.error());
        done(std::move(*decoded));
    }, _requestTable);
}

std::expected<SvgDataProvider::PredictionsAndHistory, QString>
SvgDataProvider::_decodePredictions(const nlohmann::ordered_json& json, const QString& sessionId) const {
    using Failed = std::unexpected<QString>;
    if (!json.is_object()) return Failed(QStringLiteral("the prediction reply is not a JSON object"));
    const auto next = json.find("nextPredictions");
    if (next == json.end() || !next->is_array()) return Failed(QStringLiteral("\"nextPredictions\" is not an array"));
    const auto history = json.find("history");
    if (history == json.end() || !history->is_array()) return Failed(QStringLiteral("\"history\" is not an array"));

    PredictionsAndHistory result;
    for (const auto& element : *next) {
        auto prediction = Prediction::fromJson(element);
        if (!prediction) return Failed(prediction.error());
        result.first.append(std::move(*prediction));
    }
    // Stamped with the session the request was sent for, not whichever is current now.
    const Timestamp now = _deps.clock->now();
    for (const auto& element : *history) {
        auto record = PredictionHistory::fromJson(element, sessionId, now);
        if (!record) return Failed(record.error());
        result.second.append(std::move(*record));
    }
    return result;
}

// Pushed predictions answer the service's newest road, which the channel sent before them: they are
// the shown road's, once, and only when it has enough hands to be predicted.
void SvgDataProvider::_applyPushedPredictions(const nlohmann::ordered_json& json) {
    if (!_isAnalysisReady || _predictionsVersion >= _roadVersion) return;
    const PredictionTicket ticket{_currentSessionId, _roadVersion, _tableEpoch};
    auto decoded = _decodePredictions(json, ticket.sessionId);
    if (!decoded) {
        consoleLog(QStringLiteral("[TAVEN] Error fetching predictions: ") + decoded.error());
        decoded = PredictionsAndHistory{};
    }
    _applyPredictions(ticket, *decoded);
}

QList<PredictionHistory> SvgDataProvider::generateFullHistoryForStrategy(const QString& strategy) const {
    QList<PredictionHistory> current;
    for (const PredictionHistory& record : PredictionHistoryManager::getHistories(strategy))
        if (record.gameSessionId == _currentSessionId) current.append(record);
    return current;
}

} // namespace tivra
