/*
 * Turns lists of samples into design or kernel matrices, hands them to the solvers in linalg and
 * copies the solution back into plain lists. The evaluators rebuild the basis their fit used, term
 * by term in the same order, so the two must change together. The spline runs the polynomial fit
 * on each interval, so a failed solve there still leaves a segment, with zero coefficients. The
 * Gaussian process works in two steps: an inverse from the abscissas alone, then a prediction that
 * brings in the targets.
 */
#include "models.hpp"

#include "base/log.hpp"
#include "linalg.hpp"

#include <cmath>

namespace orvane::engine {

namespace {

constexpr double twoPi = 6.283185307179586;

linalg::Vector toVector(const std::vector<double>& v) {
    return Eigen::Map<const linalg::Vector>(v.data(), static_cast<Eigen::Index>(v.size()));
}

std::vector<double> toList(const linalg::Vector& v) {
    return std::vector<double>(v.data(), v.data() + v.size());
}

} // namespace

std::vector<double> fitPolynomial(const std::vector<double>& x, const std::vector<double>& y, int degree) {
    const auto rows = static_cast<Eigen::Index>(x.size());
    // With fewer points than degree + 1 the solver refuses the matrix and the zeros below are
    // returned; with exactly that many the system is square and goes through LU.
    linalg::Matrix X(rows, degree + 1);
    // Powers by repeated products: exact, as pow is, for the whole-number abscissas the strategies
    // fit, and without a call per entry.
    for (Eigen::Index i = 0; i < rows; ++i) {
        const double xi = x[static_cast<std::size_t>(i)];
        double power = 1;
        for (int j = 0; j <= degree; ++j, power *= xi)
            X(i, j) = power;
    }
    auto c = linalg::solveLeastSquares(X, toVector(y));
    if (!c) {
        log::printf("Polynomial fit error: %v", c.error());
        return std::vector<double>(static_cast<std::size_t>(degree) + 1, 0.0);
    }
    return toList(*c);
}

double evalPolynomial(const std::vector<double>& coefficients, double x) {
    double sum = 0, power = 1;
    for (std::size_t i = 0; i < coefficients.size(); ++i, power *= x)
        sum += coefficients[i] * power;
    return sum;
}

std::vector<double> fitFourierSeries(const std::vector<double>& x, const std::vector<double>& y, int nTerms,
                                     double period) {
    const auto rows = static_cast<Eigen::Index>(x.size());
    // Harmonic j takes columns 2j − 1 (cosine) and 2j (sine) after the constant: nTerms = 2 gives
    // 5 columns, with the second harmonic in 3 and 4.
    linalg::Matrix X(rows, 2 * nTerms + 1);
    for (Eigen::Index i = 0; i < rows; ++i) {
        const double xi = x[static_cast<std::size_t>(i)];
        X(i, 0) = 1.0;
        for (int j = 1; j <= nTerms; ++j) {
            const double omega = j * twoPi / period;
            X(i, 2 * j - 1) = std::cos(xi * omega);
            X(i, 2 * j) = std::sin(xi * omega);
        }
    }
    const linalg::Vector target = toVector(y);
    auto c = linalg::solveQR(X, target);
    if (c) return toList(*c);
    log::printf("Fourier fit error, falling back to basic solve: %v", c.error());
    // For a square matrix this retries with LU; any other shape reaches the same QR solve again
    // and fails the same way.
    c = linalg::solveLeastSquares(X, target);
    if (c) return toList(*c);
    log::printf("Fourier fit backup solve error: %v", c.error());
    return std::vector<double>(2 * static_cast<std::size_t>(nTerms) + 1, 0.0);
}

double evalFourierSeries(const std::vector<double>& coefficients, double t, double period) {
    if (coefficients.empty()) return 0;
    // Undoes the 2 · nTerms + 1 layout: five coefficients give (5 − 1) / 2 = 2 harmonics.
    const std::size_t terms = (coefficients.size() - 1) / 2;
    double value = coefficients[0];
    for (std::size_t j = 1; j <= terms; ++j) {
        const double angle = static_cast<double>(j) * twoPi / period * t;
        value += coefficients[2 * j - 1] * std::cos(angle) + coefficients[2 * j] * std::sin(angle);
    }
    return value;
}

HMM newHMM(std::int64_t nStates, std::int64_t nObs) {
    const auto states = static_cast<std::size_t>(nStates);
    const auto symbols = static_cast<std::size_t>(nObs);
    HMM hmm;
    hmm.nStates = nStates;
    hmm.nObs = nObs;
    hmm.pi.assign(states, 1.0 / static_cast<double>(nStates));
    hmm.trans.assign(states, std::vector<double>(states, 1.0 / static_cast<double>(nStates)));
    hmm.emit.assign(states, std::vector<double>(symbols, 1.0 / static_cast<double>(nObs)));
    return hmm;
}

void HMM::train(const std::vector<int>& obs, int maxIter) {
    // An empty sequence would turn every share into 0 / 0.
    if (obs.empty() || maxIter <= 0) return;
    // Every pass would set the same shares, so they are counted once.
    std::vector<double> counts(static_cast<std::size_t>(nObs), 0.0);
    // Symbols outside 0..nObs − 1 are not counted but stay in the divisor: {1, 0, 5} with two
    // symbols gives shares of 1/3 and 1/3.
    for (int symbol : obs)
        if (symbol >= 0 && symbol < nObs) counts[static_cast<std::size_t>(symbol)] += 1;
    for (auto& row : emit)
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k] = counts[k] / static_cast<double>(obs.size());
}

