/*
 * Implements the platform functions for Linux with system calls and /proc. Children are started by
 * posix_spawn, or by fork and exec on one lasting thread when they must die with this process;
 * either way they get the standard streams only, an empty signal mask and the default broken-pipe
 * behaviour. Questions about other processes go through readProc, which treats a zombie as gone.
 * File replacement runs in two steps, prepare and commit, and replaceFileAtomically is the two in
 * a row. Stop signals must be blocked before other threads start, so that waitForStopSignal can
 * collect them.
 */
#include "platform.hpp"

#include "base/threads.hpp"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The inherited variables, which startProcess passes on unless its options override them.
extern char** environ;

namespace orvane::platform {

namespace {

// Takes the error number as an argument because cleanup calls between the failure and the message
// may change errno.
Error errnoError(const std::string& what, int err) { return Error{what + ": " + std::strerror(err)}; }

// Writes all of content to fd; returns 0 or the errno of the failed write.
int writeAll(int fd, std::string_view content) {
    std::size_t done = 0;
    // A write may take only part of the data, so the loop goes on from where the last one stopped.
    // Of 10 bytes with 4 written, the next call offers the remaining 6.
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            // Interrupted by a signal before anything was written; the same piece is tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// One process as /proc showed it at a single moment. exePath stays empty when the exe link could
// not be read; exeName then holds the command name instead.
struct ProcInfo {
    int pid;
    int ppid;
    unsigned uid;
    std::string exeName;
    std::filesystem::path exePath;
};

// Reads what /proc tells about one process; nullopt when it is gone or unreadable.
std::optional<ProcInfo> readProc(int pid) {
    std::string base = "/proc/" + std::to_string(pid);
    ProcInfo info{pid, 0, 0, {}, {}};
    std::ifstream status(base + "/status");
    if (!status) return std::nullopt;
    std::string line;
    bool haveUid = false;
    while (std::getline(status, line)) {
        // "PPid:" is 5 characters long, and atoi skips the tab after it.
        if (line.rfind("PPid:", 0) == 0) info.ppid = std::atoi(line.c_str() + 5);
        // A zombie has ended already; only its exit status waits for its parent.
        else if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return std::nullopt;
        else if (line.rfind("Uid:", 0) == 0) {
            // The line lists several ids, the real one first, and parsing stops after that one.
            // This is why callers compare it with getuid().
            info.uid = static_cast<unsigned>(std::strtoul(line.c_str() + 4, nullptr, 10));
            haveUid = true;
        }
    }
    // A status without a Uid line tells nothing about the owner, so the process counts as
    // unreadable rather than as root's, which the initial 0 would suggest.
    if (!haveUid) return std::nullopt;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(base + "/exe", ec);
    if (!ec) {
        std::string name = exe.filename().string();
        // A program replaced on disk while running shows as "name (deleted)".
        if (auto pos = name.find(" (deleted)"); pos != std::string::npos) name.resize(pos);
        // The path is rebuilt from the shortened name, so both fields name the file without the
        // suffix.
        info.exeName = name;
        info.exePath = exe.parent_path() / name;
    } else {
        // The exe link is closed to us for some processes, such as those of other users; the
        // command name is what is left, and the kernel cuts it to 15 characters.
        std::ifstream comm(base + "/comm");
        std::getline(comm, info.exeName);
    }
    return info;
}

// A snapshot only: processes may start or end while the folder is read, and those that vanish are
// dropped by readProc. An unreadable /proc gives an empty list.
std::vector<ProcInfo> allProcesses() {
    std::vector<ProcInfo> out;
    DIR* dir = ::opendir("/proc");
    if (!dir) return out;
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Keeps only the entries that are numbers from end to end: "123" is a process, "self" or
        // "12ab" is not.
        if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
        if (auto info = readProc(static_cast<int>(pid))) out.push_back(*info);
    }
    ::closedir(dir);
    return out;
}

// The one list that blocking and waiting share; sigwait must be given signals that are already
// blocked.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

int currentProcessId() { return static_cast<int>(::getpid()); }

unsigned currentUserId() { return static_cast<unsigned>(::geteuid()); }

// lstat looks at the path itself, so a link to a folder fails the S_ISDIR test even when its
// target is ours.
bool isOwnDirectory(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

Result<std::filesystem::path> executablePath() {
    std::error_code ec;
    // The kernel keeps this link pointing at the running program, whatever argv[0] or the working
    // folder say.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("cannot read /proc/self/exe: " + ec.message());
    return path;
}

std::filesystem::path tempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    // A variable set to the empty string counts as unset.
    return (dir && *dir) ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

std::filesystem::path userDataDirectory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".local" / "share";
}

std::string executableName(std::string_view base) { return std::string(base); }

namespace {

// The parent-death signal fires when the thread that started the child ends, not the process. Children
// that must die with the process are therefore all started from one thread that lives as long as it.
class LauncherThread {
public:
    // Hands the job to the launcher thread and blocks until that job's result is there. The thread
    // is started by the first call, under the lock, so concurrent callers cannot start two.
    Result<ChildProcess> run(std::function<Result<ChildProcess>()> start) {
        std::unique_lock lock(mu_);
        if (!started_) {
            auto launcher = startThread([this] { loop(); });
            // started_ is still false here, so the next call tries again to start the thread.
            if (!launcher) return std::unexpected(launcher.error());
            launcher->detach();
            started_ = true;
        }
        // Tickets pair callers with results: if two callers hold 1 and 2, each waits for its own
        // number, whichever is woken first.
        const std::uint64_t ticket = ++submitted_;
        queue_.push_back({ticket, std::move(start)});
        wake_.notify_all();
        done_.wait(lock, [&] { return results_.count(ticket) != 0; });
        // Taking the entry out of the map keeps results_ from growing with each start.
        auto node = results_.extract(ticket);
        return std::move(node.mapped());
    }

private:
    void loop() {
        std::unique_lock lock(mu_);
        while (true) {
            // The wait releases the mutex, which is how run gets in to queue a job. The queue
            // check also covers a job queued before this thread first waited.
            wake_.wait(lock, [&] { return !queue_.empty(); });
            auto job = std::move(queue_.front());
            queue_.erase(queue_.begin());
            // The lock is dropped for the fork, so that other callers can queue their jobs
            // meanwhile.
            lock.unlock();
            auto result = job.second();
            lock.lock();
            results_.emplace(job.first, std::move(result));
            // All waiters share one condition variable, so all are woken and each looks for its
            // own ticket.
            done_.notify_all();
        }
    }

