/*
 * Answers HTTP requests from scripts, on the event loop of the thread that made it, so nothing is
 * served while that loop is blocked. _accept() hands each connection to _read(), which gathers one
 * whole request, records it and picks the answer: a stream set for the path, else a wait if the
 * path is held, else the scripted reply through _respond(). Held sockets stay in `_held` until
 * answer() or release() takes them. Streams drive themselves by a timer and report into the one
 * shared `_streamed`.
 */
#include "testing/scripted_server.hpp"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace tivra::testing {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Line `n` of a streamed export: a header, then lines like the archive's, with Hangul in them.
QByteArray streamLine(qint64 n) {
    if (n == 0) return "shoe,started,source,turn,strategy,player_probability,predicted,actual,correct\r\n";
    return QByteArray::number(1 + n / 60) + ",2026-12-16T05:00:00Z,http://127.0.0.1:8090/table/1," +
           QByteArray::number(n % 60) + "," + QStringLiteral("로지스틱 회귀").toUtf8() + ",0.4375,Banker,Player,0\r\n";
}

// Makes the body of a stream piece by piece.
class StreamBody {
public:
    explicit StreamBody(qint64 total) : _left(total) {}
    bool atEnd() const { return _left == 0; }
    // Cuts by bytes, so a piece may end inside a line or even inside a Hangul character; the rest
    // waits in `_pending`. Joined together, the pieces are the same bytes whatever sizes were
    // asked for.
    QByteArray take(qint64 size) {
        size = std::min(size, _left);
        while (_pending.size() < size) _pending += streamLine(_line++);
        QByteArray piece = _pending.left(size);
        _pending.remove(0, size);
        _left -= size;
        return piece;
    }

private:
    qint64 _left;
    qint64 _line = 0;
    // Made but not yet taken; between calls this is always less than one line.
    QByteArray _pending;
};

// Never more than this is queued on a stream's socket: the next chunk waits for the client.
constexpr qint64 streamQueueBytes = 256 * 1024;

} // namespace

QByteArray ScriptedServer::streamBody(qint64 totalBytes) { return StreamBody(totalBytes).take(totalBytes); }

void ScriptedServer::setStream(const QByteArray& path, StreamScript script) { _streams.insert(path, script); }

// The client's reading sets the pace: `next` sends one chunk, bytesWritten starts the pause timer,
// and its timeout calls `next` again.
void ScriptedServer::_stream(QTcpSocket* socket, const StreamScript& script) {
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/csv; charset=utf-8\r\nTransfer-Encoding: chunked\r\n"
                  "Connection: close\r\n\r\n");
    ++_streamed.open;
    struct State {
        explicit State(qint64 total) : body(total) {}
        StreamBody body;
        QCryptographicHash hash{QCryptographicHash::Sha256};
        qint64 sent = 0;
        bool ended = false;
    };
    // Shared, because the callbacks below go on using it after this method has returned.
    auto state = std::make_shared<State>(script.totalBytes);
    // As a child of the socket the timer dies with it and cannot fire for a deleted one.
    auto* pause = new QTimer(socket);
    pause->setSingleShot(true);
    pause->setInterval(script.pauseMillis);
    const auto finish = [this, state] {
        // Both a normal end and the disconnected signal come here; without this check `open` would
        // be counted down twice.
        if (state->ended) return;
        state->ended = true;
        --_streamed.open;
        _streamed.sha256 = state->hash.result();
    };
    const auto next = [this, socket, script, state, finish] {
        // Returning without a chunk does not end the stream: as the queue drains, bytesWritten
        // starts the timer again.
        if (state->ended || socket->state() != QTcpSocket::ConnectedState || socket->bytesToWrite() > streamQueueBytes)
            return;
        if (script.stallAfter >= 0 && state->sent >= script.stallAfter) return;
        // Tested before the body's end, so a cutAfter equal to totalBytes sends every byte and
        // still leaves out the closing chunk.
        if (script.cutAfter >= 0 && state->sent >= script.cutAfter) {
            finish();
            socket->disconnectFromHost();
            return;
        }
        if (state->body.atEnd()) {
            // A chunk of length zero marks the end of a chunked body.
            socket->write("0\r\n\r\n");
            // Must come before the disconnect, or the disconnected handler would put this end down
            // to the client.
            finish();
            socket->disconnectFromHost();
            return;
        }
        qint64 size = script.chunkBytes;
        // Makes a stall or cut fall on the exact byte: with chunks of 65536 and cutAfter 100000,
        // the second chunk is 34464 bytes. The checks above have returned if a limit was already
        // reached, so it never shrinks the size to 0, which would read as the closing chunk.
        for (qint64 limit : {script.stallAfter, script.cutAfter})
            if (limit >= 0) size = std::min(size, limit - state->sent);
        const QByteArray piece = state->body.take(size);
        state->hash.addData(piece);
        state->sent += piece.size();
        _streamed.bytes += piece.size();
        // The length goes in hexadecimal, so 65536 is written as 10000.
        socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    };
    connect(pause, &QTimer::timeout, socket, next);
    connect(socket, &QTcpSocket::bytesWritten, pause, [pause] {
        // One chunk can bring several bytesWritten signals; a timer already running is left alone,
        // so they lead to a single next chunk.
        if (!pause->isActive()) pause->start();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, state, finish] {
        if (state->ended) return;
        _streamed.clientClosed = true;
        finish();
    });
    next();
}

