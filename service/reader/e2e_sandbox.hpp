#pragma once

// What the end-to-end tests of the reader share: a sandbox with the real orvane, the demo table, an X
// server, and a DevTools connection of their own to orvane's browser to act as the user.

#include "reader/browser.hpp"
#include "reader/reader_test_support.hpp"
#include "shell/test_client.hpp"
#include "spawn.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace orvane::reader::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::httpRequest;
using testing::commandLineOf;
using testing::eventually;
using testing::processesMentioning;

inline const std::string apiKey = "ReaderE2eKeyReaderE2eKey1";

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A sandbox folder with its own HOME, TMPDIR and settings, a copy of orvane with a stand-in client
// beside it, the demo table, and an X server when the test has none. Everything it started, and
// every process that names the folder (the browser and its helpers), is ended with it.
class Sandbox {
public:
    Sandbox() : root_("reader-e2e", true) {
        dir = root_.path();
        for (const char* sub : {"bin", "tmp", "home", "config", "work"})
            fs::create_directories(dir / sub);
        fs::copy_file(fs::path(std::getenv("ORVANE_BIN_DIR")) / "orvane", dir / "bin" / "orvane");
        std::ofstream(dir / "bin" / "tivra") << "#!/bin/sh\nwhile :; do sleep 1; done\n";
        fs::permissions(dir / "bin" / "tivra", fs::perms::owner_all);
        startDisplay();
    }

    ~Sandbox() {
        for (int pid : pids_)
            ::kill(pid, SIGKILL);
        for (int pid : pids_)
            ::waitpid(pid, nullptr, 0);
        // The browser is not our child: orvane leaves it running by design.
        for (int round = 0; round < 50; ++round) {
            auto left = processesMentioning(dir.string());
            if (left.empty()) break;
            for (int pid : left)
                ::kill(pid, SIGKILL);
            std::this_thread::sleep_for(100ms);
        }
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGKILL);
            ::waitpid(xvfb_, nullptr, 0);
        }
    }

    // `moreEnv` adds to (or replaces) the sandbox's variables, as "NAME=value".
    int spawn(const fs::path& program, const std::vector<std::string>& args, const std::string& logName,
              const std::vector<std::string>& moreEnv = {}) {
        std::vector<std::string> env = {"HOME=" + (dir / "home").string(),
                                              "TMPDIR=" + (dir / "tmp").string(),
                                              "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                              "ORVANE_SETTINGS=" + (dir / "settings.json").string(),
                                              "DISPLAY=" + display_,
                                              "PATH=/usr/bin:/bin"};
        env.insert(env.begin(), moreEnv.begin(), moreEnv.end());
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_t pid = test::spawnProgram(argv, &env, {.in = "/dev/null", .err = dir / logName, .workDir = dir / "work"});
        if (pid < 0) throw std::runtime_error("spawn " + program.string());
        pids_.push_back(pid);
        return pid;
    }

    // The demo table on a free port, dealing only when told to.
    std::uint16_t startDemo(const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--port", "0", "--interval", "3600", "--seed", "11"};
        args.insert(args.end(), more.begin(), more.end());
        spawn(fs::path(std::getenv("ORVANE_BIN_DIR")) / "demo-table", args, "demo.log");
        std::smatch m;
        const std::regex started(R"(Demo table at http://127\.0\.0\.1:(\d+)/)");
        if (!eventually(
                [&] {
                    std::string log = readFile(dir / "demo.log");
                    return std::regex_search(log, m, started);
                },
                30s))
            throw std::runtime_error("the demo table did not start: " + readFile(dir / "demo.log"));
        demoPort = static_cast<std::uint16_t>(std::stoi(m[1].str()));
        return demoPort;
    }

    // The origin the demo's log gives for its game or launcher frames ("Game frames", "Launcher frames").
    std::string demoOrigin(const std::string& what) const {
        std::smatch m;
        const std::string log = readFile(dir / "demo.log");
        const std::regex line("\\[DEMO\\] " + what + " at (http://[0-9.]+:\\d+)/");
        if (!std::regex_search(log, m, line)) throw std::runtime_error("no " + what + " in " + log);
        return m[1].str();
    }

    int startOrvane(const std::string& startUrl, const json& moreSettings = json::object()) {
        json settings = {{"apiKey", apiKey}, {"tokenSigningKey", "ReaderE2eSigningKeyReader1"}, {"startUrl", startUrl}};
        settings.update(moreSettings);
        std::ofstream(dir / "settings.json") << settings.dump();
        return spawn(dir / "bin" / "orvane", {}, "orvane.log");
    }

    // Log lines without their date prefix.
    std::vector<std::string> logLines() const {
        std::vector<std::string> out;
        std::istringstream in(readFile(dir / "orvane.log"));
        for (std::string line; std::getline(in, line);)
            out.push_back(line.size() > 20 ? line.substr(20) : line);
        return out;
    }
    std::string log() const { return readFile(dir / "orvane.log"); }
    bool hasLine(const std::string& line) const {
        auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool waitForLine(const std::string& line, std::chrono::milliseconds limit = 30s) const {
        return eventually([&] { return hasLine(line); }, limit);
    }
    // The first captured group of the first line matching the pattern.
    std::string waitForMatch(const std::string& pattern, std::chrono::milliseconds limit = 30s) const {
        std::regex re(pattern);
        std::string found;
        eventually(
            [&] {
                for (const auto& line : logLines()) {
                    std::smatch m;
                    if (std::regex_match(line, m, re)) {
                        found = m[1].str();
                        return true;
                    }
                }
                return false;
            },
            limit);
        return found;
    }

    int waitExit(int pid, std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(pids_, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1000;
    }

    json demo(const std::string& method, const std::string& target, const json& body = json::object()) const {
        auto reply = httpRequest(demoPort, method, target, {{"Content-Type", "application/json"}}, body.dump());
        if (reply.status != 200)
            throw std::runtime_error(target + ": " + std::to_string(reply.status) + " " + reply.body);
        return json::parse(reply.body);
    }
    // Deals the outcomes (letters P, B, T) on a table.
    void deal(int table, const std::string& outcomes) const {
        std::string query = "?table=" + std::to_string(table);
        demo("POST", "/control/force" + query, {{"outcomes", outcomes}});
        demo("POST", "/control/deal" + query, {{"count", outcomes.size()}});
    }
    // The table's hands of the current shoe as the road shows them: P and B, ties left out.
    std::string dealtRoad(int table) const {
        std::string out;
        const json history = demo("GET", "/control/history?table=" + std::to_string(table));
        for (const auto& o : history["outcomes"])
            if (o != "T") out += o.get<std::string>();
        return out;
    }
    // The road that orvane serves, as its Text letters.
    std::string servedRoad() const {
        auto reply = httpRequest(8081, "GET", "/api/svgdata", {{"X-API-Key", apiKey}});
        if (reply.status != 200) return "status " + std::to_string(reply.status);
        std::string out;
        const json road = json::parse(reply.body, nullptr, false);
        if (!road.is_array()) return "not a list: " + reply.body;
        for (const auto& record : road)
            out += record.value("Text", std::string("?"));
        return out;
    }

    // A DevTools connection of our own to the browser that orvane started, to act as the user.
    std::shared_ptr<cdp::Connection> connectToBrowser() const {
        for (const auto& entry : fs::directory_iterator(dir / "tmp")) {
            if (!entry.path().filename().string().starts_with("orvane-chrome-")) continue;
            std::ifstream in(entry.path() / "DevToolsActivePort");
            std::string port, path;
            if (!std::getline(in, port) || !std::getline(in, path)) continue;
            auto c = cdp::Connection::open("127.0.0.1", static_cast<unsigned short>(std::stoi(port)), path);
            if (c) return *c;
        }
        throw std::runtime_error("no DevTools endpoint of orvane's browser");
    }

    fs::path dir;
    std::uint16_t demoPort = 0;

private:
    void startDisplay() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            display_ = d;
            return;
        }
        int number = 300 + ::getpid() % 500;
        display_ = ":" + std::to_string(number);
        pid_t pid = test::spawnProgram({"/usr/bin/Xvfb", display_, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, nullptr);
        if (pid > 0) xvfb_ = pid;
        eventually([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); }, 10s);
    }

    testing::TempDir root_;
    std::vector<int> pids_;
    std::string display_;
    int xvfb_ = 0;
};

