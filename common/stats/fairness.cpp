/*
 * Adds up Player and Banker hands shoe by shoe and weighs the totals against fair dealing. addShoe
 * folds one road into a DealtCounts that the caller owns; judgeFairness turns those totals into
 * three log likelihood ratios, and finish sets each against a threshold derived from the view's
 * error rate. That rate comes from the caller, with fairnessViewErrorRate giving each view its
 * share of the budget. fairnessLine words the judged result from the states and departures alone.
 * Nothing is remembered between calls.
 */
#include "stats/fairness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace orvane::stats {

namespace {

// How concentrated the mixtures are around fair dealing: a share within about a point or two of the
// fair one, and a spread of longest streaks not far from the fair spread, are what they look for.
constexpr double shareConcentration = 2000;
// Weighs like 20 imagined fair shoes spread over the buckets by fairLongestStreak: bucket 0 starts
// with 20 · 0.0775 = 1.55.
constexpr double streakConcentration = 20;
// Below these no test is read at all.
constexpr std::uint64_t fewestHands = 100;
constexpr std::uint64_t fewestShoes = 5;

// Stays in logs because the gamma function itself overflows a double for arguments above about
// 171.
double logBeta(double a, double b) {
    return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
}

// log of the Beta mixture of the likelihood ratio of `yes` and `no` against the share p0.
double logShareMixture(std::uint64_t yes, std::uint64_t no, double p0) {
    // The Beta law has mean p0 and the weight of 2,000 hands: for Banker's share a is about 1,014
    // and b about 986. p0 must lie strictly between 0 and 1 to keep the logs finite. With no hands
    // the result is 0.
    const double a = shareConcentration * p0, b = shareConcentration * (1 - p0);
    const double y = static_cast<double>(yes), n = static_cast<double>(no);
    return logBeta(a + y, b + n) - logBeta(a, b) - y * std::log(p0) - n * std::log(1 - p0);
}

// The end buckets are open, so 4 or less counts as 4 and 12 or more as 12, in the fair mean and
// the observed one alike.
double streakValue(std::size_t bucket) {
    return static_cast<double>(shortestStreakBucket) + static_cast<double>(bucket);
}

FairnessTest finish(FairnessTest test, double threshold, bool enough) {
    test.threshold = threshold;
    // Too little data outranks any statistic, and a statistic equal to the threshold already
    // departs.
    test.state = !enough ? FairnessState::TooFew : test.statistic >= threshold ? FairnessState::Departs : FairnessState::Fair;
    return test;
}

} // namespace

const std::array<double, streakBuckets> fairLongestStreak{
    0.0775, 0.2310, 0.2650, 0.1910, 0.1120, 0.0625, 0.0302, 0.0150, 0.0158,
};

double fairnessViewErrorRate(bool allTables, std::uint64_t tableRank) {
    if (allTables) return fairnessErrorRate / 2;
    // Rank 0 gets no share; the formula below would divide by zero.
    if (tableRank == 0) return 0;
    const double k = static_cast<double>(tableRank);
    // 1/(k(k+1)) sums to 1 over all ranks, so the tables together spend at most the other half:
    // 0.0125 for rank 1, about 0.0042 for rank 2. This holds only while no two tables share a
    // rank.
    return fairnessErrorRate / 2 / (k * (k + 1));
}

// Expects a shoe's whole road in one call, once: pairs and streaks start afresh each time, and the
// counts only grow.
void addShoe(DealtCounts& counts, std::string_view outcomes) {
    char previous = 0;
    std::size_t run = 0, longest = 0, hands = 0;
    for (char c : outcomes) {
        // Skipped before previous and run are touched, so "PPTP" is a streak of 3.
        if (c != 'P' && c != 'B') continue;
        ++hands;
        ++(c == 'B' ? counts.banker : counts.player);
        if (previous == 'B') ++(c == 'B' ? counts.bankerThenBanker : counts.bankerThenPlayer);
        if (previous == 'P') ++(c == 'P' ? counts.playerThenPlayer : counts.playerThenBanker);
        run = c == previous ? run + 1 : 1;
        longest = std::max(longest, run);
        previous = c;
    }
    // Sides and pairs of a short shoe are already counted by now; only its streak is left out.
    if (hands < completeShoeHands) return;
    // The first branch also keeps the unsigned subtraction from wrapping. A longest streak of 5
    // goes to bucket 1, and 30 is capped at bucket 8.
    const std::size_t bucket = longest <= static_cast<std::size_t>(shortestStreakBucket)
                                   ? 0
                                   : std::min(longest - static_cast<std::size_t>(shortestStreakBucket), streakBuckets - 1);
    ++counts.longestStreak[bucket];
}

std::string_view fairnessStateName(FairnessState state) {
    switch (state) {
    case FairnessState::Fair: return "fair";
    case FairnessState::Departs: return "departs";
    case FairnessState::TooFew: break;
    }
    return "tooFew";
}

