#include "reader/road_watch.hpp"

namespace orvane::reader {

namespace {

using nlohmann::json;

constexpr std::chrono::milliseconds callLimit{500};

Result<json> callWithin(const cdp::Context& context, std::string_view method, json params, const std::string& session) {
    return cdp::connectionOf(context)->call(method, std::move(params), session, cdp::stopToken(context), callLimit);
}

// The events of the binding's calls in the session. The session's runtime is never enabled: that
// would send every console message of the page here whole, and a page decides how much it logs.
void listen(const cdp::Context& context, RoadWatch& watch, const std::string& session) {
    if (watch.listenedSessions.contains(session)) return;
    std::weak_ptr<ChangeSignal> weak = watch.signal;
    watch.handlers.push_back(cdp::connectionOf(context)->addEventHandler({session}, [weak](const cdp::Event& event) {
        if (event.method != "Runtime.bindingCalled" || event.params.value("name", std::string()) != changeBinding)
            return;
        auto signal = weak.lock();
        if (!signal) return;
        {
            std::lock_guard lock(signal->mutex);
            signal->due = true;
        }
        signal->changed.notify_all();
    }));
    watch.listenedSessions.insert(session);
}

Result<bool> install(const cdp::Context& context, const std::string& session, std::int64_t world) {
    auto reply = callWithin(context, "Runtime.evaluate",
                            {{"expression", std::string(watchScript)}, {"contextId", world}, {"returnByValue", true},
                             {"silent", true}},
                            session);
    if (!reply) return std::unexpected(reply.error());
    auto value = cdp::evaluationValue(*reply);
    if (!value) return std::unexpected(value.error());
    return value->is_boolean() && value->get<bool>();
}

// A world of the reader's in the frame, with the binding in it: given to that one world, the binding
// needs no enabled runtime, and the page's own worlds never see it.
Result<std::int64_t> makeWorld(const cdp::Context& context, const std::string& session, const std::string& frameId) {
    auto made = callWithin(context, "Page.createIsolatedWorld", {{"frameId", frameId}, {"worldName", readerWorldName}}, session);
    if (!made) return std::unexpected(made.error());
    if (!made->contains("executionContextId")) return fail("no isolated world");
    const auto world = (*made)["executionContextId"].get<std::int64_t>();
    auto bound = callWithin(context, "Runtime.addBinding", {{"name", changeBinding}, {"executionContextId", world}}, session);
    if (!bound) return std::unexpected(bound.error());
    return world;
}

} // namespace

void watchRoadDocument(const cdp::Context& context, const WindowRoad& road, RoadWatch& watch) {
    const bool top = road.source.frameId.empty();
    auto page = cdp::sessionOf(context);
    if (!page) return;
    const std::string session = top ? *page : road.session;
    // A page target's main frame has the target's id.
    const std::string frameId = top ? cdp::targetId(context) : road.source.frameId;
    if (session.empty()) return;
    listen(context, watch, session);
    const std::string key = session + " " + frameId;
    if (key != watch.watchedKey) {
        watch.watchedKey = key;
        watch.world = 0;
    }
    // The world goes with its document: when the frame shows another, a new world is made there.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (watch.world == 0) {
            auto made = makeWorld(context, session, frameId);
            if (!made) return;
            watch.world = *made;
        }
        auto installed = install(context, session, watch.world);
        if (installed && *installed) return;
        watch.world = 0;
    }
}

bool waitForChange(RoadWatch& watch, std::stop_token stop, std::chrono::steady_clock::time_point until) {
    ChangeSignal& signal = *watch.signal;
    std::unique_lock lock(signal.mutex);
    return signal.changed.wait_until(lock, stop, until, [&] { return signal.due; });
}

void beginPass(RoadWatch& watch) {
    std::lock_guard lock(watch.signal->mutex);
    watch.signal->due = false;
}

void endRoadWatch(const cdp::Context& context, RoadWatch& watch) {
    for (int id : watch.handlers) cdp::connectionOf(context)->removeEventHandler(id);
    watch.handlers.clear();
    watch.listenedSessions.clear();
}

} // namespace orvane::reader
