#pragma once

#include "records.hpp"

#include <vector>

namespace orvane::engine {

// When all six strategies point the same way, the spline and Gaussian-process ones are turned to
// the other side. Both change the records in place.
void applyContrarianRuleToNextPredictions(std::vector<Prediction>& predictions);
// Flipped records are scored again against the hand's real outcome.
void applyContrarianRuleToHistory(std::vector<PredictionHistory>& turnHistory);

} // namespace orvane::engine
