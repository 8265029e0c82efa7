/*
 * Drives single browser tabs over the DevTools connection that the contexts of one browser share.
 * Page work goes through sessionCall, which attaches to the tab on first use by way of
 * ensureAttached and passes the context's stop token along with the request. navigate matches load
 * events to its own navigation, and the typed evaluate helpers build on evaluate, whose replies
 * evaluationValue unwraps. State that changes after a context is handed out, such as the session
 * id and the service's world, sits in ContextState under its mutex. Ending a context requests its
 * stop first and then tidies up in the browser on a separate thread, so the caller does not wait
 * for the browser.
 */
#include "reader/browser.hpp"

#include "base/log.hpp"
#include "base/threads.hpp"

#include <condition_variable>
#include <functional>
#include <thread>

namespace orvane::cdp {

using nlohmann::json;
using namespace std::chrono_literals;

// The browser, targetId and receivesBrowserEvents are set by firstTabContext or targetContext
// before the context is handed out and do not change afterwards, which is why they are read
// without a lock.
struct ContextState {
    std::shared_ptr<Browser> browser;
    std::string targetId;
    bool receivesBrowserEvents = false; // the first tab also hears target discovery
    // A stop cannot be taken back: once endContext or the parent has requested it, this context is
    // of no use for further calls.
    std::stop_source stop;
    // Empty for the first tab, which has no parent. The callback stays registered as long as this
    // context lives.
    std::unique_ptr<std::stop_callback<std::function<void()>>> parentLink;

    // Taken before mutex and held while the browser answers the attach. Keeping the two apart lets
    // endContext read the state without waiting for that answer.
    std::mutex attachMutex; // one attach at a time
    std::mutex mutex;       // guards the fields below
    // Set before the attach request goes out and not reset if it fails, so that endContext also
    // counts a tab whose attach never finished.
    bool attachStarted = false;
    std::string sessionId;
    bool pageEventsOn = false;
    std::int64_t serviceWorld = 0; // the execution context of the service's world; 0 until made
};

namespace {

Connection& connection(const Context& context) { return *context->browser->connection; }

// The empty session id addresses the browser itself instead of one of its tabs.
Result<json> browserCall(const Context& context, std::string_view method, json params,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    return connection(context).call(method, std::move(params), "", context->stop.get_token(), timeout);
}

// The flat session of the context's target; the first action attaches.
Result<std::string> ensureAttached(const Context& context) {
    // When two threads make the first call at once, the second waits here and then finds the
    // session id the first one stored, so the tab gets one session.
    std::lock_guard attachLock(context->attachMutex);
    {
        std::lock_guard lock(context->mutex);
        if (!context->sessionId.empty()) return context->sessionId;
        // endContext requests the stop before it takes this same lock. Either the stop is seen
        // here and no attach starts, or endContext sees attachStarted and can close the tab.
        if (context->stop.stop_requested()) return fail("context canceled");
        context->attachStarted = true;
    }
    // With flatten, messages of the session travel over the same connection and are told apart by
    // their session id, which sessionCall passes along.
    auto reply = browserCall(context, "Target.attachToTarget", {{"targetId", context->targetId}, {"flatten", true}});
    if (!reply) return std::unexpected(reply.error());
    auto id = reply->find("sessionId");
    if (id == reply->end() || !id->is_string()) return fail("attach to target " + context->targetId + ": no session");
    std::lock_guard lock(context->mutex);
    context->sessionId = id->get<std::string>();
    return context->sessionId;
}

Result<json> sessionCall(const Context& context, std::string_view method, json params,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    auto session = ensureAttached(context);
    if (!session) return std::unexpected(session.error());
    return connection(context).call(method, std::move(params), *session, context->stop.get_token(), timeout);
}

std::string exceptionText(const json& details) {
    std::string text = details.value("text", std::string("exception"));
    if (auto ex = details.find("exception"); ex != details.end() && ex->is_object()) {
        if (auto d = ex->find("description"); d != ex->end() && d->is_string()) text = d->get<std::string>();
        else if (auto v = ex->find("value"); v != ex->end()) text = v->is_string() ? v->get<std::string>() : v->dump();
    }
    return "exception \"" + text + "\" (" + std::to_string(details.value("lineNumber", 0)) + ":" +
           std::to_string(details.value("columnNumber", 0)) + ")";
}

std::string typeName(const json& value) {
    if (value.is_null()) return "null";
    if (value.is_boolean()) return "boolean";
    if (value.is_number()) return "number";
    if (value.is_string()) return "string";
    if (value.is_array()) return "array";
    return "object";
}

} // namespace

// Polls until the browser lists a page, because a browser just started may not have opened its tab
// yet. The returned context is not attached; its first action does that.
Result<Context> firstTabContext(const std::shared_ptr<Browser>& browser, std::stop_token stop,
                                const std::string& preferred) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (true) {
        auto reply = browser->connection->call("Target.getTargets", json::object(), "", stop, 10s);
        if (!reply) return std::unexpected(reply.error());
        std::string chosen;
        for (const auto& info : reply->value("targetInfos", json::array())) {
            if (info.value("type", std::string()) != "page") continue;
            const std::string id = info.value("targetId", std::string());
            // The first page is taken unless the preferred one turns up later in the list. With
            // pages A and B and B preferred, chosen goes from A to B; if B is gone, A stays and
            // there is no further wait for B.
            if (chosen.empty() || (!preferred.empty() && id == preferred)) chosen = id;
        }
        if (!chosen.empty()) {
            auto context = std::make_shared<ContextState>();
            context->browser = browser;
            context->targetId = chosen;
            context->receivesBrowserEvents = true;
            return context;
        }
        // Looked at only after a poll that found no page, so a page found late still counts.
        if (std::chrono::steady_clock::now() > deadline) return fail("the browser opened no tab");
        if (stop.stop_requested()) return fail("context canceled");
        std::this_thread::sleep_for(50ms);
    }
}

