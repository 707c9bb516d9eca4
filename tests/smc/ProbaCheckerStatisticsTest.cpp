// Statistical properties of the probability driver on models whose probabilities
// are worked out by hand: the estimate's interval holds the analytic value, the
// sequential test errs no more often than its error bounds allow, and decides right
// far from the bound. Seeds are fixed so that every run of the tests is the same.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "SmcTestModels.h"
#include "smc/ProbaChecker.h"

namespace {

using smctest::DriverFixture;
using smctest::DriverSettings;
using smctest::exitModel;
using smctest::uniformModel;

struct AnalyticCase {
    const char* name;
    const char* model;
    const char* query;
    double probability;
};

TEST(ProbaCheckerStatistics, TheEstimateHoldsTheAnalyticProbability) {
    const std::vector<AnalyticCase> cases = {
        {"uniform delay, edges split at 3", uniformModel, "Pr[<=20](<> P.Hit)", 0.3},
        {"invariant left by one unguarded edge", exitModel, "Pr[<=20](<> P.End && x <= 3)", 0.3},
        {"exit rate 1 by time 1", R"(
process P() {
  state A { ; 1 }, B;
  init A;
  trans A -> B { };
}
system P;
)",
         "Pr[<=1](<> P.B)", 1 - std::exp(-1.0)},
        {"two exit rates racing", R"(
process P() {
  state A { ; 1 }, B;
  init A;
  trans A -> B { };
}
process Q() {
  state A { ; 3 }, B;
  init A;
  trans A -> B { };
}
system P, Q;
)",
         "Pr[<=1000](<> P.B && Q.A)", 0.25},
        {"branch weights 3 and 7", R"(
process P() {
  state A, B, C;
  branchpoint X;
  urgent A;
  init A;
  trans A -> X { }, X -> B { probability 3; }, X -> C { probability 7; };
}
system P;
)",
         "Pr[#<=5](<> P.B)", 0.3},
    };
    for (const AnalyticCase& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f(c.model);
        base::RandomGenerator::setSeed(2024);
        auto job = f.job(c.query);
        DriverSettings s;
        s.alpha = 0.01;
        s.epsilon = 0.04;
        ProbaChecker driver;
        ASSERT_TRUE(f.run(driver, *job, s)) << f.feedback;
        EXPECT_LE(job->lower, c.probability);
        EXPECT_GE(job->upper, c.probability);
        EXPECT_LE(job->upper - job->lower, 2 * s.epsilon);
        EXPECT_GT(driver.runs(), 100);
    }
}

TEST(ProbaCheckerStatistics, SequentialEstimatesHoldTheValueAboutOneMinusAlphaOfTheTime) {
    DriverFixture f(uniformModel);
    DriverSettings s;
    s.alpha = 0.1;
    s.epsilon = 0.1;
    base::RandomGenerator::setSeed(99);
    const int repetitions = 100;
    int held = 0;
    for (int r = 0; r < repetitions; ++r) {
        auto job = f.job("Pr[<=20](<> P.Hit)");
        ProbaChecker driver;
        f.run(driver, *job, s);
        held += job->lower <= 0.3 && 0.3 <= job->upper;
    }
    // At least 90 expected; the margin covers three standard deviations.
    EXPECT_GE(held, 81);
}

// The share of wrong verdicts of the test at the true probability 0.3.
int wrongVerdicts(DriverFixture& f, double theta, bool right, int repetitions) {
    DriverSettings s;
    s.probability = theta;
    s.alpha = 0.05;
    s.beta = 0.05;
    s.deltaMinus = 0.05;
    s.deltaPlus = 0.05;
    int wrong = 0;
    for (int r = 0; r < repetitions; ++r) {
        auto job = f.job("Pr[<=20](<> P.Hit) >= 0.5");
        ProbaChecker driver;
        wrong += f.run(driver, *job, s) != right;
    }
    return wrong;
}

