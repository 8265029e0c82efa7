// The archive side of the road data provider: the lifetime records over every archived shoe, fetched
// apart from the road and the predictions (one request at a time, given up after five seconds), and
// the export of the archive to a file.
#include "providers/svg_data_provider.hpp"
#include "services/console.hpp"
#include "services/export_download.hpp"

namespace tivra {

void SvgDataProvider::_fetchLifetimeStats() {
    if (_statsInFlight || !_apiService || !_deps.fetchLifetimeStats) return;
    _statsInFlight = true;
    const quint64 epoch = _tableEpoch;
    _apiService->fetchStats(this, [this, epoch](ApiResult reply) {
        _statsInFlight = false;
        if (epoch != _tableEpoch) return _fetchLifetimeStats();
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
    }, _requestTable);
}

ExportDownload* SvgDataProvider::exportArchive(const QString& path, QObject* parent) {
    if (!_apiService) return nullptr;
    ExportDownload* download = _apiService->downloadExport(path, parent);
    connect(download, &ExportDownload::saved, this, [path] { consoleLog(QStringLiteral("[TAVEN] Exported the archive to ") + path); });
    connect(download, &ExportDownload::failed, this, [path](const QString& error) {
        consoleLog(QStringLiteral("[TAVEN] Exporting the archive to %1 failed: %2").arg(path, error));
    });
    connect(download, &ExportDownload::cancelled, this,
            [path] { consoleLog(QStringLiteral("[TAVEN] Export to %1 cancelled").arg(path)); });
    download->start();
    return download;
}

} // namespace tivra
