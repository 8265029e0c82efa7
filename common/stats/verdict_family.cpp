/*
 * Splits one lifetime chance of a false verdict over tables and records, and judges records at the
 * level that results. A caller picks the view's rate first; it is then divided by record and
 * direction and handed to judgeAgainstBanker with the counts. Nothing is kept between calls.
 */
#include "stats/verdict_family.hpp"

#include <cmath>
#include <cstdio>

namespace orvane::stats {

double allTablesErrorRate() {
    return lifetimeErrorRate * 4 / 5;
}

double tableErrorRate(std::uint64_t rank) {
    if (rank == 0) return 0;
    // Converted before the product, so a large rank cannot overflow integer arithmetic. Rank 2
    // gets 0.01 / 6, about 0.00167.
    const double k = static_cast<double>(rank);
    return lifetimeErrorRate / 5 / (k * (k + 1));
}

SideErrorRates recordErrorRates(double viewErrorRate) {
    // With the 0.04 of all tables, a record gets about 0.00571: 0.00514 for better and 0.00057 for
    // worse.
    const double perRecord = viewErrorRate / static_cast<double>(familySize);
    return {.better = perRecord * 9 / 10, .worse = perRecord / 10};
}

std::array<VersusBanker, familySize> judgeFamily(const std::array<PairedCounts, familySize>& family,
                                                 double viewErrorRate) {
    std::array<VersusBanker, familySize> out;
    for (std::size_t r = 0; r < familySize; ++r)
        out[r] = judgeAgainstBanker(family[r], recordErrorRates(viewErrorRate));
    return out;
}

VersusBanker judgeBesideFamily(const PairedCounts& counts, double viewErrorRate) {
    return judgeAgainstBanker(counts, recordErrorRates(viewErrorRate));
}

VersusBanker baselineVersusItself(std::uint64_t turns) {
    VersusBanker v;
    if (turns == 0) return v;
    v.judged = true;
    v.low = v.high = 0;
    v.verdict = turns < minimumVerdictTurns ? Verdict::TooFew : Verdict::NoEdge;
    return v;
}

std::string verdictMeaning(double viewErrorRate) {
    // Written as a negation so that NaN also ends up here.
    if (!(viewErrorRate > 0))
        return "한 슈는 몇 %p의 차이를 가리기에 너무 짧아, 이 화면에서는 항상 뱅커와 비교한 판정을 내리지 않습니다.";
    char share[32];
    std::snprintf(share, sizeof share, "%.3g", viewErrorRate * 100);
    return std::string("'낫다'·'못하다'는 매 게임 확인해도 유효한 판정입니다: 모든 전략과 모든 화면을 통틀어 "
                       "운만으로 이런 판정이 한 번이라도 나올 확률이 평생 5% 이하이고, 이 화면의 몫은 ") +
           share + "%입니다. 다른 전략과 다른 점이 " + std::to_string(minimumDifferingTurns) +
           "판 미만이거나 " + std::to_string(minimumVerdictTurns) + "판 미만이면 '표본 부족'입니다.";
}

} // namespace orvane::stats