TEST(ProbaCheckerStatistics, TheTestErrsAtTheEdgesOfTheIndifferenceRegionWithinItsBounds) {
    DriverFixture f(uniformModel);
    base::RandomGenerator::setSeed(7);
    const int repetitions = 200;
    // p = theta + delta: "at least theta" holds; saying no is a false negative (alpha).
    const int falseNegatives = wrongVerdicts(f, 0.25, true, repetitions);
    // p = theta - delta: it does not hold; saying yes is a false positive (beta).
    const int falsePositives = wrongVerdicts(f, 0.35, false, repetitions);
    // Wald's bound alpha / (1 - beta) of about 10.5 in 200, with three standard
    // deviations of the binomial count as margin.
    EXPECT_LE(falseNegatives, 20);
    EXPECT_LE(falsePositives, 20);
}

TEST(ProbaCheckerStatistics, TheTestDecidesRightFarFromTheBound) {
    DriverFixture f(uniformModel);
    base::RandomGenerator::setSeed(8);
    EXPECT_EQ(wrongVerdicts(f, 0.1, true, 20), 0);
    EXPECT_EQ(wrongVerdicts(f, 0.6, false, 20), 0);
}

// The stopping point of the sequential estimate, computed with the shortcut of the
// driver or plainly after every run.
int stoppingPoint(const std::vector<int>& outcomes, double alpha, double epsilon, bool shortcut) {
    const int fewest = shortcut ? fewestRunsForWidth(alpha, epsilon) : 0;
    int k = 0;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        k += outcomes[i];
        const int n = static_cast<int>(i) + 1;
        if (n < fewest)
            continue;
        const ClopperPearson interval = clopperPearson(k, n, alpha);
        if (interval.upper - interval.lower <= 2 * epsilon)
            return n;
    }
    return -1;
}

TEST(ProbaCheckerStatistics, SkippingHopelessIntervalsKeepsEveryStoppingPoint) {
    struct Setting {
        double alpha, epsilon;
    };
    const Setting settings[] = {{0.001, 0.1}, {0.05, 0.05}, {0.1, 0.2}, {0.01, 0.02}, {0.3, 0.3}};
    std::mt19937 random(17);
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.alpha);
        SCOPED_TRACE(setting.epsilon);
        const int fewest = fewestRunsForWidth(setting.alpha, setting.epsilon);
        // Before that point not even the narrowest interval is narrow enough.
        for (int n = 1; n < fewest; ++n)
            for (int k = 0; k <= n; ++k) {
                const ClopperPearson interval = clopperPearson(k, n, setting.alpha);
                ASSERT_GT(interval.upper - interval.lower, 2 * setting.epsilon) << n << " " << k;
            }
        for (double p : {0.0, 0.02, 0.3, 0.5, 0.9, 1.0}) {
            std::bernoulli_distribution draw(p);
            std::vector<int> outcomes(10000);
            for (int& o : outcomes)
                o = draw(random) ? 1 : 0;
            const int plain = stoppingPoint(outcomes, setting.alpha, setting.epsilon, false);
            ASSERT_GT(plain, 0);
            EXPECT_EQ(stoppingPoint(outcomes, setting.alpha, setting.epsilon, true), plain) << p;
        }
    }
}

TEST(ProbaCheckerStatistics, ClopperPearsonBoundsAreOneSidedAtTheEnds) {
    const ClopperPearson none = clopperPearson(0, 31, 0.001);
    EXPECT_EQ(none.lower, 0.0);
    EXPECT_NEAR(none.upper, 1 - std::pow(0.001, 1.0 / 31), 1e-12);
    const ClopperPearson all = clopperPearson(31, 31, 0.001);
    EXPECT_NEAR(all.lower, std::pow(0.001, 1.0 / 31), 1e-12);
    EXPECT_EQ(all.upper, 1.0);
    // Two-sided in between: one success in two runs at alpha 0.1 gives
    // [1 - 0.95^(1/2), 0.95^(1/2)].
    const ClopperPearson half = clopperPearson(1, 2, 0.1);
    EXPECT_NEAR(half.lower, 1 - std::sqrt(0.95), 1e-12);
    EXPECT_NEAR(half.upper, std::sqrt(0.95), 1e-12);
}

} // namespace
