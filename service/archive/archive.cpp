#include "archive.hpp"

#include "base/log.hpp"
#include "base/threads.hpp"
#include "platform/platform.hpp"
#include "reading.hpp"
#include "schema.hpp"
#include "store.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace orvane::archive {

namespace {

using Clock = std::chrono::system_clock;
// Writes are batched so that the reading loop never waits on the disk; a process killed outright
// loses at most this much.
constexpr auto batchPeriod = std::chrono::seconds(1);

struct RoadCommand {
    Outcomes outcomes;
    bool newShoe = false;
    std::string source;
    Clock::time_point at;
};
using Command = std::variant<RoadCommand, ScoredTurn>;

// Guarded by queueMu.
std::mutex queueMu;
std::condition_variable wake, written;
std::vector<Command> queue;
std::uint64_t handedOver = 0, done = 0;
int flushWaiters = 0;
bool stopping = false;
bool on = false;
Outcomes lastOutcomes; // of the last road handed over: unchanged readings are not queued
std::filesystem::path path;

std::mutex lifecycleMu; // serialises opening and closing
std::thread writerThread;
std::atomic<std::int64_t> shoeNumber{0};

std::mutex readMu; // guards readConnection
std::unique_ptr<sqlite::Database> readConnection;

Result<void> apply(ShoeWriter& writer, Command& command, std::int64_t& shoe) {
    if (auto* road = std::get_if<RoadCommand>(&command)) {
        if (road->newShoe || shoe == 0) {
            auto opened = writer.openShoe(road->outcomes, road->source, road->at);
            if (!opened) return std::unexpected(opened.error());
            shoe = *opened;
            return {};
        }
        return writer.updateHands(shoe, road->outcomes, road->at);
    }
    if (shoe == 0) return {};
    return writer.addTurn(shoe, std::get<ScoredTurn>(command));
}

void writeBatch(sqlite::Database& db, ShoeWriter& writer, std::vector<Command>& batch) {
    std::int64_t shoe = shoeNumber.load();
    sqlite::Transaction transaction(db);
    Result<void> result = transaction.begin();
    for (auto& command : batch) {
        if (!result) break;
        result = apply(writer, command, shoe);
    }
    if (result) result = transaction.commit();
    if (!result) {
        log::printf("[ARCHIVE] Writing to the archive failed: %v", result.error());
        return;
    }
    shoeNumber.store(shoe);
}

void writerLoop(std::unique_ptr<sqlite::Database> db, ShoeWriter writer) {
    std::unique_lock lock(queueMu);
    while (true) {
        wake.wait(lock, [] { return !queue.empty() || stopping; });
        if (queue.empty()) break;
        std::vector<Command> batch = std::move(queue);
        queue.clear();
        lock.unlock();
        const auto started = std::chrono::steady_clock::now();
        writeBatch(*db, writer, batch);
        lock.lock();
        done += batch.size();
        written.notify_all();
        wake.wait_until(lock, started + batchPeriod, [] { return stopping || flushWaiters > 0; });
    }
}

void handOver(Command command) {
    queue.push_back(std::move(command));
    ++handedOver;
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
    auto opened = openArchiveFile(file, Clock::now());
    if (!opened) {
        log::printf("[ARCHIVE] The archive is off: %s: %s", file.string(), opened.error().message);
        return false;
    }
    auto db = std::make_unique<sqlite::Database>(std::move(*opened));
    auto writer = ShoeWriter::prepare(*db);
    if (!writer) {
        log::printf("[ARCHIVE] The archive is off: %s: %v", file.string(), writer.error());
        return false;
    }
    {
        std::lock_guard lock(queueMu);
        on = true;
        stopping = false;
        lastOutcomes.clear();
        path = file;
    }
    shoeNumber.store(0);
    // The thread owns the database; a function object that starts it must be copyable.
    auto parts = std::make_shared<std::pair<std::unique_ptr<sqlite::Database>, ShoeWriter>>(std::move(db),
                                                                                           std::move(*writer));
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
        on = false;
        wake.notify_one();
    }
    writerThread.join();
    {
        std::lock_guard read(readMu);
        readConnection.reset();
    }
    std::lock_guard lock(queueMu);
    path.clear();
    shoeNumber.store(0);
}

bool archiveIsOn() {
    std::lock_guard lock(queueMu);
    return on;
}

void flushArchive() {
    std::unique_lock lock(queueMu);
    if (!on) return;
    const auto target = handedOver;
    ++flushWaiters;
    wake.notify_one();
    written.wait(lock, [&] { return done >= target || !on; });
    --flushWaiters;
}

void recordRoad(const Outcomes& outcomes, bool newShoe, std::string_view source) {
    std::lock_guard lock(queueMu);
    if (!on || (!newShoe && outcomes == lastOutcomes)) return;
    lastOutcomes = outcomes;
    handOver(RoadCommand{outcomes, newShoe, std::string(source), Clock::now()});
}

void recordScoredTurn(ScoredTurn turn) {
    std::lock_guard lock(queueMu);
    if (!on) return;
    handOver(std::move(turn));
}

std::int64_t currentShoe() {
    return shoeNumber.load();
}

std::filesystem::path openPath() {
    std::lock_guard lock(queueMu);
    return path;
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
    return use(*readConnection);
}

Result<void> readTransaction(sqlite::Database& db, const std::function<Result<void>(sqlite::Database&)>& use) {
    if (auto begun = db.exec("BEGIN"); !begun) return begun;
    auto result = use(db);
    (void)db.exec("COMMIT");
    return result;
}

} // namespace orvane::archive
