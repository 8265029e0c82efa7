// The archive side of the road data provider: the lifetime records over every archived shoe, fetched
// apart from the road and the predictions (one request at a time, given up after five seconds), and
// the export of the archive to a file.
#include "providers/svg_data_provider.hpp"
#include "services/console.hpp"

#include <QSaveFile>

namespace tivra {

void SvgDataProvider::_fetchLifetimeStats() {
    if (_statsInFlight || !_apiService || !_deps.fetchLifetimeStats) return;
    _statsInFlight = true;
    _apiService->fetchStats(this, [this](ApiResult reply) {
        _statsInFlight = false;
        // An archive that is off stays off: say so once, not with every hand.
        auto fail = [this](const QString& error) {
            if (error != _lastStatsError) consoleLog(QStringLiteral("[TAVEN] Error fetching lifetime stats: ") + error);
            _lastStatsError = error;
        };
        if (!reply) return fail(reply.error());
        if (reply->statusCode != 200) return fail(QStringLiteral("status ") + QString::number(reply->statusCode));
        const auto json = nlohmann::ordered_json::parse(reply->body.toUtf8(), nullptr, false);
        if (json.is_discarded()) return fail(QStringLiteral("the stats reply is not valid JSON"));
        auto stats = LifetimeStats::fromJson(json);
        if (!stats) return fail(stats.error());
        _lastStatsError.clear();
        _lifetimeStats = std::move(*stats);
        emit changed();
    });
}

void SvgDataProvider::exportArchive(const QString& path, std::function<void(QString)> done) {
    if (!_apiService) return done(QStringLiteral("no service"));
    _apiService->fetchExport(this, [path, done = std::move(done)](ApiResult reply) {
        if (!reply) return done(reply.error());
        if (reply->statusCode != 200) return done(reply->body.trimmed());
        // Written whole or not at all: a failed save never leaves half a file where the user chose.
        QSaveFile file(path);
        // The byte-order mark tells spreadsheet programs that the Korean names are UTF-8.
        if (!file.open(QIODevice::WriteOnly) || file.write("\xEF\xBB\xBF") < 0 ||
            file.write(reply->body.toUtf8()) < 0 || !file.commit())
            return done(file.errorString());
        consoleLog(QStringLiteral("[TAVEN] Exported the archive to ") + path);
        done({});
    });
}

} // namespace tivra
