// The freshness side of the road data provider: when the service was last reached, when it last read
// the table, and the tie marks it saw beside the road.
#include "providers/svg_data_provider.hpp"
#include "services/console.hpp"

namespace tivra {

Freshness SvgDataProvider::freshness() const {
    Freshness f = freshnessAt(_deps.clock->now(), _startedAt, _lastReachedAt, _reading.lastReadAt);
    f.serviceStopped = _serviceStopped;
    f.stale = f.stale || _serviceStopped;
    return f;
}

void SvgDataProvider::markServiceStopped() {
    if (_serviceStopped) return;
    _serviceStopped = true;
    consoleLog(QStringLiteral("[TAVEN] 서비스가 멈췄습니다"));
    _wasStale = true;
    emit changed();
    emit freshnessChanged();
}

void SvgDataProvider::_forgetTieMarks() {
    _reading.marks.clear();
    _reading.ties = 0;
}

void SvgDataProvider::_reached() {
    _lastReachedAt = _deps.clock->now();
    // A service answers again (one started by hand, say): it is no longer stopped.
    _serviceStopped = false;
}

void SvgDataProvider::_checkFreshness() {
    const bool stale = freshness().stale;
    if (stale != _wasStale) {
        _wasStale = stale;
        consoleLog(stale ? QStringLiteral("[TAVEN] 읽기 멈춤: ") + freshnessText(freshness())
                         : QStringLiteral("[TAVEN] 읽기 재개"));
        emit changed();
    }
    emit freshnessChanged();
}

void SvgDataProvider::_fetchReading() {
    if (_readingInFlight || !_apiService || !_deps.fetchReading) return;
    _readingInFlight = true;
    const quint64 epoch = _tableEpoch;
    _apiService->fetchReading(this, [this, epoch](ApiResult reply) {
        _readingInFlight = false;
        if (epoch != _tableEpoch) return;
        // The road request says why the service cannot be reached; this one only says what it read.
        auto fail = [this](const QString& error) {
            if (error != _lastReadingError) consoleLog(QStringLiteral("[TAVEN] Error fetching the table reading: ") + error);
            _lastReadingError = error;
        };
        if (!reply) return;
        _reached();
        if (reply->statusCode != 200) return fail(QStringLiteral("status ") + QString::number(reply->statusCode));
        const auto json = nlohmann::ordered_json::parse(reply->body.toUtf8(), nullptr, false);
        if (json.is_discarded()) return fail(QStringLiteral("the reading reply is not valid JSON"));
        auto reading = TableReading::fromJson(json);
        if (!reading) return fail(reading.error());
        _lastReadingError.clear();
        // The age is placed on this machine's clock: comparing the service's wall-clock time with
        // ours would make a reading look fresh (or old) by however far the two clocks are apart.
        if (reading->readAge) reading->lastReadAt = _deps.clock->now() - *reading->readAge;
        // The screens show the tie marks, the road's source and the word that the window shows none.
        const bool shownChanged = !_hasReading || reading->marks != _reading.marks ||
                                  reading->source != _reading.source || reading->noRoadWindow != _reading.noRoadWindow;
        _hasReading = true;
        _reading = std::move(*reading);
        _checkFreshness();
        if (shownChanged) emit changed();
    }, _requestTable);
}

} // namespace tivra
