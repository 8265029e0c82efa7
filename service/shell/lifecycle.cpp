#include "lifecycle.hpp"

#include "archive/archive.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "platform/platform.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace orvane::shell {

namespace {

std::atomic<int> clientPid{0};

std::optional<std::string> readWhole(const std::filesystem::path& path, std::optional<Error>& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = Error{"open " + path.string() + ": cannot read the file"};
        return std::nullopt;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

// The text quoted with escapes, so that a stray line end shows in the log instead of breaking it.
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

// The program file behind a client name: "tivra.exe" is "tivra" where programs carry no extension.
std::string localProgramName(std::string_view name) {
    std::string base(name);
    if (base.ends_with(".exe")) base.resize(base.size() - 4);
    return platform::executableName(base);
}

} // namespace

std::filesystem::path lockFilePath() { return platform::tempDirectory() / "orvane.lock"; }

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
    // The lock file is read before the clients are ended: an earlier service whose client ends exits
    // by itself and removes its lock file, and without its id we could not wait for its port.
    std::error_code ec;
    bool lockExists = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    std::optional<Error> readError;
    std::optional<std::string> content = lockExists ? readWhole(path, readError) : std::nullopt;

    bool ended = terminateProcessByName("tivra.exe");
    if (lockExists) {
        if (!content) {
            log::printf("락 파일을 읽는 데 실패했습니다: %v", readError);
        } else if (auto pid = text::parseInt64(*content); !pid) {
            log::printf("PID 변환에 실패했습니다: %v",
                        Error{"strconv.Atoi: parsing " + quotedForLog(*content) + ": invalid syntax"});
        } else if (*pid > 0 && *pid <= INT32_MAX && *pid != platform::currentProcessId() &&
                   platform::isProgramOfThisUser(static_cast<int>(*pid), platform::executableName("orvane"))) {
            // Only an orvane of this user is ended: a stale lock file may name a process id that the
            // system has since given to an unrelated program.
            int old = static_cast<int>(*pid);
            log::printf("기존에 실행 중인 프로세스(PID: %d)를 종료합니다.", old);
            if (auto killed = platform::forceTerminate(old); !killed)
                log::printf("기존 프로세스 종료 실패 (이미 종료되었을 수 있음): %v", killed.error());
            // Its port is free only once it is gone.
            platform::waitUntilGone(old, std::chrono::seconds(3));
            ended = true;
        }
    }
    auto written = platform::writeFileNoFollow(path, std::to_string(platform::currentProcessId()), 0644);
    if (!written) {
        log::printf("락 파일을 생성하는 데 실패했습니다: %v", written.error());
        exitService(1);
    }
    return ended;
}

void exitService(int status) {
    static std::mutex exiting;
    // The first caller ends the process; any later one waits here until it has.
    exiting.lock();
    // What the archive was handed in the last second is written before the process ends.
    archive::closeArchive();
    auto path = lockFilePath();
    std::optional<Error> ignored;
    if (auto content = readWhole(path, ignored); content && *content == std::to_string(platform::currentProcessId())) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    platform::exitProcess(status);
}

void publishClientProcess(int pid) { clientPid.store(pid, std::memory_order_release); }
int clientProcessId() { return clientPid.load(std::memory_order_acquire); }

void setupSignalHandler() {
    std::thread([] {
        platform::waitForStopSignal();
        log::printf("[SHUTDOWN] orvane.exe 종료 신호를 받았습니다. tivra.exe도 함께 종료합니다.");
        if (int pid = clientProcessId(); pid != 0) {
            log::printf("[SHUTDOWN] tivra.exe (PID: %d) 종료 시도...", pid);
            if (auto killed = platform::forceTerminate(pid); !killed)
                log::printf("[SHUTDOWN] tivra.exe 종료 실패: %v", killed.error());
            else
                log::printf("[SHUTDOWN] tivra.exe가 성공적으로 종료되었습니다.");
        }
        terminateProcessByName("tivra.exe");
        log::printf("[SHUTDOWN] orvane.exe를 종료합니다.");
        exitService(0);
    }).detach();
}

} // namespace orvane::shell
