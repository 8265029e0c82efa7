#include "models.hpp"
#include "side_by_side.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace orvane::engine {

namespace {

// Enough independent trainings to hide the latency of one step (a dot product, exp, a division).
constexpr std::size_t lanes = 8;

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

} // namespace

double sigmoid(double z) {
    // Where the trainings run side by side, exp comes from their vector routine, so that a lone
    // training and theirs agree exactly.
    if (side_by_side::available()) return side_by_side::sigmoid(z);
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
    if (X.cols() == side_by_side::features && side_by_side::available())
        side_by_side::train(X, y, jobs, lr, epochs, lambda);
    else if (X.cols() == 5)
        trainInterleaved<5>(X, y, jobs, lr, epochs, lambda);
    else
        trainInterleaved<0>(X, y, jobs, lr, epochs, lambda);
}

double predictLogisticRegression(const std::vector<double>& features, const std::vector<double>& weights) {
    double z = weights.back();
    for (std::size_t i = 0; i < features.size(); ++i)
        z += features[i] * weights[i];
    return sigmoid(z);
}

} // namespace orvane::engine
