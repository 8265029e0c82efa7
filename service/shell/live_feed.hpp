#pragma once

#include "reader/road_store.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

// The state that /api/live pushes: the newest message of each kind, encoded once per change and
// shared by every subscriber, and each subscriber's bounded queue.
namespace orvane::shell::live {

enum Kind : std::size_t { roadKind, predictionsKind, tablesKind, kindCount };

using Text = std::shared_ptr<const std::string>;

struct Message {
    Kind kind;
    Text text;
    // What the live page, which holds no key, is sent instead: that the table changed. Only a road's.
    Text notice;
    std::string table; // whose road or predictions; empty for the table list
};

// Messages a subscriber may fall behind before it gets only the newest of each kind and table.
inline constexpr std::size_t maxBehind = 64;

// One subscriber's messages not yet written. A subscriber that falls more than maxBehind behind has
// missed states that are of no use any more: only the newest of each kind and table stays, in arrival
// order, so that every table's road and predictions still arrive.
class Queue {
public:
    void push(Message message);
    bool empty() const { return messages_.empty(); }
    std::size_t size() const { return messages_.size(); }
    Message pop();

private:
    std::deque<Message> messages_;
};

// What receives the feed's messages. deliver() is called with the feed's lock held: it only hands the
// message over (to the subscriber's strand), never writes or waits.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void deliver(const Message& message) = 0;
};

// The first message a subscriber gets: the current state as one message, and the page's form of it
// (the table alone).
struct Hello {
    Text text;
    Text notice;
};

// Adds a subscriber; it gets every message published from now on until it is dropped (or destroyed).
Hello subscribe(const std::shared_ptr<Sink>& sink);
void unsubscribe(const Sink* sink);

// The feed's publishers: a table's changed road, a new prediction answer for a table, the table list
// (sent only when it differs from the one sent last).
void publishRoad(const road::RoadSnapshot& road, const std::string& table);
void publishAnswer(const std::string& table, const std::string& body);
void publishTables();

// Connects the feed to the road store and the engine, and brings predictions forward on each change.
// Once at start-up, before the reader runs.
void installLiveHooks();

// Test hook: forgets the state (not the subscribers).
void resetForTests();

} // namespace orvane::shell::live
