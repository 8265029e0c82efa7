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
    QByteArray body;
};

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

// A 200 reply of numbered CSV lines sent in chunks (Transfer-Encoding: chunked), each as the client
// takes the one before, so that neither side need hold the whole body.
struct StreamScript {
    qint64 totalBytes = 0;
    qsizetype chunkBytes = 64 * 1024;
    int pauseMillis = 0;    // between chunks
    qint64 stallAfter = -1; // from this many bytes on nothing more is sent; the connection stays open
    qint64 cutAfter = -1;   // after this many bytes the connection is closed without the last chunk
};

// What the streamed replies have sent so far.
struct StreamRecord {
    qint64 bytes = 0;
    QByteArray sha256; // of the body bytes sent, once a stream has ended
    int open = 0;      // streams whose connection is still open
    bool clientClosed = false; // a client hung up before its stream's end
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
    // A reply for one method only ("PUT"); it comes before one set for the path alone.
    void setReply(const QByteArray& method, const QByteArray& path, HttpReply reply);
    // Requests for `path` get a streamed reply instead.
    void setStream(const QByteArray& path, StreamScript script);
    const StreamRecord& streamed() const { return _streamed; }
    // The body a stream of `totalBytes` sends whole, as the file it should become.
    static QByteArray streamBody(qint64 totalBytes);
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
    HttpReply _scripted(const QByteArray& path, const QByteArray& method = "GET") const;
    void _stream(QTcpSocket* socket, const StreamScript& script);
    static void _respond(QTcpSocket* socket, const HttpReply& reply);
    QList<QPointer<QTcpSocket>>& _waitingOn(const QByteArray& path);

    QTcpServer* _server;
    QHash<QByteArray, HttpReply> _replies;
    QHash<QByteArray, StreamScript> _streams;
    StreamRecord _streamed;
    QList<HttpRequest> _requests;
    QHash<QByteArray, QList<QPointer<QTcpSocket>>> _held;
};

} // namespace tivra::testing
