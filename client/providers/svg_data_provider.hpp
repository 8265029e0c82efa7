#pragma once

#include "models/baccarat_result.hpp"
#include "models/lifetime_stats.hpp"
#include "models/prediction.hpp"
#include "models/prediction_history.hpp"
#include "models/svg_data.hpp"
#include "models/table_info.hpp"
#include "models/table_reading.hpp"
#include "providers/freshness.hpp"
#include "providers/preference_store.hpp"
#include "providers/store_worker.hpp"
#include "services/api_service.hpp"
#include "services/clock.hpp"
#include "services/live_channel.hpp"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tivra {

class ExportDownload;

// The client's single holder of live table state. While the service's push channel is live, the
// road and its predictions come from it as they change, through the same paths (and log lines) as
// polled ones; without it the provider polls the service's road once a second,
// detects new game sessions, maps the road to outcomes, fetches predictions once 10 hands are known,
// keeps a copy of the road in the preference store, and emits changed() after every change that
// screens should see. Screens only read it.
//
// At most one road request and one prediction request are out at a time; a tick that finds the road
// request still out is skipped. A changed road is shown (changed() is emitted) as soon as it arrives
// and its predictions follow in a second notification, so a slow prediction never holds back the
// road. A prediction reply is applied only while its session is current and when it answers a newer
// road than the predictions shown. The cache is written on a background thread, and only when its
// content changed.
class SvgDataProvider : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxResults = 600;
    static constexpr qsizetype analysisThreshold = 10;
    static constexpr int maxCacheRetries = 3;

    // Store keys.
    static inline const QString cacheKey = QStringLiteral("baccarat_results_cache");
    static inline const QString backupKey = QStringLiteral("baccarat_results_backup");
    static inline const QString lastUpdateTimeKey = QStringLiteral("last_update_time");
    static inline const QString sessionKey = QStringLiteral("current_game_session");
    static inline const QString resultCountKey = QStringLiteral("current_result_count");
    // The table the user picked; the only key that outlives the store's clearing.
    static inline const QString chosenTableKey = QStringLiteral("chosen_table");

    // What the provider talks to. Every member left empty takes the real one.
    struct Dependencies {
        ApiService* api = nullptr;                          // the shared ApiService
        std::shared_ptr<Clock> clock;                       // the system clock and real timers
        std::shared_ptr<PreferenceStore> store;             // the ini file at PreferenceStore::defaultPath()
        std::function<bool()> isOffline;                    // QNetworkInformation, online when unknown
        std::chrono::milliseconds pollInterval{1000};
        bool startPolling = true;                           // tests drive fetchSvgData() themselves
        bool fetchLifetimeStats = true;                     // tests of the road alone leave the archive out
        bool fetchReading = true;                           // and may leave the table reading out
        bool fetchTables = true;                            // and the table list with the reading mode
        // How often the table list, the reading mode and the roads of the tables not shown are asked
        // for while the push channel is down.
        std::chrono::milliseconds tablesInterval{5000};
        // The service's push channel. Left empty, one is made for the API client's service when the
        // provider polls by itself (startPolling), unless TIVRA_NO_LIVE=1 says to poll only.
        LiveChannel* live = nullptr;
    };

    explicit SvgDataProvider(QObject* parent = nullptr);
    explicit SvgDataProvider(Dependencies deps, QObject* parent = nullptr);
    ~SvgDataProvider() override;

    // One poll. Never lets an error escape: failures end in a log line. While the push channel is live
    // it asks only when the service last read the table.
    void fetchSvgData();
    // Whether the road and the predictions come through the push channel now.
    bool isLive() const { return _live != nullptr && _live->isLive(); }
    // Stops polling.
    void dispose();

    const QList<BaccaratResult>& results() const { return _results; }
    const QList<Prediction>& predictions() const { return _predictions; }
    bool isAnalysisReady() const { return _isAnalysisReady; }
    bool isNewGame() const { return _isNewGame; }
    const QString& currentSessionId() const { return _currentSessionId; }
    int currentResultCount() const { return _currentResultCount; }
    // Results whose outcome is the given word.
    qsizetype outcomeCount(const QString& outcomeWord) const;

    // The history records of one strategy in the current session, in stored order.
    QList<PredictionHistory> generateFullHistoryForStrategy(const QString& strategy) const;

    // When the service last read the table and the tie marks it saw, as it last said.
    const TableReading& tableReading() const { return _reading; }
    // Whether the service answered /api/reading with a reading at all (an older service does not).
    bool hasTableReading() const { return _hasReading; }
    // Whether what is shown is live, at this moment of the provider's clock. Its stale flag changing
    // is a change (changed() is emitted); the ages in it move every tick (freshnessChanged()).
    Freshness freshness() const;
    // The service that started this dashboard has ended: what is shown stays, marked stale, until a
    // service answers again.
    void markServiceStopped();

    // The tables the service lists, in its order (empty from a service that lists none).
    const QList<TableInfo>& tables() const { return _tables; }
    // A table's road as outcome letters ("P", "B"), oldest first, as last seen; the shown table's is
    // the road shown. Empty while unknown.
    QString tableRoad(const QString& id) const;
    // The table the user picked (kept across starts; empty: none), and the table shown: the picked
    // one while the service lists it, else the one the service has in focus (empty while unknown).
    const QString& chosenTable() const { return _chosenTable; }
    const QString& shownTable() const { return _shownTable; }
    // Shows table `id` in place of the one shown, and keeps the choice for the next start.
    void chooseTable(const QString& id);
    // Asks for the lifetime records again now (after the archive changed), not at the next hand.
    void refreshLifetimeStats() { _fetchLifetimeStats(); }

    // The service's reading mode, "newest" or "all", once it said; none from a service without it.
    const std::optional<QString>& tablesMode() const { return _tablesMode; }
    // Asks the service to read in `mode`; the mode shown changes when the service has taken it, and
    // a refusal or failure is kept in tablesModeError() until the next attempt.
    void setTablesMode(const QString& mode);
    bool isTablesModeChanging() const { return _modeChanging; }
    const QString& tablesModeError() const { return _tablesModeError; }

    // The archive's lifetime records, once the service has given them.
    const std::optional<LifetimeStats>& lifetimeStats() const { return _lifetimeStats; }
    // Starts saving the service's CSV export of every archived prediction to `path`, as it arrives;
    // the download (a child of `parent`) tells its progress and its end. Null without a service.
    ExportDownload* exportArchive(const QString& path, QObject* parent);
    // The service client the provider talks through (null when it has none).
    ApiService* apiService() const { return _apiService; }

    // Not part of the observable state (no notification of their own): whether a road or prediction
    // request is out, and the last poll's failure (empty after a poll that got its road).
    bool isLoading() const {
        return _roadInFlight || _predictionsInFlight || _readingInFlight || _tablesInFlight || _chipRoadsInFlight ||
               _modeInFlight || _modeChanging;
    }
    const QString& lastError() const { return _lastError; }

    // Blocks until the cache writes handed to the background thread so far have reached the disk,
    // then handles their outcomes. For shutdown and tests.
    void waitForCacheWrites();

