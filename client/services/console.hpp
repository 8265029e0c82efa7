#pragma once

#include <QString>
#include <QStringList>

namespace tivra {

// The client's log: one plain line on standard output per call, UTF-8, flushed at once. A line may
// itself hold line feeds (some begin or end with a blank line).
void consoleLog(const QString& line);

// Test hook: while a capture lives, lines go to it instead of standard output.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& line) const;
    qsizetype count(const QString& line) const;
    void clear();
};

} // namespace tivra
