/*
 * Checks the model fits, the Gaussian process over index prefixes, the random sources and the
 * linear-algebra failure rule against results known in closed form or computed a second way.
 * Inputs are mostly generated from a known curve, so a fit must return that curve's coefficients
 * within a tolerance. Exact equality is kept for cases where the arithmetic itself must match,
 * such as interleaved trainings against a plain loop. Failure cases open a log capture before the
 * call and compare the logged lines, since the models report a failed solve there and return a
 * fallback.
 */
#include "index_gp.hpp"
#include "linalg.hpp"
#include "models.hpp"
#include "normal_source.hpp"

#include "base/log.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <thread>

namespace orvane::engine {
namespace {

// Both ends are included: range(0, 9) gives ten values.
std::vector<double> range(int from, int to) {
    std::vector<double> x;
    for (int i = from; i <= to; ++i)
        x.push_back(i);
    return x;
}

bool startsWith(const std::string& s, std::string_view prefix) {
    // Starting the backward search at position 0 leaves that as the one place where a match can be
    // found.
    return s.rfind(prefix, 0) == 0;
}

// --- the linear-algebra facility's failure rule -------------------------------------------------

struct ConditionCase {
    // Becomes part of the generated test name, so it must be unique and keep to letters and
    // digits.
    const char* name;
    linalg::Matrix a;
    // One expectation for all three calls: the inverse, the LU solve and the QR solve.
    bool ok;
    const char* error; // prefix of the error text
};

class ConditionRule : public testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionRule, InverseAndBothSolvesAgreeOnFailure) {
    const auto& c = GetParam();
    linalg::Vector b = linalg::Vector::Ones(c.a.rows());
    auto inv = linalg::inverse(c.a);
    // The matrices in this suite are square, so this call goes through LU while solveQR below
    // factors the same matrix by QR.
    auto lu = linalg::solveLeastSquares(c.a, b);
    auto qr = linalg::solveQR(c.a, b);
    EXPECT_EQ(inv.has_value(), c.ok);
    EXPECT_EQ(lu.has_value(), c.ok);
    EXPECT_EQ(qr.has_value(), c.ok);
    if (c.ok) {
        // Solutions are checked by their residuals, so no expected inverse has to be written down
        // for each case.
        EXPECT_TRUE(((c.a * *inv) - linalg::Matrix::Identity(c.a.rows(), c.a.cols())).norm() < 1e-9);
        EXPECT_TRUE((c.a * *lu - b).norm() < 1e-9);
        EXPECT_TRUE((c.a * *qr - b).norm() < 1e-9);
    } else {
        EXPECT_TRUE(startsWith(inv.error().message, c.error)) << inv.error().message;
        EXPECT_TRUE(startsWith(lu.error().message, c.error)) << lu.error().message;
        // QR meets a rank-deficient matrix through rounding, not an exact zero.
        EXPECT_TRUE(startsWith(qr.error().message, "matrix is ")) << qr.error().message;
    }
}

// The condition number of a diagonal matrix is the ratio of its larger to its smaller entry in
// magnitude, which lets a case pick it directly: diag(1, 1e-15) has 1e15.
linalg::Matrix diag(double a, double b) {
    linalg::Matrix m(2, 2);
    m << a, 0, 0, b;
    return m;
}

// The two middle cases lie a factor of ten to either side of the 1e16 limit. The matrix of ones
// has equal rows, so elimination leaves an exact zero pivot and LU stops before any estimate.
INSTANTIATE_TEST_SUITE_P(Matrices, ConditionRule,
                         testing::Values(ConditionCase{"WellConditioned", diag(2, 1), true, ""},
                                         ConditionCase{"ConditionOneE15", diag(1, 1e-15), true, ""},
                                         ConditionCase{"ConditionOneE17", diag(1, 1e-17), false,
                                                       "matrix is near-singular: estimated condition number "},
                                         ConditionCase{"ExactlySingular", linalg::Matrix::Ones(3, 3), false,
                                                       "matrix is singular"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LeastSquares, TallSystemGivesTheResidualMinimiser) {
    // The mean of 1, 2, 6 minimises the squared residuals of the one-column system.
    linalg::Matrix a = linalg::Matrix::Ones(3, 1);
    linalg::Vector b(3);
    b << 1, 2, 6;
    // Three rows against one column take the QR path, and (1 + 2 + 6) / 3 = 3.
    auto c = linalg::solveLeastSquares(a, b);
    ASSERT_TRUE(c);
    EXPECT_NEAR((*c)(0), 3.0, 1e-12);
}

// --- polynomial -----------------------------------------------------------------------------------

TEST(Polynomial, EmptyCoefficientsEvaluateToZero) {
    EXPECT_EQ(evalPolynomial({}, 3.5), 0.0);
}

// Three points for three coefficients make a square system, solved through LU. The targets follow
// from the formula: 1 + 2 + 3 = 6 at −1, 1 − 1 + 0.75 = 0.75 at 0.5 and 1 − 4 + 12 = 9 at 2.
TEST(Polynomial, ThreePointsOfDegreeTwoAreFittedExactly) {
    // y = 1 − 2x + 3x²
    auto c = fitPolynomial({-1, 0.5, 2}, {6, 0.75, 9}, 2);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0], 1, 1e-12);
    EXPECT_NEAR(c[1], -2, 1e-12);
    EXPECT_NEAR(c[2], 3, 1e-12);
    EXPECT_NEAR(evalPolynomial(c, 0.5), 0.75, 1e-12);
}

TEST(Polynomial, ConstantDataGivesAConstantCubic) {
    // Ten rows against four columns go through QR; the constant is matched by c0 alone, so the
    // higher powers must come out as rounding noise.
    auto c = fitPolynomial(range(0, 9), std::vector<double>(10, 1.0), 3);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_NEAR(c[0], 1, 1e-9);
    EXPECT_NEAR(c[1], 0, 1e-9);
    EXPECT_NEAR(c[2], 0, 1e-9);
    EXPECT_NEAR(c[3], 0, 1e-9);
}

TEST(Polynomial, FailedSolveLogsAndGivesTheZeroPolynomial) {
    log::Capture capture;
    // All powers of 1 are 1, so the 3 × 3 matrix is all ones and LU meets an exact zero pivot,
    // which fixes the full error text.
    auto c = fitPolynomial({1, 1, 1}, {0, 1, 2}, 2);
    EXPECT_EQ(c, std::vector<double>(3, 0.0));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"Polynomial fit error: matrix is singular"});
}

