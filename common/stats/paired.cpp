#include "stats/paired.hpp"

#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace orvane::stats {

namespace {

// Tango's score statistic for the hypothesis that the difference is `delta`: the observed difference
// against delta, over its standard error with the discordant cells at their maximum-likelihood
// values under that hypothesis. Decreasing in delta.
double scoreAt(const PairedCounts& c, double delta) {
    const double n = static_cast<double>(c.turns);
    const double b = static_cast<double>(c.onlyRecordHit);
    const double d = static_cast<double>(c.onlyBankerHit);
    const double numerator = b - d - n * delta;
    const double A = 2 * n;
    const double B = -b - d + (2 * n - b + d) * delta;
    const double C = -d * delta * (1 - delta);
    const double q = (std::sqrt(std::max(0.0, B * B - 4 * A * C)) - B) / (2 * A);
    const double variance = n * (2 * q + delta * (1 - delta));
    if (numerator == 0) return 0;
    if (!(variance > 0)) return numerator > 0 ? std::numeric_limits<double>::infinity()
                                              : -std::numeric_limits<double>::infinity();
    return numerator / std::sqrt(variance);
}

// The delta in [from, to] where the decreasing score falls through `target`, by bisection.
double solve(const PairedCounts& c, double target, double from, double to) {
    for (int i = 0; i < 200 && to - from > 1e-13; ++i) {
        const double mid = from + (to - from) / 2;
        (scoreAt(c, mid) > target ? from : to) = mid;
    }
    return from + (to - from) / 2;
}

double quantileFor(double alpha) {
    return boost::math::quantile(boost::math::normal_distribution<double>(), 1 - alpha / 2);
}

} // namespace

double pairedScoreAtZero(const PairedCounts& counts) {
    const auto discordant = counts.onlyRecordHit + counts.onlyBankerHit;
    if (discordant == 0) return 0;
    return (static_cast<double>(counts.onlyRecordHit) - static_cast<double>(counts.onlyBankerHit)) /
           std::sqrt(static_cast<double>(discordant));
}

Interval pairedDifferenceInterval(const PairedCounts& counts, double z) {
    if (counts.turns == 0) return {-1, 1};
    const double observed = (static_cast<double>(counts.onlyRecordHit) - static_cast<double>(counts.onlyBankerHit)) /
                            static_cast<double>(counts.turns);
    // The score is +z at the lower bound and −z at the upper one; where it never gets there inside
    // (−1, 1) the bound is the end of the range.
    const double low = scoreAt(counts, -1 + 1e-12) <= z ? -1.0 : solve(counts, z, -1, observed);
    const double high = scoreAt(counts, 1 - 1e-12) >= -z ? 1.0 : solve(counts, -z, observed, 1);
    return {std::min(low, observed), std::max(high, observed)};
}

std::string_view verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Better: return "better";
    case Verdict::Worse: return "worse";
    case Verdict::NoEdge: break;
    }
    return "noEdge";
}

std::vector<VersusBanker> judgeAgainstBanker(std::span<const PairedCounts> family) {
    std::vector<VersusBanker> out(family.size());
    std::vector<std::size_t> eligible;
    for (std::size_t i = 0; i < family.size(); ++i)
        if (family[i].turns >= minimumVerdictTurns) eligible.push_back(i);

    // Holm: the strongest evidence first, each step tested at α / (records not yet rejected); once a
    // step is not rejected, every later record keeps that step's level.
    std::vector<double> z(family.size(), z95);
    std::stable_sort(eligible.begin(), eligible.end(), [&](std::size_t a, std::size_t b) {
        return std::fabs(pairedScoreAtZero(family[a])) > std::fabs(pairedScoreAtZero(family[b]));
    });
    const std::size_t m = eligible.size();
    bool stopped = false;
    double stoppedZ = z95;
    for (std::size_t step = 0; step < m; ++step) {
        const std::size_t record = eligible[step];
        if (stopped) {
            z[record] = stoppedZ;
            continue;
        }
        z[record] = quantileFor(familyErrorRate / static_cast<double>(m - step));
        if (!(std::fabs(pairedScoreAtZero(family[record])) > z[record])) {
            stopped = true;
            stoppedZ = z[record];
        }
    }

    for (std::size_t i = 0; i < family.size(); ++i) {
        const PairedCounts& c = family[i];
        if (c.turns == 0) continue;
        VersusBanker& v = out[i];
        v.judged = true;
        v.difference = (static_cast<double>(c.onlyRecordHit) - static_cast<double>(c.onlyBankerHit)) /
                       static_cast<double>(c.turns);
        const Interval interval = pairedDifferenceInterval(c, z[i]);
        v.low = interval.low;
        v.high = interval.high;
        if (c.turns < minimumVerdictTurns) continue;
        if (v.low > 0) v.verdict = Verdict::Better;
        else if (v.high < 0) v.verdict = Verdict::Worse;
    }
    return out;
}

} // namespace orvane::stats
