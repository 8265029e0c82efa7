#pragma once

#include "base/error.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace orvane::shell {

inline constexpr int servicePort = 8081;

// The largest lock file that is read; a process id needs far less.
inline constexpr std::size_t maxLockFileBytes = 64;

// orvane.lock in this user's private runtime folder, naming the running service by its process id.
Result<std::filesystem::path> lockFilePath();

// Ends any running client and the earlier service named in the lock file, then takes the lock.
// Ends the process with status 1 if the lock file cannot be written. True when it ended something,
// whose port may then take a moment to become free.
bool handleSingleInstance();

// Subscribes to the stop signals and starts the shutdown task; returns at once. The caller must have
// blocked the stop signals (platform::blockStopSignals) before starting any thread.
void setupSignalHandler();

// Ends every process with this program name (for example "tivra.exe") and the processes it started;
// the outcome is only logged. True when something was ended.
bool terminateProcessByName(std::string_view name);

// Ends the client if it runs, runs the exit steps, removes the lock file if it is still the one this
// service wrote, then ends the process with the status. Safe from any thread, concurrently and more
// than once: the first call ends the process.
[[noreturn]] void exitService(int status);

// A step for exitService to run on every exit path, in the order added (the browser's end, for one).
void addExitStep(std::function<void()> step);

// The running client's process id, published once by the client supervisor; 0 while there is none.
void publishClientProcess(int pid);
int clientProcessId();
// The running client's process id, withdrawn so that nobody else ends it (or, once it was reaped, a
// process that got its id); 0 when there is none.
int takeClientProcess();

} // namespace orvane::shell