// --- logistic -------------------------------------------------------------------------------------

TEST(Logistic, ZeroWeightsPredictOneHalf) {
    // Five features need six weights, the sixth being the bias. With all of them zero, z is 0 and
    // the result is 1 / (1 + 1).
    EXPECT_EQ(predictLogisticRegression({1, 0, 1, 1, 0}, std::vector<double>(6, 0.0)), 0.5);
    EXPECT_EQ(sigmoid(0), 0.5);
}

TEST(Logistic, BiasIsTheLastWeight) {
    // Here z = 2 + 1 · 0.5 + 2 · (−1) = 0.5; reading the bias from the front would give another
    // sum.
    EXPECT_DOUBLE_EQ(predictLogisticRegression({1, 2}, {0.5, -1, 2}), sigmoid(2 + 0.5 - 2));
}

// Draws from a source seeded by `seed`.
NormalDraws seeded(std::uint64_t seed) {
    // The source advances with each draw, so it sits behind a pointer: the lambda can change it,
    // and copies of the lambda continue one sequence.
    auto source = std::make_shared<SeededNormals>(seededNormals(seed));
    return [source](std::span<double> out) { drawSeededNormals(*source, out); };
}

TEST(Logistic, TrainingStartsFromItsSeedsWeightsAndLearnsTheTargetsDirection) {
    // One feature that equals the target: many epochs push its weight and the score up.
    RowMatrix X(40, 1);
    std::vector<double> y(40);
    for (int i = 0; i < 40; ++i)
        X(i, 0) = y[static_cast<std::size_t>(i)] = i % 2;
    // The first and third jobs share a seed and the second does not, so the comparisons below show
    // both that results repeat and that the starting weights matter.
    std::vector<LogisticTraining> jobs{{40, startingLogisticWeights(1, seeded(1))},
                                       {40, startingLogisticWeights(1, seeded(2))},
                                       {40, startingLogisticWeights(1, seeded(1))}};
    // Each job makes 40 · 200 = 8000 steps, and a lambda of 0 switches off the weight decay that
    // would pull the weight back towards zero.
    trainLogisticRegressions(X, y, jobs, 0.1, 200, 0.0);
    const auto& a = jobs[0].weights;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NE(a, jobs[1].weights);
    EXPECT_EQ(a, jobs[2].weights);
    // The exact scores depend on the starting weights, so the test asks only for the right side of
    // one half.
    EXPECT_GT(predictLogisticRegression({1}, a), 0.5);
    EXPECT_LT(predictLogisticRegression({0}, a), 0.5);
}

