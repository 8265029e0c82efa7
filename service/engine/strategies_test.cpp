/*
 * Checks the strategies on short sequences with known answers, and checks PrefixEvaluator against
 * slower or separate ways to reach the same numbers. The helper evaluate builds a new evaluator on
 * each call, so nothing cached passes from one call to the next, while the evaluator tests keep
 * one object over many prefixes on purpose. Random sequences come from mt19937 with fixed seeds,
 * so every run sees the same hands.
 */
#include "strategies.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace orvane::engine {
namespace {

std::vector<double> outcomes(std::string_view letters) {
    std::vector<double> v;
    // Any letter other than P counts as Banker.
    for (char c : letters)
        v.push_back(c == 'P' ? 1.0 : 0.0);
    return v;
}

std::string repeat(std::string_view s, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += s;
    return out;
}

// The Player probability of a strategy on the first m outcomes, as a fresh evaluator gives it; none
// for an unknown key.
std::optional<double> evaluate(std::string_view key, std::size_t m, const std::vector<double>& y) {
    PrefixEvaluator evaluator(y);
    for (const auto& s : strategies)
        if (s.key == key) return evaluator.evaluate(s, m);
    return std::nullopt;
}

// The positions matter as well as the names: tests further down take the logistic strategy as
// strategies[1] and the Gaussian process as strategies[5].
TEST(StrategyTable, KeysNamesAndOrder) {
    const std::pair<const char*, const char*> expected[] = {
        {"Polynomial3", "3차 다항 회귀"}, {"Logistic", "로지스틱 회귀"}, {"Fourier", "푸리에 급수"},
        {"HMM", "마르코프 모델"},         {"Spline", "스플라인 보간"},   {"GaussianProcess", "가우시안 프로세스"},
    };
    ASSERT_EQ(strategies.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(strategies[i].key, expected[i].first);
        EXPECT_EQ(strategies[i].displayName, expected[i].second);
    }
    EXPECT_FALSE(evaluate("Unknown", 10, outcomes("PPPPPPPPPP")));
}

TEST(Strategies, TenPlayerOutcomes) {
    auto y = outcomes("PPPPPPPPPP");
    EXPECT_NEAR(*evaluate("Polynomial3", 10, y), 1, 1e-9);
    EXPECT_NEAR(*evaluate("Fourier", 10, y), 1, 1e-9);
    EXPECT_NEAR(*evaluate("Spline", 10, y), 1, 1e-9);
    EXPECT_EQ(*evaluate("HMM", 10, y), 1.0);
    // The Gaussian process stays short of 1 even when every outcome is 1, so it has its own
    // expected value and a wider tolerance.
    EXPECT_NEAR(*evaluate("GaussianProcess", 10, y), 0.91, 0.005);
    // The logistic result hangs on seeded starting weights, so only the open range between 0 and 1
    // is checked.
    const double logistic = *evaluate("Logistic", 10, y);
    EXPECT_GT(logistic, 0);
    EXPECT_LT(logistic, 1);
}

TEST(Strategies, TenBankerOutcomes) {
    auto y = outcomes("BBBBBBBBBB");
    for (const char* key : {"Polynomial3", "Fourier", "HMM", "Spline", "GaussianProcess"})
        EXPECT_EQ(*evaluate(key, 10, y), 0.0) << key;
    const double logistic = *evaluate("Logistic", 10, y);
    EXPECT_GT(logistic, 0);
    EXPECT_LT(logistic, 1);
}

TEST(Strategies, GaussianProcessNegativeMeanIsClampedToZero) {
    auto y = outcomes("PPPPPPPPPPPPBBBBBBBB");
    std::vector<double> x(20);
    for (std::size_t i = 0; i < 20; ++i)
        x[i] = static_cast<double>(i);
    // The arguments 10 and 0.1 repeat gpLengthScale and gpNoise, which are local to
    // strategies.cpp; a change there must be made here too. The raw mean is checked first, to show
    // that the 0 below comes from the clamp.
    auto KInv = fitGaussianProcess(x, y, 10, 0.1);
    ASSERT_TRUE(KInv);
    EXPECT_NEAR(predictGaussianProcess(x, y, {20}, *KInv, 10), -0.17, 0.01);
    EXPECT_EQ(*evaluate("GaussianProcess", 20, y), 0.0);
}

TEST(Strategies, MarkovGivesThePlayerShare) {
    // Seven of these ten letters are P. In the alternating road every even length is half Player,
    // while length 11 starts and ends on P and so has 6 of 11.
    EXPECT_DOUBLE_EQ(*evaluate("HMM", 10, outcomes("PBPPBPPBPP")), 0.7);
    auto alternating = outcomes(repeat("PB", 20));
    for (std::size_t m : {10u, 24u, 40u})
        EXPECT_EQ(*evaluate("HMM", m, alternating), 0.5) << m;
    EXPECT_DOUBLE_EQ(*evaluate("HMM", 11, alternating), 6.0 / 11);
}

TEST(Strategies, OnlyTheFirstMOutcomesAreRead) {
    // The ten Player hands start right after the prefix, so a strategy that read past m = 10 would
    // move away from 0.
    auto y = outcomes("BBBBBBBBBBPPPPPPPPPP");
    for (const char* key : {"Polynomial3", "Fourier", "HMM", "Spline", "GaussianProcess"})
        EXPECT_EQ(*evaluate(key, 10, y), 0.0) << key;
}

TEST(Strategies, SplineKnots) {
    struct Case {
        std::size_t m;
        std::vector<double> knots;
        double lastStart;
    };
    // The lengths sit on the edges of the rule: 20 is the last without a knot, 21 the first with
    // one, and 31 the first with two, since 20 < 31 − 10. The last segment starts at the last
    // knot, or at 0 when there is none, and ends at position m − 1.
    const Case cases[] = {{10, {}, 0}, {20, {}, 0}, {21, {10}, 10}, {31, {10, 20}, 20}, {35, {10, 20}, 20}};
    for (const auto& c : cases) {
        EXPECT_EQ(splineKnots(c.m), c.knots) << c.m;
        std::vector<double> x(c.m), y(c.m, 1.0);
        for (std::size_t i = 0; i < c.m; ++i)
            x[i] = static_cast<double>(i);
        auto segments = fitSpline(x, y, splineKnots(c.m));
        ASSERT_TRUE(segments.back()) << c.m;
        EXPECT_EQ(segments.back()->start, c.lastStart) << c.m;
        EXPECT_EQ(segments.back()->end, static_cast<double>(c.m - 1)) << c.m;
    }
}

TEST(Strategies, RepeatedEvaluationGivesTheSameNumber) {
    auto y = outcomes("PBBPBPPPBBPBPBBPPBPBBBPP");
    // Both calls train from scratch, so equal logistic numbers show that the starting weights come
    // from the hands and not from a generator that runs on between calls.
    for (const auto& s : strategies)
        EXPECT_EQ(evaluate(s.key, 24, y), evaluate(s.key, 24, y)) << s.key;
}

TEST(LogisticFeatures, RowsOfTheFiveOutcomesBeforeEachTarget) {
    auto f = createLogisticFeatures({1, 0, 0, 1, 1, 0, 1}, 5);
    ASSERT_EQ(f.X.rows(), 2);
    ASSERT_EQ(f.X.cols(), 5);
    RowMatrix expected(2, 5);
    expected << 1, 0, 0, 1, 1, 0, 0, 1, 1, 0;
    EXPECT_EQ(f.X, expected);
    EXPECT_EQ(f.targets, (std::vector<double>{0, 1}));
    ASSERT_TRUE(f.nextFeatures);
    EXPECT_EQ(*f.nextFeatures, (std::vector<double>{0, 1, 1, 0, 1}));

    // Five values fill one window but leave no sixth to be its target.
    auto none = createLogisticFeatures({1, 0, 0, 1, 1}, 5);
    EXPECT_EQ(none.X.rows(), 0);
    EXPECT_TRUE(none.targets.empty());
    EXPECT_FALSE(none.nextFeatures);
}

TEST(PrefixEvaluator, GrowingFactorGivesTheSameProbabilitiesAsTheInversePerPrefix) {
    std::mt19937 rng(11);
    std::vector<double> y(120);
    for (double& v : y)
        v = rng() % 3 == 0 ? 0.0 : 1.0;
    PrefixEvaluator fast(y);
    PrefixEvaluator reference(y, PrefixEvaluator::GaussianProcessMethod::InversePerPrefix);
    // The lengths rise one by one, so the fast evaluator is tested on a factor that keeps growing,
    // against an inverse made anew for each m.
    for (std::size_t m = 10; m <= y.size(); ++m) {
        for (const auto& s : strategies) {
            // The logistic strategy takes the same path whichever method is chosen, so comparing
            // it here would show nothing.
            if (s.key == "Logistic") continue;
            auto a = fast.evaluate(s, m);
            auto b = reference.evaluate(s, m);
            ASSERT_TRUE(a && b);
            EXPECT_NEAR(*a, *b, 1e-12) << s.key << " m=" << m;
        }
    }
}

// The kernel factor is the process's, grown by whichever road first needs more rows: evaluators of
// several lengths on several threads at once each get the numbers the inverse per prefix gives.
TEST(PrefixEvaluator, TheSharedKernelFactorServesEveryLengthAndThread) {
    std::vector<std::thread> threads;
    // Each thread writes its own element and the vector is not resized while they run, so no lock
    // is needed. The checks wait until all threads are joined.
    std::vector<double> worst(4, 0.0);
    for (std::size_t t = 0; t < worst.size(); ++t)
        threads.emplace_back([t, &worst] {
            std::mt19937 rng(static_cast<unsigned>(40 + t));
            std::vector<double> y(60 + 45 * t);
            for (double& v : y)
                v = rng() % 2 == 0 ? 0.0 : 1.0;
            PrefixEvaluator fast(y);
            const Strategy& gp = strategies[5];
            // The longest prefix is asked for first, so the threads need different sizes at once:
            // 60, 105, 150 and 195 rows. Because m is unsigned, the step of 7 must stay below the
            // limit of 10; the smallest m that ends the loop is 3.
            for (std::size_t m = y.size(); m >= 10; m -= 7) {
                auto a = fast.evaluate(gp, m);
                auto b = gp.recipe(m, y);
                // A missing value sets 1.0, and the maximum taken on later rounds cannot lower it,
                // so the failure still shows after the join.
                worst[t] = a && b ? std::max(worst[t], std::abs(*a - *b)) : 1.0;
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < worst.size(); ++t)
        EXPECT_LT(worst[t], 1e-12) << "thread " << t;
}

// A long road's backfill is trained on two threads; asked one prefix at a time from the far end,
// each training runs alone on this one. The numbers are the same.
TEST(PrefixEvaluator, ALongBackfillSplitBetweenThreadsGivesTheNumbersOfOneAtATime) {
    std::mt19937 rng(5);
    // 320 hands are enough to pass stepsWorthAThread: prefixes 10 to 320 have 49,760 rows in
    // total, which at 50 epochs makes 2,488,000 steps. The longest single training has 315 rows
    // and 15,750 steps, far below the threshold.
    std::vector<double> y(320);
    for (double& v : y)
        v = rng() % 2 == 0 ? 0.0 : 1.0;
    const Strategy& logistic = strategies[1];
    PrefixEvaluator all(y), oneAtATime(y);
    ASSERT_TRUE(all.evaluate(logistic, 10));
    for (std::size_t m = y.size(); m >= 10; --m)
        ASSERT_EQ(*oneAtATime.evaluate(logistic, m), *all.evaluate(logistic, m)) << m;
}

// The pipeline keeps a table's evaluator after the outcomes it was made from are gone: every strategy
// must read the evaluator's own copy, never the caller's list.
TEST(PrefixEvaluator, ReadsItsOwnOutcomesOnceTheCallersListChanges) {
    std::mt19937 rng(8);
    std::vector<double> y(50);
    for (double& v : y)
        v = rng() % 2 == 0 ? 0.0 : 1.0;
    const std::vector<double> original = y;
    PrefixEvaluator kept(y), fresh(original);
    // Every outcome is flipped after the evaluator is built, so any read of the caller's list
    // would see the opposite hands.
    for (double& v : y)
        v = 1.0 - v;
    for (const auto& s : strategies)
        for (std::size_t m : {50u, 30u, 12u})
            EXPECT_EQ(kept.evaluate(s, m), fresh.evaluate(s, m)) << s.key << " m=" << m;
}

TEST(PrefixEvaluator, LogisticOfEachPrefixTrainsOnThatPrefixAlone) {
    // With only Banker outcomes every feature is 0, so the random weights never reach the score:
    // the result hangs only on the bias and hence on how many rows each training stepped through.
    const std::vector<double> y(60, 0.0);
    PrefixEvaluator evaluator(y);
    const Strategy& logistic = strategies[1];
    for (std::size_t m = 10; m <= y.size(); ++m) {
        // This evaluator holds no hands after m, so an equal result shows that the longer one gave
        // the model only the rows of its prefix.
        PrefixEvaluator alone(std::vector<double>(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(m)));
        EXPECT_EQ(*evaluator.evaluate(logistic, m), *alone.evaluate(logistic, m)) << m;
    }
    EXPECT_LT(*evaluator.evaluate(logistic, 10), 0.5);
    // Length 60 trains on 55 rows and length 10 on 5, so the bias is pushed down for more steps
    // and the probability ends lower.
    EXPECT_LT(*evaluator.evaluate(logistic, 60), *evaluator.evaluate(logistic, 10));
}

} // namespace
} // namespace orvane::engine
