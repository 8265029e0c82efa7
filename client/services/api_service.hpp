#pragma once

#include "models/api_response.hpp"

#include <QObject>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>

class QNetworkAccessManager;

namespace tivra {

class ExportDownload;

// Where the service listens when nothing else is said; ORVANE_SERVICE_URL overrides it.
inline constexpr const char* defaultServiceUrl = "http://127.0.0.1:8081";
// How long a request may take, from sending to the end of the reply, before it is given up.
inline constexpr std::chrono::milliseconds requestTimeLimit{5000};

// A transport failure (refused, reset, unreachable, no complete reply within the time limit) is an
// error text; any HTTP reply, whatever its status, is an ApiResponse.
using ApiResult = std::expected<ApiResponse, QString>;
using ApiCallback = std::function<void(ApiResult)>;

// "5 s", or "250 ms" when not a whole number of seconds: how the messages name a limit.
QString durationText(std::chrono::milliseconds d);

// The client's access point to the service. Every request carries the shared key in "X-API-Key".
// Replies are delivered on the UI event loop; a callback whose context object has been destroyed
// is not called.
class ApiService : public QObject {
    Q_OBJECT
public:
    ApiService(QString baseUrl, QString apiKey, std::chrono::milliseconds timeLimit = requestTimeLimit,
               QObject* parent = nullptr);
    ~ApiService() override;

    // The one shared instance, created on first use with the base address (ORVANE_SERVICE_URL or
    // the loopback address on port 8081) and the key from the shared settings. A missing key is
    // logged once and requests go out without one.
    static ApiService& getInstance();

    // The table-bound requests ask about the table `table` names ("?table=" with the id encoded), or,
    // when it is empty, about the table the service has in focus.

    // GET /api/svgdata.
    void fetchSvgData(QObject* context, ApiCallback done, const QString& table = {});
    // GET /api/predict, with "Content-Type: application/json".
    void fetchPredictions(QObject* context, ApiCallback done, const QString& table = {});

    // GET /api/reading: when the service last read the table, and the tie marks it saw.
    void fetchReading(QObject* context, ApiCallback done, const QString& table = {});

    // GET /api/stats: the archive's lifetime records (one table's when `table` names one).
    void fetchStats(QObject* context, ApiCallback done, const QString& table = {});

    // GET /api/shoes: a page (1-based) of the archived shoes, newest first.
    void fetchShoes(qint64 page, qint64 perPage, QObject* context, ApiCallback done);
    // GET /api/shoes/<id>: one archived shoe's hands and scored turns.
    void fetchShoe(qint64 id, QObject* context, ApiCallback done);
    // GET /api/tables: every table window the service reads or recently read.
    void fetchTables(QObject* context, ApiCallback done);
    // GET /api/settings/tables: which table windows the service reads.
    void fetchTablesMode(QObject* context, ApiCallback done);
    // PUT /api/settings/tables with {"tables": mode}.
    void putTablesMode(const QString& mode, QObject* context, ApiCallback done);
    // GET /api/settings/<member>: {"<member>": value}.
    void fetchSetting(const QString& member, QObject* context, ApiCallback done);
    // PUT /api/settings/<member> with {"<member>": value}, the value given as JSON text.
    void putSetting(const QString& member, const QByteArray& jsonValue, QObject* context, ApiCallback done);
    // POST /api/archive/clear: deletes every archived shoe and prediction.
    void clearArchive(QObject* context, ApiCallback done);
    // GET /api/export, every archived scored prediction as CSV, written to `path` as it arrives. The
    // download is not started yet, so that the caller can connect to it first.
    ExportDownload* downloadExport(const QString& path, QObject* parent);
    // How long the export may go without a byte (exportIdleLimit unless a test says otherwise).
    void setExportIdleLimit(std::chrono::milliseconds limit) { _exportIdleLimit = limit; }

    const QString& baseUrl() const { return _baseUrl; }
    const QByteArray& apiKey() const { return _apiKey; }

private:
    void _get(const QString& path, bool jsonContentType, QObject* context, ApiCallback done,
              const QString& table = {});
    void _send(const QByteArray& method, const QString& path, const QByteArray& body, bool jsonContentType,
               QObject* context, ApiCallback done, const QString& table);

    QString _baseUrl;
    QByteArray _apiKey;
    std::chrono::milliseconds _timeLimit;
    std::chrono::milliseconds _exportIdleLimit;
    QNetworkAccessManager* _network;
};

} // namespace tivra
