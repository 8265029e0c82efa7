#pragma once

// The WebSocket under a DevTools connection. Only its two sources (opening it, running it) compile
// the WebSocket and socket machinery, which is most of the compile time of the browser transport; the
// connection's bookkeeping of commands and events above it builds without it.

#include "base/error.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::cdp {

// The largest DevTools message taken. The reader's largest real messages are a road reading of 2,000
// cells (about half a megabyte as the reply carries it) and a captured picture of a window; a page
// can make an evaluation's answer as large as it likes, and a message is held whole before it is
// parsed, so a longer one is read past and dropped, counted in one log line a minute. The command it
// answered is never answered: its caller gives up at its deadline.
inline constexpr std::size_t maxMessageBytes = 16 * 1024 * 1024;

class Socket {
public:
    // Connects to ws://host:port<path> on loopback and completes the handshake, giving up after 10 s.
    static Result<std::unique_ptr<Socket>> connect(const std::string& host, unsigned short port,
                                                   const std::string& path);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Queues the reading of messages: each whole text message up to maxMessageBytes goes to onMessage,
    // and the first
    // read or write failure to onLost ("websocket: <reason>"). Both run on the thread in run().
    void startReading(std::function<void(std::string_view)> onMessage, std::function<void(const std::string&)> onLost);
    // Runs the socket's work until it is closed; one thread calls it once.
    void run();
    // Sends a text message, in the order of the calls; callable from any thread.
    void send(std::string message);
    // Shuts the socket; run() then returns. Callable from any thread, more than once.
    void close();

    struct Impl;

private:
    explicit Socket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace orvane::cdp
