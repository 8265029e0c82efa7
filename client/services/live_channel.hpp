#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include <chrono>

namespace tivra {

// The service's push channel, /api/live: a WebSocket that carries the road, its predictions and the
// table list as they change. It keeps itself connected: a connection that fails or drops is tried
// again after 1 s, then after twice as long each time up to 10 s, and after 1 s again once one held.
class LiveChannel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds firstRetry{1000};
    static constexpr std::chrono::milliseconds longestRetry{10000};

    // `baseUrl` is the service's HTTP address ("http://127.0.0.1:8081"); the key goes on the upgrade
    // request as "X-API-Key".
    LiveChannel(QString baseUrl, QByteArray apiKey, QObject* parent = nullptr);
    ~LiveChannel() override;

    void start();
    void stop();
    // Whether the service's hello has come on the connection open now.
    bool isLive() const { return _live; }
    // The wait before the next attempt, after a failed one.
    std::chrono::milliseconds nextRetry() const { return _retryIn; }

signals:
    // The channel became live (after the hello) or stopped being so.
    void liveChanged(bool live);
    // One message as the service sent it (the hello included).
    void message(const QByteArray& text);

private:
    void _open();
    void _closed();

    QString _url;
    QByteArray _apiKey;
    QWebSocket _socket;
    QTimer _retry;
    std::chrono::milliseconds _retryIn = firstRetry;
    bool _running = false;
    bool _live = false;
};

} // namespace tivra