// A stop passes from parent to child, not back. It only stops the child's work: the child's tab is
// closed or detached only when the child itself is ended through endContext.
Context targetContext(const Context& parent, const std::string& targetId) {
    auto context = std::make_shared<ContextState>();
    context->browser = parent->browser;
    context->targetId = targetId;
    // A strong pointer in the callback would make the context own itself through parentLink, and
    // it would never be freed.
    std::weak_ptr<ContextState> weak = context;
    // If the parent has been stopped already, the callback runs during this construction and the
    // new context comes back stopped.
    context->parentLink = std::make_unique<std::stop_callback<std::function<void()>>>(
        parent->stop.get_token(), std::function<void()>([weak] {
            if (auto child = weak.lock()) child->stop.request_stop();
        }));
    return context;
}

namespace {

// CloseIfAttached spares a tab on which no attach was ever begun, CloseAlways closes that one too,
// and KeepOpen gives up the session but leaves the tab.
enum class Ending { CloseIfAttached, CloseAlways, KeepOpen };

void endContext(const Context& context, Ending ending) {
    // Must come before the lock below; ensureAttached relies on this order to decide whether an
    // attach may still start.
    context->stop.request_stop();
    bool attached;
    std::string session;
    {
        std::lock_guard lock(context->mutex);
        attached = context->attachStarted;
        session = context->sessionId;
    }
    if (!attached && ending != Ending::CloseAlways) return;
    if (ending == Ending::KeepOpen && session.empty()) return;
    // An attach still under way when the context ended leaves no session id, but the target is
    // closed all the same.
    auto closer = startThread([connection = context->browser->connection, session, target = context->targetId, ending] {
        // The context's own token is stopped by now, so these calls need one that is not. Nothing
        // stops this one; the limit of 1 second bounds each call.
        std::stop_source fresh;
        if (!session.empty())
            (void)connection->call("Target.detachFromTarget", {{"sessionId", session}}, "", fresh.get_token(), 1s);
        if (ending != Ending::KeepOpen)
            (void)connection->call("Target.closeTarget", {{"targetId", target}}, "", fresh.get_token(), 1s);
    });
    // Without a thread the window stays open; the watch has ended all the same.
    if (!closer) log::printf("창 %s을 닫지 못했습니다: %v", context->targetId, closer.error());
    else closer->detach();
}

} // namespace

// Leaves a tab open if no action has tried to attach to it; cancelAndClose closes that one as
// well.
void cancel(const Context& context) { endContext(context, Ending::CloseIfAttached); }

void cancelAndClose(const Context& context) { endContext(context, Ending::CloseAlways); }

void release(const Context& context) { endContext(context, Ending::KeepOpen); }

std::stop_token stopToken(const Context& context) { return context->stop.get_token(); }
// The reference points into the context and is valid only while the context lives.
const std::string& targetId(const Context& context) { return context->targetId; }

// Returns true after the full duration and false when the context is stopped, in which case it
// returns early.
bool sleepFor(const Context& context, std::chrono::milliseconds duration) {
    std::mutex m;
    std::condition_variable_any never;
    std::unique_lock lock(m);
    // Nobody notifies this condition and its predicate stays false, so only the time limit or the
    // stop token ends the wait.
    never.wait_for(lock, context->stop.get_token(), duration, [] { return false; });
    return !context->stop.stop_requested();
}

