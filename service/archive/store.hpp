#pragma once

#include "records.hpp"
#include "sqlite_db.hpp"

#include <chrono>
#include <optional>

// The archive's writes, on a connection of their own (the writer thread's, or a benchmark's).
namespace orvane::archive {

// How long after it was last seen an archived shoe can still be the one a road continues.
inline constexpr std::chrono::hours continuationWindow{12};

struct ArchivedHands {
    std::int64_t shoe = 0;
    Outcomes hands;
};

class ShoeWriter {
public:
    static Result<ShoeWriter> prepare(sqlite::Database& db);

    // The most recently seen shoe of the table, seen in the last 12 hours, whose hands begin with the
    // road's or the other way round.
    Result<std::optional<ArchivedHands>> findShoe(const std::string& table, const Outcomes& outcomes,
                                                  std::chrono::system_clock::time_point at);
    // `table` names the shoe's table; empty: the source without its query and fragment. `dealt` is the
    // same road with its ties in the order dealt, none when its tie marks were not read.
    Result<std::int64_t> insertShoe(const Outcomes& outcomes, const std::string& source,
                                    std::chrono::system_clock::time_point at, const std::string& table = {},
                                    const std::optional<Outcomes>& dealt = std::nullopt);
    // The shoe's hands as last read; a reading that is only the beginning of the kept hands (a road
    // read in part) keeps them. The letters in the order dealt follow the same rule, and a reading
    // without them keeps the ones kept.
    Result<void> updateHands(std::int64_t shoe, const Outcomes& outcomes, std::chrono::system_clock::time_point at,
                             const std::optional<Outcomes>& dealt = std::nullopt);
    // The highest turn kept for the shoe, 0 when none.
    Result<std::int64_t> lastTurn(std::int64_t shoe);
    // Keeps a scored turn with its overall pick. A (shoe, turn, strategy) row is kept once: the first
    // scored value of a turn is the one that counts, and only rows kept are counted.
    Result<void> addTurn(std::int64_t shoe, const ScoredTurn& turn);

private:
    explicit ShoeWriter(sqlite::Database& db) : db_(&db) {}
    Result<bool> addPrediction(std::int64_t shoe, std::int64_t turn, std::int64_t position, const ScoredPrediction& p,
                               const std::string& actual);
    Result<void> tally(std::int64_t shoe, std::string_view strategy, bool hit, bool pickedPlayer);

    sqlite::Database* db_;
    std::optional<sqlite::Statement> candidates_, insertShoe_, updateShoe_, insertPrediction_, upsertTally_, lastTurn_;
};

} // namespace orvane::archive
