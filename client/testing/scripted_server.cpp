#include "testing/scripted_server.hpp"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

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

} // namespace

ScriptedServer::ScriptedServer() : _server(new QTcpServer(this)) {
    if (!_server->listen(QHostAddress::LocalHost, 0)) qFatal("scripted server: cannot listen on loopback");
    connect(_server, &QTcpServer::newConnection, this, &ScriptedServer::_accept);
}

ScriptedServer::~ScriptedServer() = default;

QString ScriptedServer::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

quint16 ScriptedServer::port() const { return _server->serverPort(); }

void ScriptedServer::setReply(const QByteArray& path, HttpReply reply) { _replies.insert(path, std::move(reply)); }

qsizetype ScriptedServer::requestCount(const QByteArray& path) const {
    return std::count_if(_requests.cbegin(), _requests.cend(), [&](const HttpRequest& r) { return r.path == path; });
}

HttpReply ScriptedServer::_scripted(const QByteArray& path) const {
    return _replies.value(path, HttpReply{404, "not found\n", "text/plain; charset=utf-8"});
}

QList<QPointer<QTcpSocket>>& ScriptedServer::_waitingOn(const QByteArray& path) {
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
    _respond(sockets.takeAt(index), reply);
    return true;
}

void ScriptedServer::release(const QByteArray& path) {
    if (!_held.contains(path)) return;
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
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScriptedServer::_read(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    HttpRequest request{requestLine.value(0), requestLine.value(1), {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    _requests.append(request);
    if (_held.contains(request.path)) {
        _held[request.path].append(socket);
        return;
    }
    _respond(socket, _scripted(request.path));
}

void ScriptedServer::_respond(QTcpSocket* socket, const HttpReply& reply) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace tivra::testing
