#include "models.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include <immintrin.h>

namespace orvane::engine {

namespace {

// Enough independent trainings to hide the latency of one step (a dot product, exp, a division).
constexpr std::size_t lanes = 8;

// The C library's vector exp for AVX2 (libmvec): four numbers a call, within four units in the last
// place. A lane's value does not depend on its neighbours.
extern "C" __m256d _ZGVdN4v_exp(__m256d);

__attribute__((target("avx2"))) inline __m256d vectorSigmoid4(__m256d z) {
    const __m256d one = _mm256_set1_pd(1.0);
    return _mm256_div_pd(one, _mm256_add_pd(one, _ZGVdN4v_exp(_mm256_sub_pd(_mm256_setzero_pd(), z))));
}

__attribute__((target("avx2"))) double vectorSigmoid1(double z) {
    return _mm256_cvtsd_f64(vectorSigmoid4(_mm256_set1_pd(z)));
}

bool sideBySide() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// K is the feature count when known at compile time (the strategy's window), else 0. Each lane keeps
// its weights locally while it trains, which lets the compiler keep them out of memory.
template <std::size_t K>
void trainInterleaved(const RowMatrix& X, const std::vector<double>& y, std::vector<LogisticTraining>& jobs, double lr,
                      int epochs, double lambda) {
    const std::size_t k = K > 0 ? K : static_cast<std::size_t>(X.cols());
    struct Lane {
        LogisticTraining* job = nullptr;
        std::conditional_t<(K > 0), std::array<double, K>, std::vector<double>> w{};
        double b = 0;
        std::size_t row = 0;
        std::size_t rows = 0;
        int epoch = 0;
    };
    std::size_t nextJob = 0;
    auto startNext = [&](Lane& lane) {
        lane.job = nullptr;
        while (nextJob < jobs.size()) {
            LogisticTraining& job = jobs[nextJob++];
            if (job.rows == 0 || epochs <= 0) continue; // no step: the weights stay as they started
            lane.job = &job;
            if constexpr (K == 0) lane.w.resize(k);
            std::copy(job.weights.begin(), job.weights.begin() + static_cast<std::ptrdiff_t>(k), lane.w.begin());
            lane.b = job.weights[k];
            lane.row = 0;
            lane.rows = job.rows;
            lane.epoch = 0;
            return;
        }
    };

    std::array<Lane, lanes> lane;
    std::size_t active = 0;
    for (auto& l : lane) {
        startNext(l);
        if (l.job) ++active;
    }
    while (active > 0) {
        for (auto& l : lane) {
            if (!l.job) continue;
            const double* row = X.data() + l.row * k;
            double z = l.b;
            for (std::size_t j = 0; j < k; ++j)
                z += row[j] * l.w[j];
            const double error = y[l.row] - sigmoid(z);
            for (std::size_t j = 0; j < k; ++j)
                l.w[j] += lr * (row[j] * error - lambda * l.w[j]);
            l.b += lr * error;
            if (++l.row < l.rows) continue;
            l.row = 0;
            if (++l.epoch < epochs) continue;
            std::copy(l.w.begin(), l.w.begin() + static_cast<std::ptrdiff_t>(k), l.job->weights.begin());
            l.job->weights[k] = l.b;
            startNext(l);
            if (!l.job) --active;
        }
    }
}

// The same steps with five features, sixteen trainings side by side in vectors of four, on processors
// with AVX2. Every lane does, operation for operation, what one training does alone (a product, then
// a sum: no fused multiply-add, which would round differently), and sigmoid takes exp from the same
// vector routine, so no lane's numbers differ from a lone training's.
constexpr std::size_t features = 5;

__attribute__((target("avx2"))) void trainSideBySide(const RowMatrix& X, const std::vector<double>& y,
                                                     std::vector<LogisticTraining>& jobs, double lr, int epochs,
                                                     double lambda) {
    constexpr int groups = 4, width = 4 * groups;
    struct Lane {
        LogisticTraining* job = nullptr;
        const double* features = nullptr; // the lane's current row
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
                x[j] = _mm256_set_pd(q[3].features[j], q[2].features[j], q[1].features[j], q[0].features[j]);
            const __m256d target = _mm256_set_pd(*q[3].target, *q[2].target, *q[1].target, *q[0].target);
            __m256d wg[features];
            for (std::size_t j = 0; j < features; ++j)
                wg[j] = _mm256_load_pd(&w[j][4 * g]);
            __m256d z = _mm256_load_pd(&b[4 * g]);
            for (std::size_t j = 0; j < features; ++j)
                z = _mm256_add_pd(z, _mm256_mul_pd(x[j], wg[j]));
            const __m256d error = _mm256_sub_pd(target, vectorSigmoid4(z));
            for (std::size_t j = 0; j < features; ++j) {
                const __m256d step = _mm256_sub_pd(_mm256_mul_pd(x[j], error), _mm256_mul_pd(decay, wg[j]));
                _mm256_store_pd(&w[j][4 * g], _mm256_add_pd(wg[j], _mm256_mul_pd(rate, step)));
            }
            _mm256_store_pd(&b[4 * g], _mm256_add_pd(_mm256_load_pd(&b[4 * g]), _mm256_mul_pd(rate, error)));
        }
        for (int l = 0; l < width; ++l) {
            Lane& t = lane[static_cast<std::size_t>(l)];
            if (!t.job) continue;
            t.features += features;
            ++t.target;
            if (++t.row < t.rows) continue;
            t.row = 0;
            t.features = X.data();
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

} // namespace

double sigmoid(double z) {
    // Where the trainings run side by side, exp comes from their vector routine, so that a lone
    // training and theirs agree exactly.
    if (sideBySide()) return vectorSigmoid1(z);
    return 1.0 / (1.0 + std::exp(-z));
}

std::vector<double> startingLogisticWeights(std::size_t k, const NormalDraws& draws) {
    std::vector<double> weights(k + 1, 0.0);
    if (k == 0) return weights;
    draws(std::span(weights.data(), k));
    const double scale = std::sqrt(2.0 / static_cast<double>(k));
    for (std::size_t j = 0; j < k; ++j)
        weights[j] *= scale;
    return weights;
}

void trainLogisticRegressions(const RowMatrix& X, const std::vector<double>& y, std::vector<LogisticTraining>& jobs,
                              double lr, int epochs, double lambda) {
    if (X.cols() == features && sideBySide())
        trainSideBySide(X, y, jobs, lr, epochs, lambda);
    else if (X.cols() == 5)
        trainInterleaved<5>(X, y, jobs, lr, epochs, lambda);
    else
        trainInterleaved<0>(X, y, jobs, lr, epochs, lambda);
}

std::vector<double> trainLogisticRegression(const RowMatrix& X, const std::vector<double>& y, double lr, int epochs,
                                            double lambda) {
    std::vector<LogisticTraining> job{
        {static_cast<std::size_t>(X.rows()), startingLogisticWeights(static_cast<std::size_t>(X.cols()))}};
    trainLogisticRegressions(X, y, job, lr, epochs, lambda);
    return std::move(job[0].weights);
}

double predictLogisticRegression(const std::vector<double>& features, const std::vector<double>& weights) {
    double z = weights.back();
    for (std::size_t i = 0; i < features.size(); ++i)
        z += features[i] * weights[i];
    return sigmoid(z);
}

} // namespace orvane::engine
