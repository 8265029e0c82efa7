#pragma once

// What differs between operating systems: processes, signals, paths. One header, one implementation
// per platform chosen by the build (process_posix.cpp here).

#include "base/error.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

int currentProcessId();
// The user id the process runs as (0 where the platform has none).
unsigned currentUserId();
// True when the path is a folder itself (not a link to one) owned by this process's user.
bool isOwnDirectory(const std::filesystem::path& path);
Result<std::filesystem::path> executablePath();
// The user's temporary folder as the system reports it (TMPDIR, else /tmp).
std::filesystem::path tempDirectory();
// The user's folder for data kept across runs: $XDG_DATA_HOME, else ~/.local/share (%LOCALAPPDATA%
// on Windows).
std::filesystem::path userDataDirectory();

// The file name of a program of this project on this platform: "tivra" here, "tivra.exe" on Windows.
std::string executableName(std::string_view base);

struct ChildProcess {
    int pid = 0;
};

struct StartOptions {
    bool nullStdio = true; // standard input, output and error on the null device
    bool newProcessGroup = false;
    // The child is ended (killed) by the system when this process ends, also when it is killed
    // outright: on Linux through the parent-death signal, set in the child before the program runs.
    bool endWithParent = false;
    // Variables given to the child over the inherited ones, each as "NAME=value".
    std::vector<std::string> environment{};
};

// Starts a program without waiting for it; working folder and environment are inherited.
Result<ChildProcess> startProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const StartOptions& options = {});

// How a waited-for process ended. error() is empty for a clean exit with status 0, else
// "exit status N", or on POSIX "signal: <name>" for a process ended by a signal.
struct ExitOutcome {
    int exitCode = 0;
    int signal = 0;
    std::optional<Error> error() const;
};

// Waits until the child has ended. Only one waiter per child.
Result<ExitOutcome> waitProcess(const ChildProcess& child);

// Ends a process at once, without asking it to close.
Result<void> forceTerminate(int pid);
bool processExists(int pid);
// Exists and has not ended: a zombie waiting for its parent to collect it does not count.
bool processRunning(int pid);
// Waits until the process has ended (or only its exit status is left), at most `limit`.
void waitUntilGone(int pid, std::chrono::milliseconds limit);
// True when pid runs as this user and its program is the same file as this process's own (on
// Windows: the same image path). A program of the same name elsewhere is something else.
bool runsThisProgram(int pid);
// True when pid runs as this user, its program is the file `program` (the same file, wherever it was
// reached from) and one of its command-line arguments is exactly `argument`: how a process recorded
// earlier is told from another that has since taken its id.
bool runsProgramWithArgument(int pid, const std::filesystem::path& program, std::string_view argument);
// The program file a process of this user runs; none for another user's process or one that ended.
std::optional<std::filesystem::path> ownProcessProgram(int pid);

// A folder for this user's runtime files that no other user can write to: $XDG_RUNTIME_DIR when it is
// such a folder, else "orvane-<user id>" in the temporary folder, created with permissions 0700. An
// error when that folder exists but is not a folder of this user's.
Result<std::filesystem::path> privateRuntimeDirectory();

// The whole content of a small regular file, read without following a symbolic link and without
// waiting on whatever else the path names (a FIFO, a device). An error when the path is not a
// regular file or holds more than maxBytes bytes.
// With followLinks, a link to a regular file is read too (for files the user names on a command line).
Result<std::string> readSmallRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                         bool followLinks = false);

// Which file a path names itself (a link is not followed); comparing two tells whether the path was
// replaced in between.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);
// Removes the path when it still names the given file. Needs no descriptor, so it works when the
// process has used all of them.
void removeIfSameFile(const std::filesystem::path& path, const FileIdentity& identity);

// Ends, at once, every process of this user whose program file is named `name` (and, when `folder` is
// given, lies in that folder), together with the processes they started. Fails when nothing was
// running by that name.
Result<void> terminateProcessesByName(std::string_view name, const std::optional<std::filesystem::path>& folder = {});

// Writes a whole file, replacing what is there, with the given permissions; a symbolic link planted
// at the path is replaced, never followed.
Result<void> writeFileNoFollow(const std::filesystem::path& path, std::string_view content, int mode);

// A replacement written in full to a new file beside its target, not yet in place: commit renames it
// over the target, abandon removes it. Several outputs that belong together are all prepared first and
// committed only when every one was written, so that a failure leaves each target as it was.
struct PreparedFile {
    std::filesystem::path temp;
    std::filesystem::path target;
};
Result<PreparedFile> prepareFileReplacement(const std::filesystem::path& path, std::string_view content, int mode);
Result<void> commitFileReplacement(const PreparedFile& file);
void abandonFileReplacement(const PreparedFile& file);

// Replaces a whole file so that readers and a crash see the old or the new content, never a part of
// it: the content is written to a new file in the same folder, flushed to the disk and renamed over
// the path, with the given permissions. A symbolic link at the path is replaced, not followed.
Result<void> replaceFileAtomically(const std::filesystem::path& path, std::string_view content, int mode);

// A write to a closed pipe or socket fails with an error instead of ending the process: the log's
// reader (a terminal's pipe through tee, say) may go first, and the service must still end cleanly.
// Programs the service starts get the default behaviour back.
void ignoreBrokenPipes();

// Stop signals (interrupt, terminate, and hangup: the terminal closed or the user logged off). blockStopSignals must run on the main thread before any
// other thread starts, so that only waitForStopSignal receives them.
void blockStopSignals();
// Blocks until a stop signal arrives; returns its name ("interrupt", "terminated" or "hangup").
std::string waitForStopSignal();

// Ends, at once, every process of the group that startProcess made with newProcessGroup, and waits
// (a few seconds at most) until none of them is left to touch files.
Result<void> terminateProcessGroup(int groupLeaderPid);

// True when the program runs with the system administrator's identity (root on POSIX).
bool runsAsAdministrator();

// The first file named `name` in a folder of the PATH that may be run; nullopt when there is none.
std::optional<std::filesystem::path> findOnPath(std::string_view name);

// How many descriptors (files, sockets) the process may hold open at once.
std::size_t openDescriptorLimit();
// Raises the process's own descriptor limit as far as the system lets it; returns the new limit.
Result<std::size_t> raiseOpenDescriptorLimit();

enum class StandardStream { Output, Error };
// True when the stream goes to a terminal, where a person reads it as it comes.
bool isTerminal(StandardStream stream);

// Ends the process at once with the status; nothing else runs.
[[noreturn]] void exitProcess(int status);

} // namespace orvane::platform
