/*
 * Sends the client's HTTP requests to the service and hands each outcome to a callback. The fetch,
 * put and clear methods only build a path and a body; they all end in _send, the GETs by way of
 * _get. _send adds the key and the time limit and sorts the outcome into timeout, transport error
 * or response. The export goes round _send, as an ExportDownload given the same base address and
 * key but an idle limit of its own.
 */
#include "services/api_service.hpp"

#include "services/console.hpp"
#include "services/export_download.hpp"
#include "settings/settings.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace tivra {

namespace {

// Both failures are logged and give an empty key, which makes _send leave the header out.
// getInstance calls this only when it creates the instance, so a key changed later is not picked
// up while that instance lives.
QString loadApiKey() {
    auto settings = orvane::settings::loadSettings();
    const QString path = QString::fromStdString(orvane::settings::settingsPath().string());
    if (!settings) {
        consoleLog(QStringLiteral("[TAVEN] Cannot read the shared settings (%1): %2; requests go out without an "
                                  "API key and the service will refuse them")
                       .arg(path, QString::fromStdString(settings.error())));
        return {};
    }
    if (settings->apiKey.empty()) {
        consoleLog(QStringLiteral("[TAVEN] No API key in the shared settings (%1) or ORVANE_API_KEY; requests go "
                                  "out without one and the service will refuse them")
                       .arg(path));
        return {};
    }
    return QString::fromStdString(settings->apiKey);
}

// Set on a reply by its timer and read when it finishes, to tell our own abort from other
// failures.
constexpr const char* timedOutProperty = "orvaneTimedOut";

} // namespace

// Only whole seconds are shortened: 5000 gives "5 s", while 1500 stays "1500 ms".
QString durationText(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return QString::number(d.count() / 1000) + QStringLiteral(" s");
    return QString::number(d.count()) + QStringLiteral(" ms");
}

// Trailing slashes are cut off because every path appended later starts with one; otherwise the
// address would contain "//api". The key is kept as UTF-8 bytes, the form the raw header takes.
ApiService::ApiService(QString baseUrl, QString apiKey, std::chrono::milliseconds timeLimit, QObject* parent)
    : QObject(parent), _baseUrl(std::move(baseUrl)), _apiKey(apiKey.toUtf8()), _timeLimit(timeLimit),
      _exportIdleLimit(exportIdleLimit), _network(new QNetworkAccessManager(this)) {
    while (_baseUrl.endsWith(QLatin1Char('/'))) _baseUrl.chop(1);
    // The service is on this machine; a proxy from the environment must not see the key.
    _network->setProxy(QNetworkProxy::NoProxy);
}

ApiService::~ApiService() = default;

// The application object owns the instance and deletes it. The QPointer then turns null instead of
// dangling, and a later call would build a new instance. The environment and the settings are read
// only at creation, so they must be in place before the first call.
ApiService& ApiService::getInstance() {
    static QPointer<ApiService> shared;
    if (!shared) {
        QString url = qEnvironmentVariable("ORVANE_SERVICE_URL");
        if (url.isEmpty()) url = QString::fromLatin1(defaultServiceUrl);
        shared = new ApiService(url, loadApiKey(), requestTimeLimit, QCoreApplication::instance());
    }
    return *shared;
}

void ApiService::fetchSvgData(QObject* context, ApiCallback done, const QString& table) {
    _get(QStringLiteral("/api/svgdata"), false, context, std::move(done), table);
}

void ApiService::fetchPredictions(QObject* context, ApiCallback done, const QString& table) {
    _get(QStringLiteral("/api/predict"), true, context, std::move(done), table);
}

void ApiService::fetchReading(QObject* context, ApiCallback done, const QString& table) {
    _get(QStringLiteral("/api/reading"), false, context, std::move(done), table);
}

void ApiService::fetchStats(QObject* context, ApiCallback done, const QString& table) {
    _get(QStringLiteral("/api/stats"), false, context, std::move(done), table);
}

// The path already has a query, so no table may be passed along: _send's setQuery would replace
// the page and perPage values. Page 2 with 50 per page asks for "/api/shoes?page=2&perPage=50".
void ApiService::fetchShoes(qint64 page, qint64 perPage, QObject* context, ApiCallback done) {
    _get(QStringLiteral("/api/shoes?page=%1&perPage=%2").arg(page).arg(perPage), false, context, std::move(done));
}

void ApiService::fetchShoe(qint64 id, QObject* context, ApiCallback done) {
    _get(QStringLiteral("/api/shoes/%1").arg(id), false, context, std::move(done));
}

