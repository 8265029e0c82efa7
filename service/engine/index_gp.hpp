#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::engine {

// The Gaussian-process posterior mean over the abscissas 0, 1, ..., m − 1, read at the next one, m,
// for every prefix of one target sequence: the walk-forward scoring asks this for m = 10, 11, ...
//
// The kernel matrix of the first m + 1 points contains that of the first m, so one Cholesky factor
// K = L·Lᵀ grows by a row per point instead of an m × m inversion per prefix. The kernel vector of
// the query x = m against the points is exactly the kernel row that point m adds, so with
// l = L⁻¹·k* (that row's off-diagonal part) and z = L⁻¹·y the mean k*ᵀ·K⁻¹·y is l·z. Each prefix
// then costs one triangular solve.
//
// L depends on the abscissas alone, never on y, so one factor per kernel is shared by every road
// and thread of the process: it is grown under a lock, published whole and never changed after.
struct KernelFactor {
    std::vector<double> packed;          // L by rows, row i holding its i + 1 entries
    std::size_t rows = 0;                // rows of L computed
    std::optional<std::size_t> failedAt; // the row whose pivot was not positive; no row follows it
};

// The process's factor for this kernel with at least `rows` rows, or fewer when a pivot failed.
std::shared_ptr<const KernelFactor> sharedKernelFactor(double lengthScale, double noise, std::size_t rows);

class IndexGaussianProcess {
public:
    // y: the targets; only the first m are read by mean(m). The caller keeps y alive and unchanged.
    IndexGaussianProcess(const std::vector<double>& y, double lengthScale, double noise);

    // The posterior mean at m from the points 0..m−1, the same number the inverse of the kernel matrix
    // gives up to rounding; none when that matrix cannot be inverted. 1 ≤ m ≤ y.size().
    std::optional<double> mean(std::size_t m);

    // An upper bound on the 2-norm condition number of every kernel matrix this class factors.
    double conditionBound() const { return conditionBound_; }

private:
    const double* row(std::size_t i) const { return factor_->packed.data() + i * (i + 1) / 2; }

    const std::vector<double>& y_;
    double lengthScale_;
    double noise_;
    double conditionBound_;
    std::shared_ptr<const KernelFactor> factor_;
    std::vector<double> z_; // L⁻¹·y for the complete rows
};

} // namespace orvane::engine
