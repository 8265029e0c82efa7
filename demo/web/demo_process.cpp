/*
 * Starts the demo program for a test, waits until it answers over HTTP and ends it again. The
 * constructor makes a temporary directory for the log and makes up to five attempts, with a newly
 * picked port and up to 30 seconds for each. The process id ties the parts together: it is set at
 * the start, used by stop() and put back to 0 there.
 */
#include "demo_process.hpp"

#include "platform/platform.hpp"
#include "shell/test_client.hpp"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orvane::demo::testing {

std::filesystem::path demoBinary() {
    const char* bin = std::getenv("ORVANE_BIN_DIR");
    return std::filesystem::path(bin ? bin : ".") / platform::executableName("demo-table");
}

std::uint16_t freeLoopbackPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

DemoProcess::DemoProcess(const std::vector<std::string>& args) {
    std::string pattern = (platform::tempDirectory() / "demo-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern);
    dir_ = pattern;
    logFile_ = dir_ / "demo-table.log";

    // The port picked here may be taken by someone else before the program binds it; then try another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        // Because of exec the program takes over the shell's process, so pid_ is the program's own
        // id and stop() ends the program itself.
        std::vector<std::string> shellArgs = {"-c", "exec \"$0\" \"$@\" 2>'" + logFile_.string() + "'",
                                              demoBinary().string(), "--port", std::to_string(port_)};
        shellArgs.insert(shellArgs.end(), args.begin(), args.end());
        auto child = platform::startProcess("/bin/sh", shellArgs);
        if (!child) throw std::runtime_error("start demo-table: " + child.error().message);
        pid_ = child->pid;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (test::httpRequest(port_, "GET", "/control/history").status == 200) return;
            // The log tells a failed start early, which saves waiting out the 30 seconds before
            // the next port is tried.
            if (log().find("Cannot serve") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
    }
    throw std::runtime_error("demo-table did not start; its log:\n" + log());
}

DemoProcess::~DemoProcess() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void DemoProcess::stop() {
    // 0 means nothing is running, so a second call, such as the destructor's after a failed
    // attempt, does nothing.
    if (pid_ == 0) return;
    (void)platform::forceTerminate(pid_);
    (void)platform::waitProcess(platform::ChildProcess{pid_});
    pid_ = 0;
}

std::string DemoProcess::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::string DemoProcess::log() const {
    std::ifstream in(logFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace orvane::demo::testing
