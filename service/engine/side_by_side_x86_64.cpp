#include "side_by_side.hpp"

#include <array>

#include <immintrin.h>

// x86-64: sixteen trainings in AVX2 vectors of four, with glibc's AVX2 vector exp (libmvec), on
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

// The same steps with five features, sixteen trainings side by side in vectors of four, on processors
// with AVX2. Every lane does, operation for operation, what one training does alone (a product, then
// a sum: no fused multiply-add, which would round differently), and sigmoid takes exp from the same
// vector routine, so no lane's numbers differ from a lone training's.
__attribute__((target("avx2"))) void train(const RowMatrix& X, const std::vector<double>& y,
                                           std::vector<LogisticTraining>& jobs, double lr, int epochs, double lambda) {
    constexpr int groups = 4, width = 4 * groups;
    struct Lane {
        LogisticTraining* job = nullptr;
        const double* at = nullptr; // the lane's current row
        const double* target = nullptr;
        std::size_t row = 0;
        std::size_t rows = 0;
        int epoch = 0;
    };
    // Where an idle lane steps: zero features and a zero target, and nothing reads what it gets.
    static constexpr std::array<double, features + 1> nothing{};
    alignas(32) double w[features][width] = {};
    alignas(32) double b[width] = {};
    std::array<Lane, width> lane{};

    std::size_t nextJob = 0;
    auto startNext = [&](int l) {
        Lane& t = lane[static_cast<std::size_t>(l)];
        t = Lane{nullptr, nothing.data(), nothing.data(), 0, 0, 0};
        while (nextJob < jobs.size()) {
            // Longest first (the walk-forward lists them shortest first): short ones then fill
            // the lanes the long ones leave, instead of a few long ones finishing alone.
            LogisticTraining& job = jobs[jobs.size() - 1 - nextJob++];
            if (job.rows == 0 || epochs <= 0) continue; // no step: the weights stay as they started
            t = Lane{&job, X.data(), y.data(), 0, job.rows, 0};
            for (std::size_t j = 0; j < features; ++j)
                w[j][l] = job.weights[j];
            b[l] = job.weights[features];
            return;
        }
    };

    int active = 0;
    for (int l = 0; l < width; ++l) {
        startNext(l);
        if (lane[static_cast<std::size_t>(l)].job) ++active;
    }
    const __m256d rate = _mm256_set1_pd(lr), decay = _mm256_set1_pd(lambda);
    while (active > 0) {
        for (int g = 0; g < groups; ++g) {
            const Lane* q = lane.data() + 4 * g;
            __m256d x[features];
            for (std::size_t j = 0; j < features; ++j)
                x[j] = _mm256_set_pd(q[3].at[j], q[2].at[j], q[1].at[j], q[0].at[j]);
            const __m256d target = _mm256_set_pd(*q[3].target, *q[2].target, *q[1].target, *q[0].target);
            __m256d wg[features];
            for (std::size_t j = 0; j < features; ++j)
                wg[j] = _mm256_load_pd(&w[j][4 * g]);
            __m256d z = _mm256_load_pd(&b[4 * g]);
            for (std::size_t j = 0; j < features; ++j)
                z = _mm256_add_pd(z, _mm256_mul_pd(x[j], wg[j]));
            const __m256d error = _mm256_sub_pd(target, sigmoid4(z));
            for (std::size_t j = 0; j < features; ++j) {
                const __m256d step = _mm256_sub_pd(_mm256_mul_pd(x[j], error), _mm256_mul_pd(decay, wg[j]));
                _mm256_store_pd(&w[j][4 * g], _mm256_add_pd(wg[j], _mm256_mul_pd(rate, step)));
            }
            _mm256_store_pd(&b[4 * g], _mm256_add_pd(_mm256_load_pd(&b[4 * g]), _mm256_mul_pd(rate, error)));
        }
        for (int l = 0; l < width; ++l) {
            Lane& t = lane[static_cast<std::size_t>(l)];
            if (!t.job) continue;
            t.at += features;
            ++t.target;
            if (++t.row < t.rows) continue;
            t.row = 0;
            t.at = X.data();
            t.target = y.data();
            if (++t.epoch < epochs) continue;
            for (std::size_t j = 0; j < features; ++j)
                t.job->weights[j] = w[j][l];
            t.job->weights[features] = b[l];
            startNext(l);
            if (!t.job) --active;
        }
    }
}

} // namespace orvane::engine::side_by_side
