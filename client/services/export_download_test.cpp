/*
 * Runs whole downloads against a scripted server and judges them by their outcome, the bytes on
 * disk and what else the folder holds. The fixture supplies a temporary folder, a server and an
 * API service aimed at it. A test scripts the server, creates the download, attaches a Watch and
 * only then starts it. Reports reach the Watch through queued calls, so the tests wait for an end
 * or for progress before they look at the results.
 */
#include "services/api_service.hpp"
#include "services/export_download.hpp"
#include "testing/scripted_server.hpp"
#include "testing/wait.hpp"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace tivra {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedServer;
using testing::StreamScript;
using testing::waitUntil;

const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");

// How a download ended, and the progress it reported on the way.
struct Outcome {
    enum Kind { Saved, Failed, Cancelled } kind;
    QString error;
};

// Must be attached before start() to hear everything. Its connections hold the watch's address and
// have no context object to end them, so the download must emit nothing once the watch is gone.
class Watch {
public:
    explicit Watch(ExportDownload& download) {
        QObject::connect(&download, &ExportDownload::progressed, [this](qint64 b) { progress.append(b); });
        QObject::connect(&download, &ExportDownload::saved, [this] { outcome = Outcome{Outcome::Saved, {}}; });
        QObject::connect(&download, &ExportDownload::failed, [this](const QString& e) { outcome = Outcome{Outcome::Failed, e}; });
        QObject::connect(&download, &ExportDownload::cancelled, [this] { outcome = Outcome{Outcome::Cancelled, {}}; });
    }
    // The default of 60 s outlasts the 30 s idle limit, so a silent service shows up as a Failed
    // outcome and not as a timeout here.
    bool ended(int timeoutMs = 60000) { return waitUntil([this] { return outcome.has_value(); }, timeoutMs); }

    QList<qint64> progress;
    // Empty until one of the three end signals arrives.
    std::optional<Outcome> outcome;
};

// Kilobytes from a line of /proc/self/status.
qint64 statusKilobytes(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // For "VmRSS:   1234 kB" the part after the colon is trimmed to "1234 kB", and its first word
    // gives 1234. A field that is not there gives -1.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':')) return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Hashes from the offset `skip` to the end, reading from the file instead of loading it whole. An
// open or seek that fails gives an empty array, which matches no real digest.
QByteArray sha256OfFileAfter(const QString& path, qint64 skip) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(skip)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

QByteArray contents(const QString& path) {
    QFile file(path);
    // The marker tells a missing file from an empty one in a failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class ExportDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::unique_ptr<ExportDownload> download(std::chrono::milliseconds idleLimit = exportIdleLimit) {
        // Set before the download is created, so that the new request can take up the limit.
        api.setExportIdleLimit(idleLimit);
        return std::unique_ptr<ExportDownload>(api.downloadExport(target, nullptr));
    }
    // Hidden files are listed too, so that a leftover temporary file is noticed whatever its name.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // The order of these members matters: the service needs the server's address and the target
    // needs the folder, so both must be constructed first.
    QTemporaryDir dir;
    ScriptedServer server;
    ApiService api{server.url(), QStringLiteral("exportKey123")};
    QString target = dir.filePath(QStringLiteral("기록.csv"));
};