// Returns once the new document has loaded. The wait for the load has no time limit of its own: it
// ends with the load, a detach or the context's stop.
Result<void> navigate(const Context& context, const std::string& url) {
    auto session = ensureAttached(context);
    if (!session) return std::unexpected(session.error());

    // Lifecycle events carry the loader id, so a load that belongs to an earlier navigation is not
    // mistaken for this one.
    struct Seen {
        std::mutex mutex;
        std::condition_variable_any changed;
        std::vector<std::string> loadedLoaders;
        bool detached = false;
    };
    // Shared with the handler, so that the record still exists if the handler is running while
    // navigate returns.
    auto seen = std::make_shared<Seen>();
    std::string sid = *session;
    // Registered before Page.navigate is sent, because the load event can arrive before the reply
    // that names the loader. The tab's session brings the lifecycle events; the empty session is
    // the browser's own, where the detach is reported.
    int handler = connection(context).addEventHandler({sid, ""}, [seen, sid](const Event& event) {
        std::lock_guard lock(seen->mutex);
        if (event.method == "Page.lifecycleEvent" && event.params.value("name", std::string()) == "load")
            seen->loadedLoaders.push_back(event.params.value("loaderId", std::string()));
        else if (event.method == "Target.detachedFromTarget" && event.params.value("sessionId", std::string()) == sid)
            seen->detached = true;
        else return;
        seen->changed.notify_all();
    });
    // Removes the handler on every return below, the error returns included.
    struct Unlisten {
        Connection& connection;
        int id;
        ~Unlisten() { connection.removeEventHandler(id); }
    } unlisten{connection(context), handler};

    bool needEnable;
    {
        std::lock_guard lock(context->mutex);
        needEnable = !context->pageEventsOn;
    }
    if (needEnable) {
        if (auto r = sessionCall(context, "Page.enable", json::object()); !r) return std::unexpected(r.error());
        if (auto r = sessionCall(context, "Page.setLifecycleEventsEnabled", {{"enabled", true}}); !r)
            return std::unexpected(r.error());
        std::lock_guard lock(context->mutex);
        // Set only after both calls succeeded, so a navigation that failed in between makes the
        // next one enable the events again.
        context->pageEventsOn = true;
    }

    auto reply = sessionCall(context, "Page.navigate", {{"url", url}});
    if (!reply) return std::unexpected(reply.error());
    // A failed navigation, such as an unknown host, still gets a normal reply; the failure shows
    // only in errorText.
    if (auto error = reply->value("errorText", std::string()); !error.empty()) return fail("page load error " + error);
    std::string loader = reply->value("loaderId", std::string());
    // No loader: the navigation stayed within the document, which is complete already.
    if (loader.empty()) return {};

    // Declared after unlisten and therefore released first, so the handler can still get this
    // mutex while it is being removed.
    std::unique_lock lock(seen->mutex);
    // If an earlier navigation L1 finishes late, loadedLoaders holds L1 while loader is L2, and
    // the wait goes on until L2 is added. The result is false only if the stop came while neither
    // a load nor a detach had been seen.
    bool loaded = seen->changed.wait(lock, context->stop.get_token(), [&] {
        return seen->detached ||
               std::find(seen->loadedLoaders.begin(), seen->loadedLoaders.end(), loader) != seen->loadedLoaders.end();
    });
    if (!loaded) return fail("context canceled");
    if (seen->detached) return fail("page load error target detached");
    return {};
}

namespace {

// The service's world in the main frame (whose id is the target's), made when there is none.
Result<std::int64_t> serviceWorldOf(const Context& context) {
    {
        // Not held while the browser makes the world, so two threads may both ask for one; the id
        // stored last is the one kept.
        std::lock_guard lock(context->mutex);
        if (context->serviceWorld != 0) return context->serviceWorld;
    }
    auto made = sessionCall(context, "Page.createIsolatedWorld",
                            {{"frameId", context->targetId}, {"worldName", serviceWorldName}}, evaluateTimeLimit);
    if (!made) return std::unexpected(made.error());
    auto id = made->find("executionContextId");
    if (id == made->end() || !id->is_number_integer()) return fail("the browser made no world for the service");
    std::lock_guard lock(context->mutex);
    context->serviceWorld = id->get<std::int64_t>();
    return context->serviceWorld;
}

void forgetServiceWorld(const Context& context, std::int64_t world) {
    std::lock_guard lock(context->mutex);
    // Another thread may have stored a newer world meanwhile. If world 7 failed but 9 is stored by
    // now, 9 stays.
    if (context->serviceWorld == world) context->serviceWorld = 0;
}

} // namespace

