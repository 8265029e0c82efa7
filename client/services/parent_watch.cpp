/*
 * Reads a process id from the arguments and polls until that process has ended. The timer runs
 * from construction; the first tick that finds the process gone stops it before the signal goes
 * out, so the signal is sent once.
 */
#include "services/parent_watch.hpp"

#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace tivra {

std::optional<qint64> parentPidArgument(const QStringList& arguments) {
    const QString prefix = QStringLiteral("--parent-pid=");
    for (const QString& argument : arguments) {
        if (!argument.startsWith(prefix)) continue;
        bool ok = false;
        const qint64 pid = argument.mid(prefix.size()).toLongLong(&ok);
        if (ok && pid > 0) return pid;
        // The first matching option decides, even when a later one holds a valid number.
        return std::nullopt;
    }
    return std::nullopt;
}

bool processRunning(qint64 pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return false;
    // A wait of zero only asks: a timeout means that the process has not ended.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    // Signal 0 sends nothing, and EPERM still proves that the process exists.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    // The state letter follows the parenthesised command name; Z has ended already.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray content = stat.readAll();
    // The last parenthesis counts, since the name may hold some itself: in "7 (a) b) Z 1" the
    // state is Z.
    const qsizetype close = content.lastIndexOf(')');
    return close < 0 || close + 2 >= content.size() || content[close + 2] != 'Z';
#endif
}

ParentWatch::ParentWatch(qint64 parentPid, QObject* parent) : QObject(parent), _parentPid(parentPid) {
    _timer.setInterval(1000);
    connect(&_timer, &QTimer::timeout, this, &ParentWatch::_check);
    _timer.start();
}

void ParentWatch::_check() {
    if (processRunning(_parentPid)) return;
    _timer.stop();
    emit parentGone();
}

} // namespace tivra
