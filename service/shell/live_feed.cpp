#include "live_feed.hpp"

#include "base/json_writer.hpp"

#include "engine/engine.hpp"
#include "reader/tables.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

namespace orvane::shell::live {

void Queue::push(Message message) {
    messages_.push_back(std::move(message));
    if (messages_.size() <= maxBehind) return;
    std::set<std::pair<Kind, std::string_view>> seen;
    std::deque<Message> newest;
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
        if (!seen.emplace(it->kind, it->table).second) continue;
        newest.push_front(std::move(*it));
    }
    messages_ = std::move(newest);
}

Message Queue::pop() {
    Message front = std::move(messages_.front());
    messages_.pop_front();
    return front;
}

namespace {

// Lock order: a table's road lock (the publishers run under it), then feedMu, then the registry lock
// (the list is taken under feedMu).
std::mutex feedMu;
std::vector<std::weak_ptr<Sink>> sinks; // guarded by feedMu
struct TableFeed {
    std::string roadJson = "[]"; // the table's road as /api/svgdata answers it, without the line feed
    std::string answer;          // its /api/predict answer; empty until one is computed
};
std::map<std::string, TableFeed, std::less<>> feeds; // guarded by feedMu; by table id
std::string lastTables = "[]";                       // guarded by feedMu: the list as last sent

// `{"type":"<type>","table":"<id>"` with no closing brace.
std::string head(std::string_view type, const std::string& table) {
    std::string out = "{\"type\":";
    json::appendString(out, type);
    out += ",\"table\":";
    json::appendString(out, table);
    return out;
}

Text roadMessage(const std::string& table, const TableFeed& feed) {
    return std::make_shared<const std::string>(head("road", table) + ",\"road\":" + feed.roadJson + "}");
}

// The answer's own members follow the type and the table: `{"type":…,"table":…,"nextPredictions":…}`.
Text predictionsMessage(const std::string& table, const TableFeed& feed) {
    std::string out = head("predictions", table);
    if (feed.answer.size() > 2) out += "," + feed.answer.substr(1);
    else out += "}";
    return std::make_shared<const std::string>(std::move(out));
}

Text tablesMessage(const std::string& tables) {
    return std::make_shared<const std::string>("{\"type\":\"tables\",\"tables\":" + tables + "}");
}

// Called with feedMu held.
void fanOut(Kind kind, const std::string& table, Text text, Text notice = nullptr) {
    const Message message{kind, std::move(text), std::move(notice), table};
    std::erase_if(sinks, [&](const std::weak_ptr<Sink>& weak) {
        auto sink = weak.lock();
        if (!sink) return true;
        sink->deliver(message);
        return false;
    });
}

// Called with feedMu held: sends the list when it differs from the one sent last, and forgets the
// feeds of tables no longer listed.
void sendTablesIfChanged(const std::vector<road::TableInfo>& list, std::string tables) {
    if (tables == lastTables) return;
    lastTables = std::move(tables);
    std::erase_if(feeds, [&](const auto& entry) {
        return std::ranges::none_of(list, [&](const road::TableInfo& t) { return t.id == entry.first; });
    });
    fanOut(tablesKind, {}, tablesMessage(lastTables));
}

} // namespace

Hello subscribe(const std::shared_ptr<Sink>& sink) {
    std::lock_guard lock(feedMu);
    const std::string focused = road::focusedTableId();
    sinks.push_back(sink);
    const auto feed = feeds.find(focused);
    const TableFeed shown = feed != feeds.end() ? feed->second : TableFeed{};
    std::string hello = head("hello", focused);
    hello += ",\"tables\":" + lastTables;
    hello += ",\"road\":" + shown.roadJson;
    hello += ",\"predictions\":" + (shown.answer.empty() ? std::string("null") : shown.answer);
    hello += "}";
    return {std::make_shared<const std::string>(std::move(hello)),
            std::make_shared<const std::string>(head("hello", focused) + "}")};
}

void unsubscribe(const Sink* sink) {
    std::lock_guard lock(feedMu);
    std::erase_if(sinks, [&](const std::weak_ptr<Sink>& weak) {
        auto held = weak.lock();
        return !held || held.get() == sink;
    });
}

void publishRoad(const road::RoadSnapshot& road, const std::string& table) {
    std::string encoded = road::toJson(*road);
    std::lock_guard lock(feedMu);
    // Taken under feedMu, so that two tables publishing at once cannot send their lists out of order.
    const auto list = road::listTables();
    std::string tables = road::tablesJson(list);
    TableFeed& feed = feeds[table];
    feed.roadJson = std::move(encoded);
    fanOut(roadKind, table, roadMessage(table, feed), std::make_shared<const std::string>(head("changed", table) + "}"));
    sendTablesIfChanged(list, std::move(tables));
}

void publishAnswer(const std::string& table, const std::string& body) {
    std::lock_guard lock(feedMu);
    TableFeed& feed = feeds[table];
    feed.answer = body;
    fanOut(predictionsKind, table, predictionsMessage(table, feed));
}

void publishTables() {
    std::lock_guard lock(feedMu);
    const auto list = road::listTables();
    std::string tables = road::tablesJson(list);
    sendTablesIfChanged(list, std::move(tables));
}

void installLiveHooks() {
    road::addRoadChangeListener([](const std::string& table, const road::RoadSnapshot& road, const std::string&) {
        publishRoad(road, table);
        engine::predictSoon();
    });
    road::setTablesListener(publishTables);
    engine::setAnswerObserver(
        [](const road::Table& table, const std::string& body) { publishAnswer(road::tableIdOf(table), body); });
}

void resetForTests() {
    std::lock_guard lock(feedMu);
    feeds.clear();
    lastTables = "[]";
}

} // namespace orvane::shell::live
