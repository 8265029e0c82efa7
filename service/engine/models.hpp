#pragma once

#include "normal_source.hpp"

#include <Eigen/Dense>

#include <cstdint>
#include <optional>
#include <vector>

// The numeric model families the strategies rest on. Each is a fit and an evaluation over plain
// lists of doubles; none keeps state between calls. A failed solve or inversion logs one line and
// falls back to a fixed result instead of failing the caller.
namespace orvane::engine {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Least-squares polynomial: coefficients c0..cd of ascending powers; all zeros when the solve fails.
std::vector<double> fitPolynomial(const std::vector<double>& x, const std::vector<double>& y, int degree);
double evalPolynomial(const std::vector<double>& coefficients, double x);

double sigmoid(double z);
double predictLogisticRegression(const std::vector<double>& features, const std::vector<double>& weights);

// k standard normal draws times √(2 / k), then a bias of 0.
std::vector<double> startingLogisticWeights(std::size_t k, const NormalDraws& draws);

// One logistic training on the first `rows` rows of a shared feature matrix, from `weights` (w1..wk,
// b), which it trains in place.
struct LogisticTraining {
    std::size_t rows = 0;
    std::vector<double> weights;
};

// Per-sample gradient steps, each training on its own rows from its own starting weights. Each
// gradient step waits for the one before it, so a lone training leaves the processor mostly idle;
// several are interleaved here so that their steps overlap. No training's arithmetic changes.
void trainLogisticRegressions(const RowMatrix& X, const std::vector<double>& y, std::vector<LogisticTraining>& jobs,
                              double lr, int epochs, double lambda);

// Least-squares Fourier series: a0, a1, b1, ..., aK, bK; all zeros when both solves fail.
std::vector<double> fitFourierSeries(const std::vector<double>& x, const std::vector<double>& y, int nTerms,
                                     double period);
double evalFourierSeries(const std::vector<double>& coefficients, double t, double period);

struct HMM {
    std::int64_t nStates = 0;
    std::int64_t nObs = 0;
    std::vector<double> pi;
    std::vector<std::vector<double>> trans;
    std::vector<std::vector<double>> emit;

    // Sets every state's emissions to the symbols' shares in obs; pi and trans stay as they are.
    void train(const std::vector<int>& obs, int maxIter);
    // The emission probability of symbol 1 in state 0.
    double predict() const;
};

HMM newHMM(std::int64_t nStates, std::int64_t nObs);

struct SplineSegment {
    std::vector<double> coefficients; // a quadratic, ascending powers
    double start = 0;
    double end = 0;
};

// One entry per interval between x0, the knots and the last x; an interval with fewer than three
// points has no entry.
using Spline = std::vector<std::optional<SplineSegment>>;

Spline fitSpline(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& knots);
double evalSpline(const Spline& segments, double t);

// Squared-exponential kernel between two abscissas.
double gaussianKernel(double a, double b, double lengthScale);
// The inverse of the kernel matrix (noise added on the diagonal); none when it cannot be inverted.
std::optional<Eigen::MatrixXd> fitGaussianProcess(const std::vector<double>& x, const std::vector<double>& y,
                                                  double lengthScale, double noise);
// The posterior mean k*ᵀ·K⁻¹·y at xNew[0]; not limited to [0, 1].
double predictGaussianProcess(const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<double>& xNew, const Eigen::MatrixXd& KInv, double lengthScale);

} // namespace orvane::engine
