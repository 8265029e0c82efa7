/*
 * Writes log lines to standard output and, when the environment names one, to a file as well,
 * unless a capture is in place. One mutex guards the list that logging and the capture share, and
 * the list exists only between the capture's construction and destruction.
 */
#include "services/console.hpp"

#include <QByteArray>
#include <QDateTime>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tivra {

namespace {
std::mutex captureMu;
QStringList* capturedLines = nullptr;

// Started by the service, the client has no console: TIVRA_LOG_FILE names a file that gets the same
// lines, with the time each was written.
std::FILE* logFile() {
    // Opened once, by the first line that is not captured. An unset or empty variable, or a failed
    // open, leaves it null for the rest of the run.
    static std::FILE* file = [] {
        const char* path = std::getenv("TIVRA_LOG_FILE");
        return (path && *path) ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}
} // namespace

void consoleLog(const QString& line) {
    {
        std::lock_guard lock(captureMu);
        // Returning here keeps a captured line out of both outputs.
        if (capturedLines != nullptr) {
            capturedLines->append(line);
            return;
        }
    }
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    if (std::FILE* file = logFile()) {
        QByteArray stamped = QDateTime::currentDateTime().toString("yyyy/MM/dd HH:mm:ss.zzz ").toUtf8() + bytes;
        std::fwrite(stamped.constData(), 1, static_cast<size_t>(stamped.size()), file);
        std::fflush(file);
    }
}

ConsoleCapture::ConsoleCapture() {
    std::lock_guard lock(captureMu);
    // Captures do not nest: they share this one pointer.
    capturedLines = new QStringList;
}

ConsoleCapture::~ConsoleCapture() {
    std::lock_guard lock(captureMu);
    delete capturedLines;
    capturedLines = nullptr;
}

QStringList ConsoleCapture::lines() const {
    std::lock_guard lock(captureMu);
    return *capturedLines;
}

bool ConsoleCapture::contains(const QString& line) const { return count(line) > 0; }

qsizetype ConsoleCapture::count(const QString& line) const {
    std::lock_guard lock(captureMu);
    return capturedLines->count(line);
}

void ConsoleCapture::clear() {
    std::lock_guard lock(captureMu);
    capturedLines->clear();
}

} // namespace tivra
