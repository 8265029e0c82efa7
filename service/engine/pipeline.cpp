/*
 * Turns a table's road into the prediction answer sent to clients and keeps that answer until the
 * road changes. predictHandler checks a client's request and passes it to predictTable, which the
 * periodic driver also calls directly. There the road is fingerprinted; a match with the kept
 * fingerprint returns the stored body, otherwise the outcomes are extracted, the strategies
 * evaluated, newly completed turns scored into the history and the encoded result kept. Per-table
 * state lives in a TableState hung on the table record and reached under that table's lock, with
 * the history lock taken second.
 */
#include "pipeline.hpp"
#include "base/api_key.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "base/refusal_log.hpp"
#include "base/text.hpp"
#include "contrarian.hpp"
#include "engine.hpp"
#include "reader/road_store.hpp"
#include "reader/tables.hpp"
#include "records.hpp"
#include "walk_forward.hpp"

#include <openssl/evp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>

namespace orvane::engine {

// A stored answer never changes, so its wire form is encoded once and shared by every request.
struct CachedAnswer {
    PredictionResponse response;
    std::string body;
};

// The engine's part of a table record. All but the history is guarded by the table's road lock; the
// history lock is taken only while that is held.
struct TableState {
    // Null until an answer is kept and again after a session reset. A request copies the pointer
    // under the road lock and writes after releasing it, so replacing the answer cannot free a
    // body that is still being sent.
    std::shared_ptr<const CachedAnswer> cachedPredictionResponse;
    // Fingerprint of the road that the kept answer belongs to; keepAnswer sets the two together.
    std::string lastDataHash;
    // Number of outcomes, not records, in the last road that got as far as scoring. Empty and too
    // short roads leave it as it was.
    std::int64_t lastGameCount = 0;
    // What the last computation evaluated, kept so that the next one, a hand later, costs a turn.
    std::unique_ptr<PrefixEvaluator> evaluator;
    // The road the driver ran on last, null before its first run. It is separate from lastDataHash
    // because a refused short road keeps no hash, yet the driver must not run it again every tick.
    road::RoadSnapshot driverSeen;
    std::mutex historyMu;
    std::vector<PredictionHistory> masterHistory; // guarded by historyMu
};

namespace {

// Nine outcomes are refused, ten are computed.
constexpr std::size_t minimumOutcomes = 10;
// Limits only the copy placed in an answer; masterHistory itself is not trimmed.
constexpr std::size_t maxHistoryInAnswer = 1000;

// Atomic because computations of different tables hold different locks and read it at the same
// time.
std::atomic<PrefixEvaluator::GaussianProcessMethod> gaussianProcessMethod{
    PrefixEvaluator::GaussianProcessMethod::GrowingFactor};

std::atomic<bool> evaluatorReuse{true};

// Set once at start-up, before the reader runs.
std::function<void(const road::Table&, std::span<const PredictionHistory>)> scoredTurnObserver;
// Runs while predictTable holds the table's road lock, so a slow observer delays that table's
// requests and its road writer.
std::function<void(const road::Table&, const std::string&)> answerObserver;

// The caller holds table.mu.
TableState& stateOf(road::Table& table) {
    // Created on first use. Without the lock two callers could both find it missing, and one would
    // replace the record the other is already using.
    if (!table.engine) table.engine = std::make_shared<TableState>();
    return *table.engine;
}

// The table's evaluator, extended to `outcomes` when they continue what it has evaluated, else new.
PrefixEvaluator& evaluatorFor(TableState& state, const std::vector<double>& outcomes) {
    // Read once, so that the comparison and a newly built evaluator use the same method even if
    // the setting changes in between.
    const auto method = gaussianProcessMethod.load();
    // The order matters: extendTo is tried last, on an evaluator that exists and has the right
    // method, and its refusal means the outcomes do not continue the evaluated ones.
    if (!evaluatorReuse.load() || !state.evaluator || state.evaluator->method() != method ||
        !state.evaluator->extendTo(outcomes))
        state.evaluator = std::make_unique<PrefixEvaluator>(outcomes, method);
    return *state.evaluator;
}

// Keeps a new answer as the one every request gets until the road changes, and shows it to the observer.
void keepAnswer(road::Table& table, TableState& state, std::string hash, std::shared_ptr<const CachedAnswer> answer) {
    state.lastDataHash = std::move(hash);
    state.cachedPredictionResponse = answer;
    if (answerObserver) answerObserver(table, answer->body);
}

// Gives null for a record that is neither P nor B. The names are literals, so the pointer stays
// valid after the local letter is gone.
const char* outcomeName(const road::SVGData& record) {
    std::string letter = road::outcomeLetter(record);
    return letter == "P" ? "Player" : letter == "B" ? "Banker" : nullptr;
}

// 1.0 for Player, 0.0 for Banker, records that are not outcomes skipped.
std::vector<double> outcomesOf(const road::Road& road) {
    // May come out shorter than the road: twelve records PBBPBPPBPBBx give eleven values. Turn
    // numbers and thresholds count these values, not the records.
    std::vector<double> values;
    for (const auto& record : road)
        if (const char* name = outcomeName(record)) values.push_back(name[0] == 'P' ? 1.0 : 0.0);
    return values;
}

// Hashes the road's JSON, so a change in any field written there counts as a new road, even when
// the outcomes stay the same.
Result<std::string> fingerprint(const road::Road& road) {
    const std::string bytes = road::toJson(road);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return fail("SHA-256 digest failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    // Each byte becomes two digits, high half first: 0xa7 gives "a7", and the 32 bytes of SHA-256
    // give 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

std::string preview(const std::string& hash) {
    return hash.empty() ? "empty" : hash.substr(0, 8) + "...";
}

// Needs a road with at least one record, since it reads the last one. The caller ensures this by
// calling only when n exceeds a count that is never negative.
void logNewOutcomes(const road::Road& road, std::int64_t lastGameCount, std::size_t n) {
    log::printf("[NEW_GAME] New game detected! Total: %d → %d", lastGameCount, n);
    log::printf("[NEW_GAME] Recent 10 games: %s", road::formatRecentGames(road, 10));
    const auto& latest = road.back();
    const char* name = outcomeName(latest);
    log::printf("[NEW_GAME] Latest game: %s (Type: %s, X:%s, Y:%s)", name ? name : "Unknown", latest.Type, latest.DataX,
                latest.DataY);
    log::printf("[NEW_GAME] HTML Selector: %s", latest.Selector);
    log::printf("[NEW_GAME] Element Details: %s", latest.Element);

    const bool lastTen = road.size() >= 10;
    log::printf(lastTen ? "[NEW_GAME] Last 10 games coordinates (column-first order):"
                        : "[NEW_GAME] All games coordinates:");
    // With 14 records this starts at index 4 and the lines are numbered 1 to 10; with 7 it starts
    // at 0.
    const std::size_t first = lastTen ? road.size() - 10 : 0;
    for (std::size_t i = first; i < road.size(); ++i) {
        std::string letter = road::outcomeLetter(road[i]);
        const bool isLatest = i + 1 == road.size();
        const char* marker = !isLatest ? "" : lastTen ? " ← LATEST (rightmost column, bottom row)" : " ← LATEST";
        log::printf("  [%2d] %s at (Col X:%s, Row Y:%s)%s", i - first + 1, letter.empty() ? "?" : letter, road[i].DataX,
                    road[i].DataY, marker);
    }
}

// Hands each turn of the newly scored entries, whole, to the observer.
void reportScoredTurns(const road::Table& table, std::span<const PredictionHistory> scored) {
    // Relies on entries of one turn being adjacent. Turns 14, 14, 15 give one call with two
    // entries and one with a single entry. The spans point into masterHistory, so they hold only
    // during the call.
    while (!scored.empty()) {
        std::size_t length = 1;
        while (length < scored.size() && scored[length].Turn == scored.front().Turn) ++length;
        scoredTurnObserver(table, scored.first(length));
        scored = scored.subspan(length);
    }
}

void writeJsonHeader(http::ResponseWriter& w) {
    w.header().set("Content-Type", "application/json");
    w.writeHeader(200);
}

} // namespace

std::int64_t lastGameCountLocked(road::Table& table) {
    return stateOf(table).lastGameCount;
}

// The reference leads into the table's record, so the caller must hold the road lock for as long
// as it reads or assigns through it.
road::RoadSnapshot& driverSeenLocked(road::Table& table) {
    return stateOf(table).driverSeen;
}

// Takes effect at a table's next computation, where evaluatorFor sees the mismatch and builds
// anew. An answer already kept is still served until its road changes.
void setGaussianProcessMethod(PrefixEvaluator::GaussianProcessMethod method) {
    gaussianProcessMethod.store(method);
}

void setEvaluatorReuse(bool reuse) {
    evaluatorReuse.store(reuse);
}

void predictHandler(http::ResponseWriter& w, const http::Request& r) {
    if (r.method != "GET") {
        // Before the key check, so anyone can cause it: it counts against the refusal budget.
        log::refusal("[PREDICT] Invalid method: %s", r.method);
        http::writePlainError(w, 405, "Method not allowed");
        return;
    }
    // Checked before the table is looked up, so a caller without the key cannot learn which table
    // ids exist.
    if (!hasApiKey(r)) {
        log::refusal("[AUTH] Predict API 키 검증 실패 - Method: %s, Path: %s, IP: %s", r.method, r.path, r.remoteAddr);
        http::writePlainError(w, 401, "Unauthorized");
        return;
    }
    const auto wanted = road::requestedTable(r);
    if (wanted.invalid) return http::writePlainError(w, 400, "The query cannot be read");
    if (!wanted.table) return http::writePlainError(w, 404, "No table has this id");
    predictTable(*wanted.table, w, r);
}

// Takes the road lock itself, so the caller must have released it, as tickTable does by closing
// its scope first. It does no key check; that belongs to predictHandler.
void predictTable(road::Table& table, http::ResponseWriter& w, const http::Request& r) {
    std::unique_lock lock(table.mu);
    TableState& state = stateOf(table);
    auto& lastDataHash = state.lastDataHash;
    auto& lastGameCount = state.lastGameCount;
    const road::RoadSnapshot road = road::svgDataList(table);
    auto currentHashStr = fingerprint(*road);
    if (!currentHashStr) {
        lock.unlock();
        log::printf("[PREDICT] Failed to marshal svgDataList for hashing: %v", currentHashStr.error());
        http::writePlainError(w, 500, "Internal server error");
        return;
    }
    // A hit needs no computation and logs nothing. The lock is released before writing, so a slow
    // client does not hold up the table.
    if (*currentHashStr == lastDataHash && state.cachedPredictionResponse) {
        auto cached = state.cachedPredictionResponse;
        lock.unlock();
        writeJsonHeader(w);
        (void)w.write(cached->body);
        return;
    }

    // From here on the road lock is held until the answer is written, so that computations are
    // serialised with each other and with the road writer.
    log::printf("[PREDICT] Data changed (old hash: %s, new hash: %s)", preview(lastDataHash), preview(*currentHashStr));
    const std::vector<double> outcomes = outcomesOf(*road);
    const std::size_t n = outcomes.size();
    // False when the road changed without growing, for example 14 outcomes before and 14 now. The
    // next-hand predictions are then recomputed, but no turn is scored and no new-game line is
    // logged.
    const bool hasNewOutcomes = lastGameCount < static_cast<std::int64_t>(n);
    if (hasNewOutcomes) logNewOutcomes(*road, lastGameCount, n);

    if (n == 0) {
        log::printf("[PREDICT] Empty svgDataList, returning empty response");
        log::printf("[RESPONSE] Sending empty response to client %s", r.remoteAddr);
        // Kept like any answer, so that an empty road is logged once when it becomes empty, not on
        // every request while it stays so.
        auto empty = std::make_shared<CachedAnswer>();
        empty->body = encodeResponse({});
        keepAnswer(table, state, *currentHashStr, empty);
        writeJsonHeader(w);
        (void)w.write(empty->body);
        return;
    }
    // Nothing is kept here, neither fingerprint nor count, so each later request on the same short
    // road comes this way again.
    if (n < minimumOutcomes) {
        log::printf("[PREDICT] Insufficient data: %d data points", n);
        log::printf("[RESPONSE] Sending 'Insufficient data' error to client %s", r.remoteAddr);
        http::writePlainError(w, 400, "Insufficient data for prediction");
        return;
    }

    if (hasNewOutcomes) {
        log::printf("[NEW_GAME] Starting prediction strategies for new game...");
        log::printf("[NEW_GAME] Total games analyzed: %d | Recent pattern: %s", n, road::formatRecentGames(*road, 5));
    }
    PrefixEvaluator& evaluator = evaluatorFor(state, outcomes);
    auto answer = std::make_shared<CachedAnswer>();
    auto& next = answer->response.NextPredictions;
    const auto probabilities = nextHandProbabilities(evaluator, n);
    for (std::size_t i = 0; i < strategies.size(); ++i) {
        const auto& strategy = strategies[i];
        const auto& p = probabilities[i];
        // A strategy without a probability is left out, so the answer can hold fewer predictions
        // than there are strategies.
        if (!p) {
            log::printf("[PREDICT] Next game - Gaussian Process: Failed to predict");
            continue;
        }
        if (hasNewOutcomes)
            log::printf("[NEW_GAME] Next game - %s: Player %.2f%%, Banker %.2f%%", strategy.displayName, 100 * *p,
                        100 * (1 - *p));
        next.push_back(Prediction{std::string(strategy.displayName), playerProbability(*p)});
    }
    // Applied once the list is complete, so the percentages logged above are those from before the
    // rule.
    applyContrarianRuleToNextPredictions(next);

    std::size_t historySize = 0;
    {
        std::lock_guard history(state.historyMu);
        auto& masterHistory = state.masterHistory;
        // Turn counts from one while data indexes count from zero, so the last scored Turn is also
        // the next index to score. With history ending at Turn 14 and n = 15, only index 14 is
        // scored.
        const std::size_t startDataIndex =
            masterHistory.empty() ? firstScoredIndex : static_cast<std::size_t>(masterHistory.back().Turn);
        if (startDataIndex < n && hasNewOutcomes) {
            log::printf("[HISTORY_GEN] New data detected. Calculating history from data index %d to %d.",
                        startDataIndex, n - 1);
            // Marks where the new entries begin. The span for the observer is made after scoring,
            // since appending may move the vector's storage.
            const std::size_t scoredBefore = masterHistory.size();
            scoreTurns(evaluator, outcomes, startDataIndex, masterHistory);
            if (scoredTurnObserver)
                reportScoredTurns(table, std::span(masterHistory).subspan(scoredBefore));
        }
        // Copied from the back, so the answer lists the newest entries first: of 1200 entries it
        // takes the last 1000, in reverse.
        const std::size_t kept = std::min(masterHistory.size(), maxHistoryInAnswer);
        answer->response.History.assign(masterHistory.rbegin(),
                                        masterHistory.rbegin() + static_cast<std::ptrdiff_t>(kept));
        historySize = masterHistory.size();
    }
    if (hasNewOutcomes) {
        log::printf("[NEW_GAME] Completed %d predictions, %d total history entries", next.size(), historySize);
        if (road->size() >= 20) log::printf("[NEW_GAME] Last 20 games pattern: %s", road::formatRecentGames(*road, 20));
        // Advanced after scoring has used the old comparison, so another computation on the same
        // outcomes does not log or score them again.
        lastGameCount = static_cast<std::int64_t>(n);
    }

    answer->body = encodeResponse(answer->response);
    if (answer->body.empty()) {
        // Every probability is clamped or a ratio, so this means a fault in a model, not bad input.
        log::printf("[RESPONSE] Failed to send response to client %s: %v", r.remoteAddr,
                    Error{"the answer holds a number that JSON cannot carry"});
        http::writePlainError(w, 500, "Internal server error");
        return;
    }
    // Kept before it is written, so a failed write to one client still leaves the answer for the
    // next request.
    keepAnswer(table, state, *currentHashStr, answer);

    log::printf("[RESPONSE] Sending prediction with %d next predictions and %d history entries to client %s",
                next.size(), answer->response.History.size(), r.remoteAddr);
    writeJsonHeader(w);
    if (auto written = w.write(answer->body); !written)
        log::printf("[RESPONSE] Failed to send response to client %s: %v", r.remoteAddr, written.error());
}

void setScoredTurnObserver(std::function<void(const road::Table&, std::span<const PredictionHistory>)> observer) {
    scoredTurnObserver = std::move(observer);
}

void setAnswerObserver(std::function<void(const road::Table&, const std::string&)> observer) {
    answerObserver = std::move(observer);
}

// The handler takes only the history lock, so whoever runs it must already hold the road lock.
// Everything goes together: a leftover count would hide the new session's first hands, and a
// leftover history would set the wrong starting index.
void installSessionReset() {
    road::setSessionResetHandler([](road::Table& table) {
        TableState& state = stateOf(table);
        std::lock_guard history(state.historyMu);
        state.masterHistory.clear();
        state.cachedPredictionResponse.reset();
        state.lastDataHash.clear();
        state.lastGameCount = 0;
        state.evaluator.reset();
        state.driverSeen.reset();
    });
}

// Drops the main table's whole record; stateOf makes a new one at next use. Observers, the chosen
// method and the reuse switch stay as they were set.
void resetForTests() {
    auto table = road::mainTable();
    std::lock_guard lock(table->mu);
    table->engine.reset();
}

} // namespace orvane::engine
