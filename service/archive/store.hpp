#pragma once

#include "records.hpp"
#include "sqlite_db.hpp"

#include <chrono>
#include <optional>

// The archive's writes, on a connection of their own (the writer thread's, or a benchmark's).
namespace orvane::archive {

class ShoeWriter {
public:
    static Result<ShoeWriter> prepare(sqlite::Database& db);

    // Opens a shoe for a road that the road store took for a new shoe. When the last archived shoe's
    // hands are the beginning of this road (the service started again in the middle of a shoe), that
    // shoe goes on instead. Answers the shoe's number.
    Result<std::int64_t> openShoe(const Outcomes& outcomes, const std::string& source,
                                  std::chrono::system_clock::time_point at);
    // The shoe's hands as last read.
    Result<void> updateHands(std::int64_t shoe, const Outcomes& outcomes, std::chrono::system_clock::time_point at);
    // Keeps a scored turn with its overall pick, unless the turn was kept before: the first scored
    // value of a turn is the one that counts.
    Result<void> addTurn(std::int64_t shoe, const ScoredTurn& turn);

private:
    explicit ShoeWriter(sqlite::Database& db) : db_(&db) {}
    Result<void> addPrediction(std::int64_t shoe, std::int64_t turn, std::int64_t position, const ScoredPrediction& p,
                               const std::string& actual);
    Result<void> tally(std::int64_t shoe, std::string_view strategy, bool hit, bool pickedPlayer);

    sqlite::Database* db_;
    std::optional<sqlite::Statement> lastShoe_, insertShoe_, updateShoe_, insertPrediction_, upsertTally_;
};

} // namespace orvane::archive