    // Guards all the fields below.
    std::mutex mu_;
    std::condition_variable wake_, done_;
    bool started_ = false;
    std::uint64_t submitted_ = 0;
    // Jobs in order of arrival, taken from the front.
    std::vector<std::pair<std::uint64_t, std::function<Result<ChildProcess>()>>> queue_;
    // Finished jobs whose callers have not yet picked up the result.
    std::map<std::uint64_t, Result<ChildProcess>> results_;
};

LauncherThread& launcherThread() {
    static auto* launcher = new LauncherThread; // never destroyed: its thread outlives every static
    return *launcher;
}

// fork and exec with the parent-death signal set in between; only async-signal-safe calls in the child.
Result<ChildProcess> forkEndingWithParent(const std::filesystem::path& program, char* const* argv, char* const* envp,
                                          const StartOptions& options) {
    int report[2];
    // The pipe tells a failed exec from a successful one. Close-on-exec shuts the child's write
    // end when exec succeeds, and the parent reads end of file; when exec fails, the child writes
    // its errno.
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errnoError("pipe", errno));
    // Remembered before the fork, so that the child can tell whether its parent has changed since.
    const pid_t parent = ::getpid();
    sigset_t none;
    // Prepared before the fork, to keep the work in the child small.
    sigemptyset(&none);
    const pid_t pid = ::fork();
    if (pid < 0) {
        // Saved first, since the two closes may overwrite errno.
        int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::unexpected(errnoError("fork " + program.string(), err));
    }
    if (pid == 0) {
        if (options.newProcessGroup) ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before the signal was asked for.
        if (::getppid() != parent) ::_exit(127);
        // An ignored signal stays ignored across exec, so the child must set SIGPIPE back to its
        // default itself.
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &defaults, nullptr);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (options.nullStdio) {
            int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
                // If the streams were closed before, open may have returned 0, 1 or 2 itself, and
                // closing that would undo the redirection.
                if (null > 2) ::close(null);
            }
        }
        // Nothing but the standard streams (and the report pipe, closed by the exec) goes to the child.
        const unsigned keep = static_cast<unsigned>(report[1]);
        // Closes everything around the pipe's write end: with keep = 7, descriptors 3 to 6 here
        // and 8 upwards below. With keep = 3 there is nothing in between, and close_range rejects
        // a range whose end lies before its start.
        if (keep > 3) ::close_range(3, keep - 1, 0);
        ::close_range(keep + 1, ~0U, 0);
        ::execve(program.c_str(), argv, envp);
        // Reached only when execve failed, as a successful one does not return.
        int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(report[1]);
    int err = 0;
    ssize_t n;
    // Blocks until the child has either executed the program or reported its error. The parent
    // closed its own write end first; otherwise end of file would never come.
    while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err)) {
        // The child is about to exit with 127 and no caller will learn its id, so it is collected
        // here and leaves no zombie.
        int status = 0;
        ::waitpid(pid, &status, 0);
        return std::unexpected(errnoError("fork/exec " + program.string(), err));
    }
    return ChildProcess{static_cast<int>(pid)};
}

} // namespace

