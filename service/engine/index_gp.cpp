#include "index_gp.hpp"

#include "base/log.hpp"
#include "linalg.hpp"
#include "models.hpp"

#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <tuple>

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

namespace {

// Extends `f` to `rows` rows, or to the row whose pivot fails.
void growFactor(KernelFactor& f, std::size_t rows, double lengthScale, double noise) {
    if (f.rows >= rows || f.failedAt) return;
    f.packed.resize(rows * (rows + 1) / 2);
    for (std::size_t i = f.rows; i < rows; ++i) {
        double* l = f.packed.data() + i * (i + 1) / 2;
        const double x = static_cast<double>(i);
        // Forward substitution L·l = k, with k the kernel between point i and the earlier points.
        double squares = 0;
        for (std::size_t j = 0; j < i; ++j) {
            const double* lj = f.packed.data() + j * (j + 1) / 2;
            l[j] = (gaussianKernel(x, static_cast<double>(j), lengthScale) - dot(lj, l, j)) / lj[j];
            squares += l[j] * l[j];
        }
        const double pivot = 1 + noise - squares;
        f.rows = i + 1;
        if (!(pivot > 0) || !std::isfinite(pivot)) {
            l[i] = std::numeric_limits<double>::quiet_NaN();
            f.failedAt = i;
            f.packed.resize(f.rows * (f.rows + 1) / 2);
            return;
        }
        l[i] = std::sqrt(pivot);
    }
}

struct KernelFactors {
    std::mutex mu;
    // By kernel; the engine uses one, tests a few.
    std::vector<std::tuple<double, double, std::shared_ptr<const KernelFactor>>> byKernel;
};

KernelFactors& kernelFactors() {
    static KernelFactors factors;
    return factors;
}

} // namespace

std::shared_ptr<const KernelFactor> sharedKernelFactor(double lengthScale, double noise, std::size_t rows) {
    KernelFactors& all = kernelFactors();
    std::lock_guard lock(all.mu);
    std::shared_ptr<const KernelFactor>* slot = nullptr;
    for (auto& [scale, n, factor] : all.byKernel)
        if (scale == lengthScale && n == noise) slot = &factor;
    if (!slot) slot = &std::get<2>(all.byKernel.emplace_back(lengthScale, noise, std::make_shared<KernelFactor>()));
    const KernelFactor& current = **slot;
    if (current.rows >= rows || current.failedAt) return *slot;
    // Readers hold the published factor, so a longer one is a copy; the copy is O(rows²) against the
    // O(rows³) of the rows themselves.
    auto longer = std::make_shared<KernelFactor>(current);
    growFactor(*longer, rows, lengthScale, noise);
    *slot = longer;
    return longer;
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
    if (!factor_ || (factor_->rows < m + 1 && !factor_->failedAt))
        factor_ = sharedKernelFactor(lengthScale_, noise_, m + 1);
    if (factor_->failedAt && *factor_->failedAt < m) {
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
