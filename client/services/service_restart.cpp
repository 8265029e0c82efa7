/*
 * Finds the service program beside this one and launches it, and reads how long to linger once the
 * service has stopped.
 */
#include "services/service_restart.hpp"

#include "services/console.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace tivra {

std::chrono::milliseconds stoppedLingerFromEnvironment() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TIVRA_STOPPED_LINGER_SECONDS", &ok);
    // 0 is accepted and gives no wait at all; an unset, negative or non-numeric value falls back
    // to the default.
    if (ok && seconds >= 0) return std::chrono::seconds(seconds);
    return stoppedServiceLinger;
}

QString serviceProgram() {
#ifdef _WIN32
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("orvane.exe"));
#else
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("orvane"));
#endif
}

std::expected<void, QString> restartService(const QString& program) {
    const QFileInfo file(program);
    // A folder can count as executable too, so isFile() is needed to turn it away.
    if (!file.isFile() || !file.isExecutable())
        return std::unexpected(QStringLiteral("no service program at ") + program);
    consoleLog(QStringLiteral("[TAVEN] Starting the service again: ") + program);
    qint64 pid = 0;
    // Success means only that the process was launched, not that it keeps running.
    if (!QProcess::startDetached(program, {}, QDir::currentPath(), &pid))
        return std::unexpected(QStringLiteral("cannot start ") + program);
    return {};
}

} // namespace tivra
