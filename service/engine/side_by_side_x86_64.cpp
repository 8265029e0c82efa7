#include "side_by_side.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include <immintrin.h>

// x86-64: eight trainings in AVX2 vectors of four, with glibc's AVX2 vector exp (libmvec), on
// processors that have AVX2.
namespace orvane::engine::side_by_side {

namespace {

// Four numbers a call, within four units in the last place; a lane's value does not depend on the
// others.
extern "C" __attribute__((target("avx2"))) __m256d _ZGVdN4v_exp(__m256d);

__attribute__((target("avx2"))) inline __m256d sigmoid4(__m256d z) {
    const __m256d one = _mm256_set1_pd(1.0);
    return _mm256_div_pd(one, _mm256_add_pd(one, _ZGVdN4v_exp(_mm256_sub_pd(_mm256_setzero_pd(), z))));
}

} // namespace

bool available() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

__attribute__((target("avx2"))) double sigmoid(double z) {
    return _mm256_cvtsd_f64(sigmoid4(_mm256_set1_pd(z)));
}

// The same steps with five features, eight trainings side by side in vectors of four, on processors
// with AVX2. Every lane does, operation for operation, what one training does alone (a product, then
// a sum: no fused multiply-add, which would round differently), and sigmoid takes exp from the same
// vector routine, so no lane's numbers differ from a lone training's.
__attribute__((target("avx2"))) void train(const RowMatrix& X, const std::vector<double>& y,
                                           std::vector<LogisticTraining>& jobs, double lr, int epochs, double lambda) {
    // Two vectors of four: more lanes spill the weights out of the sixteen registers (three groups
    // cost 4 % more time, four 10 %, six 20 %), fewer leave the exp's latency exposed (one: 22 %).
    constexpr int groups = 2, width = 4 * groups;
    // Where an idle lane steps: zero features and a zero target, and nothing reads what it gets.
    static_assert(features == 5, "the row loads below take the first four features at once");
    static constexpr std::array<double, features + 1> nothing{};
    alignas(32) double w[features][width] = {};
    alignas(32) double b[width] = {};
    // Each lane's training, its current row (features and target), how far those move a step (not at
    // all for an idle lane), and its place in the rows and epochs.
    std::array<LogisticTraining*, width> job{};
    std::array<const double*, width> at{}, target{};
    std::array<std::ptrdiff_t, width> atStep{}, targetStep{};
    std::array<std::size_t, width> row{}, rows{};
    std::array<int, width> epoch{};

    std::size_t nextJob = 0;
    auto startNext = [&](int l) {
        job[l] = nullptr;
        at[l] = nothing.data();
        target[l] = nothing.data();
        atStep[l] = targetStep[l] = 0;
        row[l] = rows[l] = 0;
        epoch[l] = 0;
        while (nextJob < jobs.size()) {
            // Longest first (the walk-forward lists them shortest first): short ones then fill
            // the lanes the long ones leave, instead of a few long ones finishing alone.
            LogisticTraining& next = jobs[jobs.size() - 1 - nextJob++];
            if (next.rows == 0 || epochs <= 0) continue; // no step: the weights stay as they started
            job[l] = &next;
            at[l] = X.data();
            target[l] = y.data();
            atStep[l] = static_cast<std::ptrdiff_t>(features);
            targetStep[l] = 1;
            rows[l] = next.rows;
            for (std::size_t j = 0; j < features; ++j)
                w[j][l] = next.weights[j];
            b[l] = next.weights[features];
            return;
        }
    };

    int active = 0;
    for (int l = 0; l < width; ++l) {
        startNext(l);
        if (job[l]) ++active;
    }
    const __m256d rate = _mm256_set1_pd(lr), decay = _mm256_set1_pd(lambda);
    while (active > 0) {
        // Steps until the first lane reaches the end of its rows: until then no lane needs looking at.
        std::size_t run = SIZE_MAX;
        for (int l = 0; l < width; ++l)
            if (job[l]) run = std::min(run, rows[l] - row[l]);
        for (std::size_t k = 0; k < run; ++k) {
            for (int g = 0; g < groups; ++g) {
                const double* const* a = at.data() + 4 * g;
                const double* const* t = target.data() + 4 * g;
                // The four lanes' rows, turned into one vector per feature: the first four features
                // by a 4x4 transpose of whole-row loads, the fifth one by one.
                __m256d x[features];
                const __m256d r0 = _mm256_loadu_pd(a[0]), r1 = _mm256_loadu_pd(a[1]);
                const __m256d r2 = _mm256_loadu_pd(a[2]), r3 = _mm256_loadu_pd(a[3]);
                const __m256d lo01 = _mm256_unpacklo_pd(r0, r1), hi01 = _mm256_unpackhi_pd(r0, r1);
                const __m256d lo23 = _mm256_unpacklo_pd(r2, r3), hi23 = _mm256_unpackhi_pd(r2, r3);
                x[0] = _mm256_permute2f128_pd(lo01, lo23, 0x20);
                x[1] = _mm256_permute2f128_pd(hi01, hi23, 0x20);
                x[2] = _mm256_permute2f128_pd(lo01, lo23, 0x31);
                x[3] = _mm256_permute2f128_pd(hi01, hi23, 0x31);
                x[4] = _mm256_set_pd(a[3][4], a[2][4], a[1][4], a[0][4]);
                const __m256d goal = _mm256_set_pd(*t[3], *t[2], *t[1], *t[0]);
                __m256d wg[features];
#pragma GCC unroll 8
                for (std::size_t j = 0; j < features; ++j)
                    wg[j] = _mm256_load_pd(&w[j][4 * g]);
                __m256d z = _mm256_load_pd(&b[4 * g]);
#pragma GCC unroll 8
                for (std::size_t j = 0; j < features; ++j)
                    z = _mm256_add_pd(z, _mm256_mul_pd(x[j], wg[j]));
                const __m256d error = _mm256_sub_pd(goal, sigmoid4(z));
#pragma GCC unroll 8
                for (std::size_t j = 0; j < features; ++j) {
                    const __m256d step = _mm256_sub_pd(_mm256_mul_pd(x[j], error), _mm256_mul_pd(decay, wg[j]));
                    _mm256_store_pd(&w[j][4 * g], _mm256_add_pd(wg[j], _mm256_mul_pd(rate, step)));
                }
                _mm256_store_pd(&b[4 * g], _mm256_add_pd(_mm256_load_pd(&b[4 * g]), _mm256_mul_pd(rate, error)));
            }
            for (int l = 0; l < width; ++l) {
                at[l] += atStep[l];
                target[l] += targetStep[l];
            }
        }
        for (int l = 0; l < width; ++l) {
            if (!job[l]) continue;
            row[l] += run;
            if (row[l] < rows[l]) continue;
            row[l] = 0;
            at[l] = X.data();
            target[l] = y.data();
            if (++epoch[l] < epochs) continue;
            for (std::size_t j = 0; j < features; ++j)
                job[l]->weights[j] = w[j][l];
            job[l]->weights[features] = b[l];
            startNext(l);
            if (!job[l]) --active;
        }
    }
}

} // namespace orvane::engine::side_by_side
