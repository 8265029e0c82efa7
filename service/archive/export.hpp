#pragma once

#include "records.hpp"

#include "base/error.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::archive {

struct ExportedPrediction {
    std::int64_t turn = 0;
    ScoredPrediction prediction;
    std::string actual;
};

struct ArchivedShoe {
    std::int64_t shoe = 0;
    std::string started;
    std::string source;
    Outcomes outcomes;
    std::vector<ExportedPrediction> predictions; // by turn; in a turn the strategies, then the overall pick
};

Result<std::vector<ArchivedShoe>> readArchivedShoes();

// The header line "shoe,started,source,turn,strategy,player_probability,predicted,actual,correct", then
// one line per scored prediction, fields quoted as RFC 4180 asks, lines ended by CR LF.
std::string encodeCsv(const std::vector<ArchivedShoe>& shoes);
// An array of {"shoe", "started", "source", "outcomes", "predictions": [{"turn", "strategy", "player",
// "predicted", "actual", "correct"}]}. Empty when a number cannot be written.
std::string encodeJson(const std::vector<ArchivedShoe>& shoes);

} // namespace orvane::archive