Fairness judgeFairness(const DealtCounts& c, double viewErrorRate) {
    Fairness out;
    const double perTest = viewErrorRate / 3;
    // For the table of rank 1, 0.0125 / 3 gives a threshold of about 5.48. A rate of 0 makes it
    // infinite, and the perTest checks below then leave every test at TooFew.
    const double threshold = perTest > 0 ? -std::log(perTest) : std::numeric_limits<double>::infinity();
    const std::uint64_t hands = c.banker + c.player;

    FairnessTest shares{.name = "shares"};
    shares.statistic = logShareMixture(c.banker, c.player, fairBankerShare);
    if (hands > 0) shares.departure = static_cast<double>(c.banker) / static_cast<double>(hands) - fairBankerShare;
    out.tests[0] = finish(shares, threshold, hands >= fewestHands && perTest > 0);

    // Independent hands repeat the side before with the side's own share, whatever came before.
    FairnessTest runs{.name = "runs"};
    // Repeats are the first argument in both calls, so the second is held against Player's share.
    // Adding the logs multiplies the two ratios.
    runs.statistic = logShareMixture(c.bankerThenBanker, c.bankerThenPlayer, fairBankerShare) +
                     logShareMixture(c.playerThenPlayer, c.playerThenBanker, 1 - fairBankerShare);
    const std::uint64_t pairs = c.bankerThenBanker + c.bankerThenPlayer + c.playerThenPlayer + c.playerThenBanker;
    const double fairRepeat = fairBankerShare * fairBankerShare + (1 - fairBankerShare) * (1 - fairBankerShare);
    if (pairs > 0)
        runs.departure =
            static_cast<double>(c.bankerThenBanker + c.playerThenPlayer) / static_cast<double>(pairs) - fairRepeat;
    out.tests[1] = finish(runs, threshold, pairs >= fewestHands && perTest > 0);

    FairnessTest streak{.name = "longestStreak"};
    const auto shoes = std::accumulate(c.longestStreak.begin(), c.longestStreak.end(), std::uint64_t{0});
    // The Dirichlet counterpart of the Beta mixture, one term per bucket. It relies on the fair
    // shares summing to 1 and on none being 0, since log(q) is taken.
    double logRatio = std::lgamma(streakConcentration) - std::lgamma(streakConcentration + static_cast<double>(shoes));
    double fairMean = 0, observedTotal = 0;
    for (std::size_t k = 0; k < streakBuckets; ++k) {
        const double q = fairLongestStreak[k], n = static_cast<double>(c.longestStreak[k]);
        logRatio += std::lgamma(streakConcentration * q + n) - std::lgamma(streakConcentration * q) - n * std::log(q);
        fairMean += q * streakValue(k);
        observedTotal += n * streakValue(k);
    }
    streak.statistic = logRatio;
    if (shoes > 0) streak.departure = observedTotal / static_cast<double>(shoes) - fairMean;
    out.tests[2] = finish(streak, threshold, shoes >= fewestShoes && perTest > 0);

    const bool anyDeparts = std::any_of(out.tests.begin(), out.tests.end(),
                                        [](const FairnessTest& t) { return t.state == FairnessState::Departs; });
    const bool anyRead = std::any_of(out.tests.begin(), out.tests.end(),
                                     [](const FairnessTest& t) { return t.state != FairnessState::TooFew; });
    // One departing test decides the whole; otherwise a single test with enough data is enough for
    // Fair.
    out.state = anyDeparts ? FairnessState::Departs : anyRead ? FairnessState::Fair : FairnessState::TooFew;
    return out;
}

std::string fairnessLine(const Fairness& fairness) {
    if (fairness.state == FairnessState::TooFew) return "공정성 검사: 아직 게임이 적어 판단하지 않습니다";
    if (fairness.state == FairnessState::Fair) return "공정성 검사: 이 결과는 공정한 8덱 슈에서 나올 만한 결과입니다";
    std::string line = "공정성 검사 경보:";
    // snprintf cuts the text at 95 bytes, and each Korean syllable takes three in UTF-8, so longer
    // wording needs a larger buffer.
    char figure[96];
    for (const auto& t : fairness.tests) {
        if (t.state != FairnessState::Departs) continue;
        // Names must match those set in judgeFairness. The first two departures are fractions
        // shown as points, 0.043 as +4.3; the last is already in hands.
        if (t.name == "shares")
            std::snprintf(figure, sizeof figure, " 뱅커 비율이 공정한 슈보다 %+.1f%%p", t.departure * 100);
        else if (t.name == "runs")
            std::snprintf(figure, sizeof figure, " 같은 쪽이 이어질 비율이 독립일 때보다 %+.1f%%p", t.departure * 100);
        else
            std::snprintf(figure, sizeof figure, " 슈별 최장 연속이 공정한 슈보다 평균 %+.1f게임", t.departure);
        line += figure;
    }
    return line;
}

} // namespace orvane::stats
