/*
 * Keeps scored turns in the shoes, predictions and tallies tables, through statements prepared
 * once and reused. A road is matched to a kept shoe by findShoe or starts one with insertShoe, and
 * the id from either is what updateHands, lastTurn and addTurn work on. addTurn derives the
 * overall pick, offers each prediction to the table and raises tallies only for rows that were
 * new, so a turn scored again changes no figure. turnTallies lists one turn's counts without the
 * database. A caller that needs a turn's rows and tallies to land together must hold a transaction
 * around addTurn.
 */
#include "store.hpp"

#include "time_text.hpp"

#include "base/text.hpp"

#include "picks/overall_pick.hpp"

namespace orvane::archive {

// Averages the strategies' predictions again through picks::overallPick and scores the result like
// a strategy's own. None when no side is picked, and callers then count neither the pick nor
// always-Banker.
std::optional<ScoredPrediction> overallPick(const ScoredTurn& turn) {
    std::vector<picks::Prediction> entries;
    entries.reserve(turn.predictions.size());
    // A prediction without a Banker share gets the complement: Player 0.4 gives Banker 0.6.
    for (const auto& p : turn.predictions)
        entries.push_back({{picks::Side::Banker, p.banker.value_or(1 - p.player)}, {picks::Side::Player, p.player}});
    const picks::Overall overall = picks::overallPick(entries);
    if (!overall.picksSide()) return std::nullopt;
    ScoredPrediction pick;
    pick.strategy = std::string(overallName);
    const bool player = overall.label == picks::Overall::Label::Player;
    // The Player share of the two sides' averages: above one half exactly when Player's is larger.
    const double both = overall.playerAverage + overall.bankerAverage;
    // Averages of 0.6 for Player and 0.5 for Banker give 0.6 / 1.1, about 0.545. The test keeps
    // two zero averages from dividing by zero.
    pick.player = both > 0 ? overall.playerAverage / both : 0.5;
    pick.banker = 1 - pick.player;
    pick.predicted = player ? "Player" : "Banker";
    pick.correct = pick.predicted == turn.actual;
    return pick;
}

// Must count as addTurn does, or figures built from these entries would differ from the stored
// ones. It does not check whether the turn is already kept.
std::vector<TallyEntry> turnTallies(const ScoredTurn& turn) {
    std::vector<TallyEntry> out;
    if (turn.predictions.empty()) return out;
    for (const auto& p : turn.predictions)
        out.push_back({p.strategy, p.correct, p.predicted == "Player"});
    if (const auto pick = overallPick(turn)) {
        out.push_back({std::string(overallName), pick->correct, pick->predicted == "Player"});
        out.push_back({std::string(alwaysBankerName), turn.actual == "Banker", false});
    }
    return out;
}

std::string tableOf(std::string_view url) {
    return text::withoutQueryOrFragment(url);
}

// One statement that fails to prepare ends the whole call, so a writer handed out has all its
// statements filled; the other methods dereference them without a check.
Result<ShoeWriter> ShoeWriter::prepare(sqlite::Database& db) {
    ShoeWriter w(db);
    struct Slot {
        std::optional<sqlite::Statement>* target;
        const char* sql;
    };
    // With "PBBP" kept, a reading "PB" leaves the hands alone, while "PBBPB" or "PBP" replaces
    // them. SQLite evaluates both CASEs against the row as it was, so the one for dealt still
    // compares with the old outcomes. In the tally statement ?4 * ?3 is 1 only for a Player pick
    // that hit.
    const Slot slots[] = {
        {&w.candidates_, "SELECT id, outcomes FROM shoes WHERE table_url = ?1 AND last_seen >= ?2"
                         " ORDER BY last_seen DESC, id DESC"},
        {&w.insertShoe_, "INSERT INTO shoes (started, last_seen, source, outcomes, table_url, dealt)"
                         " VALUES (?1, ?1, ?2, ?3, ?4, ?5)"},
        // The letters in the order dealt go with the hands: kept with them for a road read in part, and
        // kept as well when they hold more ties than the reading.
        {&w.updateShoe_, "UPDATE shoes SET last_seen = max(last_seen, ?2), outcomes = CASE"
                         " WHEN substr(outcomes, 1, length(?3)) = ?3 THEN outcomes ELSE ?3 END, dealt = CASE"
                         " WHEN ?4 IS NULL THEN dealt"
                         " WHEN substr(outcomes, 1, length(?3)) = ?3 AND length(?3) < length(outcomes) THEN dealt"
                         " WHEN substr(dealt, 1, length(?4)) IS ?4 THEN dealt ELSE ?4 END WHERE id = ?1"},
        {&w.insertPrediction_, "INSERT OR IGNORE INTO predictions (shoe, turn, position, strategy, player, predicted,"
                               " actual, correct) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
        {&w.upsertTally_, "INSERT INTO tallies (shoe, strategy, predictions, hits, player_picks, player_hits)"
                          " VALUES (?1, ?2, 1, ?3, ?4, ?4 * ?3)"
                          " ON CONFLICT (shoe, strategy) DO UPDATE SET predictions = predictions + 1,"
                          " hits = hits + excluded.hits, player_picks = player_picks + excluded.player_picks,"
                          " player_hits = player_hits + excluded.player_hits"},
        {&w.lastTurn_, "SELECT coalesce(max(turn), 0) FROM predictions WHERE shoe = ?1"},
    };
    for (const auto& slot : slots) {
        auto statement = db.prepare(slot.sql);
        if (!statement) return std::unexpected(statement.error());
        slot.target->emplace(std::move(*statement));
    }
    return w;
}

Result<std::optional<ArchivedHands>> ShoeWriter::findShoe(const std::string& table, const Outcomes& outcomes,
                                                          std::chrono::system_clock::time_point at) {
    auto& rows = *candidates_;
    // The cutoff is compared as text, so isoTime must keep a form that sorts by time. It counts
    // back from `at`, not from the clock.
    rows.bind(1, table).bind(2, isoTime(at - continuationWindow));
    std::optional<ArchivedHands> found;
    Result<bool> row;
    while (!found && (row = rows.step()) && *row) {
        auto hands = rows.text(1);
        if (sameShoeHands(hands, outcomes)) found = ArchivedHands{rows.integer(0), std::move(hands)};
    }
    // A match stops the loop with rows possibly unread; the reset ends that read and frees the
    // statement for the next call. It comes before the error check so that a failed step is reset
    // too.
    rows.reset();
    if (!row) return std::unexpected(row.error());
    return found;
}

Result<std::int64_t> ShoeWriter::insertShoe(const Outcomes& outcomes, const std::string& source,
                                            std::chrono::system_clock::time_point at, const std::string& table,
                                            const std::optional<Outcomes>& dealt) {
    insertShoe_->bind(1, isoTime(at))
        .bind(2, source)
        .bind(3, outcomes)
        .bind(4, table.empty() ? tableOf(source) : table)
        .bindOrNull(5, dealt);
    if (auto inserted = insertShoe_->run(); !inserted) return std::unexpected(inserted.error());
    // The id belongs to the connection's latest insert, so no other insert may come between.
    return db_->lastInsertId();
}

Result<void> ShoeWriter::updateHands(std::int64_t shoe, const Outcomes& outcomes,
                                     std::chrono::system_clock::time_point at, const std::optional<Outcomes>& dealt) {
    updateShoe_->bind(1, shoe).bind(2, isoTime(at)).bind(3, outcomes).bindOrNull(4, dealt);
    return updateShoe_->run();
}

Result<std::int64_t> ShoeWriter::lastTurn(std::int64_t shoe) {
    lastTurn_->bind(1, shoe);
    auto row = lastTurn_->step();
    // The aggregate gives a row even for a shoe without predictions, and coalesce makes it 0. The
    // value is read before the reset, which discards the row.
    const std::int64_t turn = row && *row ? lastTurn_->integer(0) : 0;
    lastTurn_->reset();
    if (!row) return std::unexpected(row.error());
    return turn;
}

Result<bool> ShoeWriter::addPrediction(std::int64_t shoe, std::int64_t turn, std::int64_t position,
                                       const ScoredPrediction& p, const std::string& actual) {
    insertPrediction_->bind(1, shoe).bind(2, turn).bind(3, position).bind(4, p.strategy).bind(5, p.player);
    insertPrediction_->bind(6, p.predicted).bind(7, actual).bind(8, std::int64_t{p.correct});
    if (auto ran = insertPrediction_->run(); !ran) return std::unexpected(ran.error());
    // An insert ignored as a duplicate changes 0 rows, which tells addTurn not to count it again.
    return db_->changes() > 0;
}

// Shoe must not be 0 here, or the lifetime row would be raised twice.
Result<void> ShoeWriter::tally(std::int64_t shoe, std::string_view strategy, bool hit, bool pickedPlayer) {
    // Shoe 0 holds the lifetime sums, so that the lifetime figures are read from a few rows. A
    // Player pick is where a record and always-Banker part: those counts give the paired verdict.
    for (std::int64_t row : {shoe, std::int64_t{0}}) {
        // A Player pick that hit adds 1 to all four counts, a Player pick that missed adds to
        // predictions and player_picks, and a Banker pick that hit adds to predictions and hits.
        upsertTally_->bind(1, row).bind(2, strategy).bind(3, std::int64_t{hit}).bind(4, std::int64_t{pickedPlayer});
        if (auto counted = upsertTally_->run(); !counted) return counted;
    }
    return {};
}

Result<void> ShoeWriter::addTurn(std::int64_t shoe, const ScoredTurn& turn) {
    if (turn.predictions.empty()) return {};
    // A turn on which the card showed no side is not scored for the overall pick, and always-Banker
    // is scored on the overall pick's turns, counted only when the turn's row is new. The overall
    // pick sits at position 0.
    if (const auto pick = overallPick(turn)) {
        auto kept = addPrediction(shoe, turn.turn, 0, *pick, turn.actual);
        if (!kept) return std::unexpected(kept.error());
        if (*kept) {
            if (auto counted = tally(shoe, overallName, pick->correct, pick->predicted == "Player"); !counted)
                return counted;
            if (auto counted = tally(shoe, alwaysBankerName, turn.actual == "Banker", false); !counted) return counted;
        }
    }
    for (std::size_t i = 0; i < turn.predictions.size(); ++i) {
        const auto& p = turn.predictions[i];
        // Strategies take positions from 1 in the turn's order, since 0 is the overall pick's.
        auto added = addPrediction(shoe, turn.turn, static_cast<std::int64_t>(i) + 1, p, turn.actual);
        if (!added) return std::unexpected(added.error());
        // A row already kept skips only its own tally; later strategies are still tried, so a turn
        // kept in part is completed.
        if (!*added) continue;
        if (auto counted = tally(shoe, p.strategy, p.correct, p.predicted == "Player"); !counted) return counted;
    }
    return {};
}

} // namespace orvane::archive
