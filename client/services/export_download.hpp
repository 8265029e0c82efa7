#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <memory>

namespace tivra {

// How long the export may go without a byte before it is given up. Its length is no limit: a
// long-used archive takes as long as it takes, as long as bytes keep coming. The service itself
// gives up a reply that is not taken for 10 s, and a request that waited 10 s for its turn.
inline constexpr std::chrono::milliseconds exportIdleLimit{30000};

class ExportWorker;
struct ExportLink;

// The archive's export written to a file as it arrives. The request, the reading and the writing run
// on a thread of their own, so that neither a large archive nor a slow disk holds up the window; at
// most a bounded piece of the reply is held in memory at a time. The file appears under its name only
// once the reply has ended whole; a failure or a cancel leaves whatever was there before, and nothing
// half-written beside it.
class ExportDownload : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUrl url;
        QByteArray apiKey;
        QString path;
        std::chrono::milliseconds idleLimit = exportIdleLimit;
    };

    explicit ExportDownload(Request request, QObject* parent = nullptr);
    // A download still running is cancelled; the thread is waited for.
    ~ExportDownload() override;

    void start();
    // Gives up the reply and removes what was written; then cancelled() follows. Does nothing once
    // the download has ended.
    void cancel();

    const QString& path() const { return _request.path; }
    bool isRunning() const { return _running; }

signals:
    // Bytes received from the service so far; sent a few times a second at most, and at the end.
    void progressed(qint64 bytes);
    // Exactly one of the three ends a started download.
    void saved();
    void failed(const QString& error);
    void cancelled();

private:
    void _ended();

    Request _request;
    QThread _thread;
    ExportWorker* _worker = nullptr;
    std::shared_ptr<ExportLink> _link;
    bool _running = false;
};

} // namespace tivra
