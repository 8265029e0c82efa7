#pragma once

#include "picks/side.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::engine {

// "Player" → p and "Banker" → 1 − p.
struct ProbabilityPair {
    double Player = 0;
    double Banker = 0;
};

inline ProbabilityPair playerProbability(double p) {
    return {p, 1 - p};
}

// The side a prediction picks, by the rule every program shares.
inline const char* predictedSide(const ProbabilityPair& p) {
    return picks::pickedSide(p.Player, p.Banker) == picks::Side::Player ? "Player" : "Banker";
}

struct Prediction {
    std::string Strategy; // display name
    ProbabilityPair Probabilities;
};

struct PredictionHistory {
    std::int64_t Turn = 0; // 1-based number of the predicted hand
    std::string Strategy;
    ProbabilityPair Probabilities;
    std::string ActualOutcome; // "Player" or "Banker"
    bool IsCorrect = false;
};

struct PredictionResponse {
    std::vector<Prediction> NextPredictions;
    std::vector<PredictionHistory> History; // newest first
};

// The answer's wire form: one compact JSON object and a line feed. Empty when a number cannot be
// written as JSON (not finite).
std::string encodeResponse(const PredictionResponse& response);

} // namespace orvane::engine
