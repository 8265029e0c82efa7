#pragma once

#include "http_server.hpp"

#include "base/http.hpp"

#include <chrono>
#include <cstddef>

// GET /api/live: the WebSocket that pushes the road, its predictions and the table list as they change.
namespace orvane::shell::live {

// Subscribers at most, of which at most maxPageWatchers watch without the key (the live page).
inline constexpr std::size_t maxSubscribers = 64;
inline constexpr std::size_t maxPageWatchers = 16;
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

// Subscribers connected now, the ones still owing their key included.
std::size_t subscriberCount();

} // namespace orvane::shell::live
