/*
 * Keeps the shown road of a baccarat table up to date and derives the results, the session and the
 * due predictions from it. Roads come in by two ways, the timer through fetchSvgData() and
 * _pollRoad(), or the live channel through _onLiveMessage(); both meet in _applyRoad(), which
 * checks the whole list, decides whether a new shoe began and lets _updateResults() replace the
 * results. _roadVersion and _predictionsVersion, when equal, mean that no predictions are owed.
 * Store clearing runs on _storeWorker, so the memory state changes before the file does.
 */
#include "providers/svg_data_provider.hpp"

#include "providers/prediction_history_manager.hpp"
#include "services/console.hpp"
#include "services/offline_probe.hpp"

#include "roads/road_record.hpp"

#include <QNetworkInformation>

#include <cmath>

namespace tivra {

namespace {

QString num(qint64 n) { return QString::number(n); }

// "54.20" → " 54.20": two decimals, padded on the left to six characters.
QString percentField(double probability) {
    const double percent = probability * 100;
    // QString::number() would write "nan", so the text is set by hand. It is padded like a number:
    // three spaces and NaN.
    const QString text = std::isnan(percent) ? QStringLiteral("NaN") : QString::number(percent, 'f', 2);
    return text.rightJustified(6, QLatin1Char(' '));
}

QString describe(const QString& text, const QString& dataX, const QString& dataY) {
    return text + QStringLiteral(" (") + dataX + QStringLiteral(", ") + dataY + QStringLiteral(")");
}

// Where the platform cannot say (no backend, or an unknown answer), the machine counts as online:
// the service is on this machine anyway.
bool networkInformationSaysOffline() {
    // A static local, so the backend is loaded once, at the first call.
    static const bool loaded =
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    // Without a loaded backend instance() returns null, which counts as online below.
    const auto* info = QNetworkInformation::instance();
    return loaded && info != nullptr && info->reachability() == QNetworkInformation::Reachability::Disconnected;
}

} // namespace

SvgDataProvider::SvgDataProvider(QObject* parent) : SvgDataProvider(Dependencies{}, parent) {}

SvgDataProvider::SvgDataProvider(Dependencies deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {
    // Dependencies left empty are replaced by the real ones. The clock, the store and its worker
    // must exist before _clearAllData() runs further down.
    if (!_deps.clock) _deps.clock = std::make_shared<Clock>();
    _startedAt = _deps.clock->now();
    _store = _deps.store ? _deps.store : std::make_shared<PreferenceStore>();
    _storeWorker = std::make_unique<StoreWorker>(_store);
    _initApiService();
    // Read before the store is cleared, which keeps it.
    if (_deps.fetchTables) {
        // Two levels: the outer value fails when the file cannot be read, which is logged, and the
        // inner one is empty when no choice was saved, which is normal.
        if (auto chosen = _store->getString(chosenTableKey); chosen && *chosen)
            _chosenTable = **chosen;
        else if (!chosen)
            consoleLog(QStringLiteral("[TAVEN] Cannot read the chosen table: ") + chosen.error());
    }
    // Needs _chosenTable already read, because the job takes a copy of it and writes it back after
    // clearing the file.
    _clearAllData();
    _pollTimer.setInterval(_deps.pollInterval);
    connect(&_pollTimer, &QTimer::timeout, this, &SvgDataProvider::fetchSvgData);
    _live = _deps.live;
    // A channel of its own is made when none was passed in, polling is on and TIVRA_NO_LIVE is not
    // "1". A channel that was passed in is used whatever these say.
    if (!_live && _deps.startPolling && _apiService && qEnvironmentVariable("TIVRA_NO_LIVE") != QLatin1String("1")) {
        _ownLive = std::make_unique<LiveChannel>(_apiService->baseUrl(), _apiService->apiKey());
        _live = _ownLive.get();
    }
    if (_live) {
        // The signals are connected before start(), so the first message or state change is not
        // missed.
        connect(_live, &LiveChannel::message, this, &SvgDataProvider::_onLiveMessage);
        connect(_live, &LiveChannel::liveChanged, this, [this](bool live) {
            consoleLog(live ? QStringLiteral("[TAVEN] Live channel connected") : QStringLiteral("[TAVEN] Live channel lost; polling"));
            // The mode may have changed while the channel was down; a new connection asks again.
            if (live) _modeAskedAt.reset();
            // Polled from now on: the next poll asks for what may have been missed.
            if (!live) _generatePredictions();
        });
        _live->start();
    }
    // The timer runs beside a live channel too. Its ticks then check freshness and fetch the
    // reading, and ask for the road again when the channel does not cover it.
    if (_deps.startPolling) _pollTimer.start();
}

// Destroying _storeWorker blocks until the jobs handed to it have run, so pending writes are
// finished first.
SvgDataProvider::~SvgDataProvider() = default;

void SvgDataProvider::_initApiService() { _apiService = _deps.api ? _deps.api : &ApiService::getInstance(); }

bool SvgDataProvider::_isOffline() const {
    // An address the offline probe does not apply to is treated as reachable, whatever the
    // machine's network state. A check passed in through the dependencies replaces the platform's
    // answer.
    if (_apiService != nullptr && !offlineProbeApplies(_apiService->baseUrl())) return false;
    return _deps.isOffline ? _deps.isOffline() : networkInformationSaysOffline();
}

void SvgDataProvider::dispose() {
    _pollTimer.stop();
    if (_live) _live->stop();
    // Replies still on their way may change the state after this, but their changed() reaches no
    // listener.
    disconnect(this, &SvgDataProvider::changed, nullptr, nullptr);
}

qsizetype SvgDataProvider::outcomeCount(const QString& outcomeWord) const {
    // Counts within _results, so hands cut off by maxResults are not included.
    return std::count_if(_results.cbegin(), _results.cend(),
                         [&](const BaccaratResult& r) { return r.outcome == outcomeWord; });
}

void SvgDataProvider::fetchSvgData() {
    // A tick that finds the road request still out looks at the freshness itself: a service that
    // stopped answering must show as such before its request is given up. Otherwise the reply does.
    if (_roadInFlight) {
        _checkFreshness();
        return;
    }
    if (_isOffline()) {
        _checkFreshness();
        // Offline, the results stay on screen but analysis is switched off. changed() is sent on
        // the switch alone, not on each offline tick.
        if (_isAnalysisReady) {
            _isAnalysisReady = false;
            emit changed();
        }
        _endPoll();
        return;
    }
    if (_apiService == nullptr) {
        _failPoll(QStringLiteral("the API client is not available yet"));
        _endPoll();
        return;
    }
    // The table list request carries the road poll as its continuation, so this tick must not
    // start a second one.
    if (_tablesInFlight) {
        _checkFreshness();
        return;
    }
    _fetchTablesMode();
    // The list first: a saved choice is honoured from the first road on, never after a detour.
    if (_deps.fetchTables && !isLive() && _isDue(_tablesAskedAt)) {
        // The road poll is passed on to run after the list, which keeps the two requests apart.
        _fetchTables([this] { _pollRoad(); });
        return;
    }
    _pollRoad();
}

void SvgDataProvider::_pollRoad() {
    // The road is not requested while the channel already delivers the shown table. _catchingUp
    // overrides this after a hello for another table, until a road reply with status 200 arrives.
    if (_liveCoversShown() && !_catchingUp) {
        // An open channel is not an answer: a frozen service keeps its sockets open. The reading's
        // reply (or a pushed message) is what says the service is there.
        _checkFreshness();
        _fetchReading();
        _fetchChipRoads();
        _endPoll();
        return;
    }
    _roadInFlight = true;
    // A copy of the epoch travels with the request; a table switch in the meantime makes the two
    // differ when the reply comes.
    const quint64 epoch = _tableEpoch;
    _apiService->fetchSvgData(this, [this, epoch](ApiResult reply) {
        // Reset before the epoch check, because a dropped reply must also let the next tick send a
        // request.
        _roadInFlight = false;
        // Asked about the table shown before a switch: not this table's road.
        if (epoch != _tableEpoch) {
            _endPoll();
            return;
        }
        // A reply of whatever status shows that the service was reached. The other branch is a
        // request that got no answer, such as one that timed out.
        if (reply) {
            _reached();
            _applyRoadReply(*reply);
        } else {
            _failPoll(reply.error());
        }
        _checkFreshness();
        // After the road, never beside it: one request to the service at a time.
        if (reply) _fetchReading();
        // Predictions still owed (a request that got no answer) are asked for again here.
        _generatePredictions();
        // Another status or no answer leaves the flag set, so the next tick asks for the road
        // again even with the channel open.
        if (reply && reply->statusCode == 200) _catchingUp = false;
        _fetchChipRoads();
        _endPoll();
    }, _requestTable);
}

// Marks the end of a tick's road part; the prediction request it led to may still be out.
void SvgDataProvider::_endPoll() { emit pollFinished(); }

// Records the error and leaves the shown road, the predictions and the session alone. changed() is
// not sent, so a caller sees the old results with a new lastError.
void SvgDataProvider::_failPoll(const QString& error) {
    _lastError = error;
    consoleLog(QStringLiteral("fetchSvgData 예외 발생: ") + error);
}

void SvgDataProvider::_applyRoadReply(const ApiResponse& reply) {
    if (reply.statusCode != 200) {
        _lastError = QStringLiteral("the service answered ") + num(reply.statusCode);
        consoleLog(QStringLiteral("응답 코드: ") + num(reply.statusCode) + QStringLiteral(", 응답 내용: ") + reply.body);
        // Unlike a request without an answer, a bad status resets the state and clears the store.
        // The reset does not touch _lastError, so the text set above stays readable.
        _clearAllData();
        return;
    }

    // With exceptions switched off, a body that does not parse comes back as a discarded value,
    // tested on the next line.
    const auto json = nlohmann::ordered_json::parse(reply.body.toUtf8(), nullptr, false);
    if (json.is_discarded()) return _failPoll(QStringLiteral("the road reply is not valid JSON"));
    _applyRoad(json);
}

void SvgDataProvider::_onLiveMessage(const QByteArray& text) {
    // Called before parsing, so even a malformed message counts as a sign of life from the
    // service.
    _reached();
    // ordered_json keeps members in the order sent, where nlohmann::json would sort them by key;
    // the order of pushed probabilities depends on it.
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return _failPoll(QStringLiteral("a live message is not a JSON object"));
    const std::string type = json.value("type", std::string());
    _noteLiveTable(json);
    const auto table = json.find("table");
    // A message without a table, or with one that is not a string, gets an empty id, and
    // _isShownLive() decides what that means.
    const QString tableId = table != json.end() && table->is_string() ? QString::fromStdString(table->get<std::string>()) : QString();
    if ((type == "hello" || type == "road" || type == "predictions") && !_isShownLive(tableId)) {
        // Another table's: its chip has taken what it shows. A hello on another table leaves the
        // shown one to be asked for.
        if (type == "hello") _catchingUp = true;
        _checkFreshness();
        return;
    }
    if (type == "hello" || type == "road") {
        const auto road = json.find("road");
        if (road == json.end()) return _failPoll(QStringLiteral("a live road message has no road"));
        _applyRoad(*road);
    }
    // Predictions come after the road, because _applyRoad() clears them when a new shoe began; the
    // other way round they would be lost. A hello without predictions is accepted.
    if (type == "hello") {
        const auto predictions = json.find("predictions");
        if (predictions != json.end() && predictions->is_object()) _applyPushedPredictions(*predictions);
    } else if (type == "predictions") {
        _applyPushedPredictions(json);
    }
    _checkFreshness();
}

void SvgDataProvider::_applyRoad(const nlohmann::ordered_json& json) {
    if (!json.is_array()) return _failPoll(QStringLiteral("the road reply is not a JSON array"));
    // The list is built aside first. One bad record rejects the whole road, and the shown one
    // stays as it was.
    Road road;
    road.reserve(static_cast<qsizetype>(json.size()));
    for (const auto& element : json) {
        auto record = SVGData::fromJson(element);
        if (!record) return _failPoll(record.error());
        road.append(std::move(*record));
    }
    _lastError.clear();

    // An empty road is a table waiting for its next shoe. _currentSessionId is kept on purpose of
    // the next road: with _lastSvgData empty that road starts a new session, and the kept id tells
    // which history to clear.
    if (road.isEmpty()) {
        consoleLog(QStringLiteral("[TAVEN] Empty svgDataList received, entering new game wait state"));
        _isAnalysisReady = false;
        _isNewGame = true;
        _results.clear();
        _predictions.clear();
        _forgetTieMarks();
        _lastSvgData.clear();
        _currentResultCount = 0;
        // Both versions move on together, so no predictions are owed for an empty table.
        _predictionsVersion = ++_roadVersion;
        emit changed();
        return;
    }

    if (_isNewGameSession(road)) {
        const QString oldSessionId = _currentSessionId;
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(_deps.clock->now().time_since_epoch()).count();
        // The id joins the first record's dataX and the time in milliseconds: dataX 2 at 5000 ms
        // gives 2_5000. The time tells apart shoes that start with the same dataX.
        _currentSessionId = road.first().dataX + QStringLiteral("_") + num(millis);
        consoleLog(QStringLiteral("[TAVEN] New game session detected"));
        consoleLog(QStringLiteral("[TAVEN] Session changed from: ") + oldSessionId + QStringLiteral(" to: ") +
                   _currentSessionId);
        // There is no old id for the first road after a start or a reset, hence nothing to clear.
        if (!oldSessionId.isEmpty()) {
            consoleLog(QStringLiteral("[TAVEN] Clearing history for old session: ") + oldSessionId);
            PredictionHistoryManager::clearHistoriesBySession(oldSessionId);
        }
        // They were the old shoe's; so are the tie marks, until the next reading gives this shoe's.
        _predictions.clear();
        _forgetTieMarks();
    }

    // Whatever makes a new session (no previous road, a shorter one or another first record) also
    // counts as changed data, so _updateResults() sends changed() for the predictions cleared
    // above.
    if (_updateResults(road)) _generatePredictions();
    _saveCache();
}

bool SvgDataProvider::_isNewGameSession(const Road& road) const {
    // True for the first road after a start, a reset or an empty road.
    if (_lastSvgData.isEmpty()) {
        consoleLog(QStringLiteral("[TAVEN] _isNewGameSession: _lastSvgData is empty -> new session"));
        return true;
    }
    // A drop of up to five hands is taken as a correction within the same shoe. From 12 hands, 7
    // stays in the session (7 + 5 is not below 12), while 6 starts a new one.
    if (road.size() + 5 < _lastSvgData.size()) {
        consoleLog(QStringLiteral("[TAVEN] _isNewGameSession: Data count decreased from ") + num(_lastSvgData.size()) +
                   QStringLiteral(" to ") + num(road.size()) + QStringLiteral(" -> new session"));
        return true;
    }
    if (!road.isEmpty() && road.first().dataX != _lastSvgData.first().dataX) {
        consoleLog(QStringLiteral("[TAVEN] _isNewGameSession: First item dataX changed from ") +
                   _lastSvgData.first().dataX + QStringLiteral(" to ") + road.first().dataX +
                   QStringLiteral(" -> new session"));
        return true;
    }
    return false;
}

// Tests from cheap to full: the length, the last record, then each record. The order also picks
// the log text, so a replaced last hand is reported as a new result and not as a change at an
// index.
bool SvgDataProvider::_hasDataChanged(const Road& road) const {
    const Road& old = _lastSvgData;
    if (road.size() != old.size()) {
        consoleLog(QStringLiteral("데이터 길이 변경 감지: 이전=") + num(old.size()) + QStringLiteral(", 새로운=") +
                   num(road.size()));
        return true;
    }
    if (!road.isEmpty() && !old.isEmpty()) {
        const SVGData& was = old.last();
        const SVGData& now = road.last();
        // The type is not compared here; a last record that differs in type alone is found by the
        // loop below.
        if (was.dataX != now.dataX || was.dataY != now.dataY || was.text != now.text) {
            consoleLog(QStringLiteral("새로운 결과 감지:"));
            consoleLog(QStringLiteral("  이전 마지막: ") + describe(was.text, was.dataX, was.dataY));
            consoleLog(QStringLiteral("  새로운 마지막: ") + describe(now.text, now.dataX, now.dataY));
            return true;
        }
    }
    // The lengths are equal at this point, so the index is valid in both lists.
    for (qsizetype i = 0; i < road.size(); ++i) {
        const SVGData& was = old[i];
        const SVGData& now = road[i];
        if (was.dataX != now.dataX || was.dataY != now.dataY || was.text != now.text || was.type != now.type) {
            consoleLog(QStringLiteral("데이터 변경 감지 (인덱스 ") + num(i) + QStringLiteral("):"));
            consoleLog(QStringLiteral("  이전: ") + describe(was.text, was.dataX, was.dataY));
            consoleLog(QStringLiteral("  새로운: ") + describe(now.text, now.dataX, now.dataY));
            return true;
        }
    }
    return false;
}

QString SvgDataProvider::_mapSvgDataToOutcome(const SVGData& record) {
    // The service's rule, so that the hands shown are the hands it scored.
    switch (orvane::roads::recordOutcome(record.text.toStdString(), record.type.toStdString())) {
    case orvane::roads::RecordOutcome::Player: return outcome::player;
    case orvane::roads::RecordOutcome::Banker: return outcome::banker;
    case orvane::roads::RecordOutcome::Tie: return outcome::tie;
    case orvane::roads::RecordOutcome::None: break;
    }
    // A record without a recognised outcome stays in the results as unknown, so it still counts as
    // a hand, but the recent sequence skips it.
    return outcome::unknown;
}

bool SvgDataProvider::_updateResults(const Road& road) {
    // Returning false tells the caller that nothing changed, and it then asks for no predictions.
    if (road.isEmpty() || !_hasDataChanged(road)) return false;
    consoleLog(QStringLiteral("\n[새로운 게임 결과 감지] ") + QString(42, QLatin1Char('=')));
    consoleLog(QStringLiteral("이전 결과 수: ") + num(_results.size()));
    consoleLog(QStringLiteral("현재 세션 ID: ") + _currentSessionId);

    // The full road is kept here, while _results is cut below; the session check needs the true
    // first record and the true length.
    _lastSvgData = road;
    _currentResultCount = static_cast<int>(road.size());
    consoleLog(QStringLiteral("새로운 결과 수: ") + num(_currentResultCount));

    QList<BaccaratResult> fresh;
    fresh.reserve(road.size());
    for (const SVGData& record : road) fresh.append({_mapSvgDataToOutcome(record), record.dataX, record.dataY});

    // Must come before _results is replaced. After a reset or an empty road _results is empty, so
    // this is false even though a new session was just opened.
    const bool startsNewGame = !_results.isEmpty() && !fresh.isEmpty() && _results.first().dataX != fresh.first().dataX;
    if (startsNewGame) {
        const BaccaratResult& lastOld = _results.last();
        const BaccaratResult& firstNew = fresh.first();
        consoleLog(QStringLiteral("새로운 게임 시작 감지!"));
        consoleLog(QStringLiteral("이전 게임 마지막 결과: ") + describe(lastOld.outcome, lastOld.dataX, lastOld.dataY));
        consoleLog(QStringLiteral("새 게임 첫 결과: ") + describe(firstNew.outcome, firstNew.dataX, firstNew.dataY));
    }

    // Cuts at the front, so the newest hands stay: with three hands too many, the first three go.
    if (fresh.size() > maxResults) fresh.remove(0, fresh.size() - maxResults);
    _results = std::move(fresh);
    consoleLog(QStringLiteral("업데이트된 결과 수: ") + num(_results.size()));

    _isAnalysisReady = _results.size() >= analysisThreshold;
    _isNewGame = startsNewGame;

    // Moves the road ahead of _predictionsVersion, which marks its predictions as owed.
    ++_roadVersion;
    if (!_isAnalysisReady) {
        // Nothing to ask the service: the update is complete now.
        _predictions.clear();
        // Makes the versions equal again, so that later ticks do not ask for predictions this
        // short road cannot have.
        _predictionsVersion = _roadVersion;
        _logPredictionUpdate();
        _fetchLifetimeStats();
    }
    // Sent before the caller asks for predictions, so listeners see the new road without waiting
    // for the prediction reply.
    emit changed();
    return true;
}

void SvgDataProvider::_logPredictionUpdate() const {
    const auto last = _lastNonTieOutcome();
    const auto counts = _recentCounts();
    const QString sequence = _recentSequenceString();
    // A road with no Player or Banker hand logs "-" as its last outcome.
    consoleLog(QStringLiteral("[TAVEN][SUMMARY] Last: ") + last.value_or(QStringLiteral("-")) +
               QStringLiteral(" | Recent5 -> P:") + num(counts.value(QStringLiteral("P"))) + QStringLiteral(", B:") +
               num(counts.value(QStringLiteral("B"))) + QStringLiteral(" | Seq: ") + sequence);
    for (const Prediction& p : _predictions) {
        // A probability missing from the reply is logged as 0, so a strategy with Player 0.25
        // alone reads 25.00% against 0.00%.
        consoleLog(QStringLiteral("[TAVEN][PREDICT_UPDATE] Next game - ") + p.strategy + QStringLiteral(": Player ") +
                   percentField(p.probabilities.value(outcome::player).value_or(0)) + QStringLiteral("%, Banker ") +
                   percentField(p.probabilities.value(outcome::banker).value_or(0)) + QStringLiteral("% | Seq: ") +
                   sequence);
    }
    consoleLog(QStringLiteral("예측 업데이트 완료: ") + num(_predictions.size()) + QStringLiteral("개 전략"));
    consoleLog(QString(59, QLatin1Char('=')) + QLatin1Char('\n'));
}

std::optional<QString> SvgDataProvider::_lastNonTieOutcome() const {
    // Walks back from the newest hand and passes over ties and unknown records.
    for (auto it = _results.crbegin(); it != _results.crend(); ++it)
        if (it->outcome == outcome::player || it->outcome == outcome::banker) return it->outcome;
    return std::nullopt;
}

namespace {

// The newest five Player or Banker outcomes, oldest first.
QList<QString> recentFive(const QList<BaccaratResult>& results) {
    QList<QString> recent;
    // Ties and unknown hands do not use up one of the five places, and prepending turns the
    // backward walk into oldest-first order. Player, Tie, Banker gives two entries, not three.
    for (auto it = results.crbegin(); it != results.crend() && recent.size() < 5; ++it)
        if (it->outcome == outcome::player || it->outcome == outcome::banker) recent.prepend(it->outcome);
    return recent;
}

} // namespace

QMap<QString, int> SvgDataProvider::_recentCounts() const {
    // Both letters start at 0, so the summary shows a count even for a side that did not win. The
    // sum is at most five.
    QMap<QString, int> counts{{QStringLiteral("P"), 0}, {QStringLiteral("B"), 0}};
    for (const QString& o : recentFive(_results)) ++counts[o == outcome::player ? QStringLiteral("P") : QStringLiteral("B")];
    return counts;
}

QString SvgDataProvider::_recentSequenceString() const {
    // Fewer than five decided hands give a shorter text, and none gives an empty one.
    QStringList letters;
    for (const QString& o : recentFive(_results))
        letters.append(o == outcome::player ? QStringLiteral("P") : QStringLiteral("B"));
    return letters.join(QLatin1Char(','));
}

// The state is reset at once and the store cleared on the worker's thread, after the writes
// handed to it before; a store that cannot be cleared is logged and leaves the state reset.
void SvgDataProvider::_clearAllData() {
    // A plain pointer to the store that _store keeps alive; it owns nothing.
    _prefs = _store.get();
    // The table choice is the user's, not a copy of the service's state: it stays.
    _storeWorker->run(
        this,
        [chosen = _chosenTable](PreferenceStore& store) -> std::expected<void, QString> {
            // The choice is written back in the same job, so no other job can run between the
            // clearing and the rewrite. A failed clear is returned as it is, without trying to
            // write.
            auto cleared = store.clear();
            if (!cleared || chosen.isEmpty()) return cleared;
            return store.setString(chosenTableKey, chosen);
        },
        [](const std::expected<void, QString>& cleared) {
            // Runs later on this object's thread, after the memory state below has long been
            // reset.
            if (cleared)
                consoleLog(QStringLiteral("All data cleared: cache and memory initialized"));
            else
                consoleLog(QStringLiteral("Error clearing all data: ") + cleared.error());
        });
    _forgetShownRoad();
    _cacheRetryCount = 0;
    emit changed();
}

// Resets the memory state alone: it sends no signal and leaves the store and _lastError to the
// caller. Unlike the empty road in _applyRoad(), it also drops the session id and sets _isNewGame
// to false.
void SvgDataProvider::_forgetShownRoad() {
    _results.clear();
    _predictions.clear();
    _lastSvgData.clear();
    _isAnalysisReady = false;
    _isNewGame = false;
    _currentSessionId.clear();
    _currentResultCount = 0;
    _cachedContent.reset();
    // Nothing is owed for the emptied road, and a version noted before the reset no longer equals
    // the current one.
    _predictionsVersion = ++_roadVersion;
}

} // namespace tivra
