/*
 * Turns a table into the JSON its pages read. The hands become a string of outcome letters, the
 * letters become the Big Road, and the Big Road's run lengths feed the three derived roads, so
 * every road follows from the same hands. The writer is filled strictly in order, so each key
 * needs its value next and each begin its matching end. Nothing here locks the site's mutex: a
 * caller passing a slot of a live site must hold it throughout.
 */
#include "state_json.hpp"

#include "roads/derived_roads.hpp"

#include <algorithm>

namespace orvane::demo {
namespace {

std::string letter(Outcome o) {
    return std::string(1, outcomeLetter(o));
}

// The order of the cards matters to the table page, which draws the one at index 2 turned sideways
// as the third card.
void writeCards(json::Writer& w, const std::vector<Card>& cards) {
    w.beginArray();
    for (Card c : cards)
        w.value(cardCode(c));
    w.endArray();
}

// Works from the Big Road's run lengths, not from the outcomes: derivedMarks turns them into a
// sequence of marks and placeMarks gives each a grid position. The colour is sent as one flag, so
// a mark that is not red arrives as false.
void writeDerived(json::Writer& w, const char* key, const std::vector<int>& runs, roads::DerivedRoad road) {
    w.key(key).beginArray();
    for (const roads::DerivedCell& c : roads::placeMarks(roads::derivedMarks(runs, road))) {
        w.beginObject().key("x").value(c.pos.x).key("y").value(c.pos.y);
        w.key("red").value(c.mark == roads::Mark::Red).endObject();
    }
    w.endArray();
}

} // namespace

void writeHand(json::Writer& w, const Hand& hand) {
    w.beginObject();
    w.key("outcome").value(letter(hand.outcome));
    w.key("player");
    writeCards(w, hand.player);
    w.key("banker");
    writeCards(w, hand.banker);
    w.key("playerTotal").value(hand.playerTotal);
    w.key("bankerTotal").value(hand.bankerTotal);
    w.endObject();
}

void writeTableState(json::Writer& w, const TableSlot& slot, Clock::time_point now,
                     std::chrono::milliseconds interval) {
    const Table& t = slot.table;
    const std::string outcomes = outcomeLetters(t.hands);
    int banker = 0, player = 0, tie = 0;
    // The conditional picks the counter itself, which is then incremented; an outcome that is
    // neither banker nor player counts as a tie. B, P, B, T gives banker 2, player 1, tie 1.
    for (const Hand& h : t.hands) {
        (h.outcome == Outcome::Banker ? banker : h.outcome == Outcome::Player ? player : tie)++;
    }
    // Sent as time left because a steady_clock reading means nothing in the browser; the page adds
    // it to its own clock. It is negative once the deal is overdue.
    const auto untilDeal = std::chrono::duration_cast<std::chrono::milliseconds>(slot.nextDealAt - now).count();

    w.beginObject();
    w.key("id").value(slot.id);
    w.key("name").value(slot.name);
    w.key("limits").value(slot.limits);
    w.key("shoe").value(t.shoeNumber);
    w.key("hand").value(static_cast<std::int64_t>(t.hands.size()));
    w.key("paused").value(slot.paused);
    w.key("intervalMs").value(static_cast<std::int64_t>(interval.count()));
    // A deal 300 ms overdue is reported as 0, so the page never gets a deal time in the past.
    w.key("nextDealInMs").value(static_cast<std::int64_t>(std::max<std::int64_t>(0, untilDeal)));
    w.key("cardsLeft").value(static_cast<std::int64_t>(t.shoe.cardsLeft()));
    w.key("cutCardOut").value(t.shoe.cutCardOut());
    w.key("outcomes").value(outcomes);
    w.key("counts").beginObject().key("banker").value(banker).key("player").value(player).key("tie").value(tie);
    w.endObject();
    w.key("last");
    // back() on an empty vector is undefined, and a table has no hands before its first deal and
    // after a change of shoe. The page takes null as a sign to draw empty card places.
    if (t.hands.empty())
        w.null();
    else
        writeHand(w, t.hands.back());

    // Built from the same letters sent as "outcomes", so the two cannot disagree within one reply.
    // Ties before the first banker or player hand have no cell to belong to and are sent as
    // leadingTies.
    const roads::BigRoad road = roads::bigRoad(outcomes);
    w.key("bigRoad").beginObject().key("leadingTies").value(road.leadingTies).key("cells").beginArray();
    for (const roads::BigRoadCell& c : road.cells) {
        w.beginObject().key("x").value(c.pos.x).key("y").value(c.pos.y);
        w.key("side").value(c.side == roads::Side::Banker ? "B" : "P");
        w.key("ties").value(c.ties).endObject();
    }
    w.endArray().endObject();
    // The three derived roads take the same run lengths and differ only in the rule named by the
    // last argument.
    writeDerived(w, "bigEye", road.runLengths, roads::DerivedRoad::BigEyeBoy);
    writeDerived(w, "small", road.runLengths, roads::DerivedRoad::SmallRoad);
    writeDerived(w, "cockroach", road.runLengths, roads::DerivedRoad::CockroachPig);
    w.endObject();
}

std::string tableStateJson(const TableSlot& slot, Clock::time_point now, std::chrono::milliseconds interval) {
    json::Writer w;
    writeTableState(w, slot, now, interval);
    return w.take();
}

} // namespace orvane::demo
