/*
 * Pairs commands with their replies and passes browser events to handlers, using one socket and
 * two threads. The I/O thread runs the socket and feeds each frame to onMessage, which fills a
 * command's reply slot or queues an event. The delivery thread takes events off that queue and
 * calls the handlers. Callers register a slot before they send, then wait on it. Both threads
 * share ownership of the State, so it outlives a Connection dropped from inside a handler.
 */
#include "cdp_connection.hpp"

#include "base/counted_notice.hpp"
#include "base/log.hpp"
#include "base/threads.hpp"
#include "reader/cdp_socket.hpp"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::cdp {

// Two independent locks: mutex guards open, closeReason and replies, eventMutex guards the queue,
// its flags and the handlers. No path here holds both, so they have no order to keep.
struct Connection::State {
    std::unique_ptr<Socket> socket;
    std::thread ioThread;

    std::mutex mutex;
    // The _any variant, because its waits accept a stop token.
    std::condition_variable_any replyArrived;
    bool open = false;
    std::string closeReason;
    // A missing id is unknown, already taken or forgotten; an empty value is still pending; a
    // filled one is a reply or an error waiting to be collected.
    std::map<std::int64_t, std::optional<Result<nlohmann::json>>> replies;
    // Atomic because ids are drawn outside the lock.
    std::atomic<std::int64_t> nextId{1};

    std::mutex eventMutex;
    std::condition_variable eventQueued;
    std::deque<Event> events; // at most maxQueuedEvents
    log::CountedNotice droppedEvents;
    bool stopDelivery = false;
    std::map<int, std::pair<std::vector<std::string>, EventHandler>> handlers;
    int nextHandlerId = 1;
    std::thread deliveryThread;

    void onMessage(std::string_view text);
    void lost(const std::string& reason);
    void deliverEvents();
};

// The text is a view into the socket's read buffer, so whatever is kept must be decoded into owned
// values before this returns.
void Connection::State::onMessage(std::string_view text) {
    if (droppedUnread(text)) return;
    auto message = decodeMessage(text);
    if (auto* reply = std::get_if<Reply>(&message)) {
        std::lock_guard lock(mutex);
        // Replies to posted or forgotten commands find no slot and end here.
        if (auto slot = replies.find(reply->id); slot != replies.end()) {
            slot->second = std::move(reply->result);
            // All waiters share this condition and each checks its own id, so waking just one
            // could wake the wrong one.
            replyArrived.notify_all();
        }
        return;
    }
    if (auto* event = std::get_if<Event>(&message)) {
        // Counted under the lock but logged after it, so writing the line does not hold up
        // delivery.
        std::int64_t dropped = 0;
        {
            std::lock_guard lock(eventMutex);
            // A page can make events faster than their handlers take them: past the bound, the oldest
            // of the same kind goes (the newest says what is true now), else the oldest of all.
            if (events.size() >= maxQueuedEvents) {
                auto same = std::find_if(events.begin(), events.end(),
                                         [&](const Event& queued) { return queued.method == event->method; });
                // With A1 B1 A2 queued at the bound, a new B2 removes B1 and leaves A1 A2 B2; one
                // out and one in keeps the size at the bound.
                events.erase(same != events.end() ? same : events.begin());
                dropped = log::countNotice(droppedEvents, std::chrono::steady_clock::now());
            }
            events.push_back(std::move(*event));
            eventQueued.notify_one();
        }
        if (dropped > 0)
            log::printf("[CRAWLER] 브라우저 이벤트가 밀려 오래된 것을 버렸습니다 (1분 동안 %d건)", dropped);
    }
}

// The first reason wins: the read failure that follows a deliberate close finds open already false
// and changes nothing. Replies that came before the loss stay collectable; only pending slots get
// the error.
void Connection::State::lost(const std::string& reason) {
    std::lock_guard lock(mutex);
    if (!open) return;
    open = false;
    closeReason = reason;
    for (auto& [id, reply] : replies)
        if (!reply) reply = fail(reason);
    replyArrived.notify_all();
}

