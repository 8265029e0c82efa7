#pragma once

#include "models/baccarat_result.hpp"
#include "models/lifetime_stats.hpp"
#include "models/prediction.hpp"
#include "models/prediction_history.hpp"
#include "models/svg_data.hpp"
#include "providers/preference_store.hpp"
#include "services/api_service.hpp"
#include "services/clock.hpp"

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

// The client's single holder of live table state. It polls the service's road once a second,
// detects new game sessions, maps the road to outcomes, fetches predictions once 10 hands are known,
// keeps a copy of the road in the preference store, and emits changed() after every change that
// screens should see. Screens only read it.
class SvgDataProvider : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxResults = 600;
    static constexpr qsizetype analysisThreshold = 10;
    static constexpr int maxCacheRetries = 3;
    static constexpr std::chrono::milliseconds statsLimit{5000};

    // Store keys.
    static inline const QString cacheKey = QStringLiteral("baccarat_results_cache");
    static inline const QString backupKey = QStringLiteral("baccarat_results_backup");
    static inline const QString lastUpdateTimeKey = QStringLiteral("last_update_time");
    static inline const QString sessionKey = QStringLiteral("current_game_session");
    static inline const QString resultCountKey = QStringLiteral("current_result_count");

    // What the provider talks to. Every member left empty takes the real one.
    struct Dependencies {
        ApiService* api = nullptr;                          // the shared ApiService
        std::shared_ptr<Clock> clock;                       // the system clock and real timers
        std::shared_ptr<PreferenceStore> store;             // the ini file at PreferenceStore::defaultPath()
        std::function<bool()> isOffline;                    // QNetworkInformation, online when unknown
        std::chrono::milliseconds pollInterval{1000};
        bool startPolling = true;                           // tests drive fetchSvgData() themselves
        bool fetchLifetimeStats = true;                     // tests of the road alone leave the archive out
    };

    explicit SvgDataProvider(QObject* parent = nullptr);
    explicit SvgDataProvider(Dependencies deps, QObject* parent = nullptr);
    ~SvgDataProvider() override;

    // One poll. Never lets an error escape: failures end in a log line.
    void fetchSvgData();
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

    // The archive's lifetime records, once the service has given them.
    const std::optional<LifetimeStats>& lifetimeStats() const { return _lifetimeStats; }
    // Saves the service's CSV export of every archived prediction to `path`; `done` gets an error
    // text, empty on success.
    void exportArchive(const QString& path, std::function<void(QString)> done);

    // Not part of the observable state (no notification of their own): whether a poll is in flight
    // (from the road request to the cache write), and the last poll's failure (empty after a poll
    // that got its road).
    bool isLoading() const { return _pollsInFlight > 0; }
    const QString& lastError() const { return _lastError; }

signals:
    // The state changed; screens rebuild from it.
    void changed();
    // One fetchSvgData() call has ended, whatever its outcome (retries of a failed cache write may
    // still follow). Not a change notification: for tests and tools.
    void pollFinished();

private:
    using Road = QList<SVGData>;
    using PredictionsAndHistory = std::pair<QList<Prediction>, QList<PredictionHistory>>;

    void _initApiService();
    bool _isOffline() const;
    void _applyRoadReply(const ApiResponse& reply, std::function<void()> finished);
    void _failPoll(const QString& error);
    void _endPoll();

    bool _isNewGameSession(const Road& road) const;
    bool _hasDataChanged(const Road& road) const;
    static QString _mapSvgDataToOutcome(const SVGData& record);
    void _updateResultsAndPredictions(const Road& road, std::function<void()> done);

    void _generatePredictions(std::function<void(QList<Prediction>)> done);
    void _fetchServicePredictions(std::function<void(PredictionsAndHistory)> done);

    std::optional<QString> _lastNonTieOutcome() const;
    QMap<QString, int> _recentCounts() const;
    QString _recentSequenceString() const;

    void _fetchLifetimeStats();

    void _saveCache();
    void _handleCacheSaveFailure();
    void _clearAllData();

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
    int _pollsInFlight = 0;
    std::optional<LifetimeStats> _lifetimeStats;
    bool _statsInFlight = false;
    QString _lastStatsError;
    QString _lastError;
};

} // namespace tivra
