#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace tivra::testing {

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names lower-cased
};

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

// A minimal HTTP/1.1 server on 127.0.0.1 and an ephemeral port, answering each path with the reply
// the test scripted for it (404 otherwise) and recording every request. One request per connection.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    ScriptedServer();
    ~ScriptedServer() override;

    QString url() const; // http://127.0.0.1:<port>
    quint16 port() const;

    void setReply(const QByteArray& path, HttpReply reply);
    QList<HttpRequest> requests() const { return _requests; }
    qsizetype requestCount(const QByteArray& path) const;
    void clearRequests() { _requests.clear(); }
    // Stops listening and drops open connections: later requests are refused.
    void close();

private:
    void _accept();
    void _read(QTcpSocket* socket);

    QTcpServer* _server;
    QHash<QByteArray, HttpReply> _replies;
    QList<HttpRequest> _requests;
};

} // namespace tivra::testing
