#include "archive.hpp"

#include "base/log.hpp"
#include "base/threads.hpp"
#include "identity.hpp"
#include "platform/platform.hpp"
#include "reading.hpp"
#include "schema.hpp"
#include "store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace orvane::archive {

namespace {

using Clock = std::chrono::system_clock;
using Steady = std::chrono::steady_clock;
// Writes are batched so that the reading loop never waits on the disk; a process killed outright
// loses at most this much.
constexpr auto batchPeriod = std::chrono::seconds(1);
constexpr auto firstRetryWait = std::chrono::seconds(1);
constexpr auto exitRetryWait = std::chrono::milliseconds(100);
// Commands per transaction, so that a long queue after an outage is written in steps that leave room
// to drop the oldest turns while one is being written.
constexpr std::size_t maxBatch = 2000;
// How long a reading of the figures waits for a commit under way.
constexpr auto commitWaitLimit = std::chrono::seconds(10);

struct RoadCommand {
    TableKey table;
    Outcomes outcomes;
    std::optional<Outcomes> dealt;
    bool newShoe = false;
    std::string source;
    Clock::time_point at;
};
struct TurnCommand {
    std::uint64_t table = 0;
    ScoredTurn turn;
};
using Command = std::variant<RoadCommand, TurnCommand>;
using ShoeStates = std::map<std::uint64_t, ShoeState>; // by table key

struct Pending {
    std::uint64_t seq = 0;
    Command command;
};

bool isTurn(const Pending& p) {
    return std::holds_alternative<TurnCommand>(p.command);
}

// Guarded by queueMu.
std::mutex queueMu;
std::condition_variable wake, written;
std::deque<Pending> queue; // handed over and not yet committed, oldest first
std::uint64_t nextSeq = 1, committedSeq = 0;
std::uint64_t inFlightThrough = 0; // the batch being written ends here; 0 while none is
std::size_t pendingTurns = 0, pendingLimit = maxPendingTurns;
std::uint64_t droppedTurns = 0; // since the last line that counted them
std::uint64_t failedTries = 0;
std::uint64_t generation = 0; // odd while a batch commits
Steady::duration commitHold{}; // test hook: a commit that takes this long
bool retryNow = false;
bool stopping = false;
bool on = false;
bool retrying = false;
bool damaged = false; // the file was found damaged while open: nothing more is written or read
std::string lastError;
// Clearing: asked for by clearArchive, done by the writer between batches.
std::uint64_t clearsAsked = 0, clearsDone = 0;
std::string clearError; // why the last clear failed, empty when it did not
std::string setAsideNote; // why the file found at start was set aside, for the whole run
ShoeStates committed; // the writer's state as of the last commit
// Of each table's last road handed over (its hands and the letters in the order dealt): unchanged
// readings are not queued.
std::map<std::uint64_t, std::pair<Outcomes, std::optional<Outcomes>>> lastOutcomes;
std::filesystem::path path;

std::mutex lifecycleMu; // serialises opening and closing
std::thread writerThread;

std::mutex readMu; // guards readConnection
std::unique_ptr<sqlite::Database> readConnection;

Result<void> apply(ShoeWriter& writer, ShoeStates& states, const Command& command) {
    if (const auto* road = std::get_if<RoadCommand>(&command)) {
        ShoeState& state = states[road->table.key];
        const std::string table = road->table.id.empty() ? tableOf(road->source) : road->table.id;
        return applyRoad(writer, state, road->outcomes, road->newShoe || (state.shoe == 0 && !state.undecided),
                         road->source, road->at, table, road->dealt);
    }
    const auto& turn = std::get<TurnCommand>(command);
    return applyTurn(writer, states[turn.table], turn.turn);
}

bool isDamage(sqlite::Database& db) {
    const int code = sqlite3_errcode(db.handle()) & 0xFF;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Called with queueMu held. The archive goes off with the reason, and a mark beside the file has the next
// start set the file aside, as it does a file it finds damaged itself.
void noteDamage(const Error& error) {
    if (damaged) return;
    damaged = true;
    lastError = "the archive file is damaged: " + error.message;
    log::printf("[ARCHIVE] The archive file %s is damaged (%v); the archive is off, and the next start sets the"
                " file aside",
                path.string(), error);
    (void)platform::replaceFileAtomically(damageMarkOf(path), "", 0600);
    wake.notify_all();
    written.notify_all();
}

void logDropped() {
    if (droppedTurns == 0) return;
    log::printf("[ARCHIVE] %d scored turns were dropped: more than %d waited for the archive", droppedTurns,
                maxPendingTurns == pendingLimit ? maxPendingTurns : pendingLimit);
    droppedTurns = 0;
}

// Called with queueMu held, after a batch ending at `through` committed.
void onCommitted(std::uint64_t through, ShoeStates state) {
    while (!queue.empty() && queue.front().seq <= through) {
        if (isTurn(queue.front())) --pendingTurns;
        queue.pop_front();
    }
    committedSeq = through;
    committed = std::move(state);
    if (retrying) log::printf("[ARCHIVE] Writing to the archive works again");
    retrying = false;
    lastError.clear();
    logDropped();
}

void onFailed(const Error& error) {
    ++failedTries;
    if (!retrying || error.message != lastError)
        log::printf("[ARCHIVE] Writing to the archive failed; the batch stays queued and is tried again: %v", error);
    retrying = true;
    lastError = error.message;
}

void logUnwritten(const ShoeStates& states) {
    std::size_t turns = 0, roads = 0;
    for (const auto& [key, state] : states)
        if (state.undecided) turns += state.undecided->turns.size();
    for (const auto& p : queue)
        (isTurn(p) ? turns : roads) += 1;
    logDropped();
    if (turns + roads == 0) return;
    log::printf("[ARCHIVE] Not written before exit: %d scored turns and %d road readings (%s)", turns, roads,
                lastError.empty() ? std::string("time ran out") : lastError);
}

Result<void> deleteEverything(sqlite::Database& db) {
    sqlite::Transaction transaction(db);
    if (auto begun = transaction.begin(); !begun) return begun;
    for (const char* table : {"predictions", "tallies", "shoes"})
        if (auto deleted = db.exec(std::string("DELETE FROM ") + table); !deleted) return deleted;
    return transaction.commit();
}

// Called with `lock` held on queueMu, between batches. Everything handed over before the clear goes with
// the file's rows; each table's next reading opens a new shoe. Readers of the figures wait while the rows
// go (the generation is odd), and the reading loop, which only queues, does not.
void clearOnWriter(sqlite::Database& db, ShoeStates& state, std::unique_lock<std::mutex>& lock) {
    const std::uint64_t asked = clearsAsked;
    const std::uint64_t through = nextSeq - 1;
    // A road read again unchanged after the clear is handed over again, so that its shoe is kept anew.
    lastOutcomes.clear();
    ++generation;
    lock.unlock();
    auto result = deleteEverything(db);
    lock.lock();
    ++generation;
    if (result) {
        while (!queue.empty() && queue.front().seq <= through) {
            if (isTurn(queue.front())) --pendingTurns;
            queue.pop_front();
        }
        committedSeq = std::max(committedSeq, through);
        state = {};
        committed = {};
        clearError.clear();
        log::printf("[ARCHIVE] The archive was cleared: %s", path.string());
    } else {
        clearError = result.error().message;
        log::printf("[ARCHIVE] Clearing the archive failed; it is kept as it was: %v", result.error());
        if (isDamage(db)) noteDamage(result.error());
    }
    clearsDone = asked;
    written.notify_all();
}

void writerLoop(std::unique_ptr<sqlite::Database> db, ShoeWriter writer) {
    ShoeStates state;
    auto retryWait = std::chrono::duration_cast<Steady::duration>(firstRetryWait);
    std::optional<Steady::time_point> exitBy;
    std::unique_lock lock(queueMu);
    while (true) {
        wake.wait(lock, [] { return !queue.empty() || stopping || damaged || clearsAsked != clearsDone; });
        if (damaged) break;
        if (clearsAsked != clearsDone && !stopping) {
            clearOnWriter(*db, state, lock);
            if (damaged) break;
            continue;
        }
        if (stopping && !exitBy) exitBy = Steady::now() + exitFlushLimit;
        if (queue.empty() || (exitBy && Steady::now() >= *exitBy)) break;
        retryNow = false;
        const std::size_t n = std::min(queue.size(), maxBatch);
        std::vector<Command> batch;
        batch.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            batch.push_back(queue[i].command);
        const std::uint64_t through = queue[n - 1].seq;
        inFlightThrough = through;
        lock.unlock();

        if (exitBy) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*exitBy - Steady::now());
            sqlite3_busy_timeout(db->handle(), static_cast<int>(std::max<std::int64_t>(1, left.count())));
        }
        const auto started = Steady::now();
        ShoeStates attempt = state;
        Result<void> result;
        {
            sqlite::Transaction transaction(*db);
            result = transaction.begin();
            for (const auto& command : batch) {
                if (!result) break;
                result = apply(writer, attempt, command);
            }
            if (result) {
                lock.lock();
                ++generation;
                const auto hold = commitHold;
                lock.unlock();
                if (hold > Steady::duration::zero()) std::this_thread::sleep_for(hold);
                result = transaction.commit();
            }
        }
        lock.lock();
        if (generation % 2 == 1) ++generation;
        inFlightThrough = 0;
        if (result) {
            state = attempt;
            onCommitted(through, std::move(attempt));
            retryWait = firstRetryWait;
        } else if (isDamage(*db)) {
            noteDamage(result.error());
            break;
        } else {
            onFailed(result.error());
        }
        written.notify_all();
        if (result) {
            wake.wait_until(lock, started + batchPeriod,
                            [] { return stopping || retryNow || clearsAsked != clearsDone; });
        } else {
            const auto wait = exitBy ? Steady::duration(exitRetryWait) : retryWait;
            if (!exitBy) retryWait = std::min<Steady::duration>(retryWait * 2, maxRetryWait);
            wake.wait_until(lock, started + wait,
                            [&] { return retryNow || (stopping && !exitBy) || clearsAsked != clearsDone; });
        }
    }
    logUnwritten(state);
}

