#pragma once

#include "strategies.hpp"
#include "reader/tables.hpp"

#include <cstdint>
#include <stop_token>

// What the engine's own parts, its tests and its benchmarks share beyond the public header.
namespace orvane::engine {

// The outcome count at the last computation that found new outcomes; the caller holds table.mu.
std::int64_t lastGameCountLocked(road::Table& table);

// The road the periodic driver last ran the pipeline on, since the table's session began (null before
// any); the caller holds table.mu.
road::RoadSnapshot& driverSeenLocked(road::Table& table);

// Benchmark hook: how the Gaussian-process strategy is computed by the pipeline from now on.
void setGaussianProcessMethod(PrefixEvaluator::GaussianProcessMethod method);

// Benchmark hook: whether a table's evaluator is kept for the next computation (the default) or each
// computation starts from a new one, as every computation did before it was kept.
void setEvaluatorReuse(bool reuse);

// The periodic driver's loop; returns once stop is requested.
void runPeriodicPrediction(std::stop_token stop);

} // namespace orvane::engine
