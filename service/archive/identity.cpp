/*
 * Decides for each road reading whether it extends the shoe being written, continues an archived
 * one or opens a new one, and files scored turns to match. ShoeState carries the decision between
 * calls: either shoe is set and turns are written at once, or undecided is set, shoe is 0 and
 * turns wait. settle ends the waiting, and applyRoad must have run before a turn can be kept.
 */
#include "identity.hpp"

namespace orvane::archive {

namespace {

Result<void> keepTurn(ShoeWriter& writer, ShoeState& state, const ScoredTurn& turn) {
    if (auto added = writer.addTurn(state.shoe, turn); !added) return added;
    // Turns may arrive out of order: 9 after 12 leaves 12.
    state.lastTurn = std::max(state.lastTurn, turn.turn);
    return {};
}

// The archived shoe may already hold turns, so lastTurn is read back and not set to 0. The caller
// sets state.table.
Result<void> follow(ShoeWriter& writer, ShoeState& state, std::int64_t shoe, Outcomes hands) {
    auto last = writer.lastTurn(shoe);
    if (!last) return std::unexpected(last.error());
    state.shoe = shoe;
    state.lastTurn = *last;
    state.hands = std::move(hands);
    return {};
}

// Needs state.undecided to be set. With archived hands PBB, the road PBBP continues that shoe,
// while PBP opens a new one under the source and start time of the first undecided reading.
Result<void> settle(ShoeWriter& writer, ShoeState& state, const Outcomes& road,
                    const std::optional<Outcomes>& dealt, std::chrono::system_clock::time_point at) {
    auto pending = std::move(*state.undecided);
    state.undecided.reset();
    if (road.starts_with(pending.candidate.hands)) {
        if (auto updated = writer.updateHands(pending.candidate.shoe, road, at, dealt); !updated) return updated;
        if (auto followed = follow(writer, state, pending.candidate.shoe, road); !followed) return followed;
        state.table = pending.table;
    } else {
        auto opened = writer.insertShoe(road, pending.source, pending.started, pending.table, dealt);
        if (!opened) return std::unexpected(opened.error());
        if (auto updated = writer.updateHands(*opened, road, at, dealt); !updated) return updated;
        state.shoe = *opened;
        state.lastTurn = 0;
        state.hands = road;
        state.table = pending.table;
    }
    // Replayed only now, because keepTurn writes to state.shoe, which was 0 during the wait.
    for (const auto& turn : pending.turns)
        if (auto kept = keepTurn(writer, state, turn); !kept) return kept;
    return {};
}

} // namespace

Result<void> applyRoad(ShoeWriter& writer, ShoeState& state, const Outcomes& road, bool reset,
                       const std::string& source, std::chrono::system_clock::time_point at,
                       const std::string& tableName, const std::optional<Outcomes>& dealt) {
    const std::string table = tableName.empty() ? tableOf(source) : tableName;
    // A shoe belongs to one table: a reading of another is never written into it.
    if (state.shoe != 0 && state.table != table) reset = true;
    if (state.undecided && state.undecided->table != table) reset = true;
    if (state.undecided) {
        // With archived hands PBBP, the road PBB still waits; PBBP or PBP settles it.
        const bool stillInside = !reset && state.undecided->candidate.hands.starts_with(road) &&
                                 road.size() < state.undecided->candidate.hands.size();
        if (stillInside) {
            state.undecided->road = road;
            state.undecided->dealt = dealt;
            return {};
        }
        // Another reset before it was settled: what was read so far stands as it is.
        const Outcomes settleWith = reset ? state.undecided->road : road;
        const std::optional<Outcomes> settleDealt = reset ? state.undecided->dealt : dealt;
        if (auto settled = settle(writer, state, settleWith, settleDealt, at); !settled) return settled;
        if (!reset) return {};
    }
    if (!reset && state.shoe != 0) {
        if (auto updated = writer.updateHands(state.shoe, road, at, dealt); !updated) return updated;
        // A shorter reading of the same hands does not shrink them: PB after PBBP keeps PBBP.
        if (!(state.hands.starts_with(road) && road.size() < state.hands.size())) state.hands = road;
        return {};
    }
    auto found = writer.findShoe(table, road, at);
    if (!found) return std::unexpected(found.error());
    // The archived hands go further than this road, so it could be either shoe. Zeroing shoe keeps
    // coming turns out of the previous one.
    if (*found && road.size() < (*found)->hands.size()) {
        state.shoe = 0;
        state.lastTurn = 0;
        state.hands.clear();
        state.undecided = ShoeState::Undecided{std::move(**found), road, dealt, source, table, at, {}};
        return {};
    }
    if (*found) {
        if (auto updated = writer.updateHands((*found)->shoe, road, at, dealt); !updated) return updated;
        state.table = table;
        return follow(writer, state, (*found)->shoe, road);
    }
    auto opened = writer.insertShoe(road, source, at, table, dealt);
    if (!opened) return std::unexpected(opened.error());
    state.shoe = *opened;
    state.lastTurn = 0;
    state.hands = road;
    state.table = table;
    return {};
}

Result<void> applyTurn(ShoeWriter& writer, ShoeState& state, const ScoredTurn& turn) {
    if (state.undecided) {
        state.undecided->turns.push_back(turn);
        return {};
    }
    // With no shoe chosen yet, the turn is dropped without an error.
    if (state.shoe == 0) return {};
    return keepTurn(writer, state, turn);
}

} // namespace orvane::archive