// Builds arguments and environment once for both ways of starting. A program that cannot be
// executed is reported from here with the same "fork/exec" text on either path.
Result<ChildProcess> startProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const StartOptions& options) {
    std::vector<std::string> argvStore;
    argvStore.push_back(program.string());
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only after argvStore is complete, because growing the vector could
    // move the strings they point into. The array ends with the null pointer exec requires.
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.nullStdio) {
        // These take effect in the child, in the order they were added.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Nothing but the standard streams goes to the child. Sockets opened by libraries carry no
    // close-on-exec flag, and an inherited listening socket would keep the service's port taken for
    // as long as the client or the browser (which outlives the service by design) runs.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The service blocks its stop signals for its own signal thread; the child starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Nor does it inherit the service's ignored broken-pipe signal.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &brokenPipe);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.newProcessGroup) {
        // Group 0 means a new group led by the child, whose id is then the child's pid;
        // terminateProcessGroup takes that number.
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    std::vector<char*> envp;
    // A copy, because envp needs writable strings that live until the program has been started.
    std::vector<std::string> envStore = options.environment;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        auto overridden = std::any_of(envStore.begin(), envStore.end(), [&](const std::string& set) {
            // The name is compared with its "=": setting "PATH=/x" replaces "PATH=/bin" but leaves
            // "PATHEXT=y" alone.
            auto name = set.substr(0, set.find('=') + 1);
            return entry.starts_with(name);
        });
        if (!overridden) envp.push_back(*e);
    }
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (options.endWithParent) {
        // The fork path does its own redirection and signal setup, so the spawn objects are
        // released unused.
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        // The lambda refers to local variables of this function. That works because run returns
        // only after the job has finished, when the child has its own copy of them.
        return launcherThread().run([&] { return forkEndingWithParent(program, argv.data(), envp.data(), options); });
    }

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself and does not report it through errno.
    if (rc != 0) return std::unexpected(errnoError("fork/exec " + program.string(), rc));
    return ChildProcess{static_cast<int>(pid)};
}

// A signal takes precedence over the exit code. The two common ones have fixed words; the rest use
// the system's description.
std::optional<Error> ExitOutcome::error() const {
    if (signal != 0) {
        const char* name = signal == SIGKILL ? "killed" : signal == SIGTERM ? "terminated" : strsignal(signal);
        return Error{std::string("signal: ") + name};
    }
    if (exitCode != 0) return Error{"exit status " + std::to_string(exitCode)};
    return std::nullopt;
}

Result<ExitOutcome> waitProcess(const ChildProcess& child) {
    int status = 0;
    while (true) {
        pid_t r = ::waitpid(child.pid, &status, 0);
        // Success collects the child, after which its id may be given to another process; a second
        // wait for it fails.
        if (r == child.pid) break;
        if (r < 0 && errno == EINTR) continue;
        return std::unexpected(errnoError("wait", errno));
    }
    ExitOutcome out;
    if (WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
    return out;
}

Result<void> forceTerminate(int pid) {
    // To kill(), 0 means the caller's own group and -1 every process it may signal, so neither may
    // get through.
    if (pid <= 0) return fail("invalid process id " + std::to_string(pid));
    if (::kill(pid, SIGKILL) != 0) return std::unexpected(errnoError("kill " + std::to_string(pid), errno));
    return {};
}

// Signal 0 only checks. EPERM means that the process is there but belongs to someone else. A
// zombie still exists by this test.
bool processExists(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

bool processRunning(int pid) {
    if (!processExists(pid)) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content;
    std::getline(stat, content);
    // Searches from the end because the command name may contain parentheses itself: in "42 (a) b)
    // Z 1" the last one is right before the state.
    auto close = content.rfind(')');
    // A stat file with no content to judge leaves the answer of the existence check standing.
    return !(close != std::string::npos && close + 2 < content.size() && content[close + 2] == 'Z');
}

// Polls every 20 ms and does not say whether the process went or the time ran out, so a caller
// that needs to know must check afterwards.
void waitUntilGone(int pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!processExists(pid)) return;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string content;
        std::getline(stat, content);
        // The state letter follows the parenthesised command name; Z is a zombie awaiting its parent.
        auto close = content.rfind(')');
        if (close != std::string::npos && close + 2 < content.size() && content[close + 2] == 'Z') return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool runsThisProgram(int pid) {
    // Rejects ended processes and other users' ones before the files are compared.
    auto info = readProc(pid);
    if (!info || info->uid != ::getuid()) return false;
    // The links name the files the processes run, even one since replaced or removed on disk.
    struct stat theirs {}, ours {};
    if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &theirs) != 0) return false;
    if (::stat("/proc/self/exe", &ours) != 0) return false;
    // Device and inode together identify a file, so neither its name nor the path it was started
    // from matters.
    return theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino;
}