void handOver(Command command) {
    queue.push_back({nextSeq++, std::move(command)});
    if (!isTurn(queue.back())) {
        wake.notify_one();
        return;
    }
    ++pendingTurns;
    // The oldest turns not being written at this moment make room.
    auto it = queue.begin();
    while (pendingTurns > pendingLimit) {
        it = std::find_if(it, queue.end(), [](const Pending& p) { return p.seq > inFlightThrough && isTurn(p); });
        if (it == queue.end()) break;
        it = queue.erase(it);
        --pendingTurns;
        ++droppedTurns;
    }
    wake.notify_one();
}

} // namespace

std::filesystem::path archivePath(const std::string& configured) {
    if (!configured.empty()) return configured;
    return platform::userDataDirectory() / "orvane" / "orvane.db";
}

bool openArchive(const std::filesystem::path& file) {
    std::lock_guard life(lifecycleMu);
    if (archiveIsOn()) return true;
    std::string setAside;
    auto opened = openArchiveFile(file, Clock::now(), &setAside);
    auto setOff = [&](const std::string& why) {
        log::printf("[ARCHIVE] The archive is off: %s: %s", file.string(), why);
        std::lock_guard lock(queueMu);
        lastError = why;
        return false;
    };
    if (!opened) return setOff(opened.error().message);
    auto db = std::make_unique<sqlite::Database>(std::move(*opened));
    auto writer = ShoeWriter::prepare(*db);
    if (!writer) return setOff(writer.error().message);
    {
        std::lock_guard lock(queueMu);
        on = true;
        stopping = false;
        retrying = false;
        retryNow = false;
        damaged = false;
        lastError.clear();
        setAsideNote = setAside;
        lastOutcomes.clear();
        queue.clear();
        pendingTurns = 0;
        droppedTurns = 0;
        committedSeq = nextSeq - 1;
        committed = {};
        path = file;
    }
    // The thread owns the database; a function object that starts it must be copyable.
    auto parts =
        std::make_shared<std::pair<std::unique_ptr<sqlite::Database>, ShoeWriter>>(std::move(db), std::move(*writer));
    auto started = startThread([parts] { writerLoop(std::move(parts->first), std::move(parts->second)); });
    if (!started) {
        {
            std::lock_guard lock(queueMu);
            on = false;
        }
        log::printf("[ARCHIVE] The archive is off: %s: %v", file.string(), started.error());
        return false;
    }
    writerThread = std::move(*started);
    log::printf("[ARCHIVE] Archive: %s", file.string());
    return true;
}