void ApiService::fetchTables(QObject* context, ApiCallback done) {
    _get(QStringLiteral("/api/tables"), false, context, std::move(done));
}

void ApiService::fetchTablesMode(QObject* context, ApiCallback done) {
    _get(QStringLiteral("/api/settings/tables"), false, context, std::move(done));
}

void ApiService::putTablesMode(const QString& mode, QObject* context, ApiCallback done) {
    const nlohmann::ordered_json body{{"tables", mode.toStdString()}};
    _send("PUT", QStringLiteral("/api/settings/tables"), QByteArray::fromStdString(body.dump()), true, context,
          std::move(done), {});
}

void ApiService::fetchSetting(const QString& member, QObject* context, ApiCallback done) {
    _get(QStringLiteral("/api/settings/") + member, false, context, std::move(done));
}

// The value is spliced in unchanged, so it must already be valid JSON: a string needs its own
// quotes. Member "tables" with the value true gives {"tables":true}. The member name is escaped
// for the body but goes into the path as it stands.
void ApiService::putSetting(const QString& member, const QByteArray& jsonValue, QObject* context, ApiCallback done) {
    const QByteArray body = "{" + QByteArray::fromStdString(nlohmann::json(member.toStdString()).dump()) + ":" +
                            jsonValue + "}";
    _send("PUT", QStringLiteral("/api/settings/") + member, body, true, context, std::move(done), {});
}

void ApiService::clearArchive(QObject* context, ApiCallback done) {
    _send("POST", QStringLiteral("/api/archive/clear"), {}, false, context, std::move(done), {});
}

// The whole-request limit of _send does not apply here, so a long export may go on while bytes
// keep coming. The idle limit is handed over at this point, so set it before calling.
ExportDownload* ApiService::downloadExport(const QString& path, QObject* parent) {
    return new ExportDownload({QUrl(_baseUrl + QStringLiteral("/api/export")), _apiKey, path, _exportIdleLimit}, parent);
}

void ApiService::_get(const QString& path, bool jsonContentType, QObject* context, ApiCallback done,
                      const QString& table) {
    _send("GET", path, {}, jsonContentType, context, std::move(done), table);
}

// Issues one request and calls `done` at most once, from the event loop, never before returning to
// the caller. The reply owns its timer, so both go together.
void ApiService::_send(const QByteArray& method, const QString& path, const QByteArray& body, bool jsonContentType,
                       QObject* context, ApiCallback done, const QString& table) {
    QUrl url(_baseUrl + path);
    // Every character that means something in an address is escaped: an id is itself an address, with
    // "/", "?" and "#" of its own.
    if (!table.isEmpty())
        url.setQuery(QStringLiteral("table=") + QString::fromLatin1(QUrl::toPercentEncoding(table)), QUrl::StrictMode);
    QNetworkRequest request(url);
    if (!_apiKey.isEmpty()) request.setRawHeader("X-API-Key", _apiKey);
    if (jsonContentType) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = method == "GET" ? _network->get(request) : _network->sendCustomRequest(request, method, body);
    // The deletion is deferred to the event loop, so the handler connected below can still read
    // the reply although this one runs first.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);

    // A whole-request limit: a service that accepts the connection and then stalls, or trickles its
    // reply, is given up as surely as one that never answers.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    // The mark must come before abort(), which itself makes the reply emit finished; set
    // afterwards, it would be missed by the handler.
    connect(timer, &QTimer::timeout, reply, [reply] {
        reply->setProperty(timedOutProperty, true);
        reply->abort();
    });
    timer->start(_timeLimit);

    // With `context` as the receiver, Qt drops this connection when that object is destroyed, and
    // `done` is then not called.
    connect(reply, &QNetworkReply::finished, context, [reply, done = std::move(done), timeLimit = _timeLimit] {
        // Checked before the status, because a reply cut off halfway may already have one and
        // would pass for a response with part of its body.
        if (reply->property(timedOutProperty).toBool()) {
            done(std::unexpected(QStringLiteral("the service did not answer within %1").arg(durationText(timeLimit))));
            return;
        }
        // Without a status no HTTP reply came at all, as when the connection is refused. A 401 or
        // 500 has one and goes on to `done` as a response.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            done(std::unexpected(reply->errorString()));
            return;
        }
        done(ApiResponse{status.toInt(), QString::fromUtf8(reply->readAll())});
    });
}

} // namespace tivra
