#pragma once

// What the reader's tests share: a temporary folder, a loopback site serving the fixture pages, and
// a browser that is always ended with its profile folder removed.

#include "reader/browser.hpp"
#include "shell/http_server.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvane::reader::testing {

// A new folder under TMPDIR, removed with everything in it when the object goes. A folder that a
// browser will use as its TMPDIR must have a short path: Chromium puts a Unix socket below it, and
// socket paths are limited to 107 bytes; such a folder goes to /tmp when TMPDIR is too deep.
class TempDir {
public:
    explicit TempDir(const std::string& prefix, bool forBrowserSockets = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Serves the files of a folder on 127.0.0.1; "{{PORT}}" in a page becomes the server's port, so a
// page can name the same server under another origin (http://localhost:{{PORT}}/).
class FixtureSite {
public:
    explicit FixtureSite(std::filesystem::path root);
    std::uint16_t port() const { return server_->port(); }
    std::string url(const std::string& page, const std::string& host = "127.0.0.1") const;

private:
    std::filesystem::path root_;
    std::unique_ptr<shell::Server> server_;
};

std::filesystem::path testdataDir();

// The command line of a process with its arguments separated by spaces; empty when it is gone.
std::string commandLineOf(int pid);
// Processes whose command line mentions the text (the browser's helpers all name its profile).
std::vector<int> processesMentioning(const std::string& text);

// Polls the condition until it holds or the limit has passed; the condition's last answer.
template <class Pred> bool eventually(Pred pred, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

// A browser for one test: started without a window, its first tab ready; killed with its whole
// process group and its profile folder removed when the object goes.
class TestBrowser {
public:
    TestBrowser();
    ~TestBrowser();
    TestBrowser(const TestBrowser&) = delete;
    TestBrowser& operator=(const TestBrowser&) = delete;

    const std::shared_ptr<cdp::Browser>& browser() const { return browser_; }
    const cdp::Context& tab() const { return tab_; }

private:
    TempDir browserTemp_{"chrome", true};
    std::shared_ptr<cdp::Browser> browser_;
    cdp::Context tab_;
};

} // namespace orvane::reader::testing