void closeArchive() {
    std::lock_guard life(lifecycleMu);
    {
        std::lock_guard lock(queueMu);
        if (!on) return;
        stopping = true;
        wake.notify_one();
    }
    writerThread.join();
    {
        std::lock_guard read(readMu);
        readConnection.reset();
    }
    std::lock_guard lock(queueMu);
    on = false;
    queue.clear();
    pendingTurns = 0;
    retrying = false;
    written.notify_all();
    path.clear();
}

bool archiveIsOn() {
    std::lock_guard lock(queueMu);
    return on;
}

bool flushArchive() {
    std::unique_lock lock(queueMu);
    if (!on) return true;
    const auto target = nextSeq - 1;
    const auto tries = failedTries;
    retryNow = true;
    wake.notify_one();
    written.wait(lock, [&] { return committedSeq >= target || failedTries != tries || !on || damaged; });
    return committedSeq >= target;
}

Result<void> clearArchive() {
    std::unique_lock lock(queueMu);
    if (!on || stopping || damaged) return fail("the archive is off");
    const std::uint64_t mine = ++clearsAsked;
    wake.notify_all();
    written.wait(lock, [&] { return clearsDone >= mine || !on || damaged; });
    if (clearsDone < mine) return fail("the archive went off before it was cleared");
    if (!clearError.empty()) return fail(clearError);
    return {};
}