ScriptedServer::ScriptedServer() : _server(new QTcpServer(this)) {
    // Port 0 lets the system choose a free port, so several test programs can run side by side.
    if (!_server->listen(QHostAddress::LocalHost, 0)) qFatal("scripted server: cannot listen on loopback");
    connect(_server, &QTcpServer::newConnection, this, &ScriptedServer::_accept);
}

ScriptedServer::~ScriptedServer() = default;

QString ScriptedServer::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

quint16 ScriptedServer::port() const { return _server->serverPort(); }

void ScriptedServer::setReply(const QByteArray& path, HttpReply reply) { _replies.insert(path, std::move(reply)); }

qsizetype ScriptedServer::requestCount(const QByteArray& path) const {
    // The path is compared whole, with its query: requests for "/a?table=1" do not count towards
    // "/a".
    return std::count_if(_requests.cbegin(), _requests.cend(), [&](const HttpRequest& r) { return r.path == path; });
}

void ScriptedServer::setReply(const QByteArray& method, const QByteArray& path, HttpReply reply) {
    _replies.insert(method + ' ' + path, std::move(reply));
}

HttpReply ScriptedServer::_scripted(const QByteArray& path, const QByteArray& method) const {
    // Replies for one method share the hash with the others under keys like "PUT /a"; a bare path
    // starts with a slash, so the two kinds do not clash.
    if (const auto it = _replies.constFind(method + ' ' + path); it != _replies.cend()) return *it;
    return _replies.value(path, HttpReply{404, "not found\n", "text/plain; charset=utf-8"});
}

QList<QPointer<QTcpSocket>>& ScriptedServer::_waitingOn(const QByteArray& path) {
    // operator[] adds a missing entry, which would make the path a held one, so callers check
    // contains() first.
    auto& sockets = _held[path];
    sockets.removeIf([](const QPointer<QTcpSocket>& s) { return s.isNull() || s->state() != QTcpSocket::ConnectedState; });
    return sockets;
}

void ScriptedServer::hold(const QByteArray& path) { _held.insert(path, {}); }

qsizetype ScriptedServer::waiting(const QByteArray& path) const {
    const auto sockets = _held.value(path);
    return std::count_if(sockets.cbegin(), sockets.cend(), [](const QPointer<QTcpSocket>& s) {
        return !s.isNull() && s->state() == QTcpSocket::ConnectedState;
    });
}

bool ScriptedServer::answer(const QByteArray& path, qsizetype index, const HttpReply& reply) {
    if (!_held.contains(path)) return false;
    auto& sockets = _waitingOn(path);
    if (index < 0 || index >= sockets.size()) return false;
    // Taking a socket out moves the later ones up: answering index 0 twice serves the two oldest
    // requests.
    _respond(sockets.takeAt(index), reply);
    return true;
}

void ScriptedServer::release(const QByteArray& path) {
    if (!_held.contains(path)) return;
    // A copy, since _waitingOn() returns a reference into the entry that the next line removes.
    const auto sockets = _waitingOn(path);
    _held.remove(path);
    for (const auto& socket : sockets) _respond(socket, _scripted(path));
}

void ScriptedServer::close() {
    _server->close();
    for (auto* socket : findChildren<QTcpSocket*>()) socket->abort();
}

void ScriptedServer::_accept() {
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        // Makes the socket a child of this object, where close() looks for it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScriptedServer::_read(QTcpSocket* socket) {
    // A request may arrive in several reads; what has come so far is kept in a property of the
    // socket until the request is whole.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    HttpRequest request{requestLine.value(0), requestLine.value(1), {}, {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Only the first colon divides, so a Host value keeps its port.
        if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n": with the headers ending at 100 and a length of 20, 124
    // bytes are needed.
    if (buffer.size() - end - 4 < length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    request.body = buffer.mid(end + 4, length);
    // Recorded before the answer is chosen, so held and streamed requests count too.
    _requests.append(request);
    if (_streams.contains(request.path)) {
        _stream(socket, _streams.value(request.path));
        return;
    }
    if (_held.contains(request.path)) {
        _held[request.path].append(socket);
        return;
    }
    _respond(socket, _scripted(request.path, request.method));
}

void ScriptedServer::_respond(QTcpSocket* socket, const HttpReply& reply) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    // Closes only after the queued bytes have been sent.
    socket->disconnectFromHost();
}

} // namespace tivra::testing
