#pragma once

#include "archive.hpp"

#include "base/error.hpp"
#include "stats/fairness.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::archive {

struct HitRecord {
    std::string strategy;
    std::int64_t predictions = 0;
    std::int64_t hits = 0;
    std::int64_t playerPicks = 0; // the turns where the record and always-Banker parted
    std::int64_t playerHits = 0;
};

struct Statistics {
    std::int64_t shoes = 0;
    std::int64_t hands = 0;
    std::int64_t player = 0;
    std::int64_t banker = 0;
    std::vector<HitRecord> strategies; // in the strategy table's order
    HitRecord overall;
    HitRecord alwaysBanker;
    ArchiveStatus archive;
    // This view's share of the verdicts' lifetime error budget (all tables, one table, one shoe).
    double verdictErrorRate = 0;
    // The view's archived roads as the fairness check reads them, and the view's share of its budget.
    stats::DealtCounts dealt;
    double fairnessErrorRate = 0;
};

// Whose figures: every table's (no table), one table's every shoe (its id in the file, and the key of
// the record reading it, for what is still queued), or that record's current shoe.
struct StatsScope {
    std::optional<std::string> table{};
    std::optional<std::uint64_t> tableKey{};
    bool currentShoeOnly = false;
};
// Their archived shoes, or only the one being written, with what is still queued for the file counted
// in. With the archive off: no figures and the state "off".
Result<Statistics> readStatistics(const StatsScope& scope);

// {"shoes", "hands", "player", "banker", "strategies", "overall", "alwaysBanker"}; each record
// {"strategy", "predictions", "hits", "hitRate", "low", "high", "versusBanker": {"difference", "low",
// "high", "verdict"}}, the rates null without predictions. The six strategies and the overall pick
// are judged against always-Banker together, as one family, on the view's share of the budget; the
// verdict is "tooFew", "noEdge", "better" or "worse". Then "verdictMeaning", one line; "fairness":
// {"state": "tooFew" | "fair" | "departs", "line", "tests": [{"test", "statistic", "threshold",
// "departure", "state"}]}; and "archive": {"state": "ok" |
// "retrying" | "off", "pendingTurns", "lastError"}.
std::string encodeStatistics(const Statistics& stats);

} // namespace orvane::archive
