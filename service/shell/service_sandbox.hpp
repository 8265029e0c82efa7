#pragma once

// The real orvane program, started the way a user starts it, in a sandbox folder of its own: shared by
// the tests that run the service as a process.

#include "spawn.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const std::string key = "TestKeyTestKeyTestKey1234";

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

// A sandbox: its own HOME, TMPDIR, settings and working folder, with a copy of orvane and a stand-in
// client beside it (a copy, because orvane looks for its client beside its own file).
class Sandbox {
public:
    // underSystemTemp: the folder lies in /tmp, so that paths below it stay short enough for the
    // browser's Unix sockets.
    explicit Sandbox(bool underSystemTemp = false) {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base && !underSystemTemp ? base : "/tmp") + "/orvane-service-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        dir = mkdtemp(buf.data());
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "work");
        fs::copy_file(fs::path(std::getenv("ORVANE_BIN_DIR")) / "orvane", dir / "bin" / "orvane");
        fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "fake_client", dir / "bin" / "tivra");
        writeFile(dir / "settings.json", R"({"apiKey":")" + key + R"(","tokenSigningKey":"SigningKeySigningKey123456"})");
        fs::create_directories(lockFolder());
        fs::permissions(lockFolder(), fs::perms::owner_all);
    }
    ~Sandbox() {
        for (pid_t pid : pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::system(("pkill -KILL -f '^" + (dir / "bin").string() + "' >/dev/null 2>&1").c_str());
        fs::remove_all(dir);
    }

    pid_t start(const std::string& logName = "orvane.log", std::vector<std::string> extraEnv = {}) {
        std::vector<std::string> env = {"HOME=" + dir.string(), "TMPDIR=" + (dir / "tmp").string(),
                                        "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                        "ORVANE_SETTINGS=" + (dir / "settings.json").string(),
                                        "PATH=/usr/bin:/bin"};
        if (!withBrowser) env.push_back("ORVANE_DISABLE_BROWSER=1");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<std::string> argv = launcher;
        argv.push_back((dir / "bin" / "orvane").string());
        pid_t pid = spawnProgram(argv, &env, {.in = {}, .err = dir / logName, .workDir = dir / "work"});
        EXPECT_GT(pid, 0) << "cannot start " << argv.front();
        if (pid > 0) pids.push_back(pid);
        return pid;
    }

    bool waitForLog(const std::string& needle, const std::string& logName = "orvane.log",
                    std::chrono::milliseconds limit = 10s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (readFile(dir / logName).find(needle) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The exit status, or -1 when it has not ended within the limit; -signal when a signal ended it.
    int waitExit(pid_t pid, std::chrono::milliseconds limit = 10s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(pids, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    // Without XDG_RUNTIME_DIR the lock lies in a folder of this user's inside the temporary folder.
    fs::path lockFolder() const { return dir / "tmp" / ("orvane-" + std::to_string(::getuid())); }
    fs::path lockFile() const { return lockFolder() / "orvane.lock"; }
    std::string clientArgs() const { return readFile(dir / "tmp" / "client-args.txt"); }
    std::string log(const std::string& name = "orvane.log") const { return readFile(dir / name); }

    fs::path dir;
    std::vector<pid_t> pids;
    // A program that runs orvane (given as its last argument), as prlimit does; none when empty.
    std::vector<std::string> launcher;
    // The service starts its browser (the test gives it a display); by default it runs without one.
    bool withBrowser = false;
};

inline constexpr const char* listening = "웹 서버 시작: http://localhost:8081";

inline int clientPidFrom(const std::string& log) {
    const std::string marker = "가 성공적으로 시작되었습니다 (PID: ";
    auto at = log.find(marker);
    return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + marker.size());
}

// Whether the process exists now and is not a zombie waiting for its parent.
inline bool alive(int pid) {
    if (::kill(pid, 0) != 0) return false;
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return !(close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Whether the process is still alive after a grace of 2 s, in which it may end.
inline bool running(int pid) {
    for (int i = 0; i < 100; ++i) {
        if (!alive(pid)) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}


} // namespace orvane::test