double HMM::predict() const {
    // Needs at least one state and two symbols.
    return emit[0][1];
}

Spline fitSpline(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& knots) {
    std::vector<double> bounds;
    bounds.reserve(knots.size() + 2);
    // The outer bounds are the first and last x, so x must be non-empty and ascending, with the
    // knots ascending between them.
    bounds.push_back(x.front());
    bounds.insert(bounds.end(), knots.begin(), knots.end());
    bounds.push_back(x.back());

    Spline segments;
    segments.reserve(knots.size() + 1);
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const double start = bounds[i], end = bounds[i + 1];
        xs.clear();
        ys.clear();
        for (std::size_t p = 0; p < x.size(); ++p) {
            // Later intervals are open at their start, so a point on a knot is fitted once: with a
            // knot at 10, x = 10 belongs to the interval ending there.
            const bool afterStart = i == 0 ? x[p] >= start : x[p] > start;
            if (afterStart && x[p] <= end) {
                xs.push_back(x[p]);
                ys.push_back(y[p]);
            }
        }
        if (xs.size() >= 3)
            segments.push_back(SplineSegment{fitPolynomial(xs, ys, 2), start, end});
        else
            segments.push_back(std::nullopt);
    }
    return segments;
}

double evalSpline(const Spline& segments, double t) {
    for (const auto& segment : segments)
        if (segment && segment->start <= t && t <= segment->end) return evalPolynomial(segment->coefficients, t);
    const auto& last = segments.back();
    // Reached when t lies outside the bounds or only in an interval without a segment. The list
    // must not be empty; fitSpline gives at least one entry.
    return last ? evalPolynomial(last->coefficients, t) : 0.5;
}

double gaussianKernel(double a, double b, double lengthScale) {
    const double d = a - b;
    return std::exp(-(d * d) / (2 * lengthScale * lengthScale));
}

// The targets are left unnamed because the inverse depends on the abscissas alone.
std::optional<Eigen::MatrixXd> fitGaussianProcess(const std::vector<double>& x, const std::vector<double>&,
                                                  double lengthScale, double noise) {
    const auto m = static_cast<Eigen::Index>(x.size());
    linalg::Matrix K(m, m);
    // Noise goes on by index, not by equal abscissas, so two points at the same x still differ on
    // the diagonal when noise is positive.
    for (Eigen::Index i = 0; i < m; ++i)
        for (Eigen::Index j = 0; j < m; ++j)
            K(i, j) = gaussianKernel(x[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(j)], lengthScale) +
                      (i == j ? noise : 0.0);
    auto inv = linalg::inverse(K);
    if (!inv) {
        log::printf("GP inverse error: %v", inv.error());
        return std::nullopt;
    }
    return std::move(*inv);
}

double predictGaussianProcess(const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<double>& xNew, const Eigen::MatrixXd& KInv, double lengthScale) {
    // KInv must come from the same x, in the same order, and the same lengthScale; y needs one
    // target per point.
    const auto m = static_cast<Eigen::Index>(x.size());
    Eigen::RowVectorXd kStar(m);
    for (Eigen::Index i = 0; i < m; ++i)
        kStar(i) = gaussianKernel(x[static_cast<std::size_t>(i)], xNew[0], lengthScale);
    Eigen::RowVectorXd weights = kStar * KInv;
    return weights.transpose().dot(toVector(y));
}

} // namespace orvane::engine