class InterleavedLogistic : public testing::TestWithParam<Eigen::Index> {};

TEST_P(InterleavedLogistic, DoesExactlyTheArithmeticOfOneTrainingEach) {
    const auto k = static_cast<std::size_t>(GetParam());
    // A fixed seed gives the same features and targets on every run, so a mismatch can be
    // repeated.
    std::mt19937 rng(3);
    RowMatrix X(30, GetParam());
    std::vector<double> y(30);
    for (Eigen::Index i = 0; i < X.rows(); ++i) {
        for (Eigen::Index j = 0; j < X.cols(); ++j)
            X(i, j) = static_cast<double>(rng() % 2);
        y[static_cast<std::size_t>(i)] = static_cast<double>(rng() % 2);
    }
    // The steps written out once more, plainly, one training at a time.
    auto reference = [&](std::size_t rows, std::vector<double> w) {
        // Epochs are the outer loop and rows the inner one, as in the real training; swapping them
        // would change the order of the steps and so the weights.
        for (int epoch = 0; epoch < 50; ++epoch)
            for (std::size_t i = 0; i < rows; ++i) {
                double z = w[k];
                for (std::size_t j = 0; j < k; ++j)
                    z += X(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) * w[j];
                // The error is taken once, before any weight moves, so the whole step uses the
                // weights it started with.
                const double error = y[i] - sigmoid(z);
                for (std::size_t j = 0; j < k; ++j)
                    w[j] +=
                        0.001 * (X(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) * error - 0.01 * w[j]);
                // The bias gets no decay term, unlike the feature weights.
                w[k] += 0.001 * error;
            }
        return w;
    };
    std::vector<LogisticTraining> jobs;
    // Unequal row counts make the trainings finish at different times. In trainInterleaved the job
    // with 0 rows takes no lane, so the other eight fill its eight lanes exactly.
    for (std::size_t rows : {30u, 0u, 1u, 7u, 29u, 12u, 3u, 30u, 18u})
        jobs.push_back({rows, startingLogisticWeights(k, seeded(rows))});
    // Training overwrites the weights in place, so the starting ones are copied first for the
    // reference to begin from.
    auto expected = jobs;
    trainLogisticRegressions(X, y, jobs, 0.001, 50, 0.01);
    for (std::size_t i = 0; i < jobs.size(); ++i)
        EXPECT_EQ(jobs[i].weights, reference(expected[i].rows, expected[i].weights)) << "rows " << jobs[i].rows;
    // A job without rows makes no step, so its weights stay as drawn and its bias stays at the
    // initial 0.
    EXPECT_EQ(jobs[1].weights, expected[1].weights);
    EXPECT_EQ(jobs[1].weights[k], 0.0);
}

// The strategy's five features take a path of their own.
INSTANTIATE_TEST_SUITE_P(FeatureCounts, InterleavedLogistic, testing::Values(5, 3));

TEST(NormalSource, TheLazyGeneratorGivesTheLibrarysWordsForEverySeed) {
    // 700 words: the first regeneration of the state and most of the second.
    for (std::uint64_t seed : {0ULL, 1ULL, 5489ULL, 0xffffffffffffffffULL, 0x9e3779b97f4a7c15ULL}) {
        // The C++ standard fixes the output of this engine for a given seed, which makes it a
        // reference to compare against word by word.
        std::mt19937_64 library(seed);
        LazyMt19937_64 lazy(seed);
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ(lazy(), library()) << "seed " << seed << " word " << i;
    }
}

