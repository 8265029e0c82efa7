#include "index_gp.hpp"

#include "base/log.hpp"
#include "linalg.hpp"
#include "models.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace orvane::engine {

namespace {

// Eigen's dot product keeps several partial sums, which a plain loop may not reorder into.
double dot(const double* a, const double* b, std::size_t n) {
    using Map = Eigen::Map<const Eigen::VectorXd>;
    return n == 0 ? 0.0 : Map(a, static_cast<Eigen::Index>(n)).dot(Map(b, static_cast<Eigen::Index>(n)));
}

} // namespace

// Why the incremental factor keeps the inversion's failure rule (singular, or condition number
// above 1e16) without estimating anything per prefix:
// K = G + noise·I, where G is the Gram matrix of the squared-exponential kernel, which is positive
// semidefinite; so every eigenvalue of K is at least `noise`. By Gershgorin, every eigenvalue is at
// most the largest row sum, 1 + noise + Σ_{j≠i} exp(−(i − j)² / 2ℓ²). For abscissas at distinct
// integers that sum is at most 2·Σ_{d≥1} exp(−d² / 2ℓ²) ≤ 2·∫₀^∞ exp(−t² / 2ℓ²) dt = ℓ·√(2π),
// because the kernel falls with distance. Hence cond₂(K) ≤ (1 + noise + ℓ·√(2π)) / noise for every
// m: about 262 for ℓ = 10 and noise = 0.1. When that bound is within 1e16 no kernel matrix here can
// fail the rule, and no Cholesky pivot can come out non-positive except through a fault, which is
// still checked and reported as a failed inversion. When it is not (a tiny or zero noise), the
// plain inversion with its estimate runs for every prefix instead.
IndexGaussianProcess::IndexGaussianProcess(const std::vector<double>& y, double lengthScale, double noise)
    : y_(y), lengthScale_(lengthScale), noise_(noise),
      conditionBound_(noise > 0 ? (1 + noise + lengthScale * std::sqrt(2 * std::numbers::pi)) / noise
                                : std::numeric_limits<double>::infinity()) {}

bool IndexGaussianProcess::growTo(std::size_t rows) {
    if (rows_ >= rows) return true;
    factor_.resize(rows * (rows + 1) / 2);
    for (std::size_t i = rows_; i < rows; ++i) {
        if (failedAt_) return false;
        double* l = factor_.data() + i * (i + 1) / 2;
        const double x = static_cast<double>(i);
        // Forward substitution L·l = k, with k the kernel between point i and the earlier points.
        double squares = 0;
        for (std::size_t j = 0; j < i; ++j) {
            const double* lj = row(j);
            l[j] = (gaussianKernel(x, static_cast<double>(j), lengthScale_) - dot(lj, l, j)) / lj[j];
            squares += l[j] * l[j];
        }
        const double pivot = 1 + noise_ - squares;
        rows_ = i + 1;
        if (!(pivot > 0) || !std::isfinite(pivot)) {
            l[i] = std::numeric_limits<double>::quiet_NaN();
            failedAt_ = i;
            return false;
        }
        l[i] = std::sqrt(pivot);
    }
    return true;
}

std::optional<double> IndexGaussianProcess::mean(std::size_t m) {
    if (!(conditionBound_ <= linalg::maxConditionNumber)) {
        std::vector<double> x(m), y(y_.begin(), y_.begin() + static_cast<std::ptrdiff_t>(m));
        for (std::size_t i = 0; i < m; ++i)
            x[i] = static_cast<double>(i);
        auto KInv = fitGaussianProcess(x, y, lengthScale_, noise_);
        if (!KInv) return std::nullopt;
        return predictGaussianProcess(x, y, {static_cast<double>(m)}, *KInv, lengthScale_);
    }

    // Rows 0..m−1 factor the kernel matrix of the points; row m's off-diagonal part is L⁻¹·k*.
    growTo(m + 1);
    if (failedAt_ && *failedAt_ < m) {
        log::printf("GP inverse error: %v", Error{"matrix is not positive definite"});
        return std::nullopt;
    }
    for (std::size_t i = z_.size(); i < m; ++i) {
        const double* li = row(i);
        z_.push_back((y_[i] - dot(li, z_.data(), i)) / li[i]);
    }
    return dot(row(m), z_.data(), m);
}

} // namespace orvane::engine