// The text as one query parameter's value.
inline std::string urlEncoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// The service's answer to a GET with the API key: its JSON body, else its status.
inline json keyedGet(const std::string& target) {
    auto reply = httpRequest(8081, "GET", target, {{"X-API-Key", apiKey}});
    return reply.status == 200 ? json::parse(reply.body, nullptr, false) : json(reply.status);
}

inline std::string createWindow(cdp::Connection& browser, const std::string& url) {
    std::stop_source never;
    auto reply = browser.call("Target.createTarget", {{"url", url}, {"newWindow", true}}, "", never.get_token(), 10s);
    if (!reply) throw std::runtime_error("createTarget: " + reply.error().message);
    return reply->value("targetId", std::string());
}

// The value of an expression in a window's top document, null when it could not be evaluated.
inline json valueInWindow(cdp::Connection& browser, const std::string& targetId, const std::string& expression) {
    std::stop_source never;
    auto attached = browser.call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, "",
                                 never.get_token(), 10s);
    if (!attached) return nullptr;
    const std::string session = (*attached)["sessionId"];
    auto reply = browser.call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session,
                              never.get_token(), 10s);
    (void)browser.call("Target.detachFromTarget", {{"sessionId", session}}, "", never.get_token(), 10s);
    if (!reply) return nullptr;
    return (*reply)["result"].value("value", json());
}

inline bool targetOpen(cdp::Connection& browser, const std::string& id) {
    std::stop_source never;
    auto reply = browser.call("Target.getTargets", json::object(), "", never.get_token(), 10s);
    if (!reply) return false;
    for (const auto& info : (*reply)["targetInfos"])
        if (info.value("targetId", std::string()) == id) return true;
    return false;
}

} // namespace orvane::reader::e2e