TEST(NormalSource, SeededDrawsLookStandardNormalFromSeveralThreads) {
    constexpr std::size_t perThread = 50000;
    std::vector<std::vector<double>> draws(4, std::vector<double>(perThread));
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run; d refers
    // to an element of draws, which is not resized. Each thread has its own source and vector, so
    // none of this data is shared.
    for (std::size_t t = 0; t < draws.size(); ++t)
        threads.emplace_back([&d = draws[t], t] {
            SeededNormals source = seededNormals(t);
            // Draws come in blocks of 100, which divides perThread evenly; otherwise the last
            // subspan would run past the end.
            for (std::size_t i = 0; i < d.size(); i += 100)
                drawSeededNormals(source, std::span(d).subspan(i, 100));
        });
    // The sums below may only read the vectors once every thread has finished writing.
    for (auto& t : threads)
        t.join();
    double sum = 0, squares = 0;
    for (const auto& d : draws)
        for (double v : d)
            sum += v, squares += v * v;
    // With 200,000 draws the standard error is about 1/√200000 ≈ 0.0022 for the mean and
    // √(2/200000) ≈ 0.0032 for the mean square, so 0.02 leaves at least six of them as margin.
    const double n = 4.0 * perThread;
    EXPECT_NEAR(sum / n, 0.0, 0.02);
    EXPECT_NEAR(squares / n, 1.0, 0.02);
    EXPECT_NE(draws[0], draws[1]);
}

// --- Fourier --------------------------------------------------------------------------------------

TEST(Fourier, RecoversAnExactHarmonicAndRepeatsAfterOnePeriod) {
    // The ten abscissas 0..9 cover exactly one period, so the constant, cosine and sine columns
    // are orthogonal and the fit is well conditioned.
    const double period = 10;
    auto x = range(0, 9);
    std::vector<double> y;
    for (double xi : x)
        y.push_back(0.3 + 0.2 * std::cos(xi * 2 * std::numbers::pi / period) -
                    0.1 * std::sin(xi * 2 * std::numbers::pi / period));
    auto c = fitFourierSeries(x, y, 1, period);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0], 0.3, 1e-12);
    EXPECT_NEAR(c[1], 0.2, 1e-12);
    EXPECT_NEAR(c[2], -0.1, 1e-12);
    // One period further on, the angle has grown by a full turn; at t = 0 the cosine is 1 and the
    // sine 0, which leaves c0 + c1 = 0.5.
    EXPECT_NEAR(evalFourierSeries(c, period, period), evalFourierSeries(c, 0, period), 1e-12);
    EXPECT_NEAR(evalFourierSeries(c, 0, period), c[0] + c[1], 1e-15);
}

TEST(Fourier, BothSolvesFailingLogTwoLinesAndGiveZeros) {
    log::Capture capture;
    // Equal abscissas give four equal rows, so the three columns have rank one. The matrix is not
    // square, so the backup solve runs QR again and fails as well.
    auto c = fitFourierSeries({2, 2, 2, 2}, {0, 1, 0, 1}, 1, 4);
    EXPECT_EQ(c, std::vector<double>(3, 0.0));
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    // Rounding decides whether the failure reads as singular or near-singular, so only the shared
    // start of the message is compared.
    EXPECT_TRUE(startsWith(lines[0], "Fourier fit error, falling back to basic solve: matrix is ")) << lines[0];
    EXPECT_TRUE(startsWith(lines[1], "Fourier fit backup solve error: matrix is ")) << lines[1];
}

// --- Markov model ---------------------------------------------------------------------------------

