#pragma once

#include "base/error.hpp"

#include <Eigen/Dense>

namespace orvane::engine::linalg {

using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;

// A solve or an inversion fails when the matrix is singular or its estimated condition number is
// above this; a result computed from such a matrix would be mostly rounding noise.
inline constexpr double maxConditionNumber = 1e16;

// Least-squares solution of a·c ≈ b (rows ≥ columns). A square system is solved exactly through
// an LU factorisation, a taller one through QR.
Result<Vector> solveLeastSquares(const Matrix& a, const Vector& b);

// Least-squares solution of a·c ≈ b (rows ≥ columns) through a Householder QR factorisation.
Result<Vector> solveQR(const Matrix& a, const Vector& b);

Result<Matrix> inverse(const Matrix& a);

} // namespace orvane::engine::linalg