bool runsProgramWithArgument(int pid, const std::filesystem::path& program, std::string_view argument) {
    auto info = readProc(pid);
    if (!info || info->uid != ::getuid()) return false;
    struct stat theirs {}, wanted {};
    if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &theirs) != 0) return false;
    // stat follows links, so a link to the program counts as the program; a path that no longer
    // exists matches nothing.
    if (::stat(program.c_str(), &wanted) != 0) return false;
    if (theirs.st_dev != wanted.st_dev || theirs.st_ino != wanted.st_ino) return false;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string arg;
    // Arguments are separated by NUL bytes, so each read gives one whole argument and a mere
    // prefix does not match. The program's own name, the first entry, is compared too.
    while (std::getline(cmdline, arg, '\0'))
        if (arg == argument) return true;
    return false;
}

std::optional<std::filesystem::path> ownProcessProgram(int pid) {
    auto info = readProc(pid);
    // The path is empty when the exe link could not be read, and then there is no program file to
    // name.
    if (!info || info->uid != ::getuid() || info->exePath.empty()) return std::nullopt;
    return info->exePath;
}

Result<std::filesystem::path> privateRuntimeDirectory() {
    const uid_t me = ::getuid();
    // No permission bit at all for group or others: 0700 passes, 0750 does not.
    auto isPrivateFolder = [me](const struct stat& st) {
        return S_ISDIR(st.st_mode) && st.st_uid == me && (st.st_mode & 077) == 0;
    };
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        // A folder named by the variable that fails the test is neither changed nor reported; the
        // one in the temporary folder is used instead.
        if (::lstat(runtime, &st) == 0 && isPrivateFolder(st)) return std::filesystem::path(runtime);
    }
    auto dir = tempDirectory() / ("orvane-" + std::to_string(me));
    // Creating first and examining afterwards leaves no gap between a check and the creation. A
    // folder that is already there is judged below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errnoError("mkdir " + dir.string(), errno));
    struct stat st {};
    // lstat again, so that a link someone put under this name is refused rather than followed.
    if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(errnoError("stat " + dir.string(), errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != me)
        return fail(dir.string() + " is not a folder of this user (uid " + std::to_string(me) + ")");
    // Ours, but open to others (made by hand, or under another umask): close it.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        return std::unexpected(errnoError("chmod " + dir.string(), errno));
    return dir;
}

