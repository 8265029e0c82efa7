#pragma once

#include "base/http.hpp"
#include "records.hpp"
#include "reader/tables.hpp"

#include <functional>
#include <string>
#include <span>

// The prediction engine as the service shell sees it.
namespace orvane::engine {

// The handler of "/api/predict": checks the method and the key, then answers the next-hand
// predictions and the scored history of the current shoe of the table named by ?table= (else the
// focused table), computing them only when its road has changed since the last answer. Safe from any
// number of threads; computations are serialised by the table's road lock.
void predictHandler(http::ResponseWriter& w, const http::Request& r);

// The same for one table, without the checks (the periodic driver's call).
void predictTable(road::Table& table, http::ResponseWriter& w, const http::Request& r);

// Calls the pipeline of every table in-process once a second so that every new hand is scored and
// cached even when no client asks. Runs forever on the calling thread: start it on a thread of its own.
void startPeriodicPrediction();

// Brings the periodic driver's next computation forward to now, so that a changed road's predictions
// follow it by the computation time alone. Quick and safe under a road lock: it only wakes the driver.
void predictSoon();

// What watches the answers: the table and the wire form of each newly computed /api/predict answer
// (the empty road's included), as every request is answered until its road changes. Called with the
// table's road lock held, so it must be quick. Set once at start-up.
void setAnswerObserver(std::function<void(const road::Table& table, const std::string& body)> observer);

// Registers with the road store what a new shoe clears: the scored history, the cached answer, its
// fingerprint and the outcome count. Call once at start-up, before the reader runs.
void installSessionReset();

// What watches the scoring: the table and each newly scored turn's records, exactly as the answer
// reports them, in strategy order. Called with the table's road lock held, so it must be quick. Set
// once at start-up.
void setScoredTurnObserver(
    std::function<void(const road::Table& table, std::span<const PredictionHistory>)> observer);

// Test hook: forgets the main table's cached answer and history, as at start.
void resetForTests();

} // namespace orvane::engine