void recordRoad(const TableKey& table, const Outcomes& outcomes, bool newShoe, std::string_view source,
                const std::optional<Outcomes>& dealt) {
    std::lock_guard lock(queueMu);
    auto& last = lastOutcomes[table.key];
    if (!on || stopping || damaged || (!newShoe && outcomes == last.first && dealt == last.second)) return;
    last = {outcomes, dealt};
    handOver(RoadCommand{table, outcomes, dealt, newShoe, std::string(source), Clock::now()});
}

void recordScoredTurn(std::uint64_t tableKey, ScoredTurn turn) {
    std::lock_guard lock(queueMu);
    if (!on || stopping || damaged) return;
    handOver(TurnCommand{tableKey, std::move(turn)});
}

std::int64_t currentShoe(std::uint64_t tableKey) {
    std::lock_guard lock(queueMu);
    auto it = committed.find(tableKey);
    return it == committed.end() ? 0 : it->second.shoe;
}

std::filesystem::path openPath() {
    std::lock_guard lock(queueMu);
    return path;
}

ArchiveStatus archiveStatus() {
    std::lock_guard lock(queueMu);
    ArchiveStatus status;
    status.state = !on || damaged ? WriterState::Off : retrying ? WriterState::Retrying : WriterState::Ok;
    status.pendingTurns = static_cast<std::int64_t>(pendingTurns);
    status.lastError = lastError.empty() ? setAsideNote : lastError;
    return status;
}

void holdCommitsForTests(std::chrono::milliseconds hold) {
    std::lock_guard lock(queueMu);
    commitHold = hold;
}

void setPendingTurnLimitForTests(std::size_t limit) {
    std::lock_guard lock(queueMu);
    pendingLimit = limit;
}

