// The table side of the road data provider: the tables the service reads, the one shown (the user's
// pick, kept across starts, or the one in focus), the roads of the others for their chips, and the
// service's reading mode.
#include "providers/prediction_history_manager.hpp"
#include "providers/svg_data_provider.hpp"
#include "services/console.hpp"

namespace tivra {

namespace {

const QString allMode = QStringLiteral("all");
const QString newestMode = QStringLiteral("newest");

QString statusText(const ApiResponse& reply) {
    return QStringLiteral("status ") + QString::number(reply.statusCode);
}

} // namespace

bool SvgDataProvider::_isDue(const std::optional<Timestamp>& askedAt) const {
    return !askedAt || _deps.clock->now() - *askedAt >= _deps.tablesInterval;
}

QString SvgDataProvider::_roadLetters(const Road& road) {
    QString letters;
    letters.reserve(road.size());
    for (const SVGData& record : road) {
        const QString outcome = _mapSvgDataToOutcome(record);
        if (outcome == outcome::player) letters += QLatin1Char('P');
        else if (outcome == outcome::banker) letters += QLatin1Char('B');
    }
    return letters;
}

QString SvgDataProvider::tableRoad(const QString& id) const {
    if (id.isEmpty() || id != _shownTable) return _chipRoads.value(id);
    QString letters;
    letters.reserve(_results.size());
    for (const BaccaratResult& r : _results) {
        if (r.outcome == outcome::player) letters += QLatin1Char('P');
        else if (r.outcome == outcome::banker) letters += QLatin1Char('B');
    }
    return letters;
}

bool SvgDataProvider::_liveCoversShown() const {
    if (!isLive()) return false;
    if (_requestTable.isEmpty()) return true;
    // In the mode of one table only the focused one is pushed; in "all" every table is.
    return _requestTable == _focusedTable || _tablesMode == allMode;
}

bool SvgDataProvider::_isShownLive(const QString& table) const {
    // A message without a table comes from a service that reads one table: the focused one.
    if (table.isEmpty()) return _requestTable.isEmpty();
    if (!_requestTable.isEmpty()) return table == _requestTable;
    if (_tablesMode == allMode) return _focusedTable.isEmpty() || table == _focusedTable;
    // One table read at a time: its road is the one shown, whichever window it came from, as always.
    return true;
}

void SvgDataProvider::_noteLiveTable(const nlohmann::ordered_json& json) {
    const std::string type = json.value("type", std::string());
    const auto table = json.find("table");
    const QString id = table != json.end() && table->is_string() ? QString::fromStdString(table->get<std::string>()) : QString();
    if (type == "hello" && !id.isEmpty()) _focusedTable = id;
    if (type == "hello" || type == "road") {
        const auto road = json.find("road");
        if (!id.isEmpty() && road != json.end() && road->is_array()) {
            Road records;
            for (const auto& element : *road) {
                auto record = SVGData::fromJson(element);
                if (!record) return; // the road path says what is wrong with it
                records.append(std::move(*record));
            }
            _chipRoads.insert(id, _roadLetters(records));
            if (id != _shownTable) emit changed();
        }
    }
    const auto tables = json.find("tables");
    if ((type == "hello" || type == "tables") && tables != json.end()) {
        auto list = tableListFromJson(*tables);
        if (!list) {
            if (list.error() != _lastTablesError) consoleLog(QStringLiteral("[TAVEN] Error reading the table list: ") + list.error());
            _lastTablesError = list.error();
            return;
        }
        _lastTablesError.clear();
        _applyTables(std::move(*list));
    }
}

void SvgDataProvider::_applyTables(QList<TableInfo> tables) {
    QString focused = _focusedTable;
    for (const TableInfo& t : tables)
        if (t.focused) focused = t.id;
    const bool changedList = tables != _tables || focused != _focusedTable;
    _tables = std::move(tables);
    _focusedTable = focused;
    const auto listed = [this](const QString& id) {
        return std::any_of(_tables.cbegin(), _tables.cend(), [&](const TableInfo& t) { return t.id == id; });
    };
    _chipRoads.removeIf([&](const auto& entry) { return !listed(entry.key()); });
    _chipRoadAskedAt.removeIf([&](const auto& entry) { return !listed(entry.key()); });
    _resolveShownTable();
    if (changedList) emit changed();
}

void SvgDataProvider::_resolveShownTable() {
    const bool listed = !_chosenTable.isEmpty() && std::any_of(_tables.cbegin(), _tables.cend(), [&](const TableInfo& t) {
        return t.id == _chosenTable;
    });
    const QString request = listed ? _chosenTable : QString();
    const QString shown = request.isEmpty() ? _focusedTable : request;
    if (request == _requestTable && shown == _shownTable) return;
    const bool otherTable = !_shownTable.isEmpty() && !shown.isEmpty() && shown != _shownTable;
    // Following the focus while one table is read, a new focus is the window that replaced the last;
    // the road's own new-shoe rule has always taken that.
    const bool replacedWindow = request.isEmpty() && _requestTable.isEmpty() && _tablesMode != allMode;
    if (otherTable && !replacedWindow) return _switchTable(request, shown);
    _requestTable = request;
    _shownTable = shown;
}

void SvgDataProvider::chooseTable(const QString& id) {
    if (id.isEmpty() || id == _chosenTable) return;
    _chosenTable = id;
    consoleLog(QStringLiteral("[TAVEN] Table chosen: ") + id);
    _storeWorker->run(
        this, [id](PreferenceStore& store) { return store.setString(chosenTableKey, id); },
        [](const std::expected<void, QString>& saved) {
            if (!saved) consoleLog(QStringLiteral("[TAVEN] Cannot save the chosen table: ") + saved.error());
        });
    _resolveShownTable();
}

// Nothing of the table shown before may stay: its hands, its predictions and its session are dropped
// here, and replies still out for it are recognised by the table count and dropped on arrival. The
// first road of the new table then starts a session of its own without a new-shoe alarm (there is no
// road before it), and the cache is written afresh from it.
void SvgDataProvider::_switchTable(const QString& requestTable, const QString& shown) {
    consoleLog(QStringLiteral("[TAVEN] Showing table: ") + shown);
    ++_tableEpoch;
    _requestTable = requestTable;
    _shownTable = shown;
    _catchingUp = true;
    if (!_currentSessionId.isEmpty()) PredictionHistoryManager::clearHistoriesBySession(_currentSessionId);
    _forgetShownRoad();
    _reading = TableReading{};
    _lifetimeStats.reset();
    emit changed();
    if (_deps.startPolling) QTimer::singleShot(0, this, &SvgDataProvider::fetchSvgData);
}

void SvgDataProvider::_fetchTables(std::function<void()> then) {
    _tablesInFlight = true;
    _tablesAskedAt = _deps.clock->now();
    const quint64 epoch = _tableEpoch;
    _apiService->fetchTables(this, [this, then = std::move(then), epoch](ApiResult reply) {
        _tablesInFlight = false;
        // A service without the list (an older one) is said once; a failure to reach the service is
        // the road request's to say.
        auto fail = [this](const QString& error) {
            if (error != _lastTablesError) consoleLog(QStringLiteral("[TAVEN] Error fetching the table list: ") + error);
            _lastTablesError = error;
        };
        if (!reply) {
            then();
            return;
        }
        if (reply->statusCode != 200) {
            fail(statusText(*reply));
        } else if (const auto json = nlohmann::ordered_json::parse(reply->body.toUtf8(), nullptr, false); json.is_discarded()) {
            fail(QStringLiteral("the table list is not valid JSON"));
        } else if (auto list = tableListFromJson(json); !list) {
            fail(list.error());
        } else {
            _lastTablesError.clear();
            if (epoch == _tableEpoch) _applyTables(std::move(*list));
        }
        then();
    });
}

void SvgDataProvider::_fetchTablesMode() {
    if (!_deps.fetchTables || _modeInFlight || _modeChanging || !_apiService) return;
    // While the channel is live, once per connection; otherwise with the table list.
    if (isLive() ? _modeAskedAt.has_value() : !_isDue(_modeAskedAt)) return;
    _modeInFlight = true;
    _modeAskedAt = _deps.clock->now();
    _apiService->fetchTablesMode(this, [this](ApiResult reply) {
        _modeInFlight = false;
        if (!reply || _modeChanging) return;
        auto fail = [this](const QString& error) {
            if (error != _lastModeError) consoleLog(QStringLiteral("[TAVEN] Error fetching the reading mode: ") + error);
            _lastModeError = error;
        };
        // A service without the setting offers no switch; the table list has said it is an older one.
        // Such a service answers 404, or its table page, which it gives for any path it does not know.
        const auto json = nlohmann::ordered_json::parse(reply->body.toUtf8(), nullptr, false);
        if (reply->statusCode == 404 || (reply->statusCode == 200 && json.is_discarded())) {
            if (_tablesMode) {
                _tablesMode.reset();
                emit changed();
            }
            return;
        }
        if (reply->statusCode != 200) return fail(statusText(*reply));
        const auto mode = json.is_object() ? json.find("tables") : json.end();
        if (!json.is_object() || mode == json.end() || !mode->is_string() ||
            (mode->get<std::string>() != "newest" && mode->get<std::string>() != "all"))
            return fail(QStringLiteral("the reply is not a reading mode"));
        _lastModeError.clear();
        const QString read = QString::fromStdString(mode->get<std::string>());
        if (read == _tablesMode) return;
        _tablesMode = read;
        _resolveShownTable();
        emit changed();
    });
}

void SvgDataProvider::setTablesMode(const QString& mode) {
    if (_modeChanging || !_apiService || (mode != allMode && mode != newestMode)) return;
    _modeChanging = true;
    _tablesModeError.clear();
    emit changed();
    _apiService->putTablesMode(mode, this, [this, mode](ApiResult reply) {
        _modeChanging = false;
        auto fail = [this, &mode](const QString& reason) {
            _tablesModeError = reason;
            consoleLog(QStringLiteral("[TAVEN] Cannot set the reading mode to %1: %2").arg(mode, reason));
            emit changed();
        };
        if (!reply) return fail(reply.error());
        if (reply->statusCode != 200) {
            const QString body = reply->body.trimmed();
            return fail(QStringLiteral("the service answered ") + QString::number(reply->statusCode) +
                        (body.isEmpty() ? QString() : QStringLiteral(": ") + body));
        }
        const auto json = nlohmann::ordered_json::parse(reply->body.toUtf8(), nullptr, false);
        const auto taken = json.is_object() ? json.find("tables") : json.end();
        if (json.is_discarded() || !json.is_object() || taken == json.end() || !taken->is_string() ||
            taken->get<std::string>() != mode.toStdString())
            return fail(QStringLiteral("the service did not take the mode"));
        _tablesMode = mode;
        _modeAskedAt = _deps.clock->now();
        consoleLog(QStringLiteral("[TAVEN] Reading mode: ") + mode);
        _resolveShownTable();
        emit changed();
    });
}

void SvgDataProvider::_fetchChipRoads() {
    if (!_deps.fetchTables || _chipRoadsInFlight || !_apiService) return;
    QStringList pending;
    for (const TableInfo& t : _tables) {
        if (t.id == _shownTable) continue;
        // The channel brings the changes of a table once its road is known; a closed table's road
        // changes no more.
        const bool known = _chipRoads.contains(t.id);
        if (known && (isLive() || t.isClosed())) continue;
        const auto asked = _chipRoadAskedAt.constFind(t.id);
        if (!_isDue(asked == _chipRoadAskedAt.cend() ? std::nullopt : std::optional<Timestamp>(*asked))) continue;
        pending.append(t.id);
    }
    if (pending.isEmpty()) return;
    _chipRoadsInFlight = true;
    _fetchNextChipRoad(std::move(pending));
}

// One at a time: the chips are a glance, not worth a burst of requests.
void SvgDataProvider::_fetchNextChipRoad(QStringList pending) {
    if (pending.isEmpty()) {
        _chipRoadsInFlight = false;
        return;
    }
    const QString id = pending.takeFirst();
    _chipRoadAskedAt.insert(id, _deps.clock->now());
    _apiService->fetchSvgData(this, [this, id, pending = std::move(pending)](ApiResult reply) {
        // A chip keeps its last road when a request fails; the shown table's road says what is wrong.
        if (reply && reply->statusCode == 200 && id != _shownTable) {
            const auto json = nlohmann::ordered_json::parse(reply->body.toUtf8(), nullptr, false);
            Road road;
            bool valid = json.is_array();
            for (const auto& element : valid ? json : nlohmann::ordered_json::array()) {
                auto record = SVGData::fromJson(element);
                if (!record) {
                    valid = false;
                    break;
                }
                road.append(std::move(*record));
            }
            const QString letters = _roadLetters(road);
            const bool listed = std::any_of(_tables.cbegin(), _tables.cend(), [&](const TableInfo& t) { return t.id == id; });
            if (valid && listed && _chipRoads.value(id) != letters) {
                _chipRoads.insert(id, letters);
                emit changed();
            } else if (valid && listed) {
                _chipRoads.insert(id, letters);
            }
        }
        _fetchNextChipRoad(pending);
    }, id);
}

} // namespace tivra
