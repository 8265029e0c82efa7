/*
 * Writes a report as JSON and reads the JSON of one part of a split run back. Both directions must
 * agree on names and order: what encodeJson adds for a part, namely the extra record counts, the
 * dealt counts and the part object, is what decodePart looks for. Rates, intervals, verdicts and
 * the fairness result are worked out from the totals when writing and ignored when reading.
 * Reading goes through one Reader, which keeps the first problem and lets later steps run on with
 * zeros, so decodePart can check for it late.
 */
#include "backtest/report_json.hpp"

#include "base/json_read.hpp"
#include "base/json_writer.hpp"

namespace orvane::backtest {

namespace {

void writeRecord(json::Writer& w, const Figures& f, const Tally& tally, bool part) {
    w.beginObject();
    w.key("strategy").value(f.name);
    w.key("predictions").value(static_cast<std::int64_t>(f.predictions));
    w.key("hits").value(static_cast<std::int64_t>(f.hits));
    w.key("hitRate").value(f.hitRate);
    w.key("low").value(f.low);
    w.key("high").value(f.high);
    w.key("perUnit").value(f.perUnit);
    w.key("versusBanker").beginObject();
    // An unjudged comparison still writes its three keys, as null, so a record has the same shape
    // either way.
    if (f.versusBanker.judged) {
        w.key("difference").value(f.versusBanker.difference);
        w.key("low").value(f.versusBanker.low);
        w.key("high").value(f.versusBanker.high);
    } else {
        w.key("difference").null();
        w.key("low").null();
        w.key("high").null();
    }
    w.key("verdict").value(stats::verdictName(f.versusBanker.verdict));
    w.endObject();
    // Rates cannot be added up across parts, but counts can, so a part also carries the two counts
    // that its figures do not show.
    if (part) {
        w.key("bankerHits").value(static_cast<std::int64_t>(tally.bankerHits));
        w.key("playerPicks").value(static_cast<std::int64_t>(tally.playerPicks));
    }
    w.endObject();
}

// Holds the strategies only; the records from strategyCount on are not written for a single shoe.
void writeShoe(json::Writer& w, const ShoeResult& shoe) {
    w.beginObject();
    w.key("outcomes").value(shoe.outcomes);
    w.key("records").beginArray();
    for (std::size_t s = 0; s < strategyCount; ++s) {
        w.beginObject();
        w.key("strategy").value(recordName(s));
        w.key("predictions").value(static_cast<std::int64_t>(shoe.records[s].predictions));
        w.key("hits").value(static_cast<std::int64_t>(shoe.records[s].hits));
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

// Reading a part: each step names the member it wanted.
struct Reader {
    // The first problem found, empty while there is none. Later failures do not replace it, as
    // they may just follow from the first.
    std::string problem;

    const nlohmann::json* member(const nlohmann::json& object, std::string_view name, std::string_view where) {
        // A value that is not an object is treated like a missing member, so callers may ask
        // without checking its type first.
        const auto* m = object.is_object() && object.contains(name) ? &object.at(std::string(name)) : nullptr;
        if (!m && problem.empty()) problem = std::string(where) + " has no \"" + std::string(name) + "\"";
        return m;
    }

    // Gives 0 after a problem, so a zero means something only while problem is empty. The JSON
    // values -1 and 2.0 are both refused, as neither is parsed as an unsigned integer.
    std::uint64_t count(const nlohmann::json& object, std::string_view name, std::string_view where) {
        const auto* m = member(object, name, where);
        if (!m) return 0;
        if (!m->is_number_unsigned()) {
            if (problem.empty()) problem = std::string(where) + ": \"" + std::string(name) + "\" is not a whole number";
            return 0;
        }
        return m->get<std::uint64_t>();
    }

    // A size of 0 accepts an array of any length. Otherwise the length must match, which lets the
    // caller index up to size without checking.
    const nlohmann::json* array(const nlohmann::json& object, std::string_view name, std::size_t size,
                                std::string_view where) {
        const auto* m = member(object, name, where);
        if (m && (!m->is_array() || (size && m->size() != size))) {
            if (problem.empty())
                problem =
                    std::string(where) + ": \"" + std::string(name) + "\" is not an array of " + std::to_string(size);
            return nullptr;
        }
        return m;
    }

    // The name must be the one that belongs at this index, so strategies listed in another order
    // are refused rather than added to the wrong tally. Shoe details carry no bankerHits or
    // playerPicks, so they are read with withBankerHits false.
    Tally record(const nlohmann::json& object, std::size_t index, bool withBankerHits) {
        const std::string where(recordName(index));
        Tally t;
        const auto* name = member(object, "strategy", "a record");
        if (name && (!name->is_string() || name->get<std::string>() != where) && problem.empty())
            problem = "expected the record \"" + where + "\"";
        t.predictions = count(object, "predictions", where);
        t.hits = count(object, "hits", where);
        if (withBankerHits) {
            t.bankerHits = count(object, "bankerHits", where);
            t.playerPicks = count(object, "playerPicks", where);
        }
        if (problem.empty() && (t.hits > t.predictions || t.bankerHits > t.hits))
            problem = where + ": more hits than predictions";
        // Hits that are not Banker hits are Player hits. With 10 predictions, 3 Player picks, 7
        // hits and 2 Banker hits, 5 Player hits exceed 3 picks and the record is refused. The
        // check before this one must come first: it makes sure that the subtraction does not wrap
        // below zero.
        if (problem.empty() && withBankerHits &&
            (t.playerPicks > t.predictions || t.hits - t.bankerHits > t.playerPicks))
            problem = where + ": more Player hits than Player picks";
        return t;
    }
};

} // namespace

std::string encodeJson(const Report& report) {
    const bool part = report.part.has_value();
    const Totals& t = report.totals;
    json::Writer w(2);
    w.beginObject();
    w.key("seed").value(static_cast<std::int64_t>(report.seed));
    w.key("shoes").value(static_cast<std::int64_t>(t.shoes));
    w.key("hands").value(static_cast<std::int64_t>(t.hands));
    w.key("player").value(static_cast<std::int64_t>(t.player));
    w.key("banker").value(static_cast<std::int64_t>(t.banker));
    w.key("ties").value(static_cast<std::int64_t>(t.ties));
    const auto figures = figuresOf(t);
    w.key("strategies").beginArray();
    for (std::size_t s = 0; s < strategyCount; ++s)
        writeRecord(w, figures[s], t.records[s], part);
    w.endArray();
    // The records after the strategies are members of the report itself, each under its own name,
    // and decodePart looks them up by the same recordName.
    for (std::size_t r = strategyCount; r < recordCount; ++r) {
        w.key(recordName(r));
        writeRecord(w, figures[r], t.records[r], part);
    }
    const auto fairness = fairnessOf(t);
    w.key("fairness").beginObject();
    w.key("state").value(stats::fairnessStateName(fairness.state));
    w.key("tests").beginArray();
    for (const auto& test : fairness.tests) {
        w.beginObject();
        w.key("test").value(test.name);
        w.key("statistic").value(test.statistic);
        w.key("threshold").value(test.threshold);
        w.key("departure").value(test.departure);
        w.key("state").value(stats::fairnessStateName(test.state));
        w.endObject();
    }
    w.endArray();
    w.endObject();
    if (part) {
        // What a merge needs to check the whole run's fairness.
        const auto& d = t.dealt;
        // The Banker and Player totals are left out, as decodePart takes them from the report's
        // own banker and player.
        w.key("dealt").beginObject();
        w.key("bankerThenBanker").value(static_cast<std::int64_t>(d.bankerThenBanker));
        w.key("bankerThenPlayer").value(static_cast<std::int64_t>(d.bankerThenPlayer));
        w.key("playerThenPlayer").value(static_cast<std::int64_t>(d.playerThenPlayer));
        w.key("playerThenBanker").value(static_cast<std::int64_t>(d.playerThenBanker));
        w.key("longestStreak").beginArray();
        for (auto n : d.longestStreak)
            w.value(static_cast<std::int64_t>(n));
        w.endArray();
        w.endObject();
    }
    if (report.details) {
        w.key("shoeDetails").beginArray();
        for (const ShoeResult& shoe : report.shoes)
            writeShoe(w, shoe);
        w.endArray();
    }
    // This object marks the file as a part; decodePart refuses a report without it.
    if (part) {
        w.key("part").beginObject();
        w.key("index").value(static_cast<std::int64_t>(report.part->index));
        w.key("count").value(static_cast<std::int64_t>(report.part->count));
        w.key("runShoes").value(static_cast<std::int64_t>(report.part->runShoes));
        w.endObject();
    }
    w.endObject();
    return w.take() + "\n";
}

Result<Report> decodePart(std::string_view text) {
    auto parsed = json::parseWhole(text);
    if (!parsed) return fail("not JSON: " + parsed.error().message);
    const nlohmann::json& doc = *parsed;
    if (!doc.is_object()) return fail("not a backtest report");
    Reader read;
    Report report;
    const auto* part = read.member(doc, "part", "the report (not a part of a split run)");
    // Returns at once, since the next statement reads through the pointer.
    if (!part) return fail(read.problem);
    report.part = PartInfo{read.count(*part, "index", "\"part\""), read.count(*part, "count", "\"part\""),
                           read.count(*part, "runShoes", "\"part\"")};
    report.seed = read.count(doc, "seed", "the report");
    Totals& t = report.totals;
    t.shoes = read.count(doc, "shoes", "the report");
    t.hands = read.count(doc, "hands", "the report");
    t.player = read.count(doc, "player", "the report");
    t.banker = read.count(doc, "banker", "the report");
    t.ties = read.count(doc, "ties", "the report");
    // A part from before the fairness check has none of its counts; its shoes then count for nothing
    // in the merged check.
    t.dealt.banker = t.banker;
    t.dealt.player = t.player;
    if (doc.contains("dealt")) {
        if (const auto* dealt = read.member(doc, "dealt", "the report")) {
            t.dealt.bankerThenBanker = read.count(*dealt, "bankerThenBanker", "\"dealt\"");
            t.dealt.bankerThenPlayer = read.count(*dealt, "bankerThenPlayer", "\"dealt\"");
            t.dealt.playerThenPlayer = read.count(*dealt, "playerThenPlayer", "\"dealt\"");
            t.dealt.playerThenBanker = read.count(*dealt, "playerThenBanker", "\"dealt\"");
            if (const auto* streaks = read.array(*dealt, "longestStreak", stats::streakBuckets, "\"dealt\""))
                for (std::size_t k = 0; k < stats::streakBuckets; ++k) {
                    const auto& n = (*streaks)[k];
                    if (n.is_number_unsigned())
                        t.dealt.longestStreak[k] = n.get<std::uint64_t>();
                    else if (read.problem.empty())
                        read.problem = "\"dealt\": \"longestStreak\" holds something other than whole numbers";
                }
        }
    } else {
        // Takes back the two copies made above, so the hands of such a part do not enter the check
        // without their sequence counts.
        t.dealt.banker = t.dealt.player = 0;
    }
    // A non-null result holds exactly strategyCount entries, so each index is in range; record
    // then checks the name at each place.
    if (const auto* strategies = read.array(doc, "strategies", strategyCount, "the report"))
        for (std::size_t s = 0; s < strategyCount; ++s)
            t.records[s] = read.record((*strategies)[s], s, true);
    for (std::size_t r = strategyCount; r < recordCount; ++r)
        if (const auto* record = read.member(doc, recordName(r), "the report"))
            t.records[r] = read.record(*record, r, true);

    // The member's presence turns details on, even when the array is empty.
    if (doc.contains("shoeDetails")) {
        report.details = true;
        // Any length is taken here and compared with the shoe count after the loop.
        if (const auto* shoes = read.array(doc, "shoeDetails", 0, "the report")) {
            for (const auto& s : *shoes) {
                ShoeResult shoe;
                const auto* outcomes = read.member(s, "outcomes", "a shoe");
                if (outcomes && outcomes->is_string()) shoe.outcomes = outcomes->get<std::string>();
                if (const auto* records = read.array(s, "records", strategyCount, "a shoe"))
                    for (std::size_t r = 0; r < strategyCount; ++r)
                        shoe.records[r] = read.record((*records)[r], r, false);
                report.shoes.push_back(std::move(shoe));
                // One bad shoe is enough: the half-read report is dropped below, so reading the
                // rest would be wasted.
                if (!read.problem.empty()) break;
            }
            // Skipped after a problem, because the loop may have stopped early and the count would
            // then hide the real reason.
            if (read.problem.empty() && report.shoes.size() != t.shoes)
                read.problem = "\"shoeDetails\" holds " + std::to_string(report.shoes.size()) + " shoes, not " +
                               std::to_string(t.shoes);
        }
    }
    if (!read.problem.empty()) return fail(read.problem);
    // What no run can give (counts past the limit, hands that do not add up) is the merge's check.
    return report;
}

} // namespace orvane::backtest
