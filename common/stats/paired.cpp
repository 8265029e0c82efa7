#include "stats/paired.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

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

// log of the half-normal mixture of exp(λs − λ²m/2) over λ ≥ 0, with prior precision ρ: a
// supermartingale in m for ±1 steps that lean to neither side, or lean against the tested one.
double logMixture(double lead, double spread, double differing) {
    const double v = differing + spread;
    const double upper = 0.5 * std::erfc(-lead / std::sqrt(2 * v));
    return std::log(2.0) + 0.5 * std::log(spread / v) + lead * lead / (2 * v) + std::log(upper);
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
    case Verdict::TooFew: return "tooFew";
    case Verdict::Better: return "better";
    case Verdict::Worse: return "worse";
    case Verdict::NoEdge: break;
    }
    return "noEdge";
}

double verdictBoundary(std::uint64_t differing, double sideErrorRate) {
    if (!(sideErrorRate > 0)) return std::numeric_limits<double>::infinity();
    const double m = static_cast<double>(differing);
    const double spread = verdictMixtureSpread;
    const double v = m + spread;
    const double target = -std::log(std::min(sideErrorRate, 1.0));
    // The two-sided mixture's closed-form boundary lies at or beyond the one-sided one, and the
    // log-mixture is convex and rising in the lead, so Newton's steps from there approach the root
    // from above: the boundary found is never below the true one.
    double lead = std::sqrt(v * (std::log(v / spread) + 2 * target));
    for (int i = 0; i < 60; ++i) {
        const double excess = logMixture(lead, spread, m) - target;
        const double x = lead / std::sqrt(v);
        const double upper = 0.5 * std::erfc(-x / std::sqrt(2.0));
        const double density = std::exp(-x * x / 2) / std::sqrt(2 * std::numbers::pi);
        const double slope = lead / v + density / (std::sqrt(v) * upper);
        const double step = excess / slope;
        if (!(step > 1e-10)) break;
        lead -= step;
    }
    return lead;
}

VersusBanker judgeAgainstBanker(const PairedCounts& c, double sideErrorRate) {
    VersusBanker v;
    if (c.turns == 0) return v;
    const double n = static_cast<double>(c.turns);
    const double differing = static_cast<double>(c.onlyRecordHit + c.onlyBankerHit);
    const double lead = static_cast<double>(c.onlyRecordHit) - static_cast<double>(c.onlyBankerHit);
    v.judged = true;
    v.difference = lead / n;
    // On the turns it differed on, the record can lead Banker by at most all of them.
    const double boundary = std::min(verdictBoundary(c.onlyRecordHit + c.onlyBankerHit, sideErrorRate), 2 * differing);
    v.low = std::max(-differing, lead - boundary) / n;
    v.high = std::min(differing, lead + boundary) / n;
    if (c.turns < minimumVerdictTurns || c.onlyRecordHit + c.onlyBankerHit < minimumDifferingTurns ||
        !(sideErrorRate > 0))
        return v;
    v.verdict = lead > boundary ? Verdict::Better : lead < -boundary ? Verdict::Worse : Verdict::NoEdge;
    return v;
}

} // namespace orvane::stats
