#pragma once

#include "http_server.hpp"

#include "base/http.hpp"

#include <chrono>
#include <cstddef>

// GET /api/live: the WebSocket that pushes the road, its predictions and the table list as they change.
namespace orvane::shell::live {

// Places on the channel, each kind from a pool of its own, so that no one without the key can keep
// the dashboard out: subscribers that showed the key, the live page's watchers (which hold no key),
// and connections still owing their key as their first message. The last two are also capped per
// address, so that one peer cannot fill their pools either.
inline constexpr std::size_t maxSubscribers = 64;
inline constexpr std::size_t maxPageWatchers = 16;
inline constexpr std::size_t maxPageWatchersPerAddress = 4;
inline constexpr std::size_t maxKeyPending = 16;
inline constexpr std::size_t maxKeyPendingPerAddress = 2;
// What the kernel may hold for one subscriber that stopped reading.
inline constexpr int liveSendBufferBytes = 64 * 1024;
// A subscriber without the key on its upgrade request sends it as its first text message within this.
inline constexpr std::chrono::seconds keyWait{5};
// A subscriber that takes nothing of a message for this long is closed.
inline constexpr std::chrono::seconds readWait{10};
inline constexpr std::chrono::seconds pingPeriod{15};

// The front's decision for an upgrade request: /api/live is taken over (or refused), any other path
// left to the route table.
UpgradeDecision decideUpgrade(http::ResponseWriter& w, const http::Request& req);

// /api/live asked for without an upgrade: 426, naming the protocol to ask for.
void notUpgradedHandler(http::ResponseWriter& w, const http::Request& req);

// Connections on the channel now: subscribers, page watchers and those still owing their key.
std::size_t subscriberCount();

} // namespace orvane::shell::live
