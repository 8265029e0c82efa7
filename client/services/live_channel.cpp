/*
 * Drives one WebSocket through opening, going live on the first text message, and closing into a
 * timed retry. The socket's return to the unconnected state schedules the next attempt, so
 * refusals and drops share one path. The running flag gates both opening and retrying.
 */
#include "services/live_channel.hpp"

#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

namespace tivra {

namespace {

QString liveUrl(QString baseUrl) {
    while (baseUrl.endsWith(QLatin1Char('/'))) baseUrl.chop(1);
    QUrl url(baseUrl + QStringLiteral("/api/live"));
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    return url.toString();
}

} // namespace

LiveChannel::LiveChannel(QString baseUrl, QByteArray apiKey, QObject* parent)
    : QObject(parent), _url(liveUrl(std::move(baseUrl))), _apiKey(std::move(apiKey)) {
    // As for the HTTP requests: a proxy from the environment must not see the key.
    _socket.setProxy(QNetworkProxy::NoProxy);
    _retry.setSingleShot(true);
    connect(&_retry, &QTimer::timeout, this, &LiveChannel::_open);
    // A connection that was refused, failed its upgrade or dropped ends unconnected.
    connect(&_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState) _closed();
    });
    connect(&_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        // Only a received text resets the wait, so a service that accepts and then drops
        // connections still meets growing waits.
        if (!_live) {
            _live = true;
            _retryIn = firstRetry;
            emit liveChanged(true);
        }
        emit message(bytes);
    });
}

LiveChannel::~LiveChannel() {
    _running = false;
    // Disconnected before the abort, so that its state change does not call into an object being
    // destroyed.
    _socket.disconnect(this);
    _socket.abort();
}

void LiveChannel::start() {
    if (_running) return;
    _running = true;
    _open();
}

void LiveChannel::stop() {
    // Cleared before the abort, whose state change would otherwise start the retry timer again.
    _running = false;
    _retry.stop();
    _socket.abort();
}

void LiveChannel::_open() {
    if (!_running) return;
    QNetworkRequest request{QUrl(_url)};
    if (!_apiKey.isEmpty()) request.setRawHeader("X-API-Key", _apiKey);
    _socket.open(request);
}

void LiveChannel::_closed() {
    if (_live) {
        _live = false;
        emit liveChanged(false);
    }
    if (!_running) return;
    _retry.start(_retryIn);
    // The waits run 1, 2, 4, 8 and then 10 s.
    _retryIn = std::min(_retryIn * 2, longestRetry);
}

} // namespace tivra