// Picks the handlers under the lock but calls their copies without it, so a handler can itself add
// or remove handlers, or issue commands.
void Connection::State::deliverEvents() {
    while (true) {
        Event event;
        std::vector<EventHandler> targets;
        {
            std::unique_lock lock(eventMutex);
            eventQueued.wait(lock, [&] { return stopDelivery || !events.empty(); });
            // Waking with nothing queued means stopDelivery is set.
            if (events.empty()) return;
            event = std::move(events.front());
            events.pop_front();
            for (const auto& [id, entry] : handlers)
                if (std::find(entry.first.begin(), entry.first.end(), event.sessionId) != entry.first.end())
                    targets.push_back(entry.second);
        }
        for (const auto& handler : targets) handler(event);
    }
}

Result<std::shared_ptr<Connection>> Connection::open(const std::string& host, unsigned short port,
                                                     const std::string& path) {
    auto socket = Socket::connect(host, port, path);
    if (!socket) return std::unexpected(socket.error());
    auto state = std::make_shared<State>();
    state->socket = std::move(*socket);
    state->open = true;

    // A plain pointer, because the state owns the socket that stores these callbacks; a shared one
    // would be a cycle that never frees.
    State* s = state.get();
    // Reading is queued before the I/O thread starts, so that run() finds work and does not return
    // at once.
    state->socket->startReading([s](std::string_view text) { s->onMessage(text); },
                                [s](const std::string& reason) { s->lost(reason); });
    // Owned before the threads start, so that a thread the system refuses ends the other through
    // the destructor's close and join.
    std::shared_ptr<Connection> connection(new Connection(state));
    auto io = startThread([state] { state->socket->run(); });
    if (!io) return fail("devtools connect " + host + ":" + std::to_string(port) + ": " + io.error().message);
    state->ioThread = std::move(*io);
    auto delivery = startThread([state] { state->deliverEvents(); });
    if (!delivery)
        return fail("devtools connect " + host + ":" + std::to_string(port) + ": " + delivery.error().message);
    state->deliveryThread = std::move(*delivery);
    return connection;
}

// The order matters: closing first fails waiting commands and makes run() return, then the
// delivery thread is told to stop, and only then are both joined. A handler blocked in call is
// released by the first step.
Connection::~Connection() {
    close();
    {
        std::lock_guard lock(state_->eventMutex);
        state_->stopDelivery = true;
        // Undelivered events are discarded, so the join does not wait for a whole backlog of
        // handlers.
        state_->events.clear();
        state_->eventQueued.notify_all();
    }
    for (std::thread* t : {&state_->ioThread, &state_->deliveryThread}) {
        if (!t->joinable()) continue;
        // The last owner may drop the connection from inside an event handler; the thread keeps the
        // state alive and ends on its own then.
        if (t->get_id() == std::this_thread::get_id()) t->detach();
        else t->join();
    }
}

namespace {

// Null params are sent as an empty object, and sessionId is left out when empty, which addresses
// the browser itself.
std::string commandText(std::int64_t id, std::string_view method, nlohmann::json params, const std::string& sessionId) {
    nlohmann::json message = {{"id", id}, {"method", method},
                              {"params", params.is_null() ? nlohmann::json::object() : std::move(params)}};
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    return message.dump();
}

} // namespace

Result<std::int64_t> Connection::send(std::string_view method, nlohmann::json params, const std::string& sessionId) {
    State& s = *state_;
    std::int64_t id = s.nextId++;
    {
        std::lock_guard lock(s.mutex);
        if (!s.open) return fail(s.closeReason.empty() ? std::string("websocket: connection closed") : s.closeReason);
        // The slot must exist before the command goes out: its reply can arrive on the I/O thread
        // before send returns, and would be ignored without one. If the connection is lost in
        // between, lost fills the slot and wait reports the reason.
        s.replies[id] = std::nullopt;
    }
    s.socket->send(commandText(id, method, std::move(params), sessionId));
    return id;
}

void Connection::post(std::string_view method, nlohmann::json params, const std::string& sessionId) {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (!s.open) return;
    }
    s.socket->send(commandText(s.nextId++, method, std::move(params), sessionId));
}