TEST(HMM, EmissionsBecomeTheSymbolShares) {
    HMM hmm = newHMM(2, 2);
    EXPECT_EQ(hmm.pi, std::vector<double>(2, 0.5));
    EXPECT_EQ(hmm.trans, std::vector<std::vector<double>>(2, std::vector<double>(2, 0.5)));
    // Three of the four symbols are 1, giving shares of 1/4 and 3/4; the iteration count only has
    // to be positive.
    hmm.train({1, 0, 1, 1}, 10);
    for (const auto& row : hmm.emit)
        EXPECT_EQ(row, (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(hmm.predict(), 0.75);
    EXPECT_EQ(hmm.pi, std::vector<double>(2, 0.5));
}

TEST(HMM, TrainingOnNothingKeepsTheUniformEmissions) {
    HMM hmm = newHMM(2, 2);
    // Returns before any counting, so the 1/2 set by newHMM remains.
    hmm.train({}, 10);
    for (const auto& row : hmm.emit)
        EXPECT_EQ(row, (std::vector<double>{0.5, 0.5}));
}

// --- spline ---------------------------------------------------------------------------------------

double piece(int which, double x) {
    // The pieces disagree at the knots used below: at x = 10 piece 0 gives 1 + 5 − 1 = 5 and piece
    // 1 gives −2 + 1 + 2 = 1, so a misplaced boundary point shows.
    switch (which) {
    case 0:
        return 1 + 0.5 * x - 0.01 * x * x;
    case 1:
        return -2 + 0.1 * x + 0.02 * x * x;
    default:
        return 4 - 0.3 * x + 0.001 * x * x;
    }
}

TEST(Spline, WithoutKnotsOneQuadraticCoversAllPoints) {
    auto x = range(0, 14);
    std::vector<double> y;
    for (double xi : x)
        y.push_back(piece(0, xi));
    auto s = fitSpline(x, y, {});
    ASSERT_EQ(s.size(), 1u);
    ASSERT_TRUE(s[0]);
    EXPECT_EQ(s[0]->start, 0);
    EXPECT_EQ(s[0]->end, 14);
    // 15 lies past the last bound, 14, so the only quadratic is extended: 1 + 7.5 − 2.25 = 6.25.
    EXPECT_NEAR(evalSpline(s, 15), piece(0, 15), 1e-9);
}

TEST(Spline, IntervalsIncludeTheFirstStartAndOtherwiseOnlyTheirEnds) {
    // Each interval's points follow their own quadratic: a point given to the wrong interval would
    // spoil that interval's exact fit.
    auto x = range(0, 34);
    std::vector<double> y;
    // Follows the interval rule of fitSpline: 10 still belongs to the first piece and 20 to the
    // second.
    for (double xi : x)
        y.push_back(piece(xi <= 10 ? 0 : xi <= 20 ? 1 : 2, xi));
    auto s = fitSpline(x, y, {10, 20});
    ASSERT_EQ(s.size(), 3u);
    const double bounds[][2] = {{0, 10}, {10, 20}, {20, 34}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s[static_cast<std::size_t>(i)]);
        const auto& seg = *s[static_cast<std::size_t>(i)];
        EXPECT_EQ(seg.start, bounds[i][0]);
        EXPECT_EQ(seg.end, bounds[i][1]);
        // start + 0.5 falls between the whole-number abscissas, so it tests the curve itself and
        // not just a fitted point.
        for (double t : {seg.start + 0.5, seg.end})
            EXPECT_NEAR(evalPolynomial(seg.coefficients, t), piece(i, t), 1e-9);
    }
    // Inside an interval its own quadratic; at a shared boundary the first interval holding it.
    EXPECT_NEAR(evalSpline(s, 15), piece(1, 15), 1e-9);
    EXPECT_NEAR(evalSpline(s, 10), piece(0, 10), 1e-9);
    // Past the end the last interval's quadratic is extended.
    EXPECT_NEAR(evalSpline(s, 35), piece(2, 35), 1e-9);
}

TEST(Spline, ShortIntervalsAreEmptyAndAnEmptyLastOneGivesOneHalf) {
    auto x = range(0, 14);
    std::vector<double> y;
    for (double xi : x)
        y.push_back(piece(0, xi));
    // (10, 13.5] holds 11, 12, 13; (13.5, 14] only 14.
    auto s = fitSpline(x, y, {10, 13.5});
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(s[0]);
    // Three points are the fewest that get a segment, and they determine the quadratic exactly.
    EXPECT_TRUE(s[1]);
    EXPECT_FALSE(s[2]);
    EXPECT_NEAR(evalSpline(s, 12), piece(0, 12), 1e-9);
    EXPECT_EQ(evalSpline(s, 15), 0.5);
    // 14 is inside the last interval's bounds, but that interval has no segment, so the lookup
    // falls through to the same 0.5 as for 15.
    EXPECT_EQ(evalSpline(s, 14), 0.5);
}

// --- Gaussian process -----------------------------------------------------------------------------

TEST(GaussianProcess, ZeroTargetsGiveZeroAndFarQueriesFallToZero) {
    auto x = range(0, 19);
    // The fit ignores its targets, so an empty list will do.
    auto KInv = fitGaussianProcess(x, {}, 10, 0.1);
    ASSERT_TRUE(KInv);
    EXPECT_EQ(predictGaussianProcess(x, std::vector<double>(20, 0.0), {20}, *KInv, 10), 0.0);
    // The nearest point to 400 is 19, at a distance of 381; exp(−381² / 200) is about 1e-315, so
    // no target can still be felt.
    EXPECT_NEAR(predictGaussianProcess(x, std::vector<double>(20, 1.0), {400}, *KInv, 10), 0.0, 1e-12);
}

TEST(GaussianProcess, SingularKernelMatrixLogsAndGivesNoModel) {
    log::Capture capture;
    // Two points at 3 and no noise make two equal rows, and elimination leaves an exact zero
    // pivot.
    EXPECT_FALSE(fitGaussianProcess({3, 3, 5}, {}, 10, 0.0));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"GP inverse error: matrix is singular"});
}