namespace {

// Called with queueMu held. A reading that the road store took for a new shoe, and whose hands do not
// go on from the shoe being written, begins a shoe the file does not hold yet: its hands and turns count
// in full (acrossNewShoes), or the figures stop there (the current shoe's figures, which are the file's
// shoe). Turns while the writer has not settled which shoe a reading belongs to are left out.
PendingFigures pendingFigures(std::uint64_t key, bool acrossNewShoes) {
    PendingFigures figures;
    auto found = committed.find(key);
    const ShoeState* state = found != committed.end() ? &found->second : nullptr;
    if (state && state->undecided) return figures;
    // Before the first commit of this run it is not known whether the file holds the shoe being read
    // (the service started again in the middle of one): nothing counts until it is written.
    if (!state || state->shoe == 0) return figures;
    figures.shoe = state->shoe;
    std::int64_t lastTurn = state->lastTurn;
    Outcomes hands = state->hands;
    for (const auto& p : queue) {
        if (const auto* road = std::get_if<RoadCommand>(&p.command)) {
            if (road->table.key != key) continue;
            if (road->newShoe) {
                const bool goesOn =
                    !hands.empty() && (road->outcomes.starts_with(hands) || hands.starts_with(road->outcomes));
                if (!goesOn) {
                    if (!acrossNewShoes) break;
                    ++figures.shoes;
                    lastTurn = 0;
                    hands.clear();
                }
            }
            if (road->outcomes.size() > hands.size() && road->outcomes.starts_with(hands)) {
                const std::string_view added = std::string_view(road->outcomes).substr(hands.size());
                figures.hands += static_cast<std::int64_t>(added.size());
                figures.player += std::ranges::count(added, 'P');
                figures.banker += std::ranges::count(added, 'B');
                hands = road->outcomes;
            }
            continue;
        }
        const auto& command = std::get<TurnCommand>(p.command);
        if (command.table != key) continue;
        const auto& turn = command.turn;
        if (turn.turn <= lastTurn) continue;
        lastTurn = turn.turn;
        for (const auto& entry : turnTallies(turn)) {
            auto& record = figures.records[entry.strategy];
            ++record.predictions;
            record.hits += entry.hit ? 1 : 0;
            record.playerPicks += entry.pickedPlayer ? 1 : 0;
            record.playerHits += entry.pickedPlayer && entry.hit ? 1 : 0;
        }
    }
    return figures;
}

// Every table's, summed.
PendingFigures pendingFigures(std::optional<std::uint64_t> key, bool acrossNewShoes) {
    if (key) return pendingFigures(*key, acrossNewShoes);
    PendingFigures sum;
    for (const auto& [tableKey, state] : committed) {
        const PendingFigures one = pendingFigures(tableKey, acrossNewShoes);
        sum.shoes += one.shoes;
        sum.hands += one.hands;
        sum.player += one.player;
        sum.banker += one.banker;
        for (const auto& [name, record] : one.records) {
            auto& total = sum.records[name];
            total.predictions += record.predictions;
            total.hits += record.hits;
            total.playerPicks += record.playerPicks;
            total.playerHits += record.playerHits;
        }
        if (tableKey == 0) sum.shoe = one.shoe;
    }
    return sum;
}

} // namespace

Result<PendingFigures> readBesidePending(const std::function<Result<void>()>& read,
                                         std::optional<std::uint64_t> tableKey, bool acrossNewShoes) {
    while (true) {
        PendingFigures figures;
        std::uint64_t seen;
        {
            std::unique_lock lock(queueMu);
            // A batch being committed is both queued and, any moment now, in the file: the figures wait
            // for it rather than count it twice.
            if (!written.wait_for(lock, commitWaitLimit, [] { return generation % 2 == 0; }))
                return fail("the archive has been committing for more than 10 s");
            seen = generation;
            figures = pendingFigures(tableKey, acrossNewShoes);
        }
        if (auto done = read(); !done) return std::unexpected(done.error());
        std::lock_guard lock(queueMu);
        if (generation == seen) return figures;
    }
}

Result<void> withReadConnection(const std::function<Result<void>(sqlite::Database&)>& use) {
    const auto file = openPath();
    if (file.empty()) return fail("the archive is off");
    std::lock_guard read(readMu);
    if (!readConnection) {
        auto opened = openArchiveForReading(file);
        if (!opened) return std::unexpected(opened.error());
        readConnection = std::make_unique<sqlite::Database>(std::move(*opened));
    }
    auto used = use(*readConnection);
    if (!used && isDamage(*readConnection)) {
        noteReadFailure(file, *readConnection, used.error());
        readConnection.reset();
    }
    return used;
}

void noteReadFailure(const std::filesystem::path& file, sqlite::Database& db, const Error& error) {
    if (!isDamage(db)) return;
    std::lock_guard lock(queueMu);
    // A reader that outlived the file it read (the archive closed, or opened on another) says nothing.
    if (on && path == file) noteDamage(error);
}

Result<void> readTransaction(sqlite::Database& db, const std::function<Result<void>(sqlite::Database&)>& use) {
    if (auto begun = db.exec("BEGIN"); !begun) return begun;
    auto result = use(db);
    (void)db.exec("COMMIT");
    return result;
}

} // namespace orvane::archive
