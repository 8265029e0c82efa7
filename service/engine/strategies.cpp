/*
 * Turns a sequence of 1.0 and 0.0 outcomes into the probability that the next one is 1.0. The free
 * recipe functions fit a model to the first m outcomes, at positions 0 to m−1, and read it at
 * position m. PrefixEvaluator answers the same question for many m over its own copy of the
 * sequence and shares work between them: one Gaussian process, one feature matrix and a map of
 * finished logistic predictions. A logistic request passes from evaluate through logistic to the
 * backfill, which may split the training between two threads, and the results return to the map.
 */
#include "strategies.hpp"

#include "base/threads.hpp"

#include <algorithm>
#include <array>
#include <thread>

namespace orvane::engine {

namespace {

// This length scale and the noise serve both gaussianProcessRecipe and the evaluator's gp_; the
// two must use the same values or the two Gaussian-process methods would stop agreeing.
constexpr double gpLengthScale = 10;
constexpr double gpNoise = 0.1;
constexpr std::size_t logisticWindow = 5;
constexpr double logisticRate = 0.001;
constexpr int logisticEpochs = 50;
constexpr double logisticLambda = 0.01;

double clamp01(double v) {
    return std::max(0.0, std::min(1.0, v));
}

std::vector<double> indices(std::size_t m) {
    std::vector<double> x(m);
    for (std::size_t i = 0; i < m; ++i)
        x[i] = static_cast<double>(i);
    return x;
}

std::vector<double> prefix(const std::vector<double>& outcomes, std::size_t m) {
    // m must not be larger than outcomes.size(), because the end iterator is computed without a
    // check.
    return std::vector<double>(outcomes.begin(), outcomes.begin() + static_cast<std::ptrdiff_t>(m));
}

} // namespace

std::uint64_t logisticSeed(const std::vector<double>& outcomes, std::size_t prefix) {
    // FNV-1a over the hands, then the turn mixed in (splitmix64's finaliser), so that neighbouring
    // turns of one shoe get unrelated generators.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < prefix && i < outcomes.size(); ++i) {
        // Outcomes are hashed as letters, so the seed hangs on the sequence of sides and not on
        // the bit pattern of the doubles.
        h ^= outcomes[i] == 1.0 ? 'P' : 'B';
        h *= 0x100000001b3ULL;
    }
    std::uint64_t z = h + 0x9e3779b97f4a7c15ULL * (prefix + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::optional<double> polynomialRecipe(std::size_t m, const std::vector<double>& outcomes) {
    // Position m lies one step past the fitted data, where a cubic can leave the range 0 to 1,
    // hence the clamp.
    auto c = fitPolynomial(indices(m), prefix(outcomes, m), 3);
    return clamp01(evalPolynomial(c, static_cast<double>(m)));
}

std::optional<double> fourierRecipe(std::size_t m, const std::vector<double>& outcomes) {
    // The period is the prefix length itself, so position m falls on the same phase as position 0
    // and the forecast is the fitted curve's value at the start of the road.
    const auto period = static_cast<double>(m);
    auto c = fitFourierSeries(indices(m), prefix(outcomes, m), 1, period);
    return clamp01(evalFourierSeries(c, period, period));
}

std::optional<double> hmmRecipe(std::size_t m, const std::vector<double>& outcomes) {
    std::vector<int> symbols(m);
    for (std::size_t i = 0; i < m; ++i)
        symbols[i] = static_cast<int>(outcomes[i]);
    HMM hmm = newHMM(2, 2);
    hmm.train(symbols, 10);
    return hmm.predict();
}

std::vector<double> splineKnots(std::size_t m) {
    std::vector<double> knots;
    // The test m > 20 comes first because m − 10 is unsigned and would wrap to a huge bound for m
    // below 10. For m = 35 the bound is 25, which gives knots 10 and 20; the last knot thus has at
    // least 11 positions from itself to the end.
    for (std::size_t k = 10; m > 20 && k < m - 10; k += 10)
        knots.push_back(static_cast<double>(k));
    return knots;
}

std::optional<double> splineRecipe(std::size_t m, const std::vector<double>& outcomes) {
    auto segments = fitSpline(indices(m), prefix(outcomes, m), splineKnots(m));
    return clamp01(evalSpline(segments, static_cast<double>(m)));
}

std::optional<double> gaussianProcessRecipe(std::size_t m, const std::vector<double>& outcomes) {
    auto x = indices(m);
    auto y = prefix(outcomes, m);
    auto KInv = fitGaussianProcess(x, y, gpLengthScale, gpNoise);
    if (!KInv) return std::nullopt;
    return clamp01(predictGaussianProcess(x, y, {static_cast<double>(m)}, *KInv, gpLengthScale));
}

// Row r reads data[r] to data[r + window] and nothing later, so the first m − window rows for a
// long sequence are exactly the rows of its prefix m. PrefixEvaluator::logistic relies on this to
// train every prefix from one matrix.
LogisticFeatures createLogisticFeatures(const std::vector<double>& data, std::size_t window) {
    LogisticFeatures f;
    const std::size_t rows = data.size() > window ? data.size() - window : 0;
    f.X.resize(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(window));
    f.targets.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t j = 0; j < window; ++j)
            f.X(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(j)) = data[r + j];
        f.targets.push_back(data[r + window]);
    }
    if (data.size() > window) f.nextFeatures.emplace(data.end() - static_cast<std::ptrdiff_t>(window), data.end());
    return f;
}

