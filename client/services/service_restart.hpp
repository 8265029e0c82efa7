#pragma once

#include <QString>

#include <chrono>
#include <expected>

namespace tivra {

// How long a dashboard whose service has stopped stays open for the user to start it again.
inline constexpr std::chrono::minutes stoppedServiceLinger{5};

// The linger, or TIVRA_STOPPED_LINGER_SECONDS when that is a whole number of seconds (for tests).
std::chrono::milliseconds stoppedLingerFromEnvironment();

// The service's program: the file beside this one's.
QString serviceProgram();

// Starts the service again, detached, in this program's working folder. The service it starts takes
// the browser back and, as at any start, ends this dashboard and starts its own.
std::expected<void, QString> restartService(const QString& program);

} // namespace tivra
