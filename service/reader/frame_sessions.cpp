/*
 * Keeps a current list of a window's iframes that have a DevTools session of their own, nested
 * ones included. watchFrames puts a handler on the window's session and turns on auto-attach; from
 * then on the browser's events maintain the list. Each accepted frame gets the same handler and
 * auto-attach, so frames inside it arrive by the same path. frameSessions can be asked at any time
 * between watchFrames and endFrameWatch, since the watch's mutex guards the list against the
 * events.
 */
#include "reader/frame_sessions.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace orvane::cdp {

using nlohmann::json;

struct FrameWatch {
    std::shared_ptr<Connection> connection;
    std::string pageSession;
    mutable std::mutex mutex; // guards the fields below
    std::vector<FrameSession> sessions;
    std::map<std::string, int> handlers; // by session id, the window's own included
    bool ended = false;
};

namespace {

// Only frames: auto-attach would otherwise also bring the page's workers.
json autoAttachParams() {
    // Frames are not paused on attaching, as nothing here would resume them.
    return {{"autoAttach", true},
            {"waitForDebuggerOnStart", false},
            {"flatten", true},
            {"filter", json::array({{{"type", "iframe"}}})}};
}

void onFrameEvent(const std::weak_ptr<FrameWatch>& weak, const std::string& hostSession, const Event& event);

// The caller holds the watch's lock, so an event arriving at once waits until the handler is
// recorded. The handler keeps only a weak pointer and so does not keep the watch alive.
void follow(const std::shared_ptr<FrameWatch>& watch, const std::string& session) {
    std::weak_ptr<FrameWatch> weak = watch;
    watch->handlers[session] = watch->connection->addEventHandler(
        {session}, [weak, session](const Event& event) { onFrameEvent(weak, session, event); });
}

// Drops the session and every session attached below it; the caller holds the watch's lock.
void forget(FrameWatch& watch, const std::string& session) {
    // The list grows while it is walked, hence the index. With B attached below A, forgetting A
    // gives {A}, then {A, B}.
    std::vector<std::string> gone{session};
    for (std::size_t i = 0; i < gone.size(); ++i)
        for (const auto& s : watch.sessions)
            if (s.parentSessionId == gone[i]) gone.push_back(s.sessionId);
    for (const auto& id : gone) {
        if (auto h = watch.handlers.find(id); h != watch.handlers.end()) {
            watch.connection->removeEventHandler(h->second);
            watch.handlers.erase(h);
        }
        std::erase_if(watch.sessions, [&](const FrameSession& s) { return s.sessionId == id; });
    }
}

void onFrameEvent(const std::weak_ptr<FrameWatch>& weak, const std::string& hostSession, const Event& event) {
    auto watch = weak.lock();
    if (!watch) return;
    std::lock_guard lock(watch->mutex);
    // An event may have waited for the lock while endFrameWatch ran; it must not add to the
    // cleared watch.
    if (watch->ended) return;
    if (event.method == "Target.attachedToTarget") {
        const json info = event.params.value("targetInfo", json::object());
        std::string session = event.params.value("sessionId", std::string());
        if (session.empty()) return;
        // The window's own session is not in the list and counts as 0: its frames get depth 1,
        // frames inside those 2.
        int hostDepth = 0;
        for (const auto& s : watch->sessions)
            if (s.sessionId == hostSession) hostDepth = s.depth;
        const int depth = hostDepth + 1;
        if (info.value("type", std::string()) != "iframe" || depth > maxFrameDepth ||
            watch->sessions.size() >= maxFramesPerWindow) {
            // The browser has already attached the session, so turning a frame down means
            // detaching it.
            watch->connection->post("Target.detachFromTarget", {{"sessionId", session}}, hostSession);
            return;
        }
        watch->sessions.push_back({session, info.value("targetId", std::string()),
                                   info.value("parentFrameId", std::string()), hostSession,
                                   info.value("url", std::string()), depth});
        // Listening starts before auto-attach does, so no nested frame is announced unheard.
        follow(watch, session);
        // Frames inside this one that run in yet another process.
        if (depth < maxFrameDepth) watch->connection->post("Target.setAutoAttach", autoAttachParams(), session);
    } else if (event.method == "Target.detachedFromTarget") {
        forget(*watch, event.params.value("sessionId", std::string()));
    } else if (event.method == "Target.targetInfoChanged") {
        const json info = event.params.value("targetInfo", json::object());
        const std::string target = info.value("targetId", std::string());
        for (auto& s : watch->sessions)
            if (s.targetId == target) s.url = info.value("url", s.url);
    }
}

} // namespace

Result<std::shared_ptr<FrameWatch>> watchFrames(const Context& context) {
    auto session = sessionOf(context);
    if (!session) return std::unexpected(session.error());
    auto watch = std::make_shared<FrameWatch>();
    watch->connection = connectionOf(context);
    watch->pageSession = *session;
    {
        std::lock_guard lock(watch->mutex);
        follow(watch, *session);
    }
    // Called without the lock, because frames announced meanwhile need it in onFrameEvent.
    auto on = watch->connection->call("Target.setAutoAttach", autoAttachParams(), *session, stopToken(context),
                                      std::chrono::seconds(10));
    if (!on) {
        endFrameWatch(*watch);
        return std::unexpected(on.error());
    }
    return watch;
}

// Returns a copy, which later events do not change.
std::vector<FrameSession> frameSessions(const FrameWatch& watch) {
    std::lock_guard lock(watch.mutex);
    return watch.sessions;
}

// Call this before dropping the last pointer: no destructor removes the handlers. A second call
// does nothing.
void endFrameWatch(FrameWatch& watch) {
    std::lock_guard lock(watch.mutex);
    if (watch.ended) return;
    watch.ended = true;
    // Off in the browser too, with the sessions it made: a later watch of the same window is told
    // of every frame afresh.
    watch.connection->post("Target.setAutoAttach", {{"autoAttach", false}, {"waitForDebuggerOnStart", false}},
                           watch.pageSession);
    for (const auto& [session, handler] : watch.handlers) watch.connection->removeEventHandler(handler);
    watch.handlers.clear();
    watch.sessions.clear();
}

} // namespace orvane::cdp
