#include "store.hpp"

#include "time_text.hpp"

#include "picks/overall_pick.hpp"

namespace orvane::archive {

std::optional<ScoredPrediction> overallPick(const ScoredTurn& turn) {
    std::vector<picks::Prediction> entries;
    entries.reserve(turn.predictions.size());
    for (const auto& p : turn.predictions)
        entries.push_back({{picks::Side::Banker, p.banker.value_or(1 - p.player)}, {picks::Side::Player, p.player}});
    const picks::Overall overall = picks::overallPick(entries);
    if (!overall.picksSide()) return std::nullopt;
    ScoredPrediction pick;
    pick.strategy = std::string(overallName);
    const bool player = overall.label == picks::Overall::Label::Player;
    // The Player share of the two sides' averages: above one half exactly when Player's is larger.
    const double both = overall.playerAverage + overall.bankerAverage;
    pick.player = both > 0 ? overall.playerAverage / both : 0.5;
    pick.banker = 1 - pick.player;
    pick.predicted = player ? "Player" : "Banker";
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
        {&w.upsertTally_, "INSERT INTO tallies (shoe, strategy, predictions, hits, player_picks, player_hits)"
                          " VALUES (?1, ?2, 1, ?3, ?4, ?4 * ?3)"
                          " ON CONFLICT (shoe, strategy) DO UPDATE SET predictions = predictions + 1,"
                          " hits = hits + excluded.hits, player_picks = player_picks + excluded.player_picks,"
                          " player_hits = player_hits + excluded.player_hits"},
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

Result<void> ShoeWriter::tally(std::int64_t shoe, std::string_view strategy, bool hit, bool pickedPlayer) {
    // Shoe 0 holds the lifetime sums, so that the lifetime figures are read from a few rows. A
    // Player pick is where a record and always-Banker part: those counts give the paired verdict.
    for (std::int64_t row : {shoe, std::int64_t{0}}) {
        upsertTally_->bind(1, row).bind(2, strategy).bind(3, std::int64_t{hit}).bind(4, std::int64_t{pickedPlayer});
        if (auto counted = upsertTally_->run(); !counted) return counted;
    }
    return {};
}

Result<void> ShoeWriter::addTurn(std::int64_t shoe, const ScoredTurn& turn) {
    if (turn.predictions.empty()) return {};
    // The first strategy's row goes in first: when it is already there, the whole turn was kept
    // before.
    for (std::size_t i = 0; i < turn.predictions.size(); ++i) {
        const auto& p = turn.predictions[i];
        if (auto added = addPrediction(shoe, turn.turn, static_cast<std::int64_t>(i) + 1, p, turn.actual); !added)
            return added;
        if (i == 0 && db_->changes() == 0) return {};
        if (auto counted = tally(shoe, p.strategy, p.correct, p.predicted == "Player"); !counted) return counted;
    }
    // A turn on which the card showed no side is not scored for the overall pick, and always-Banker
    // is scored on the overall pick's turns.
    const auto pick = overallPick(turn);
    if (!pick) return {};
    if (auto added = addPrediction(shoe, turn.turn, 0, *pick, turn.actual); !added) return added;
    if (auto counted = tally(shoe, overallName, pick->correct, pick->predicted == "Player"); !counted) return counted;
    return tally(shoe, alwaysBankerName, turn.actual == "Banker", false);
}

} // namespace orvane::archive