TEST_F(ExportDownloadTest, SmallExportIsTheServedBodyAfterAByteOrderMarkAndCarriesTheKey) {
    server.setStream("/api/export", StreamScript{10'000, 1000});
    auto d = download();
    Watch watch(*d);
    d->start();
    ASSERT_TRUE(watch.ended());
    EXPECT_EQ(watch.outcome->kind, Outcome::Saved) << watch.outcome->error.toStdString();
    EXPECT_EQ(contents(target), bom + ScriptedServer::streamBody(10'000));
    ASSERT_FALSE(watch.progress.isEmpty());
    // Progress counts what the service sent, without the 3 bytes of the mark: 10,000 here for a
    // file of 10,003.
    EXPECT_EQ(watch.progress.last(), 10'000);
    EXPECT_EQ(files(), QStringList{QStringLiteral("기록.csv")});
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, "/api/export");
    EXPECT_EQ(server.requests()[0].headers.value("x-api-key"), "exportKey123");
}

// 96 MiB, the size of archive that was cut short when the reply had to fit a whole-request limit.
// The file must be every byte sent, while the process never holds more than pieces of it.
TEST_F(ExportDownloadTest, LargeExportIsWrittenAsItArrivesWithoutBeingHeldInMemory) {
    constexpr qint64 total = 96ll * 1024 * 1024;
    server.setStream("/api/export", StreamScript{total});
    auto d = download();
    Watch watch(*d);
    // Resets the peak resident size to the present one, so that the peak below is this export's.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    ASSERT_TRUE(clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1);
    // The write is buffered, so closing the file is what delivers it, before the baseline is read.
    clearRefs.close();
    const qint64 before = statusKilobytes("VmRSS");
    d->start();
    ASSERT_TRUE(watch.ended(120000));
    // Read before the checks below, because contents() loads the whole file and would raise the
    // peak.
    const qint64 peak = statusKilobytes("VmHWM");
    ASSERT_EQ(watch.outcome->kind, Outcome::Saved) << watch.outcome->error.toStdString();

    // 3 bytes of mark and 100,663,296 of body make 100,663,299.
    EXPECT_EQ(QFileInfo(target).size(), bom.size() + total);
    EXPECT_EQ(contents(target).left(3), bom);
    // The mark is skipped because the server's digest covers only the bytes it sent.
    EXPECT_EQ(sha256OfFileAfter(target, bom.size()).toHex(), server.streamed().sha256.toHex());
    EXPECT_EQ(server.streamed().bytes, total);
    // Both figures are in kB, so the growth allowed is 32 MiB, a third of the body. Holding the
    // whole reply would exceed it.
    EXPECT_LT(peak - before, 32 * 1024) << "peak " << peak << " kB, before " << before << " kB";
    // Progress went up step by step to the whole.
    ASSERT_GT(watch.progress.size(), 1);
    // Equal neighbours pass, since the report at the end can repeat the count of the one before.
    EXPECT_TRUE(std::is_sorted(watch.progress.cbegin(), watch.progress.cend()));
    EXPECT_EQ(watch.progress.last(), total);
}

TEST_F(ExportDownloadTest, FailuresNameTheirCauseAndLeaveTheEarlierFileAsItWas) {
    const QByteArray earlier = "earlier export\r\n";
    struct Case {
        const char* name;
        std::function<void(ScriptedServer&)> serve;
        std::chrono::milliseconds idleLimit;
        QString error;
    };
    // The first two cases shorten the idle limit so that it runs out quickly. The others keep the
    // default and must fail by the reply itself: through its body, through its status when the
    // body is empty, or through the network error when the stream breaks off.
    const Case cases[] = {
        {"stalls after some bytes", [](ScriptedServer& s) { s.setStream("/api/export", {1'000'000, 4096, 0, 200'000}); },
         1000ms, QStringLiteral("the service sent no data for 1 s")},
        {"never answers", [](ScriptedServer& s) { s.hold("/api/export"); }, 300ms,
         QStringLiteral("the service sent no data for 300 ms")},
        {"is refused", [](ScriptedServer& s) {
             // The worker trims the body, so the expected message lacks this line feed.
             s.setReply("/api/export", {503, "Two exports are running; try again later\n", "text/plain; charset=utf-8"});
         }, exportIdleLimit, QStringLiteral("Two exports are running; try again later")},
        {"is refused without a text", [](ScriptedServer& s) { s.setReply("/api/export", {500, "", "text/plain"}); },
         exportIdleLimit, QStringLiteral("status 500")},
        {"is cut before its end", [](ScriptedServer& s) { s.setStream("/api/export", {1'000'000, 4096, 0, -1, 300'000}); },
         exportIdleLimit, QStringLiteral("Connection closed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case keeps one script from affecting the next.
        ScriptedServer fresh;
        c.serve(fresh);
        ApiService own(fresh.url(), QStringLiteral("k"));
        own.setExportIdleLimit(c.idleLimit);
        {
            // The inner scope closes the file, which flushes the earlier contents before the
            // download starts.
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
        }
        std::unique_ptr<ExportDownload> d(own.downloadExport(target, nullptr));
        Watch watch(*d);
        d->start();
        ASSERT_TRUE(watch.ended());
        EXPECT_EQ(watch.outcome->kind, Outcome::Failed);
        EXPECT_EQ(watch.outcome->error, c.error);
        EXPECT_EQ(contents(target), earlier);
        // The target must be the only file left, which shows that the temporary one was removed.
        EXPECT_EQ(files(), QStringList{QStringLiteral("기록.csv")});
    }
}

TEST_F(ExportDownloadTest, AFolderThatIsNotThereFailsBeforeAnythingIsAsked) {
    // Changed before download() is called, which passes the path on.
    target = dir.filePath(QStringLiteral("gone/기록.csv"));
    server.setStream("/api/export", StreamScript{1000});
    auto d = download();
    Watch watch(*d);
    d->start();
    ASSERT_TRUE(watch.ended());
    EXPECT_EQ(watch.outcome->kind, Outcome::Failed);
    EXPECT_EQ(watch.outcome->error, QStringLiteral("No such file or directory"));
    // The worker opens its file before it creates the request, so a path that cannot be opened
    // costs the service nothing.
    EXPECT_EQ(server.requestCount("/api/export"), 0);
    EXPECT_TRUE(files().isEmpty());
}

// A slow export of a gigabyte, cancelled once bytes have arrived: the service sees the client hang
// up and nothing is left in the folder.
TEST_F(ExportDownloadTest, CancelEndsTheReplyAndLeavesNoFile) {
    server.setStream("/api/export", StreamScript{1024ll * 1024 * 1024, 16 * 1024, 20});
    auto d = download();
    Watch watch(*d);
    d->start();
    // Waiting for a count above zero makes sure that the cancel hits a reply whose bytes have
    // already been written.
    ASSERT_TRUE(waitUntil([&] { return !watch.progress.isEmpty() && watch.progress.last() > 0; }));
    d->cancel();
    ASSERT_TRUE(watch.ended());
    EXPECT_EQ(watch.outcome->kind, Outcome::Cancelled);
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
    // The server may notice the closed connection later than the client reports its outcome, so
    // this is polled.
    EXPECT_TRUE(waitUntil([&] { return server.streamed().open == 0; }));
    EXPECT_TRUE(server.streamed().clientClosed);
    EXPECT_FALSE(d->isRunning());
    d->cancel(); // after the end: nothing
}

TEST_F(ExportDownloadTest, ADownloadDestroyedWhileRunningLeavesNoFile) {
    server.setStream("/api/export", StreamScript{1024ll * 1024 * 1024, 16 * 1024, 20});
    auto d = download();
    Watch watch(*d);
    d->start();
    ASSERT_TRUE(waitUntil([&] { return !watch.progress.isEmpty(); }));
    // The destructor waits for the worker's thread, and the worker takes its unfinished file with
    // it, so the folder can be checked at once. No outcome is reported on this path.
    d.reset();
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
    EXPECT_TRUE(waitUntil([&] { return server.streamed().open == 0; }));
}

} // namespace
} // namespace tivra