Result<std::string> readSmallRegularFile(const std::filesystem::path& path, std::size_t maxBytes, bool followLinks) {
    // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. The file type is then checked on the
    // open descriptor, so the path cannot be exchanged in between.
    int fd = ::open(path.c_str(), O_RDONLY | (followLinks ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP) return fail("open " + path.string() + ": a symbolic link");
        return std::unexpected(errnoError("open " + path.string(), errno));
    }
    struct stat st {};
    std::string content;
    std::optional<Error> problem;
    if (::fstat(fd, &st) != 0) problem = errnoError("stat " + path.string(), errno);
    else if (!S_ISREG(st.st_mode)) problem = Error{path.string() + ": not a regular file"};
    else {
        // Read one byte past the limit, so that a file that grew after fstat is caught too; the buffer
        // starts at the file's size and grows only for a file that grows.
        const std::size_t limit = maxBytes + 1;
        // With maxBytes = 10 the limit is 11. A 4-byte file gets a buffer of 5, whose spare byte
        // lets the next read meet the end without growing; a 20-byte file gets 11, and filling
        // them proves it too large.
        content.resize(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, limit));
        std::size_t done = 0;
        while (done < limit) {
            // Doubles up to the limit: 5, 10, then 11.
            if (done == content.size()) content.resize(std::min(limit, content.size() * 2));
            ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = errnoError("read " + path.string(), errno);
                break;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        // Cuts the unused rest of the buffer, so the result has exactly the bytes that were read.
        content.resize(done);
        if (!problem && done > maxBytes)
            problem = Error{path.string() + ": larger than " + std::to_string(maxBytes) + " bytes"};
    }
    ::close(fd);
    if (problem) return std::unexpected(*problem);
    return content;
}

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path) {
    struct stat st {};
    // lstat, so a link has its own identity and not its target's.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

void removeIfSameFile(const std::filesystem::path& path, const FileIdentity& identity) {
    // A path that is gone has no identity and so compares unequal; nothing is removed then.
    if (fileIdentity(path) == identity) ::unlink(path.c_str());
}

// Works on one snapshot: first finds the processes that match by name, then follows parent to
// child through it. The tree must be known before the first kill, because orphans are given
// another parent.
Result<void> terminateProcessesByName(std::string_view name, const std::optional<std::filesystem::path>& folder) {
    auto processes = allProcesses();
    unsigned me = ::getuid();
    int self = currentProcessId();
    std::multimap<int, int> children;
    // Maps each parent to its children, so a process can be found under the one that started it.
    for (const auto& p : processes) children.emplace(p.ppid, p.pid);

    std::set<int> doomed;
    std::vector<int> stack;
    for (const auto& p : processes)
        if (p.uid == me && p.exeName == name && p.pid != self && (!folder || p.exePath.parent_path() == *folder))
            stack.push_back(p.pid);
    if (stack.empty()) return fail("no running process named '" + std::string(name) + "'");
    while (!stack.empty()) {
        int pid = stack.back();
        stack.pop_back();
        // A process may be reached twice, as a match by name and as a child of another match; the
        // set lets it be expanded only once.
        if (!doomed.insert(pid).second) continue;
        auto [first, last] = children.equal_range(pid);
        for (auto it = first; it != last; ++it)
            if (it->second != self) stack.push_back(it->second);
    }
    // Results are not checked, as a process may have ended since the snapshot.
    for (int pid : doomed) ::kill(pid, SIGKILL);
    return {};
}

Result<void> writeFileNoFollow(const std::filesystem::path& path, std::string_view content, int mode) {
    // O_TRUNC empties an existing file in place, so a reader may see it empty or half written;
    // replaceFileAtomically is the way without that.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == ELOOP) {
        // Something planted a link here: remove the link itself and create a fresh file.
        ::unlink(path.c_str());
        // O_EXCL makes this fail if anything has appeared at the path since the unlink.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    if (fd < 0) return std::unexpected(errnoError("open " + path.string(), errno));
    ::fchmod(fd, static_cast<mode_t>(mode));
    if (int err = writeAll(fd, content); err != 0) {
        ::close(fd);
        return std::unexpected(errnoError("write " + path.string(), err));
    }
    // Some file systems report a failed write only on close, so its result counts as well.
    if (::close(fd) != 0) return std::unexpected(errnoError("close " + path.string(), errno));
    return {};
}

Result<PreparedFile> prepareFileReplacement(const std::filesystem::path& path, std::string_view content, int mode) {
    // The new file must lie in the target's own folder, because rename cannot move a file between
    // file systems. A bare file name has an empty parent, which stands for the current folder.
    std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp writes the name it chose into temp itself, replacing the six X, so from here on
    // temp is the real path.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(errnoError("create a temporary file beside " + path.string(), errno));
    // Each failure up to the fsync goes through here, so no half-written file stays behind and the
    // target is untouched.
    auto abandon = [&](const std::string& what, int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(errnoError(what + " " + path.string(), err));
    };
    // mkostemp creates the file for its owner only; this sets the permissions that were asked for,
    // independent of the umask.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return abandon("chmod", errno);
    if (int err = writeAll(fd, content); err != 0) return abandon("write", err);
    // The data must be on the disk before the rename makes it the file, or a crash could leave an
    // empty file under the old name.
    if (::fsync(fd) != 0) return abandon("fsync", errno);
    if (::close(fd) != 0) {
        // Not through abandon, which would close the descriptor a second time.
        int err = errno;
        ::unlink(temp.c_str());
        return std::unexpected(errnoError("close " + path.string(), err));
    }
    return PreparedFile{temp, path};
}

Result<void> commitFileReplacement(const PreparedFile& file) {
    // The rename swaps the name in one step. If it fails, the target keeps its old content and the
    // new file is removed.
    if (::rename(file.temp.c_str(), file.target.c_str()) != 0) {
        int err = errno;
        ::unlink(file.temp.c_str());
        return std::unexpected(errnoError("rename over " + file.target.string(), err));
    }
    // Make the rename itself durable; the new content is already in place if this fails.
    std::filesystem::path folder = file.target.parent_path().empty() ? std::filesystem::path(".") : file.target.parent_path();
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

void abandonFileReplacement(const PreparedFile& file) { ::unlink(file.temp.c_str()); }

Result<void> replaceFileAtomically(const std::filesystem::path& path, std::string_view content, int mode) {
    auto prepared = prepareFileReplacement(path, content, mode);
    if (!prepared) return std::unexpected(prepared.error());
    return commitFileReplacement(*prepared);
}

Result<void> terminateProcessGroup(int groupLeaderPid) {
    // Negated, 1 would become -1, which addresses every process this one may signal, and 0 would
    // address the caller's own group.
    if (groupLeaderPid <= 1) return fail("invalid process group " + std::to_string(groupLeaderPid));
    if (::kill(-groupLeaderPid, SIGKILL) != 0)
        return std::unexpected(errnoError("kill group " + std::to_string(groupLeaderPid), errno));
    // A member killed in the middle of a write finishes it first; wait until the group is empty.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Signal 0 succeeds as long as the group has any member, zombies included, so the inner loop
    // has to tell whether any of them still runs.
    while (::kill(-groupLeaderPid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
        bool onlyZombies = true;
        for (const auto& p : allProcesses()) {
            // allProcesses leaves out the zombies it sees, so what is checked here was alive a
            // moment ago and may have ended since.
            if (::getpgid(p.pid) != groupLeaderPid) continue;
            std::ifstream stat("/proc/" + std::to_string(p.pid) + "/stat");
            std::string content;
            std::getline(stat, content);
            auto close = content.rfind(')');
            if (close == std::string::npos || close + 2 >= content.size() || content[close + 2] != 'Z')
                onlyZombies = false;
        }
        // Zombies hold no files; their parent reaps them in its own time.
        if (onlyZombies) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

bool runsAsAdministrator() { return ::geteuid() == 0; }

// Tries the folders in PATH order. "/a::/b" is searched as "/a", the current folder, then "/b".
std::optional<std::filesystem::path> findOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty()) return std::nullopt;
    std::string_view rest(path);
    while (true) {
        auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // An empty PATH entry means the current folder.
        std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / name;
        std::error_code ec;
        // The type check comes first because a folder can pass X_OK too.
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// A write to a closed pipe then returns EPIPE. The setting would survive exec, which is why both
// ways of starting a child undo it.
void ignoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

void blockStopSignals() {
    // Threads inherit the mask of the thread that creates them, so blocking here reaches only
    // those started later.
    sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string waitForStopSignal() {
    sigset_t set = stopSignals();
    int sig = 0;
    // sigwait takes the signal off the pending set without running a handler; a nonzero result is
    // an error and is tried again.
    while (::sigwait(&set, &sig) != 0) {
    }
    return sig == SIGINT ? "interrupt" : sig == SIGHUP ? "hangup" : "terminated";
}

std::size_t openDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    // An unlimited setting is reported as 2^20 = 1048576, so callers always get a number they can
    // calculate with.
    return limit.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : static_cast<std::size_t>(limit.rlim_cur);
}

Result<std::size_t> raiseOpenDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return fail(std::string("getrlimit: ") + std::strerror(errno));
    if (limit.rlim_cur != limit.rlim_max) {
        // A process may raise its soft limit up to the hard one without special rights; going
        // beyond that would need them.
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return fail(std::string("setrlimit: ") + std::strerror(errno));
    }
    // Read back from the system, so the caller gets the limit now in force.
    return openDescriptorLimit();
}

void exitProcess(int status) {
    // _exit skips exit handlers, static destructors and the flushing of buffered output, so what
    // was printed is flushed here first.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

bool isTerminal(StandardStream stream) {
    return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

} // namespace orvane::platform
