// The interval functions over arbitrary counts: the bounds lie in their range around the observed
// rate, and the paired verdicts agree with their intervals.

#include "stats/paired.hpp"
#include "stats/verdict_family.hpp"
#include "stats/wilson.hpp"

#include "fuzz/fuzz_target.hpp"

#include <array>
#include <cmath>
#include <vector>

using namespace orvane;
using namespace orvane::stats;

namespace {

// Counts of every size, small ones most often: the width of each number comes from the input.
std::uint64_t count(fuzz::Reader& in) { return in.u64(in.byte() % 9); }

// One count at most `limit`.
std::uint64_t countUpTo(fuzz::Reader& in, std::uint64_t limit) {
    // The remainder folds a larger number into range: 7 with limit 4 becomes 2. At the largest
    // limit, limit + 1 would wrap to 0 and the remainder would divide by zero, so the value is
    // used as it is.
    const std::uint64_t v = count(in);
    return limit == UINT64_MAX ? v : v % (limit + 1);
}

} // namespace

ORVANE_FUZZ_TARGET(intervals) {
    fuzz::Reader in(data);
    const std::uint64_t trials = count(in);
    const std::uint64_t hits = countUpTo(in, trials);
    const Interval w = wilsonInterval(hits, trials);
    fuzz::require(0 <= w.low && w.low <= w.high && w.high <= 1, "a Wilson interval lies within [0, 1]");
    // Without trials there is no rate to compare, and only the range is checked.
    if (trials > 0) {
        const double rate = static_cast<double>(hits) / static_cast<double>(trials);
        fuzz::require(w.low <= rate && rate <= w.high, "a Wilson interval holds the observed rate");
    }

    std::array<PairedCounts, familySize> family{};
    for (auto& c : family) {
        // Records not reached stay at zero turns, which exercises the unjudged case beside judged
        // ones.
        if (in.empty()) break;
        c.turns = count(in);
        c.onlyRecordHit = countUpTo(in, c.turns);
        // The two kinds of differing turns cannot overlap, so the second is limited to what the
        // first leaves: with 10 turns and 7 in the first, at most 3. Their sum then never exceeds
        // turns or overflows.
        c.onlyBankerHit = countUpTo(in, c.turns - c.onlyRecordHit);
    }
    // Ranks run from 0 to 19; rank 0 has a rate of 0, so views that may give no verdict are
    // covered too.
    const double view = in.empty() ? allTablesErrorRate() : tableErrorRate(count(in) % 20);
    const auto judged = judgeFamily(family, view);
    for (std::size_t i = 0; i < family.size(); ++i) {
        const PairedCounts& c = family[i];
        const VersusBanker& v = judged[i];
        fuzz::require(v.judged == (c.turns > 0), "a record with turns is judged");
        fuzz::require(-1 <= v.low && v.low <= v.difference && v.difference <= v.high && v.high <= 1,
                      "a paired interval lies within [-1, 1] around the observed difference");
        const bool excludesZero = v.low > 0 || v.high < 0;
        // Repeats the conditions under which judgeAgainstBanker goes on to a verdict, so a change
        // to those minimums' use there must be made here as well.
        const bool enough = c.turns >= minimumVerdictTurns &&
                            c.onlyRecordHit + c.onlyBankerHit >= minimumDifferingTurns && view > 0;
        if (enough)
            fuzz::require((v.verdict != Verdict::NoEdge) == excludesZero, "a verdict is given exactly when the interval excludes 0");
        else
            fuzz::require(v.verdict == Verdict::TooFew, "a short record gets no verdict");
        if (v.verdict == Verdict::Better) fuzz::require(v.difference > 0, "a better record did better");
        if (v.verdict == Verdict::Worse) fuzz::require(v.difference < 0, "a worse record did worse");

        const Interval plain = pairedDifferenceInterval(c);
        fuzz::require(-1 <= plain.low && plain.low <= plain.high && plain.high <= 1, "the plain interval lies within [-1, 1]");
        // With no differing turns the formula would be 0 / 0; pairedScoreAtZero returns 0 before
        // that.
        const double score = pairedScoreAtZero(c);
        fuzz::require(!std::isnan(score), "the score at zero is a number");
    }
    return 0;
}
