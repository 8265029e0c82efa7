/*
 * Gives browser tests their surroundings: scratch folders, a loopback web server for the fixture
 * pages, a look through /proc, and a running browser. A TestBrowser owns one of the scratch
 * folders and points TMPDIR at it only while the browser starts. Failures while any of these are
 * being set up are thrown as exceptions, so a test never holds a half-built object.
 */
#include "reader/reader_test_support.hpp"

#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvane::reader::testing {

TempDir::TempDir(const std::string& prefix, bool forBrowserSockets) {
    // With a pattern of at most 50 bytes and 49 for the longest tail named below, the socket path
    // stays at 99, under the 107 limit. mkdtemp writes the chosen name over the X's, so path_ is
    // set only after it succeeds.
    std::string pattern = (platform::tempDirectory() / (prefix + "-XXXXXX")).string();
    // Room for "/tmp/org.chromium.Chromium.XXXXXX/SingletonSocket" below the folder.
    if (forBrowserSockets && pattern.size() > 50) pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path testdataDir() {
    const char* source = std::getenv("ORVANE_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "service" / "reader" / "testdata";
}

std::string commandLineOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text;
    // A process that ends while it is read makes the kernel fail the read (ESRCH), which the stream
    // reports by throwing: such a process is gone, and has no command line.
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
    // The kernel ends each argument with a NUL, so the result normally has a trailing space too.
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

std::vector<int> processesMentioning(const std::string& text) {
    std::vector<int> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        // Entries of /proc whose names are all digits are processes; the rest are skipped before
        // stoi.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (commandLineOf(std::stoi(name)).find(text) != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
}

FixtureSite::FixtureSite(std::filesystem::path root) : root_(std::move(root)) {
    // Port 0 lets the system pick a free port. The handler keeps this, so the object must stay
    // where it was built.
    auto server = shell::startServer("127.0.0.1", 0, [this](http::ResponseWriter& w, const http::Request& req) {
        std::string name = req.path.substr(1);
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
            http::writePlainError(w, 404, "not found");
            return;
        }
        std::ifstream in(root_ / name, std::ios::binary);
        if (!in) {
            http::writePlainError(w, 404, "not found");
            return;
        }
        std::stringstream content;
        content << in.rdbuf();
        std::string body = content.str();
        // The search resumes where the digits were put in, and they cannot form the 8-byte
        // placeholder again, so the loop ends.
        for (auto at = body.find("{{PORT}}"); at != std::string::npos; at = body.find("{{PORT}}", at))
            body.replace(at, 8, std::to_string(port()));
        w.header().set("Content-Type", name.ends_with(".html") ? "text/html; charset=utf-8" : "text/plain");
        w.header().set("Cache-Control", "no-store");
        w.writeHeader(200);
        (void)w.write(body);
    });
    if (!server) throw std::runtime_error("fixture server: " + server.error().message);
    server_ = std::move(*server);
}

std::string FixtureSite::url(const std::string& page, const std::string& host) const {
    return "http://" + host + ":" + std::to_string(port()) + "/" + page;
}

TestBrowser::TestBrowser() {
    auto program = cdp::findBrowser("");
    if (!program) throw std::runtime_error(program.error().message);
    std::stop_source never;
    // The browser takes its temporary folder from TMPDIR when it starts.
    std::string savedTmp = platform::tempDirectory().string();
    ::setenv("TMPDIR", browserTemp_.path().c_str(), 1);
    auto browser = cdp::launchBrowser({.program = *program, .headless = true}, never.get_token());
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
    if (!browser) throw std::runtime_error("launch: " + browser.error().message);
    browser_ = *browser;
    auto tab = cdp::firstTabContext(browser_, never.get_token());
    if (!tab) {
        // The destructor does not run when a constructor throws, so the browser must be ended
        // here.
        cdp::killBrowser(*browser_);
        throw std::runtime_error("first tab: " + tab.error().message);
    }
    tab_ = *tab;
}

TestBrowser::~TestBrowser() {
    // Members are destroyed after this body, so the browser is killed before browserTemp_ removes
    // its folder.
    cdp::killBrowser(*browser_);
}

} // namespace orvane::reader::testing
