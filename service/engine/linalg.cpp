#include "linalg.hpp"

#include <charconv>
#include <cmath>

namespace orvane::engine::linalg {

namespace {

std::unexpected<Error> illConditioned(double condition) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, condition);
    return fail("matrix is near-singular: estimated condition number " + std::string(buf, res.ptr) + " exceeds 1e16");
}

// The condition number is estimated in the 1-norm: ‖A‖₁ is exact and ‖A⁻¹‖₁ comes from Eigen's
// Hager–Higham estimator, which works with solves against the LU factors and never forms the
// inverse. It is a lower bound that is almost always within a small factor of the true value, the
// same estimate LAPACK's gecon makes.
Result<Eigen::PartialPivLU<Matrix>> factorLU(const Matrix& a) {
    if (a.rows() == 0) return fail("matrix is empty");
    if (a.rows() != a.cols()) return fail("matrix is not square");
    Eigen::PartialPivLU<Matrix> lu(a);
    const Matrix& packed = lu.matrixLU();
    for (Eigen::Index i = 0; i < packed.rows(); ++i)
        if (packed(i, i) == 0.0) return fail("matrix is singular");
    double rcond = lu.rcond();
    if (!(rcond >= 1.0 / maxConditionNumber)) return illConditioned(1.0 / rcond);
    return lu;
}

} // namespace

Result<Vector> solveQR(const Matrix& a, const Vector& b) {
    if (a.rows() < a.cols() || a.cols() == 0) return fail("least squares needs at least as many rows as columns");
    if (b.size() != a.rows()) return fail("right-hand side does not match the matrix");
    Eigen::HouseholderQR<Matrix> qr(a);
    auto r = qr.matrixQR().topRows(a.cols()).triangularView<Eigen::Upper>();
    for (Eigen::Index i = 0; i < a.cols(); ++i)
        if (qr.matrixQR()(i, i) == 0.0) return fail("matrix is singular");
    // A = Q·R with orthonormal Q, so A and R share their singular values and hence their condition
    // number. R is only as wide as A (a handful of columns here), so its 1-norm condition number
    // ‖R‖₁·‖R⁻¹‖₁ is computed exactly; it differs from the 2-norm one by at most the column count.
    Matrix rInv = r.solve(Matrix::Identity(a.cols(), a.cols()));
    Matrix rDense = r;
    double condition = rDense.cwiseAbs().colwise().sum().maxCoeff() * rInv.cwiseAbs().colwise().sum().maxCoeff();
    if (!(condition <= maxConditionNumber)) return illConditioned(condition);
    return qr.solve(b);
}

Result<Vector> solveLeastSquares(const Matrix& a, const Vector& b) {
    if (a.rows() != a.cols()) return solveQR(a, b);
    if (b.size() != a.rows()) return fail("right-hand side does not match the matrix");
    auto lu = factorLU(a);
    if (!lu) return std::unexpected(lu.error());
    return lu->solve(b);
}

Result<Matrix> inverse(const Matrix& a) {
    auto lu = factorLU(a);
    if (!lu) return std::unexpected(lu.error());
    return lu->inverse();
}

} // namespace orvane::engine::linalg
