#pragma once

#include <filesystem>
#include <string_view>

namespace orvane::shell {

inline constexpr int servicePort = 8081;

// <temporary folder>/orvane.lock, naming the running service by its process id.
std::filesystem::path lockFilePath();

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

// Removes the lock file if it still names this service, then ends the process with the status.
// Safe from any thread, concurrently and more than once: the first call ends the process.
[[noreturn]] void exitService(int status);

// The running client's process id, published once by the client supervisor; 0 while there is none.
void publishClientProcess(int pid);
int clientProcessId();

} // namespace orvane::shell
