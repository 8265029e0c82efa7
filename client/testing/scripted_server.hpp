#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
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
// A held path stalls: its requests are recorded but wait, unanswered, until the test answers them,
// in any order, or releases the path.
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

    // From now on, requests for `path` wait unanswered.
    void hold(const QByteArray& path);
    // Requests for `path` still waiting (a client that gave up no longer counts).
    qsizetype waiting(const QByteArray& path) const;
    // Answers the waiting request at `index` (0: the oldest) with `reply`; answers whether one was there.
    bool answer(const QByteArray& path, qsizetype index, const HttpReply& reply);
    // Stops holding `path` and answers its waiting requests, oldest first, with the scripted reply.
    void release(const QByteArray& path);
    // Stops listening and drops open connections: later requests are refused.
    void close();

private:
    void _accept();
    void _read(QTcpSocket* socket);
    HttpReply _scripted(const QByteArray& path) const;
    static void _respond(QTcpSocket* socket, const HttpReply& reply);
    QList<QPointer<QTcpSocket>>& _waitingOn(const QByteArray& path);

    QTcpServer* _server;
    QHash<QByteArray, HttpReply> _replies;
    QList<HttpRequest> _requests;
    QHash<QByteArray, QList<QPointer<QTcpSocket>>> _held;
};

} // namespace tivra::testing
