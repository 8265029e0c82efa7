// The road data provider's copy of the results in the preference store. The writes run on the
// store worker's thread; their outcomes, and the retries of a failed save, come back to the UI
// thread.
#include "providers/svg_data_provider.hpp"
#include "services/console.hpp"

#include <QCoreApplication>
#include <QEvent>

namespace tivra {

namespace {

// The results' JSON text, oldest first.
QString resultsJson(const QList<BaccaratResult>& results) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const BaccaratResult& result : results) array.push_back(result.toJson());
    return QString::fromStdString(array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

} // namespace

void SvgDataProvider::_saveCache() {
    if (_prefs == nullptr) return;
    CacheContent content{_results, _currentSessionId, _currentResultCount};
    if (_cachedContent == content) return;
    if (_cacheWriteRunning) {
        _cacheWriteAgain = true;
        return;
    }
    _cachedContent = std::move(content);
    _writeCache();
}

void SvgDataProvider::_writeCache() {
    _cacheWriteRunning = true;
    // The previous copy becomes the backup in the same pass: one read, one write and one sync.
    PreferenceStore::Batch batch{
        .copies = {{cacheKey, backupKey}},
        .values = {{lastUpdateTimeKey, formatLocalTimestamp(_deps.clock->now())},
                   {sessionKey, _cachedContent->sessionId},
                   {resultCountKey, _cachedContent->resultCount}},
    };
    _storeWorker->run(
        this,
        [batch, results = _cachedContent->results](PreferenceStore& store) mutable {
            batch.values.prepend({cacheKey, resultsJson(results)});
            return store.apply(batch);
        },
        [this](const std::expected<void, QString>& outcome) { _cacheWritten(outcome); });
}

void SvgDataProvider::_cacheWritten(const std::expected<void, QString>& outcome) {
    _cacheWriteRunning = false;
    if (outcome) {
        _cacheRetryCount = 0;
    } else {
        consoleLog(QStringLiteral("Error saving cache: ") + outcome.error());
        _handleCacheSaveFailure();
    }
    if (_cacheWriteAgain) {
        _cacheWriteAgain = false;
        _saveCache();
    }
}

// A write either lands whole or leaves the file as it was (QSettings writes a new file and renames
// it over the old one), so after a failure the store still holds the previous copy and its backup:
// there is nothing to restore, and the write is tried again after 1, 2 and 3 seconds.
void SvgDataProvider::_handleCacheSaveFailure() {
    if (_cacheRetryCount >= maxCacheRetries) {
        consoleLog(QStringLiteral("Max retry attempts reached for cache save"));
        return;
    }
    const int attempt = ++_cacheRetryCount;
    consoleLog(QStringLiteral("Cache save failed, attempt ") + QString::number(attempt) + QStringLiteral(" of ") +
               QString::number(maxCacheRetries));
    _deps.clock->delay(this, std::chrono::seconds(attempt), [this] {
        // A save that succeeded meanwhile (the count is back to 0), one still running, or a clear
        // makes this one moot.
        if (_cacheRetryCount != 0 && !_cacheWriteRunning && _cachedContent) _writeCache();
    });
}

void SvgDataProvider::waitForCacheWrites() {
    do {
        _storeWorker->waitForIdle();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    } while (_cacheWriteRunning);
}

} // namespace tivra
