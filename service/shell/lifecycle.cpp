#include "lifecycle.hpp"

#include "base/log.hpp"
#include "base/text.hpp"
#include "base/threads.hpp"
#include "platform/platform.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>
#include <thread>

namespace orvane::shell {

namespace {

std::atomic<int> clientPid{0};

// Set once by handleSingleInstance: where the lock lies and which file is ours, so that the exit step
// needs neither a computation that may fail nor a descriptor to remove it.
std::filesystem::path lockPath;
std::optional<platform::FileIdentity> ownLock;

std::mutex exitStepsMu;
std::vector<std::function<void()>> exitSteps; // guarded by exitStepsMu

// The text quoted with escapes, as the conversion error of a number shows it.
std::string quotedForLog(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// A process id as the lock file holds it: decimal digits, optionally followed by one line end.
std::optional<int> lockedPid(std::string_view content) {
    if (content.ends_with('\n')) content.remove_suffix(1);
    auto pid = text::parseInt64(content);
    if (!pid || content.empty() || content[0] < '0' || content[0] > '9' || *pid <= 0 || *pid > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(*pid);
}

// Moves what lies at the lock's path out of the way, so that a fresh lock file can be written.
void setAside(const std::filesystem::path& path) {
    auto aside = path;
    aside += ".bad";
    std::error_code ec;
    std::filesystem::remove_all(aside, ec);
    std::filesystem::rename(path, aside, ec);
}

// The program file behind a client name: "tivra.exe" is "tivra" where programs carry no extension.
std::string localProgramName(std::string_view name) {
    std::string base(name);
    if (base.ends_with(".exe")) base.resize(base.size() - 4);
    return platform::executableName(base);
}

} // namespace

Result<std::filesystem::path> lockFilePath() {
    auto folder = platform::privateRuntimeDirectory();
    if (!folder) return std::unexpected(folder.error());
    return *folder / "orvane.lock";
}

bool terminateProcessByName(std::string_view name) {
    log::printf("프로세스 '%s' 종료 시도...", name);
    // Only the client installed beside this service is meant: a program of the same name elsewhere
    // belongs to something else.
    std::optional<std::filesystem::path> folder;
    if (auto self = platform::executablePath()) folder = self->parent_path();
    auto ended = platform::terminateProcessesByName(localProgramName(name), folder);
    if (!ended) {
        log::printf("프로세스 '%s'를 종료하지 못했습니다 (실행 중이 아닐 수 있음): %v", name, ended.error());
        return false;
    }
    log::printf("프로세스 '%s' 및 관련 자식 프로세스를 성공적으로 종료했습니다.", name);
    return true;
}

bool handleSingleInstance() {
    auto path = lockFilePath();
    if (!path) {
        log::printf("락 파일을 생성하는 데 실패했습니다: %v", path.error());
        exitService(1);
    }
    // The lock file is read before the clients are ended: an earlier service whose client ends exits
    // by itself and removes its lock file, and without its id we could not wait for its port.
    std::error_code ec;
    bool lockExists = std::filesystem::exists(std::filesystem::symlink_status(*path, ec));
    auto content = lockExists ? platform::readSmallRegularFile(*path, maxLockFileBytes) : Result<std::string>{};

    bool ended = terminateProcessByName("tivra.exe");
    if (lockExists) {
        std::optional<int> pid;
        if (!content) log::printf("락 파일을 읽는 데 실패했습니다: %v", content.error());
        else if (!(pid = lockedPid(*content)))
            log::printf("PID 변환에 실패했습니다: %v",
                        Error{"strconv.Atoi: parsing " + quotedForLog(*content) + ": invalid syntax"});
        if (!pid) setAside(*path);
        // Only this very program of this user is ended: a stale lock file may name a process id that
        // the system has since given to something else.
        else if (*pid != platform::currentProcessId() && platform::runsThisProgram(*pid)) {
            log::printf("기존에 실행 중인 프로세스(PID: %d)를 종료합니다.", *pid);
            if (auto killed = platform::forceTerminate(*pid); !killed)
                log::printf("기존 프로세스 종료 실패 (이미 종료되었을 수 있음): %v", killed.error());
            // Its port is free only once it is gone.
            platform::waitUntilGone(*pid, std::chrono::seconds(3));
            ended = true;
        }
    }
    // A new file each time (never the old one rewritten), so that the exit step can tell by its
    // identity whether the lock is still ours.
    auto written = platform::replaceFileAtomically(*path, std::to_string(platform::currentProcessId()), 0644);
    if (!written) {
        log::printf("락 파일을 생성하는 데 실패했습니다: %v", written.error());
        exitService(1);
    }
    lockPath = *path;
    ownLock = platform::fileIdentity(*path);
    return ended;
}

void addExitStep(std::function<void()> step) {
    std::lock_guard lock(exitStepsMu);
    exitSteps.push_back(std::move(step));
}

void exitService(int status) {
    static std::mutex exiting;
    // The first caller ends the process; any later one waits here until it has.
    exiting.lock();
    if (int pid = takeClientProcess(); pid != 0) (void)platform::forceTerminate(pid);
    std::vector<std::function<void()>> steps;
    {
        std::lock_guard lock(exitStepsMu);
        steps = exitSteps;
    }
    for (const auto& step : steps) step();
    if (ownLock) platform::removeIfSameFile(lockPath, *ownLock);
    // The last lines (the shutdown line among them) get a second to reach the log; a reader that has
    // stopped reading does not keep the process, and with it the port, alive.
    (void)log::flush(std::chrono::seconds(1));
    platform::exitProcess(status);
}

void publishClientProcess(int pid) { clientPid.store(pid, std::memory_order_release); }
int clientProcessId() { return clientPid.load(std::memory_order_acquire); }
int takeClientProcess() { return clientPid.exchange(0, std::memory_order_acq_rel); }

void setupSignalHandler() {
    auto started = startThread([] {
        platform::waitForStopSignal();
        log::printf("[SHUTDOWN] orvane.exe 종료 신호를 받았습니다. tivra.exe도 함께 종료합니다.");
        if (int pid = takeClientProcess(); pid != 0) {
            log::printf("[SHUTDOWN] tivra.exe (PID: %d) 종료 시도...", pid);
            if (auto killed = platform::forceTerminate(pid); !killed)
                log::printf("[SHUTDOWN] tivra.exe 종료 실패: %v", killed.error());
            else
                log::printf("[SHUTDOWN] tivra.exe가 성공적으로 종료되었습니다.");
        }
        terminateProcessByName("tivra.exe");
        log::printf("[SHUTDOWN] orvane.exe를 종료합니다.");
        exitService(0);
    });
    if (!started) {
        // Without it the stop signals, blocked for every thread, would never end the service.
        log::printf("작업을 시작할 수 없습니다 (%s): %v", "shutdown", started.error());
        exitService(1);
    }
    started->detach();
}

} // namespace orvane::shell
