#include "reader/window_reading.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <mutex>
#include <set>

namespace orvane::reader {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto lateFrameGrace = std::chrono::milliseconds(50);

// A frame of the window, whichever process holds it.
struct FrameNode {
    std::string id;
    std::string loaderId;
    std::string url;
    std::string session; // the session whose process runs the frame
    std::vector<std::size_t> children;
};

struct FrameTree {
    std::vector<FrameNode> nodes; // nodes[0]: the top document
    std::map<std::string, std::size_t> byId;

    std::size_t add(const std::string& id, const std::string& loaderId, const std::string& url,
                    const std::string& session) {
        nodes.push_back({id, loaderId, url, session, {}});
        byId[id] = nodes.size() - 1;
        return nodes.size() - 1;
    }
    // A frame tree as Page.getFrameTree gives it; its root becomes a child of `parent`.
    void graft(const json& tree, const std::string& session, std::size_t parent) {
        const json frame = tree.value("frame", json::object());
        std::size_t at = add(frame.value("id", std::string()), frame.value("loaderId", std::string()),
                             frame.value("url", std::string()), session);
        nodes[parent].children.push_back(at);
        for (const auto& child : tree.value("childFrames", json::array())) graft(child, session, at);
    }
};

bool stillRunning(const Error& error) {
    return error.message == "context deadline exceeded" || error.message == "context canceled";
}

// Sends a command for `key` unless the one sent for it in an earlier pass is still unanswered and not
// yet abandoned.
std::optional<std::int64_t> sendOnce(WindowReader& reader, cdp::Connection& connection, const std::string& key,
                                     std::string_view method, json params, const std::string& session) {
    if (auto earlier = reader.pending.find(key); earlier != reader.pending.end()) {
        if (!connection.take(earlier->second.id)) {
            if (Clock::now() - earlier->second.sentAt < abandonAfter) return std::nullopt;
            connection.forget(earlier->second.id);
        }
        reader.pending.erase(earlier);
    }
    auto id = connection.send(method, std::move(params), session);
    if (!id) return std::nullopt;
    reader.pending[key] = PendingCommand{*id, Clock::now()};
    return *id;
}

Result<json> collect(WindowReader& reader, cdp::Connection& connection, const std::string& key, std::int64_t id,
                     std::stop_token stop, Clock::time_point deadline) {
    auto reply = connection.wait(id, stop, deadline);
    if (reply || !stillRunning(reply.error())) reader.pending.erase(key);
    return reply;
}

struct Listed {
    std::size_t node;
    std::string key;
};

// The frames to read, in document order below the top document, within the depth and count limits.
std::vector<Listed> framesToRead(const FrameTree& tree) {
    std::vector<Listed> out;
    std::vector<std::pair<std::size_t, int>> stack;
    for (auto it = tree.nodes[0].children.rbegin(); it != tree.nodes[0].children.rend(); ++it) stack.push_back({*it, 1});
    while (!stack.empty() && out.size() < cdp::maxFramesPerWindow) {
        auto [at, depth] = stack.back();
        stack.pop_back();
        const FrameNode& node = tree.nodes[at];
        out.push_back({at, node.session + " " + node.id});
        if (depth >= cdp::maxFrameDepth) continue;
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back({*it, depth + 1});
    }
    return out;
}

} // namespace