// gp_ is given the member outcomes_ and not the parameter, so it does not depend on the caller's
// list. outcomes_ is declared before gp_ and is therefore filled by the time gp_ is built.
PrefixEvaluator::PrefixEvaluator(const std::vector<double>& outcomes, GaussianProcessMethod method)
    : outcomes_(outcomes), method_(method), gp_(outcomes_, gpLengthScale, gpNoise) {}

namespace {

// Training steps above which a backfill is worth a second thread: a long road seen for the first
// time (600 hands are about nine million steps), never a shoe of the backtest, whose workers already
// keep every processor busy (80 hands are about 140,000).
constexpr std::size_t stepsWorthAThread = 2'000'000;

// The trainings are independent and each does the same arithmetic wherever it runs, so they can be
// split between two threads without changing a number: alternate jobs, so both halves get as many
// long ones.
void trainLogisticBackfill(const RowMatrix& X, const std::vector<double>& y, std::vector<LogisticTraining>& jobs) {
    std::size_t steps = 0;
    for (const auto& job : jobs)
        steps += job.rows * static_cast<std::size_t>(logisticEpochs);
    // hardware_concurrency may return 0 when the count is unknown; the work then stays on the
    // calling thread too.
    if (steps < stepsWorthAThread || std::thread::hardware_concurrency() < 2)
        return trainLogisticRegressions(X, y, jobs, logisticRate, logisticEpochs, logisticLambda);
    std::array<std::vector<LogisticTraining>, 2> halves;
    // Job i goes to half i % 2 at place i / 2, so job 5 becomes halves[1][2]. The last loop uses
    // the same rule to put the jobs back in order, which logistic needs to match them to its
    // prefixes.
    for (std::size_t i = 0; i < jobs.size(); ++i)
        halves[i % 2].push_back(std::move(jobs[i]));
    // The two threads share X and y for reading and each trains its own half. The lambda refers to
    // locals of this function, so the helper must be joined before they go away.
    auto helper = startThread(
        [&] { trainLogisticRegressions(X, y, halves[1], logisticRate, logisticEpochs, logisticLambda); });
    trainLogisticRegressions(X, y, halves[0], logisticRate, logisticEpochs, logisticLambda);
    // Without a helper thread the second half has not been trained yet, so it is done here.
    if (helper)
        helper->join();
    else
        trainLogisticRegressions(X, y, halves[1], logisticRate, logisticEpochs, logisticLambda);
    for (std::size_t i = 0; i < jobs.size(); ++i)
        jobs[i] = std::move(halves[i % 2][i / 2]);
}

} // namespace

