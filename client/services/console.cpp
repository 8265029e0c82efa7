#include "services/console.hpp"

#include <QByteArray>

#include <cstdio>
#include <mutex>

namespace tivra {

namespace {
std::mutex captureMu;
QStringList* capturedLines = nullptr;
} // namespace

void consoleLog(const QString& line) {
    {
        std::lock_guard lock(captureMu);
        if (capturedLines != nullptr) {
            capturedLines->append(line);
            return;
        }
    }
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

ConsoleCapture::ConsoleCapture() {
    std::lock_guard lock(captureMu);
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