Result<WindowRoad> readWindowRoad(const cdp::Context& context, WindowReader& reader) {
    auto page = cdp::sessionOf(context);
    if (!page) return std::unexpected(page.error());
    if (!reader.frames) {
        auto watch = cdp::watchFrames(context);
        if (!watch) return std::unexpected(watch.error());
        reader.frames = *watch;
    }

    cdp::Connection& connection = *cdp::connectionOf(context);
    const std::stop_token stop = cdp::stopToken(context);
    std::set<std::string> live{"top"};

    // The top document is bound by the same time limit: a frame that hangs its process may share it
    // with the top document, and the frames in other processes can still be read. The script runs in
    // the reader's isolated world there too, where the page's own code (a replaced JSON.stringify or
    // Array.prototype.map) cannot reach it or shape its answer. The top frame's id is the target's.
    Result<RoadReading> top = fail("the top document is still busy with an earlier reading");
    live.insert("top world");
    const auto topDeadline = Clock::now() + frameTimeLimit;
    if (reader.topContextId == 0) {
        if (auto call = sendOnce(reader, connection, "top world", "Page.createIsolatedWorld",
                                 {{"frameId", cdp::targetId(context)}, {"worldName", readerWorldName}}, *page)) {
            auto reply = collect(reader, connection, "top world", *call, stop, topDeadline);
            if (reply && reply->contains("executionContextId"))
                reader.topContextId = (*reply)["executionContextId"].get<std::int64_t>();
            else if (!reply)
                top = std::unexpected(reply.error());
        }
    }
    if (reader.topContextId != 0) {
        if (auto call = sendOnce(reader, connection, "top", "Runtime.evaluate",
                                 {{"expression", readingExpression(reader.top.text)},
                                  {"contextId", reader.topContextId},
                                  {"returnByValue", true},
                                  {"silent", true}},
                                 *page)) {
            auto reply = collect(reader, connection, "top", *call, stop, topDeadline);
            auto value = reply ? cdp::evaluationValue(*reply) : Result<json>(std::unexpected(reply.error()));
            top = value ? decodeReading(*value, reader.top) : Result<RoadReading>(std::unexpected(value.error()));
            // The document may have gone with its world (a navigation): the next pass makes a new one.
            if (!top && !stillRunning(top.error())) reader.topContextId = 0;
        }
    }
    if (top) {
        reader.top = *top;
        if (top->items->size() >= enoughItems) return WindowRoad{*top, {}, {}};
    }
    const auto deadline = Clock::now() + frameTimeLimit;

    // Every process's part of the frame tree, asked at once.
    const auto hosts = cdp::frameSessions(*reader.frames);
    std::vector<std::optional<std::int64_t>> treeCalls;
    treeCalls.push_back(sendOnce(reader, connection, "tree " + *page, "Page.getFrameTree", json::object(), *page));
    live.insert("tree " + *page);
    for (const auto& host : hosts) {
        treeCalls.push_back(
            sendOnce(reader, connection, "tree " + host.sessionId, "Page.getFrameTree", json::object(), host.sessionId));
        live.insert("tree " + host.sessionId);
    }
    auto treeOf = [&](std::size_t i, const std::string& session) -> std::optional<json> {
        if (!treeCalls[i]) return std::nullopt;
        auto reply = collect(reader, connection, "tree " + session, *treeCalls[i], stop, deadline);
        if (!reply || !reply->contains("frameTree")) return std::nullopt;
        return (*reply)["frameTree"];
    };

    FrameTree tree;
    tree.add("", "", "", *page);
    if (auto own = treeOf(0, *page))
        for (const auto& child : own->value("childFrames", json::array())) tree.graft(child, *page, 0);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const auto& host = hosts[i];
        auto parent = tree.byId.find(host.parentFrameId);
        // A frame whose parent's process did not answer is still read, after the others.
        std::size_t under = parent == tree.byId.end() ? 0 : parent->second;
        if (auto own = treeOf(i + 1, host.sessionId)) {
            // The root of a frame's own tree is that frame, its id the target's.
            tree.graft(*own, host.sessionId, under);
        } else {
            const std::size_t at = tree.add(host.targetId, "", host.url, host.sessionId);
            tree.nodes[under].children.push_back(at);
        }
    }
    const auto frames = framesToRead(tree);

    // Each frame goes its own way: an isolated world in its document (made once per document), then
    // the script in that world, the next step sent as soon as the last is answered. The answers are
    // taken as they come; once a frame has given a road, frames still silent after a short grace are
    // left out of this pass: a frame removed while it was asked may never answer.
    std::vector<std::optional<std::int64_t>> worldCalls(frames.size());
    std::vector<std::optional<std::int64_t>> evalCalls(frames.size());
    std::vector<std::optional<Result<RoadReading>>> readings(frames.size());
    auto startEval = [&](std::size_t i) {
        const FrameSlot& slot = reader.slots[frames[i].key];
        evalCalls[i] = sendOnce(reader, connection, "eval " + frames[i].key, "Runtime.evaluate",
                                {{"expression", readingExpression(slot.last.text)},
                                 {"contextId", slot.contextId},
                                 {"returnByValue", true},
                                 {"silent", true}},
                                tree.nodes[frames[i].node].session);
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameNode& node = tree.nodes[frames[i].node];
        const std::string& key = frames[i].key;
        live.insert("world " + key);
        live.insert("eval " + key);
        FrameSlot& slot = reader.slots[key];
        if (slot.contextId != 0 && (node.loaderId.empty() || node.loaderId == slot.loaderId)) startEval(i);
        else
            worldCalls[i] = sendOnce(reader, connection, "world " + key, "Page.createIsolatedWorld",
                                     {{"frameId", node.id}, {"worldName", readerWorldName}}, node.session);
    }
    auto worldMade = [&](std::size_t i, const Result<json>& reply) {
        reader.pending.erase("world " + frames[i].key);
        worldCalls[i].reset();
        if (!reply || !reply->contains("executionContextId")) return;
        FrameSlot& slot = reader.slots[frames[i].key];
        slot.contextId = (*reply)["executionContextId"].get<std::int64_t>();
        slot.loaderId = tree.nodes[frames[i].node].loaderId;
        slot.last = RoadReading{};
        startEval(i);
    };
    auto settle = [&](std::size_t i, const Result<json>& reply) {
        reader.pending.erase("eval " + frames[i].key);
        FrameSlot& slot = reader.slots[frames[i].key];
        auto value = reply ? cdp::evaluationValue(*reply) : Result<json>(std::unexpected(reply.error()));
        readings[i] = value ? decodeReading(*value, slot.last) : Result<RoadReading>(std::unexpected(value.error()));
        // The document may have gone with its world; the next pass makes a new one.
        if (!*readings[i]) slot.contextId = 0;
        else slot.last = **readings[i];
        return *readings[i] && (*readings[i])->items->size() >= enoughItems;
    };
    std::optional<Clock::time_point> graceEnd;
    while (!stop.stop_requested()) {
        std::optional<std::int64_t> open;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (worldCalls[i]) {
                if (auto reply = connection.take(*worldCalls[i])) worldMade(i, *reply);
                else if (!open) open = *worldCalls[i];
            }
            if (!evalCalls[i] || readings[i]) continue;
            if (auto reply = connection.take(*evalCalls[i])) {
                if (settle(i, *reply) && !graceEnd) graceEnd = Clock::now() + lateFrameGrace;
            } else if (!open) {
                open = *evalCalls[i];
            }
        }
        const auto now = Clock::now();
        if (!open || now >= deadline || (graceEnd && now >= *graceEnd)) break;
        // Waits for that answer (the next round takes it, and any that came meanwhile), at most until the
        // pass's deadline or the end of the grace.
        (void)connection.awaitReply(*open, stop, graceEnd ? std::min(deadline, *graceEnd) : deadline);
    }

    std::optional<WindowRoad> chosen;
    if (top && !top->items->empty()) chosen = WindowRoad{*top, {}, {}};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (!readings[i] || !*readings[i]) continue;
        const RoadReading& reading = **readings[i];
        const bool full = reading.items->size() >= enoughItems;
        if (reading.items->empty() || (chosen && (chosen->reading.items->size() >= enoughItems || !full))) continue;
        const FrameNode& node = tree.nodes[frames[i].node];
        chosen = WindowRoad{reading, {node.id, text::withoutQueryOrFragment(node.url)}, node.session};
    }

    // What belongs to frames that are gone.
    for (auto it = reader.pending.begin(); it != reader.pending.end();) {
        if (live.contains(it->first)) {
            ++it;
            continue;
        }
        connection.forget(it->second.id);
        it = reader.pending.erase(it);
    }
    std::erase_if(reader.slots, [&](const auto& entry) { return !live.contains("eval " + entry.first); });

    if (chosen) return *chosen;
    if (!top) return std::unexpected(top.error());
    return WindowRoad{*top, {}, {}};
}

void endWindowReader(const cdp::Context& context, WindowReader& reader) {
    if (reader.frames) cdp::endFrameWatch(*reader.frames);
    for (const auto& [key, command] : reader.pending) cdp::connectionOf(context)->forget(command.id);
    reader.pending.clear();
}

} // namespace orvane::reader
