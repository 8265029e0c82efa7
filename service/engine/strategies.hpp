#pragma once

#include "index_gp.hpp"
#include "models.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::engine {

// A recipe reads the first m outcomes (1.0 Player, 0.0 Banker) and gives the probability that
// outcome m is Player, or none. The logistic strategy has none: only PrefixEvaluator trains it, from
// starting weights seeded by the prefix, so that every computation of a turn gives the same number.
using Recipe = std::optional<double> (*)(std::size_t m, const std::vector<double>& outcomes);

struct Strategy {
    std::string_view key;         // used inside the service only
    std::string_view displayName; // what the client sees
    Recipe recipe; // null for the logistic strategy
};

std::optional<double> polynomialRecipe(std::size_t m, const std::vector<double>& outcomes);
std::optional<double> fourierRecipe(std::size_t m, const std::vector<double>& outcomes);
std::optional<double> hmmRecipe(std::size_t m, const std::vector<double>& outcomes);
std::optional<double> splineRecipe(std::size_t m, const std::vector<double>& outcomes);
std::optional<double> gaussianProcessRecipe(std::size_t m, const std::vector<double>& outcomes);

inline constexpr std::string_view splineName = "스플라인 보간";
inline constexpr std::string_view gaussianProcessName = "가우시안 프로세스";

// In answer order: the order of the next-hand predictions and of every scored turn's records.
inline constexpr std::array<Strategy, 6> strategies{{
    {"Polynomial3", "3차 다항 회귀", polynomialRecipe},
    {"Logistic", "로지스틱 회귀", nullptr},
    {"Fourier", "푸리에 급수", fourierRecipe},
    {"HMM", "마르코프 모델", hmmRecipe},
    {"Spline", splineName, splineRecipe},
    {"GaussianProcess", gaussianProcessName, gaussianProcessRecipe},
}};

struct LogisticFeatures {
    RowMatrix X;                                     // one row per i in [window, size): data[i−window..i−1]
    std::vector<double> targets;                     // data[i] for each row
    std::optional<std::vector<double>> nextFeatures; // the last `window` values, when size > window
};

LogisticFeatures createLogisticFeatures(const std::vector<double>& data, std::size_t window);

// The seed of the logistic model's starting weights for the hand after the first `prefix` outcomes.
std::uint64_t logisticSeed(const std::vector<double>& outcomes, std::size_t prefix);

// The knots of the spline strategy for m outcomes: 10, 20, ... below m − 10, none when m ≤ 20.
std::vector<double> splineKnots(std::size_t m);

// Evaluates every strategy on prefixes of one outcome sequence, as the walk-forward scoring does
// prefix after prefix. The Gaussian-process strategy reuses its kernel factor between prefixes
// unless asked to invert the kernel matrix per prefix (kept to measure against). The logistic
// strategy trains, at its first request for a prefix, the models of every longer prefix as well,
// side by side, since the walk-forward asks for all of them next. The starting weights of a prefix's
// model are drawn from a generator seeded by the prefix's hands (the shoe so far and the turn), so a
// prediction computed again, by any computation or program, gives the same number.
//
// Every value of a prefix depends on that prefix's outcomes alone, so an evaluator that is extended
// by the hands that followed keeps what it has computed: a new hand then costs one turn.
class PrefixEvaluator {
public:
    enum class GaussianProcessMethod { GrowingFactor, InversePerPrefix };

    explicit PrefixEvaluator(const std::vector<double>& outcomes,
                             GaussianProcessMethod method = GaussianProcessMethod::GrowingFactor);
    // The Gaussian process holds on to outcomes_.
    PrefixEvaluator(const PrefixEvaluator&) = delete;
    PrefixEvaluator& operator=(const PrefixEvaluator&) = delete;

    std::optional<double> evaluate(const Strategy& strategy, std::size_t m);

    // Appends the hands of `outcomes` beyond the ones evaluated so far, when those are its beginning;
    // false, and nothing changed, when they are not.
    bool extendTo(const std::vector<double>& outcomes);

    const std::vector<double>& outcomes() const { return outcomes_; }
    GaussianProcessMethod method() const { return method_; }

private:
    double logistic(std::size_t m);

    std::vector<double> outcomes_;
    GaussianProcessMethod method_;
    IndexGaussianProcess gp_;
    std::optional<LogisticFeatures> features_; // of the whole sequence; a prefix uses its first rows
    std::map<std::size_t, double> logistic_;   // by prefix length
};

} // namespace orvane::engine
