#pragma once

// For end-to-end tests: the real demo-table program on a free loopback port, its log kept in a file,
// always ended and reaped when the object goes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::demo::testing {

class DemoProcess {
public:
    // Starts build/bin/demo-table with the arguments (and a --port of its choosing); throws when it
    // does not answer within a generous time.
    explicit DemoProcess(const std::vector<std::string>& args);
    ~DemoProcess();
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& target) const;
    // What the program has written to its standard error so far.
    std::string log() const;

private:
    void stop();

    std::filesystem::path dir_;
    std::filesystem::path logFile_;
    int pid_ = 0;
    std::uint16_t port_ = 0;
};

std::filesystem::path demoBinary();
// A port that was free a moment ago.
std::uint16_t freeLoopbackPort();

} // namespace orvane::demo::testing