// The slot is held across the wait, which other map changes do not disturb, but this id must not
// be taken or forgotten meanwhile. A reply already there is returned even when stop is requested
// or the deadline has passed.
Result<nlohmann::json> Connection::wait(std::int64_t id, std::stop_token stop,
                                        std::chrono::steady_clock::time_point deadline) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    auto slot = s.replies.find(id);
    if (slot == s.replies.end()) return fail("no such command");
    bool done = s.replyArrived.wait_until(lock, stop, deadline, [&] { return slot->second.has_value(); });
    if (!done) return fail(stop.stop_requested() ? "context canceled" : "context deadline exceeded");
    auto reply = std::move(*slot->second);
    s.replies.erase(slot);
    return reply;
}

bool Connection::awaitReply(std::int64_t id, std::stop_token stop, std::chrono::steady_clock::time_point deadline) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    return s.replyArrived.wait_until(lock, stop, deadline, [&] {
        // Looked up afresh on every wake, since the slot may be removed meanwhile. A missing slot
        // counts as ready, so the caller goes on to take and gets its error instead of sitting out
        // the deadline.
        auto slot = s.replies.find(id);
        return slot == s.replies.end() || slot->second.has_value();
    });
}

// An empty optional means still pending. A reply is handed out once; asking again gives "no such
// command".
std::optional<Result<nlohmann::json>> Connection::take(std::int64_t id) {
    std::lock_guard lock(state_->mutex);
    auto slot = state_->replies.find(id);
    if (slot == state_->replies.end()) return Result<nlohmann::json>(fail("no such command"));
    if (!slot->second) return std::nullopt;
    auto reply = std::move(*slot->second);
    state_->replies.erase(slot);
    return reply;
}

void Connection::forget(std::int64_t id) {
    std::lock_guard lock(state_->mutex);
    state_->replies.erase(id);
}

// Unlike send with wait, this leaves no slot behind on any outcome, so a reply that comes after a
// timeout is ignored.
Result<nlohmann::json> Connection::call(std::string_view method, nlohmann::json params, const std::string& sessionId,
                                        std::stop_token stop, std::optional<std::chrono::milliseconds> timeout) {
    State& s = *state_;
    std::int64_t id = s.nextId++;
    {
        std::lock_guard lock(s.mutex);
        if (!s.open) return fail(s.closeReason.empty() ? std::string("websocket: connection closed") : s.closeReason);
        s.replies[id] = std::nullopt;
    }
    // With stop already requested the command is never sent, and its slot is taken back.
    if (stop.stop_requested()) {
        std::lock_guard lock(s.mutex);
        s.replies.erase(id);
        return fail("context canceled");
    }
    s.socket->send(commandText(id, method, std::move(params), sessionId));

    std::unique_lock lock(s.mutex);
    auto arrived = [&] { return s.replies[id].has_value(); };
    // The timeout counts from after the message is queued. Without one, only a reply, a lost
    // connection or a stop ends the wait.
    bool done = timeout ? s.replyArrived.wait_until(lock, stop, std::chrono::steady_clock::now() + *timeout, arrived)
                        : s.replyArrived.wait(lock, stop, arrived);
    auto node = s.replies.extract(id);
    if (done) return std::move(*node.mapped());
    return fail(stop.stop_requested() ? "context canceled" : "context deadline exceeded");
}

// Handlers are chosen when an event leaves the queue, so a new one also gets matching events that
// were queued before it was added.
int Connection::addEventHandler(std::vector<std::string> sessionIds, EventHandler handler) {
    std::lock_guard lock(state_->eventMutex);
    int id = state_->nextHandlerId++;
    state_->handlers.emplace(id, std::make_pair(std::move(sessionIds), std::move(handler)));
    return id;
}

// Does not wait for the delivery thread: a call already picked for the current event may still run
// after this returns.
void Connection::removeEventHandler(int id) {
    std::lock_guard lock(state_->eventMutex);
    state_->handlers.erase(id);
}

bool Connection::isOpen() const {
    std::lock_guard lock(state_->mutex);
    return state_->open;
}

void Connection::close() {
    State* s = state_.get();
    // Marked closed before the socket is shut, so waiters see this reason and not the read error
    // the shutdown causes.
    s->lost("websocket: connection closed");
    s->socket->close();
}

} // namespace orvane::cdp
