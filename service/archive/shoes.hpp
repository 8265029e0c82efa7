#pragma once

#include "export.hpp"
#include "records.hpp"

#include "base/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The archived shoes one by one, as the dashboard lists and replays them: read from the file as
// committed, on the archive's reading connection.
namespace orvane::archive {

inline constexpr std::int64_t defaultShoesPerPage = 50;
inline constexpr std::int64_t maxShoesPerPage = 200;

// Which shoes, a page at a time, newest first. The days are UTC days as "YYYY-MM-DD", both
// included, matched against the day a shoe started.
struct ShoeQuery {
    std::optional<std::string> table{};
    std::optional<std::string> fromDay{}, toDay{};
    std::int64_t page = 1; // 1-based
    std::int64_t perPage = defaultShoesPerPage;
};

// One record's predictions and hits on one shoe.
struct ShoeRecord {
    std::string strategy;
    std::int64_t predictions = 0;
    std::int64_t hits = 0;
};

struct ShoeSummary {
    std::int64_t id = 0;
    std::string table, source, started, lastSeen;
    std::int64_t hands = 0, player = 0, banker = 0;
    std::optional<std::int64_t> ties; // none for a shoe kept before ties were
    std::vector<ShoeRecord> strategies; // in the strategy table's order
    ShoeRecord overall, alwaysBanker;
};

struct ShoePage {
    std::int64_t page = 1, perPage = defaultShoesPerPage;
    std::int64_t total = 0; // shoes the query matches, on every page
    std::vector<ShoeSummary> shoes;
};

// One scored turn of a shoe: each strategy's prediction, then the overall pick when the card showed a
// side.
struct ShoeTurn {
    std::int64_t turn = 0;
    std::string actual;
    std::vector<ScoredPrediction> predictions;
    std::optional<ScoredPrediction> overall;
};

struct ShoeDetail {
    ShoeSummary summary;
    Outcomes hands; // in the order dealt
    // The hands with the ties between them ("PTBB"), as the table drew them: a tie follows the win on
    // whose cell it was drawn. None for a shoe kept before ties were.
    std::optional<Outcomes> dealt;
    std::vector<ShoeTurn> turns;
};

// A "YYYY-MM-DD" that names a day of the calendar.
bool isDay(std::string_view text);

// Fails when the archive is off or the file cannot be read.
Result<ShoePage> listShoes(const ShoeQuery& query);
// None when the archive holds no shoe of that id.
Result<std::optional<ShoeDetail>> readShoe(std::int64_t id);

// {"page", "perPage", "total", "shoes": [summary...]}; a summary is {"id", "table", "source",
// "started", "lastSeen", "hands", "player", "banker", "ties" (null when not known), "strategies":
// [record...], "overall", "alwaysBanker"} and a record {"strategy", "predictions", "hits", "hitRate"}
// (null without predictions).
std::string encodeShoePage(const ShoePage& page);
// The summary's fields, then "outcomes" (the hands as "P" and "B" in order), "dealt" (the same with a
// "T" for each tie where it was dealt, null when the ties are not known) and "turns": [{"turn",
// "actual", "predictions": [{"strategy", "player", "predicted", "correct"}], "overall": one such or
// null}].
Result<std::string> encodeShoeDetail(const ShoeDetail& shoe);

} // namespace orvane::archive
