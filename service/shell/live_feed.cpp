#include "live_feed.hpp"

#include "base/json_writer.hpp"

#include "archive/records.hpp"
#include "engine/engine.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace orvane::shell::live {

void Queue::push(Message message) {
    messages_.push_back(std::move(message));
    if (messages_.size() <= maxBehind) return;
    std::array<bool, kindCount> seen{};
    std::deque<Message> newest;
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
        if (seen[it->kind]) continue;
        seen[it->kind] = true;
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

// Lock order: road::mu (the publishers run under it), then feedMu.
std::mutex feedMu;
std::vector<std::weak_ptr<Sink>> sinks; // guarded by feedMu
struct State {
    std::string table;          // the focused table's id
    std::string roadJson = "[]"; // its road as /api/svgdata answers it, without the line feed
    std::string answer;         // its /api/predict answer; empty until one is computed
    std::int64_t hands = 0;
    std::int64_t lastHandAt = 0; // ms since 1970 of the last change; 0 before any
};
State state; // guarded by feedMu

std::string tablesJson(const State& s) {
    json::Writer w;
    w.beginArray();
    if (!s.table.empty()) {
        w.beginObject();
        w.key("id").value(s.table);
        w.key("hands").value(s.hands);
        w.key("lastHandAt").value(s.lastHandAt);
        w.key("focused").value(true);
        w.endObject();
    }
    w.endArray();
    return w.take();
}

// `{"type":"<type>","table":"<id>"` with no closing brace.
std::string head(std::string_view type, const std::string& table) {
    std::string out = "{\"type\":";
    json::appendString(out, type);
    out += ",\"table\":";
    json::appendString(out, table);
    return out;
}

Text roadMessage(const State& s) {
    return std::make_shared<const std::string>(head("road", s.table) + ",\"road\":" + s.roadJson + "}");
}

// The answer's own members follow the type and the table: `{"type":…,"table":…,"nextPredictions":…}`.
Text predictionsMessage(const State& s) {
    std::string out = head("predictions", s.table);
    if (s.answer.size() > 2) out += "," + s.answer.substr(1);
    else out += "}";
    return std::make_shared<const std::string>(std::move(out));
}

Text tablesMessage(const State& s) {
    return std::make_shared<const std::string>("{\"type\":\"tables\",\"tables\":" + tablesJson(s) + "}");
}

// Called with feedMu held.
void fanOut(Kind kind, Text text, Text notice = nullptr) {
    const Message message{kind, std::move(text), std::move(notice)};
    std::erase_if(sinks, [&](const std::weak_ptr<Sink>& weak) {
        auto sink = weak.lock();
        if (!sink) return true;
        sink->deliver(message);
        return false;
    });
}

std::int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::string tableId(const std::string& url) { return archive::tableOf(url); }

Hello subscribe(const std::shared_ptr<Sink>& sink) {
    std::lock_guard lock(feedMu);
    sinks.push_back(sink);
    std::string hello = head("hello", state.table);
    hello += ",\"tables\":" + tablesJson(state);
    hello += ",\"road\":" + state.roadJson;
    hello += ",\"predictions\":" + (state.answer.empty() ? std::string("null") : state.answer);
    hello += "}";
    return {std::make_shared<const std::string>(std::move(hello)),
            std::make_shared<const std::string>(head("hello", state.table) + "}")};
}

void unsubscribe(const Sink* sink) {
    std::lock_guard lock(feedMu);
    std::erase_if(sinks, [&](const std::weak_ptr<Sink>& weak) {
        auto held = weak.lock();
        return !held || held.get() == sink;
    });
}

void publishRoad(const road::RoadSnapshot& road, const std::string& source) {
    std::string encoded = road::toJson(*road);
    std::lock_guard lock(feedMu);
    const std::string table = tableId(source);
    const bool tableChanged = table != state.table;
    if (tableChanged) state.answer.clear(); // another table's predictions
    state.table = table;
    state.roadJson = std::move(encoded);
    state.hands = static_cast<std::int64_t>(road->size());
    state.lastHandAt = nowMillis();
    fanOut(roadKind, roadMessage(state), std::make_shared<const std::string>(head("changed", state.table) + "}"));
    fanOut(tablesKind, tablesMessage(state));
}

void publishAnswer(const std::string& body) {
    std::lock_guard lock(feedMu);
    state.answer = body;
    fanOut(predictionsKind, predictionsMessage(state));
}

void installLiveHooks() {
    road::addRoadChangeListener([](const road::RoadSnapshot& road, const std::string& source) {
        publishRoad(road, source);
        engine::predictSoon();
    });
    engine::setAnswerObserver([](const std::string& body) { publishAnswer(body); });
}

void resetForTests() {
    std::lock_guard lock(feedMu);
    state = State{};
}

} // namespace orvane::shell::live