bool PrefixEvaluator::extendTo(const std::vector<double>& outcomes) {
    // A sequence equal to the stored one passes and adds nothing; a shorter one or one that
    // differs in any stored hand is refused before anything is touched.
    if (outcomes.size() < outcomes_.size() || !std::equal(outcomes_.begin(), outcomes_.end(), outcomes.begin()))
        return false;
    const std::size_t before = outcomes_.size();
    outcomes_.insert(outcomes_.end(), outcomes.begin() + static_cast<std::ptrdiff_t>(before), outcomes.end());
    if (features_ && outcomes_.size() > before) {
        // The rows already built stay; each new hand adds the row whose target it is.
        const std::size_t oldRows = static_cast<std::size_t>(features_->X.rows());
        const std::size_t rows = outcomes_.size() > logisticWindow ? outcomes_.size() - logisticWindow : 0;
        // conservativeResize keeps the coefficients already in the matrix, which a plain resize
        // would not promise. Going from 12 to 13 hands takes 7 rows to 8, and the new row holds
        // outcomes 7 to 11 with outcome 12 as its target.
        features_->X.conservativeResize(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(logisticWindow));
        for (std::size_t r = oldRows; r < rows; ++r) {
            for (std::size_t j = 0; j < logisticWindow; ++j)
                features_->X(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(j)) = outcomes_[r + j];
            features_->targets.push_back(outcomes_[r + logisticWindow]);
        }
        if (outcomes_.size() > logisticWindow)
            features_->nextFeatures.emplace(outcomes_.end() - static_cast<std::ptrdiff_t>(logisticWindow),
                                            outcomes_.end());
    }
    return true;
}

// m must be at most outcomes_.size(): the loop stores a value for every missing prefix from m to
// the end, and the closing call then finds m in the map.
double PrefixEvaluator::logistic(std::size_t m) {
    if (auto it = logistic_.find(m); it != logistic_.end()) return it->second;
    if (!features_) features_ = createLogisticFeatures(outcomes_, logisticWindow);
    const auto rowsFor = [](std::size_t prefix) { return prefix > logisticWindow ? prefix - logisticWindow : 0; };
    std::vector<std::size_t> prefixes;
    std::vector<LogisticTraining> jobs;
    for (std::size_t prefix = m; prefix <= outcomes_.size(); ++prefix) {
        // After extendTo only the new lengths are missing, so the models already trained are not
        // trained again.
        if (logistic_.count(prefix)) continue;
        prefixes.push_back(prefix);
        // Each prefix gets its own generator, so its starting weights do not depend on which other
        // prefixes are trained in the same batch.
        SeededNormals source = seededNormals(logisticSeed(outcomes_, prefix));
        jobs.push_back({rowsFor(prefix), startingLogisticWeights(logisticWindow, [&source](std::span<double> out) {
                            drawSeededNormals(source, out);
                        })});
    }
    trainLogisticBackfill(features_->X, features_->targets, jobs);
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        const std::size_t prefix = prefixes[i];
        std::vector<double> next;
        if (prefix > logisticWindow)
            next.assign(outcomes_.begin() + static_cast<std::ptrdiff_t>(prefix - logisticWindow),
                        outcomes_.begin() + static_cast<std::ptrdiff_t>(prefix));
        logistic_[prefix] = predictLogisticRegression(next, jobs[i].weights);
    }
    return logistic(m);
}

std::optional<double> PrefixEvaluator::evaluate(const Strategy& strategy, std::size_t m) {
    // This test must come before the recipe call, since the logistic entry's recipe is null.
    if (strategy.key == "Logistic") return logistic(m);
    if (strategy.key != "GaussianProcess" || method_ == GaussianProcessMethod::InversePerPrefix)
        return strategy.recipe(m, outcomes_);
    auto mean = gp_.mean(m);
    if (!mean) return std::nullopt;
    return clamp01(*mean);
}

} // namespace orvane::engine