signals:
    // The state changed; screens rebuild from it.
    void changed();
    // A fetchSvgData() call that was not skipped has ended, whatever its outcome; the predictions it
    // asked for, and the cache write, may still follow. Not a change notification: for tests and tools.
    void pollFinished();
    // The freshness was worked out again (every tick); the status line follows it.
    void freshnessChanged();

private:
    using Road = QList<SVGData>;
    using PredictionsAndHistory = std::pair<QList<Prediction>, QList<PredictionHistory>>;
    // What a prediction request was sent for: the session and the road version then current.
    struct PredictionTicket {
        QString sessionId;
        quint64 roadVersion = 0;
        quint64 tableEpoch = 0;
    };
    // What the cache holds apart from the time of writing.
    struct CacheContent {
        QList<BaccaratResult> results;
        QString sessionId;
        int resultCount = 0;
        friend bool operator==(const CacheContent&, const CacheContent&) = default;
    };

    void _initApiService();
    bool _isOffline() const;
    void _applyRoadReply(const ApiResponse& reply);
    void _applyRoad(const nlohmann::ordered_json& json);
    void _onLiveMessage(const QByteArray& text);
    void _applyPushedPredictions(const nlohmann::ordered_json& json);
    std::expected<PredictionsAndHistory, QString> _decodePredictions(const nlohmann::ordered_json& json,
                                                                     const QString& sessionId) const;
    void _failPoll(const QString& error);
    void _endPoll();
    void _pollRoad();

    // The table side (svg_data_provider_tables.cpp).
    using Timestamp = std::chrono::system_clock::time_point;
    bool _isDue(const std::optional<Timestamp>& askedAt) const;
    void _fetchTables(std::function<void()> then);
    void _applyTables(QList<TableInfo> tables);
    void _fetchTablesMode();
    void _fetchChipRoads();
    void _fetchNextChipRoad(QStringList pending);
    // Works out which table to show from the choice and the list; a different table is switched to.
    void _resolveShownTable();
    void _switchTable(const QString& requestTable, const QString& shown);
    // Whether the push channel brings the shown table's changes, so that it need not be polled.
    bool _liveCoversShown() const;
    // Whether a live message about `table` is for the state shown.
    bool _isShownLive(const QString& table) const;
    void _noteLiveTable(const nlohmann::ordered_json& json);
    static QString _roadLetters(const Road& road);

    bool _isNewGameSession(const Road& road) const;
    bool _hasDataChanged(const Road& road) const;
    static QString _mapSvgDataToOutcome(const SVGData& record);
    // Applies a changed road and notifies; answers whether the road had changed.
    bool _updateResults(const Road& road);

    // Sends the prediction request when the road shown has none yet and none is out.
    void _generatePredictions();
    void _fetchServicePredictions(PredictionTicket ticket,
                                  std::function<void(std::expected<PredictionsAndHistory, QString>)> done);
    void _applyPredictions(const PredictionTicket& ticket, const PredictionsAndHistory& reply);
    void _logPredictionUpdate() const;

    std::optional<QString> _lastNonTieOutcome() const;
    QMap<QString, int> _recentCounts() const;
    QString _recentSequenceString() const;

    void _fetchLifetimeStats();
    void _fetchReading();
    void _reached();
    // A new shoe's road must not be counted with the last shoe's ties while its own reading is out.
    void _forgetTieMarks();
    // Works the freshness out again; emits changed() when the stale flag flips.
    void _checkFreshness();
    // Hands the cache to the writer when its content changed since the last hand-over.
    void _saveCache();
    void _writeCache();
    void _cacheWritten(const std::expected<void, QString>& outcome);
    void _handleCacheSaveFailure();
    void _clearAllData();
    // Drops the road shown, its predictions and its session from memory (not from the store).
    void _forgetShownRoad();

    QList<BaccaratResult> _results;
    QList<Prediction> _predictions;
    bool _isAnalysisReady = false;
    bool _isNewGame = false;
    Road _lastSvgData;
    ApiService* _apiService = nullptr;
    QString _currentSessionId;
    int _currentResultCount = 0;
    QTimer _pollTimer;
    PreferenceStore* _prefs = nullptr;
    int _cacheRetryCount = 0;

    Dependencies _deps;
    std::shared_ptr<PreferenceStore> _store;
    bool _roadInFlight = false;
    bool _predictionsInFlight = false;
    // Counts the roads applied (an emptied or cleared road included); the predictions shown answer
    // road version _predictionsVersion, and are owed while that is behind _roadVersion.
    quint64 _roadVersion = 0;
    quint64 _predictionsVersion = 0;
    std::chrono::system_clock::time_point _startedAt;
    std::optional<std::chrono::system_clock::time_point> _lastReachedAt;
    bool _serviceStopped = false;
    TableReading _reading;
    bool _hasReading = false;
    bool _readingInFlight = false;
    bool _wasStale = false;
    QString _lastReadingError;
    std::optional<LifetimeStats> _lifetimeStats;
    bool _statsInFlight = false;
    QString _lastStatsError;
    QString _lastError;
    // The content last handed to the writer, whether a write is running, and whether the content
    // changed again meanwhile (written when the running write ends).
    std::optional<CacheContent> _cachedContent;
    bool _cacheWriteRunning = false;
    bool _cacheWriteAgain = false;
    LiveChannel* _live = nullptr;
    std::unique_ptr<LiveChannel> _ownLive;

    QList<TableInfo> _tables;
    QHash<QString, QString> _chipRoads;
    QHash<QString, Timestamp> _chipRoadAskedAt;
    QString _chosenTable;
    // What the table-bound requests carry in "?table=" (empty: the focused table), the table shown,
    // and the one the service has in focus.
    QString _requestTable;
    QString _shownTable;
    QString _focusedTable;
    // Counts the switches of table: a reply asked for under an older count is another table's.
    quint64 _tableEpoch = 0;
    // After a switch, or on a channel that came up on another table, the shown table is asked for once
    // by request even while the channel is live.
    bool _catchingUp = false;
    std::optional<Timestamp> _tablesAskedAt;
    bool _tablesInFlight = false;
    bool _chipRoadsInFlight = false;
    QString _lastTablesError;
    std::optional<QString> _tablesMode;
    std::optional<Timestamp> _modeAskedAt;
    bool _modeInFlight = false;
    bool _modeChanging = false;
    QString _tablesModeError;
    QString _lastModeError;
    // Declared last: destroyed first, it waits for the writes still running.
    std::unique_ptr<StoreWorker> _storeWorker;
};

} // namespace tivra
