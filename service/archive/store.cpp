#include "store.hpp"

#include "time_text.hpp"

namespace orvane::archive {

ScoredPrediction overallPick(const ScoredTurn& turn) {
    double sum = 0;
    for (const auto& p : turn.predictions)
        sum += p.player;
    ScoredPrediction pick;
    pick.strategy = std::string(overallName);
    pick.player = turn.predictions.empty() ? 0.5 : sum / static_cast<double>(turn.predictions.size());
    pick.predicted = pick.player > 0.5 ? "Player" : "Banker";
    pick.correct = pick.predicted == turn.actual;
    return pick;
}

Result<ShoeWriter> ShoeWriter::prepare(sqlite::Database& db) {
    ShoeWriter w(db);
    struct Slot {
        std::optional<sqlite::Statement>* target;
        const char* sql;
    };
    const Slot slots[] = {
        {&w.lastShoe_, "SELECT id, outcomes FROM shoes ORDER BY id DESC LIMIT 1"},
        {&w.insertShoe_, "INSERT INTO shoes (started, last_seen, source, outcomes) VALUES (?1, ?1, ?2, ?3)"},
        {&w.updateShoe_, "UPDATE shoes SET last_seen = ?2, outcomes = ?3 WHERE id = ?1"},
        {&w.insertPrediction_, "INSERT OR IGNORE INTO predictions (shoe, turn, position, strategy, player, predicted,"
                               " actual, correct) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
        {&w.upsertTally_, "INSERT INTO tallies (shoe, strategy, predictions, hits) VALUES (?1, ?2, 1, ?3)"
                          " ON CONFLICT (shoe, strategy) DO UPDATE SET predictions = predictions + 1,"
                          " hits = hits + excluded.hits"},
    };
    for (const auto& slot : slots) {
        auto statement = db.prepare(slot.sql);
        if (!statement) return std::unexpected(statement.error());
        slot.target->emplace(std::move(*statement));
    }
    return w;
}

Result<std::int64_t> ShoeWriter::openShoe(const Outcomes& outcomes, const std::string& source,
                                          std::chrono::system_clock::time_point at) {
    auto& last = *lastShoe_;
    auto row = last.step();
    if (!row) return std::unexpected(row.error());
    const bool continues = *row && !last.text(1).empty() && outcomes.starts_with(last.text(1));
    const std::int64_t lastId = *row ? last.integer(0) : 0;
    last.reset();
    if (continues) {
        if (auto updated = updateHands(lastId, outcomes, at); !updated) return std::unexpected(updated.error());
        return lastId;
    }
    insertShoe_->bind(1, isoTime(at)).bind(2, source).bind(3, outcomes);
    if (auto inserted = insertShoe_->run(); !inserted) return std::unexpected(inserted.error());
    return db_->lastInsertId();
}

Result<void> ShoeWriter::updateHands(std::int64_t shoe, const Outcomes& outcomes,
                                     std::chrono::system_clock::time_point at) {
    updateShoe_->bind(1, shoe).bind(2, isoTime(at)).bind(3, outcomes);
    return updateShoe_->run();
}

Result<void> ShoeWriter::addPrediction(std::int64_t shoe, std::int64_t turn, std::int64_t position,
                                       const ScoredPrediction& p, const std::string& actual) {
    insertPrediction_->bind(1, shoe).bind(2, turn).bind(3, position).bind(4, p.strategy).bind(5, p.player);
    insertPrediction_->bind(6, p.predicted).bind(7, actual).bind(8, std::int64_t{p.correct});
    return insertPrediction_->run();
}

Result<void> ShoeWriter::tally(std::int64_t shoe, std::string_view strategy, bool hit) {
    // Shoe 0 holds the lifetime sums, so that the lifetime figures are read from a few rows.
    for (std::int64_t row : {shoe, std::int64_t{0}}) {
        upsertTally_->bind(1, row).bind(2, strategy).bind(3, std::int64_t{hit});
        if (auto counted = upsertTally_->run(); !counted) return counted;
    }
    return {};
}

Result<void> ShoeWriter::addTurn(std::int64_t shoe, const ScoredTurn& turn) {
    if (turn.predictions.empty()) return {};
    // The overall pick goes in first, at position 0: when its row is already there, the whole turn
    // was kept before.
    const auto pick = overallPick(turn);
    if (auto added = addPrediction(shoe, turn.turn, 0, pick, turn.actual); !added) return added;
    if (db_->changes() == 0) return {};
    for (std::size_t i = 0; i < turn.predictions.size(); ++i) {
        const auto& p = turn.predictions[i];
        if (auto added = addPrediction(shoe, turn.turn, static_cast<std::int64_t>(i) + 1, p, turn.actual); !added)
            return added;
        if (auto counted = tally(shoe, p.strategy, p.correct); !counted) return counted;
    }
    if (auto counted = tally(shoe, overallName, pick.correct); !counted) return counted;
    return tally(shoe, alwaysBankerName, turn.actual == "Banker");
}

} // namespace orvane::archive