// Runs the expression in the page's own world or in the service's. The result comes back as a JSON
// copy, and a promise is not waited for.
Result<json> evaluate(const Context& context, const std::string& expression, World world) {
    json params{{"expression", expression}, {"returnByValue", true}, {"awaitPromise", false}};
    if (world == World::page) {
        auto reply = sessionCall(context, "Runtime.evaluate", std::move(params), evaluateTimeLimit);
        if (!reply) return std::unexpected(reply.error());
        return evaluationValue(*reply);
    }
    params["silent"] = true;
    // A world goes with its document: once the first try finds it gone, a new one is made for the
    // document the frame shows now.
    for (int attempt = 0;; ++attempt) {
        auto id = serviceWorldOf(context);
        if (!id) return std::unexpected(id.error());
        params["contextId"] = *id;
        // The params are copied here, not moved, because a second try needs them again.
        auto reply = sessionCall(context, "Runtime.evaluate", params, evaluateTimeLimit);
        if (reply) return evaluationValue(*reply);
        // At most two tries. Repeating is right only for this error, since an expression whose
        // world was not found has not run. An exception thrown by the expression arrives as a
        // reply and is not repeated.
        if (attempt > 0 || reply.error().message.find("Cannot find context") == std::string::npos)
            return std::unexpected(reply.error());
        forgetServiceWorld(context, *id);
    }
}

Result<json> evaluationValue(const json& reply) {
    // Looked at first, because a reply about an exception also carries a result, which would
    // otherwise pass for the value.
    if (auto details = reply.find("exceptionDetails"); details != reply.end()) return fail(exceptionText(*details));
    auto result = reply.find("result");
    if (result == reply.end() || !result->is_object()) return fail("evaluate: no result");
    if (auto value = result->find("value"); value != result->end()) return *value;
    // undefined has no value to transfer; it reads as null.
    return json();
}

// Takes only a real boolean: 1, "true" or null is an error, so expressions must end in a
// comparison or the like.
Result<bool> evaluateBool(const Context& context, const std::string& expression, World world) {
    auto value = evaluate(context, expression, world);
    if (!value) return std::unexpected(value.error());
    if (!value->is_boolean()) return fail("evaluate: expected a boolean, got " + typeName(*value));
    return value->get<bool>();
}

Result<std::string> evaluateString(const Context& context, const std::string& expression, World world) {
    auto value = evaluate(context, expression, world);
    if (!value) return std::unexpected(value.error());
    if (!value->is_string()) return fail("evaluate: expected a string, got " + typeName(*value));
    return value->get<std::string>();
}

Result<std::vector<TextRecord>> evaluateRecords(const Context& context, const std::string& expression,
                                                World world) {
    auto value = evaluate(context, expression, world);
    if (!value) return std::unexpected(value.error());
    return textRecords(*value);
}

// One wrong member fails the whole list. The array [{"a":"x","b":null}] gives one record that
// holds only a, while {"a":1} is an error.
Result<std::vector<TextRecord>> textRecords(const json& value) {
    if (!value.is_array()) return fail("evaluate: expected an array of records, got " + typeName(value));
    std::vector<TextRecord> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_object()) return fail("evaluate: expected a record, got " + typeName(item));
        TextRecord record;
        for (const auto& [key, field] : item.items()) {
            if (field.is_null()) continue;
            if (!field.is_string())
                return fail("evaluate: member \"" + key + "\" is a " + typeName(field) + ", not a string");
            record.emplace(key, field.get<std::string>());
        }
        out.push_back(std::move(record));
    }
    return out;
}

// Polls until the selector matches an element. Without a match it goes on until the context is
// stopped; an error from the evaluation ends it at once.
Result<void> waitReady(const Context& context, const std::string& selector) {
    // Dumping the selector as JSON quotes and escapes it for the script: a[name="q"] becomes
    // "a[name=\"q\"]".
    std::string expression = "document.querySelector(" + json(selector).dump() + ") !== null";
    while (true) {
        auto present = evaluateBool(context, expression, World::service);
        if (!present) return std::unexpected(present.error());
        if (*present) return {};
        if (!sleepFor(context, 50ms)) return fail("context canceled");
    }
}

// Attaches when there is no session yet, so it can wait for the browser and fail.
Result<std::string> sessionOf(const Context& context) { return ensureAttached(context); }

const std::shared_ptr<Connection>& connectionOf(const Context& context) { return context->browser->connection; }

// Attaches first, because events are handed out by session id and there is none before that.
Result<void> listen(const Context& context, EventHandler handler) {
    auto session = ensureAttached(context);
    if (!session) return std::unexpected(session.error());
    std::vector<std::string> sessions{*session};
    if (context->receivesBrowserEvents) sessions.push_back("");
    connection(context).addEventHandler(std::move(sessions), std::move(handler));
    return {};
}

} // namespace orvane::cdp