TEST(IndexGaussianProcess, EveryPrefixMatchesTheInverseOfItsKernelMatrix) {
    std::mt19937 rng(7);
    std::vector<double> y(160);
    for (double& v : y)
        v = static_cast<double>(rng() % 2);
    // The condition bound is about 262 here, far below 1e16, so mean takes the factor path and the
    // inversion below is an independent check.
    IndexGaussianProcess gp(y, 10, 0.1);
    // Queried out of order on purpose: the factor only ever grows.
    std::vector<std::size_t> ms{160, 1, 2, 10, 11, 57, 12, 159, 100};
    // The first query, m = 160, needs 161 factor rows and fills 160 entries of z; the later ones
    // read prefixes of both, which works because neither depends on points that come after.
    for (std::size_t m : ms) {
        std::vector<double> x(m), prefix(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(m));
        for (std::size_t i = 0; i < m; ++i)
            x[i] = static_cast<double>(i);
        auto KInv = fitGaussianProcess(x, prefix, 10, 0.1);
        ASSERT_TRUE(KInv);
        auto mean = gp.mean(m);
        ASSERT_TRUE(mean) << m;
        // The two routes round differently, so they agree to a tolerance and not bit for bit.
        EXPECT_NEAR(*mean, predictGaussianProcess(x, prefix, {static_cast<double>(m)}, *KInv, 10), 1e-12) << m;
    }
}

TEST(IndexGaussianProcess, ConditionBoundHoldsForTheServicesKernel) {
    IndexGaussianProcess gp({}, 10, 0.1);
    // (1 + 0.1 + 10 · √(2π)) / 0.1 ≈ 261.7.
    EXPECT_LT(gp.conditionBound(), 262);
    for (int m : {10, 100, 400}) {
        linalg::Matrix K(m, m);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                K(i, j) = gaussianKernel(i, j, 10) + (i == j ? 0.1 : 0.0);
        // The matrix is symmetric and positive definite, so its 2-norm condition number is the
        // largest eigenvalue over the smallest. The bound does not depend on m and must hold for
        // each size.
        Eigen::SelfAdjointEigenSolver<linalg::Matrix> eig(K);
        const auto& ev = eig.eigenvalues();
        EXPECT_LE(ev.maxCoeff() / ev.minCoeff(), gp.conditionBound()) << m;
    }
}

TEST(IndexGaussianProcess, WithoutNoiseFallsBackToTheInversionAndItsFailureRule) {
    std::vector<double> y(60, 1.0);
    // Zero noise makes the condition bound infinite, which sends mean to the full inversion.
    IndexGaussianProcess gp(y, 10, 0.0);
    log::Capture capture;
    EXPECT_FALSE(gp.mean(60));
    // The one line comes from fitGaussianProcess; mean passes the failure on without logging
    // again.
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(startsWith(capture.lines()[0], "GP inverse error: matrix is ")) << capture.lines()[0];
}

} // namespace
} // namespace orvane::engine
