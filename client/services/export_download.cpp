#include "services/export_download.hpp"

#include "services/api_service.hpp"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

namespace tivra {

namespace {

// What the network layer may hold of the reply before the worker takes it: when the disk is slower
// than the network, reading from the socket waits instead of the reply piling up in memory.
constexpr qint64 readBufferBytes = 1024 * 1024;
// An error reply is a line of text; more than this is not a message worth showing.
constexpr qsizetype maxErrorBody = 4096;
constexpr qint64 progressEveryMillis = 100;
// The byte-order mark tells spreadsheet programs that the Korean names are UTF-8.
const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

} // namespace

// Where the worker's reports go: the download, until it is destroyed.
struct ExportLink {
    std::mutex lock;
    ExportDownload* owner = nullptr;
};

// Lives on the download's thread: the request, its reply and the file.
class ExportWorker : public QObject {
public:
    ExportWorker(ExportDownload::Request request, std::shared_ptr<ExportLink> link)
        : _request(std::move(request)), _link(std::move(link)) {}

    ~ExportWorker() override {
        // The download was destroyed while running: its reply goes unanswered, and the unfinished
        // file goes with the QSaveFile.
        if (_reply) {
            _reply->disconnect(this);
            _reply->abort();
        }
    }

    void start() {
        _file = std::make_unique<QSaveFile>(_request.path);
        if (!_file->open(QIODevice::WriteOnly)) {
            const QString error = _file->errorString();
            _file.reset();
            return _report([error](ExportDownload& d) { emit d.failed(error); });
        }
        _network = new QNetworkAccessManager(this);
        // The service is on this machine; a proxy from the environment must not see the key.
        _network->setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(_request.url);
        if (!_request.apiKey.isEmpty()) request.setRawHeader("X-API-Key", _request.apiKey);
        _reply = _network->get(request);
        _reply->setReadBufferSize(readBufferBytes);
        connect(_reply, &QNetworkReply::readyRead, this, [this] { _take(); });
        connect(_reply, &QNetworkReply::metaDataChanged, this, [this] { _idle->start(); });
        connect(_reply, &QNetworkReply::finished, this, [this] { _end(); });

        _idle = new QTimer(this);
        _idle->setSingleShot(true);
        _idle->setInterval(_request.idleLimit);
        connect(_idle, &QTimer::timeout, this, [this] {
            _fail(QStringLiteral("the service sent no data for %1").arg(durationText(_request.idleLimit)));
        });
        _idle->start();
        _sinceProgress.start();
    }

    void cancel() {
        if (!_reply) return;
        _cancelled = true;
        _reply->abort();
    }

private:
    void _take() {
        if (!_reply) return;
        _idle->start();
        if (_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            const QByteArray data = _reply->readAll();
            _errorBody += data.left(maxErrorBody - _errorBody.size());
            return;
        }
        while (_reply && _reply->bytesAvailable() > 0) {
            const QByteArray data = _reply->read(readBufferBytes);
            if (!_begun) {
                _begun = true;
                if (!data.startsWith(byteOrderMark) && _file->write(byteOrderMark) != byteOrderMark.size())
                    return _fail(_file->errorString());
            }
            if (_file->write(data) != data.size()) return _fail(_file->errorString());
            _received += data.size();
        }
        _progress(false);
    }

    // Ends the reply with `error` as the outcome; finished() follows at once.
    void _fail(const QString& error) {
        if (!_reply) return;
        _failure = error;
        _reply->abort();
    }

    void _end() {
        _idle->stop();
        if (!_cancelled && _failure.isEmpty()) _take();
        QNetworkReply* reply = std::exchange(_reply, nullptr);
        reply->deleteLater();
        if (_cancelled) {
            _discard();
            return _report([](ExportDownload& d) { emit d.cancelled(); });
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        QString error = _failure;
        if (error.isEmpty() && !status.isValid()) error = reply->errorString();
        if (error.isEmpty() && status.toInt() != 200) {
            error = QString::fromUtf8(_errorBody).trimmed();
            if (error.isEmpty()) error = QStringLiteral("status ") + QString::number(status.toInt());
        }
        // A reply cut short (the connection closed before the last chunk) is no export.
        if (error.isEmpty() && reply->error() != QNetworkReply::NoError) error = reply->errorString();
        if (error.isEmpty()) {
            _progress(true);
            if (!_begun && _file->write(byteOrderMark) != byteOrderMark.size()) error = _file->errorString();
            else if (!_file->commit()) error = _file->errorString();
        }
        _discard();
        if (!error.isEmpty()) return _report([error](ExportDownload& d) { emit d.failed(error); });
        _report([](ExportDownload& d) { emit d.saved(); });
    }

    void _discard() {
        if (_file && _file->isOpen()) _file->cancelWriting();
        _file.reset();
    }

    void _progress(bool always) {
        if (!always && _sinceProgress.elapsed() < progressEveryMillis) return;
        _sinceProgress.restart();
        _report([bytes = _received](ExportDownload& d) { emit d.progressed(bytes); });
    }

    // Runs `what` on the download's thread, unless the download is gone.
    void _report(std::function<void(ExportDownload&)> what) {
        std::lock_guard guard(_link->lock);
        ExportDownload* owner = _link->owner;
        if (!owner) return;
        QMetaObject::invokeMethod(owner, [owner, what = std::move(what)] { what(*owner); }, Qt::QueuedConnection);
    }

    ExportDownload::Request _request;
    std::shared_ptr<ExportLink> _link;
    QNetworkAccessManager* _network = nullptr;
    QNetworkReply* _reply = nullptr;
    QTimer* _idle = nullptr;
    std::unique_ptr<QSaveFile> _file;
    QElapsedTimer _sinceProgress;
    qint64 _received = 0;
    QByteArray _errorBody;
    QString _failure;
    bool _begun = false;
    bool _cancelled = false;
};

ExportDownload::ExportDownload(Request request, QObject* parent) : QObject(parent), _request(std::move(request)) {
    _thread.setObjectName(QStringLiteral("export"));
    connect(this, &ExportDownload::saved, this, &ExportDownload::_ended);
    connect(this, &ExportDownload::failed, this, &ExportDownload::_ended);
    connect(this, &ExportDownload::cancelled, this, &ExportDownload::_ended);
}

ExportDownload::~ExportDownload() {
    if (_link) {
        std::lock_guard guard(_link->lock);
        _link->owner = nullptr;
    }
    // The worker is deleted as its thread ends, which gives up a reply still running.
    _thread.quit();
    _thread.wait();
}

void ExportDownload::start() {
    if (_worker) return;
    _link = std::make_shared<ExportLink>();
    _link->owner = this;
    _worker = new ExportWorker(_request, _link);
    _worker->moveToThread(&_thread);
    connect(&_thread, &QThread::finished, _worker, &QObject::deleteLater);
    _running = true;
    _thread.start();
    QMetaObject::invokeMethod(_worker, [worker = _worker] { worker->start(); }, Qt::QueuedConnection);
}

void ExportDownload::cancel() {
    // While running, the worker lives: its thread ends only after the download has heard its end.
    if (!_running) return;
    QMetaObject::invokeMethod(_worker, [worker = _worker] { worker->cancel(); }, Qt::QueuedConnection);
}

void ExportDownload::_ended() {
    _running = false;
    _thread.quit();
}

} // namespace tivra
