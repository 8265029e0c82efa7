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

// log Φ(x), kept finite far into the lower tail.
double logNormalCdf(double x) {
    if (x > -30) return std::log(0.5 * std::erfc(-x / std::numbers::sqrt2));
    return -x * x / 2 - std::log(-x * std::sqrt(2 * std::numbers::pi));
}

// log of the mixture of exp(λ·lead − λ²·differing/2) over λ ≥ 0 weighed as a normal law of centre μ
// and precision ρ cut at 0: a supermartingale in the differing turns for ±1 steps that lean to
// neither side or against the tested one. Completing the square in λ gives the closed form.
double logMixture(double lead, double differing) {
    const double mu = verdictMixtureCentre;
    const double rho = verdictMixturePrecision;
    const double v = differing + rho;
    const double centred = lead + rho * mu;
    return 0.5 * std::log(rho / v) + centred * centred / (2 * v) - rho * mu * mu / 2 +
           logNormalCdf(centred / std::sqrt(v)) - logNormalCdf(mu * std::sqrt(rho));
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
    const double target = -std::log(std::min(sideErrorRate, 1.0));
    // The log-mixture rises with the lead; bisection keeps the end where it is at or above the
    // target, so the boundary returned is never below the true one.
    double below = 0;
    double above = std::sqrt(m + verdictMixturePrecision);
    while (logMixture(above, m) < target)
        above *= 2;
    while (above - below > 1e-9 * above) {
        const double mid = below + (above - below) / 2;
        (logMixture(mid, m) < target ? below : above) = mid;
    }
    return above;
}

VersusBanker judgeAgainstBanker(const PairedCounts& c, SideErrorRates rates) {
    VersusBanker v;
    if (c.turns == 0) return v;
    const double n = static_cast<double>(c.turns);
    const double differing = static_cast<double>(c.onlyRecordHit + c.onlyBankerHit);
    const double lead = static_cast<double>(c.onlyRecordHit) - static_cast<double>(c.onlyBankerHit);
    v.judged = true;
    v.difference = lead / n;
    // On the turns it differed on, the record can lead Banker by at most all of them.
    const auto boundary = [&](double rate) {
        return std::min(verdictBoundary(c.onlyRecordHit + c.onlyBankerHit, rate), 2 * differing);
    };
    const double betterBoundary = boundary(rates.better);
    const double worseBoundary = boundary(rates.worse);
    v.low = std::max(-differing, lead - betterBoundary) / n;
    v.high = std::min(differing, lead + worseBoundary) / n;
    if (c.turns < minimumVerdictTurns || c.onlyRecordHit + c.onlyBankerHit < minimumDifferingTurns ||
        !(rates.better > 0 || rates.worse > 0))
        return v;
    v.verdict = lead > betterBoundary   ? Verdict::Better
                : lead < -worseBoundary ? Verdict::Worse
                                        : Verdict::NoEdge;
    return v;
}

} // namespace orvane::stats
