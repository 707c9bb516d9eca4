// Expectation, comparison and MITL queries from end to end through the model checker
// with the real drivers: statuses, answer texts, the records left in the job, the
// refusals, and statistical properties over seeded repetitions.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckedModel.h"
#include "SmcTestModels.h"
#include "base/RandomGenerator.h"
#include "runtime/ConcreteState.h"
#include "runtime/Location.h"
#include "runtime/System.h"
#include "smc/ConcreteDelay.h"

namespace {

using smctest::Checked;
using smctest::defaults;
using smctest::exactModel;
using smctest::exitModel;
using smctest::letter;
using smctest::QueryJob;
using smctest::startsWith;
using smctest::timeLockModel;
using smctest::uniformModel;
using smctest::zenoModel;

// The test settings of the drivers' own defaults.
VerifierOptions strict() {
    VerifierOptions options = defaults();
    options.alpha = 0.001;
    options.beta = 0.001;
    options.parametricComparison = false;
    return options;
}

// A query whose runs ended on a Zeno run or a simulation error: false, with no value,
// no histogram, and neither a run count nor the answer line in the text.
void expectEndedOnError(Checked& model, QueryJob& job, const std::string& answerLine) {
    ASSERT_EQ(model.refusal, "");
    EXPECT_EQ(letter(job.getStatus()), 'F');
    EXPECT_LT(job.value, 0.0);
    EXPECT_EQ(job.histogram.buckets, nullptr);
    EXPECT_TRUE(job.runEndedOnError);
    EXPECT_EQ(model.text().find("runs)"), std::string::npos) << model.text();
    EXPECT_EQ(model.text().find(answerLine), std::string::npos) << model.text();
}

// At time 1 a weighted branch sets v to 1 (weight 1) or 3 (weight 3); k starts at 5
// and grows by one every time unit.
const char* branchModel = R"(
int v = 0;
int k = 5;
clock x, y;
process P() {
  state A { x <= 1 }, Done;
  branchpoint b;
  init A;
  trans A -> b { guard x >= 1; }, b -> Done { assign v = 1; probability 1; },
        b -> Done { assign v = 3; probability 3; };
}
process Q() {
  state L { y <= 1 };
  init L;
  trans L -> L { guard y >= 1; assign k = k + 1, y = 0; };
}
system P, Q;
)";

// Hit or Miss at a uniform time in [0, 10], and back to Start at once: runs go on.
const char* loopModel = R"(
clock x;
process P() {
  state Start { x <= 10 }, Hit { x <= 0 }, Miss { x <= 0 };
  init Start;
  trans Start -> Hit { guard x <= 3; assign x = 0; }, Start -> Miss { guard x > 3; assign x = 0; },
        Hit -> Start { }, Miss -> Start { };
}
system P;
)";

double timeOf(const ConcreteState& state) {
    const ClockValuation& values = state.getValuation();
    return values[values.count() - 1];
}

// ---- expectation ----

TEST(ExpectationQuery, AnswersTheMeanWithAHistogramOfWholeOrRealValues) {
    struct Case {
        const char* query;
        const char* label;
        bool realValued;
    };
    const Case cases[] = {
        {"E[<=5; 200](max: v)", "max: v", false},
        {"E[<=5; 50](max: v == 3)", "max: v == 3", false},
        {"E[<=5; 50](max: x)", "max: x", true},
        {"E[<=5; 50](min: k)", "min: k", false},
    };
    Checked model(branchModel, defaults());
    base::RandomGenerator::setSeed(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        QueryJob& job = model.check(c.query);
        ASSERT_EQ(model.refusal, "");
        EXPECT_EQ(letter(job.getStatus()), 'T');
        EXPECT_EQ(job.histogram.label, c.label);
        EXPECT_EQ(job.histogram.realValued, c.realValued);
        EXPECT_EQ(job.histogram.remainingRuns, 0u);
        ASSERT_NE(job.histogram.buckets, nullptr);
        EXPECT_DOUBLE_EQ(job.histogram.mean, job.value);
        const std::string runs = "(" + std::to_string(job.histogram.runCount) + " runs) ";
        const std::string head = std::string(c.label).substr(0, 3) == "max" ? "E(max) = " : "E(min) = ";
        EXPECT_TRUE(startsWith(model.text(), runs + head)) << model.text();
    }
    // The last query: k starts at 5 and only grows.
    EXPECT_EQ(model.job->value, 5.0);
    EXPECT_EQ(model.job->histogram.minimum, 5.0);
    EXPECT_EQ(model.job->histogram.maximum, 5.0);
    EXPECT_EQ(model.text(), "(50 runs) E(min) = 5\n");

    QueryJob& branch = model.check("E[<=5; 400](max: v)");
    EXPECT_EQ(branch.histogram.distinctValues, (std::set<double>{1.0, 3.0}));
    EXPECT_NEAR(branch.value, 2.5, 0.3);
    QueryJob& clock = model.check("E[<=5; 50](max: x)");
    // x stops at 1 only in A; the run goes on to its bound 5 in Done, and no further.
    EXPECT_NEAR(clock.histogram.minimum, 5.0, 1e-9);
    EXPECT_NEAR(clock.histogram.maximum, 5.0, 1e-9);
}

// n counts the events of a Poisson process of rate 1; y runs at rate 2 while x keeps
// the time.
const char* const poissonModel = R"(
int[0,1000] n;
clock x, y;
process P() { state A { y' == 2; 1 }; init A; trans A -> A { assign n = n + 1; }; }
system P;
)";

// The first delay is uniform in [0, 100]; x is never reset.
const char* const longWindowModel = R"(
clock x;
process P() { state A { x <= 100 }, B; init A; trans A -> B { }; }
system P;
)";

TEST(ExpectationQuery, OnlyTheStatesUpToTheBoundCount) {
    struct Case {
        const char* model;
        const char* query;
        double expected;
        // What a run that counts the step crossing the bound, or stops short of a step
        // taken on it, would give.
        double wrong;
    };
    const Case cases[] = {
        // n at time 5 has the Poisson distribution of mean 5.
        {poissonModel, "E[<=5; 10000](max: n)", 5, 6},
        {poissonModel, "E[<=5; 10000](min: -n)", -5, -6},
        // y reaches 10 at time 5.
        {poissonModel, "E[y<=10; 10000](max: n)", 5, 6},
        // Five steps make five events.
        {poissonModel, "E[#<=5; 10000](max: n)", 5, 6},
        // x is 10 at the bound in every run, whatever the delay drawn.
        {longWindowModel, "E[<=10; 10000](max: x)", 10, 50.5},
        // The transition taken at time 5 exactly counts.
        {exactModel, "E[<=5; 10000](max: P.B)", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Checked model(c.model, strict());
        base::RandomGenerator::setSeed(7);
        QueryJob& job = model.check(c.query);
        ASSERT_EQ(model.refusal, "");
        ASSERT_EQ(letter(job.getStatus()), 'T');
        const double half = job.histogram.confidenceHalfWidth(0.001);
        EXPECT_LE(std::fabs(job.value - c.expected), half + 1e-9) << job.value << " +- " << half;
        EXPECT_GT(std::fabs(c.wrong - c.expected), half + 1e-9);
    }
}

TEST(ExpectationQuery, WitnessIsTheLastRunOnlyWhenATraceIsAsked) {
    VerifierOptions options = defaults();
    Checked none(branchModel, options);
    EXPECT_EQ(none.check("E[<=5; 5](max: v)").getConcreteTrace(), nullptr);
    for (int32_t mode : {1, 2}) {
        options.traceKind = mode;
        Checked model(branchModel, options);
        QueryJob& job = model.check("E[<=5; 5](max: v)");
        ASSERT_NE(job.getConcreteTrace(), nullptr);
        ASSERT_NE(job.getConcreteTrace()->currentState(), nullptr);
        // A whole run: it ended at its time bound.
        EXPECT_NEAR(timeOf(*job.getConcreteTrace()->currentState()), 5.0, 1e-9);
    }
}

TEST(ExpectationQuery, AZenoRunOrASimulationErrorLeavesNoMean) {
    struct Case {
        const char* model;
        const char* query;
        const char* report;
    };
    const Case cases[] = {
        {zenoModel, "E[<=5; 10](max: n)", "Run exceeds 100000 steps: probably Zeno behavior.\n"},
        {timeLockModel, "E[<=20; 300](max: x)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Checked model(c.model, defaults());
        base::RandomGenerator::setSeed(5);
        QueryJob& job = model.check(c.query);
        ASSERT_NO_FATAL_FAILURE(expectEndedOnError(model, job, "E(max)"));
        EXPECT_TRUE(startsWith(model.text(), c.report)) << model.text();
    }
}

TEST(ExpectationQuery, TheConfidenceIntervalOfTheMeanHoldsTheExpectedMaximumAtItsConfidence) {
    // E(max v) = 1/4 * 1 + 3/4 * 3 = 2.5.
    Checked model(branchModel, defaults());
    const int repetitions = 100;
    int held = 0;
    for (int seed = 1; seed <= repetitions; ++seed) {
        base::RandomGenerator::setSeed(static_cast<uint32_t>(1000 + seed));
        QueryJob& job = model.check("E[<=2; 60](max: v)");
        const double half = job.histogram.confidenceHalfWidth(0.05);
        if (std::fabs(job.value - 2.5) <= half)
            ++held;
    }
    EXPECT_GE(held, 88);
}

// ---- comparison ----

TEST(ComparisonQuery, PairCountsAndVerdictsOfCertainOperands) {
    struct Case {
        const char* model;
        const char* query;
        char letter;
        const char* text;
    };
    const Case cases[] = {
        {uniformModel, "Pr[<=20](<> P.Hit || P.Miss) >= Pr[<=20](<> P.Never)", 'T',
         "(138 runs) Pr(..)/Pr(..) >= 1.1 with confidence 0.999.\n"},
        {uniformModel, "Pr[<=20](<> P.Never) >= Pr[<=20](<> P.Hit || P.Miss)", 'F',
         "(140 runs) Pr(..)/Pr(..) <= 0.9 with confidence 0.999.\n"},
        {uniformModel, "Pr[<=20](<> P.Hit || P.Miss) >= Pr[<=20](<> P.Hit || P.Miss)", 'T',
         "(1362 runs) Pr(..)/Pr(..) >= 1.1 with confidence 0.999.\n"},
        {uniformModel, "Pr[<=20](<> P.Never) >= Pr[<=20](<> P.Never)", 'T',
         "(1362 runs) Pr(..)/Pr(..) >= 1.1 with confidence 0.999.\n"},
        // A box operand whose negated goal is never reached always succeeds.
        {uniformModel, "Pr[<=20]([] !P.Never) >= Pr[<=20](<> P.Never)", 'T',
         "(138 runs) Pr(..)/Pr(..) >= 1.1 with confidence 0.999.\n"},
        // B comes at time 5: exactly at the first bound, past the second.
        {exactModel, "Pr[<=5](<> P.B) >= Pr[<=4](<> P.B)", 'T',
         "(138 runs) Pr(..)/Pr(..) >= 1.1 with confidence 0.999.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Checked model(c.model, strict());
        base::RandomGenerator::setSeed(21);
        QueryJob& job = model.check(c.query);
        ASSERT_EQ(model.refusal, "");
        EXPECT_EQ(letter(job.getStatus()), c.letter);
        EXPECT_EQ(model.text(), c.text);
        EXPECT_EQ(job.comparison.bucketCount, 0u);
    }
}

TEST(ComparisonQuery, SettingsNoTestCanDecideWithAreRefusedBeforeAnyRun) {
    struct Case {
        double deltaMinus;
        double deltaPlus;
        double u0;
        double u1;
        const char* refusal;
    };
    const Case cases[] = {
        {0.01, 0.0, 0.9, 1.1, "Invalid theta+delta = 1"},
        // Equal limits of the agreement test: it would never decide.
        {0.0, 0.01, 0.9, 1.1, "Invalid theta-delta = 0.99"},
        {0.01, 0.01, 1.0, 1.0, "u0 and u1 must respect u0 < u1"},
        {0.01, 0.01, 0.0, 1.1, "u0 must be > 0"},
        {0.01, 0.01, -2.0, -1.0, "u0 must be > 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        VerifierOptions options = strict();
        options.deltaMinus = c.deltaMinus;
        options.deltaPlus = c.deltaPlus;
        options.u0 = c.u0;
        options.u1 = c.u1;
        Checked model(uniformModel, options);
        model.check("Pr[<=20](<> P.Hit) >= Pr[<=20](<> P.Never)");
        EXPECT_EQ(model.refusal, c.refusal);
        EXPECT_EQ(model.text().find("runs)"), std::string::npos);
    }
}

TEST(ComparisonQuery, AParametricComparisonFillsTheCurveOfItsGrid) {
    struct Case {
        const char* query;
        double width;
        uint64_t points;
        double step;
        const char* label;
    };
    const Case cases[] = {
        {"Pr[<=10](<> P.Hit) >= Pr[<=10](<> P.Miss)", 1.0, 11, 1.0, "time"},
        {"Pr[<=10](<> P.Hit) >= Pr[<=10](<> P.Miss)", 0.0, 200, 0.05, "time"},
        {"Pr[<=10](<> P.Hit) >= Pr[<=9](<> P.Miss)", 1.0, 0, 0.0, "values"},
        {"Pr[<=10](<> P.Hit) >= Pr[#<=10](<> P.Miss)", 1.0, 0, 0.0, "values"},
        // Step-bounded operands: the grid counts steps, and every run takes one.
        {"Pr[#<=3](<> P.Hit) >= Pr[#<=3](<> P.Miss)", 1.0, 4, 1.0, "steps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        VerifierOptions options = defaults();
        options.parametricComparison = true;
        options.histogramBarWidth = c.width;
        Checked model(uniformModel, options);
        base::RandomGenerator::setSeed(8);
        QueryJob& job = model.check(c.query);
        ASSERT_EQ(model.refusal, "");
        const ComparisonCurve& curve = job.comparison;
        EXPECT_EQ(curve.bucketCount, c.points);
        EXPECT_EQ(curve.label, c.label);
        if (c.points == 0) {
            EXPECT_EQ(curve.values, nullptr);
            continue;
        }
        EXPECT_NEAR(curve.bucketWidth, c.step, 1e-12);
        EXPECT_NEAR(curve.upperEnd, c.points * c.step, 1e-9);
        EXPECT_EQ(curve.lowerEnd, 0.0);
        ASSERT_NE(curve.values, nullptr);
        for (uint64_t k = 0; k < curve.bucketCount; ++k)
            EXPECT_TRUE(curve.values[k] == 0.0 || curve.values[k] == 0.5 || curve.values[k] == 1.0);
        // Past the last exit time (10) both operands are decided as a whole: Hit is
        // the less likely.
        EXPECT_EQ(curve.values[curve.bucketCount - 1], 0.0);
        EXPECT_EQ(letter(job.getStatus()), 'F');
    }
    // The step grid compares step counts: from one step on, every point sees the
    // whole outcome; early time points of a time grid see neither goal yet.
    VerifierOptions options = defaults();
    options.histogramBarWidth = 1.0;
    Checked steps(uniformModel, options);
    base::RandomGenerator::setSeed(8);
    QueryJob& job = steps.check("Pr[#<=3](<> P.Hit) >= Pr[#<=3](<> P.Miss)");
    for (uint64_t k = 0; k < job.comparison.bucketCount; ++k)
        EXPECT_EQ(job.comparison.values[k], 0.0) << k;
    Checked times(uniformModel, options);
    QueryJob& timed = times.check("Pr[<=10](<> P.Hit) >= Pr[<=10](<> P.Miss)");
    ASSERT_EQ(timed.comparison.bucketCount, 11u);
    EXPECT_NE(timed.comparison.values[0], 0.0);
}

TEST(ComparisonQuery, AFailedComparisonMakesNoConfidentStatement) {
    Checked model(timeLockModel, strict());
    base::RandomGenerator::setSeed(4);
    QueryJob& job = model.check("Pr[<=20](<> P.Ok) >= Pr[<=20](<> P.Ok)");
    ASSERT_EQ(model.refusal, "");
    EXPECT_EQ(letter(job.getStatus()), 'F');
    EXPECT_TRUE(job.runEndedOnError);
    EXPECT_EQ(model.text().find("Pr(..)/Pr(..)"), std::string::npos) << model.text();
    EXPECT_EQ(model.text().find("runs)"), std::string::npos) << model.text();
    EXPECT_FALSE(model.text().empty());

    Checked zeno(zenoModel, strict());
    QueryJob& z = zeno.check("Pr[<=5](<> P.B) >= Pr[<=5](<> P.B)");
    EXPECT_EQ(letter(z.getStatus()), 'F');
    EXPECT_EQ(zeno.text(), "Run exceeds 100000 steps: probably Zeno behavior.\n");
}

TEST(ComparisonQuery, DecidesWhichOfTwoProbabilitiesIsTheLarger) {
    // Exits by 3 and by 6: probabilities 0.3 and 0.6, odds ratio 2/7.
    VerifierOptions options = defaults();
    options.parametricComparison = false;
    Checked model(exitModel, options);
    int right = 0;
    const int repetitions = 10;
    for (int seed = 1; seed <= repetitions; ++seed) {
        base::RandomGenerator::setSeed(static_cast<uint32_t>(300 + seed));
        if (letter(model.check("Pr[<=20](<> P.End && x <= 3) >= Pr[<=20](<> P.End && x <= 6)").getStatus()) == 'F')
            ++right;
        if (letter(model.check("Pr[<=20](<> P.End && x <= 6) >= Pr[<=20](<> P.End && x <= 3)").getStatus()) == 'T')
            ++right;
    }
    EXPECT_EQ(right, 2 * repetitions);
}

// ---- MITL ----

TEST(MitlQuery, EstimatesWithTheIntervalCutToTheUnitRange) {
    struct Case {
        const char* query;
        double estimate;
        double lower;
        double upper;
    };
    const Case cases[] = {
        {"Pr(<>[0,20] (P.Hit || P.Miss))", 1.0, 0.95, 1.0},
        {"Pr(<>[0,20] P.Never)", 0.0, 0.0, 0.05},
    };
    Checked model(uniformModel, defaults());
    base::RandomGenerator::setSeed(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        QueryJob& job = model.check(c.query);
        ASSERT_EQ(model.refusal, "");
        EXPECT_EQ(letter(job.getStatus()), 'T');
        EXPECT_EQ(job.value, c.estimate);
        EXPECT_NEAR(job.lower, c.lower, 1e-12);
        EXPECT_NEAR(job.upper, c.upper, 1e-12);
        EXPECT_TRUE(startsWith(model.text(), "(738 runs) Pr(MITL ) in [")) << model.text();
    }
    // No satisfying run: no decision time, so no histogram.
    EXPECT_EQ(model.job->histogram.buckets, nullptr);

    QueryJob& now = model.check("Pr(<>[0,5] true)");
    EXPECT_EQ(now.value, 1.0);
    // Decided at the first step, at the initial state's time.
    EXPECT_EQ(now.histogram.runCount, 738u);
    EXPECT_EQ(now.histogram.minimum, 0.0);
    EXPECT_EQ(now.histogram.maximum, 0.0);
    EXPECT_EQ(now.histogram.label, "run duration in time");
}

TEST(MitlQuery, TheWitnessIsTheFirstOrTheEarliestSatisfyingRun) {
    VerifierOptions options = defaults();
    options.epsilon = 0.1;
    Checked none(loopModel, options);
    EXPECT_EQ(none.check("Pr(<>[0,3] P.Hit)").getConcreteTrace(), nullptr);

    double ends[3] = {0, 0, 0};
    for (int32_t mode : {1, 2}) {
        options.traceKind = mode;
        Checked model(loopModel, options);
        base::RandomGenerator::setSeed(17);
        QueryJob& job = model.check("Pr(<>[0,3] P.Hit)");
        ASSERT_NE(job.getConcreteTrace(), nullptr);
        const ConcreteState* last = job.getConcreteTrace()->currentState();
        ASSERT_NE(last, nullptr);
        ends[mode] = timeOf(*last);
    }
    // The same runs in both modes: the earliest end is before the first one's.
    EXPECT_LT(ends[2], ends[1]);
}

TEST(MitlQuery, ZenoAndTimeLockedRunsWriteNoEstimate) {
    struct Case {
        const char* model;
        const char* query;
        bool zeno;
    };
    const Case cases[] = {
        {zenoModel, "Pr(<>[0,5] P.B)", true},
        // The time-lock report stands: the run does not repeat its refused step until
        // the Zeno guard would replace it.
        {timeLockModel, "Pr(<>[0,100] P.Ok)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Checked model(c.model, defaults());
        base::RandomGenerator::setSeed(6);
        QueryJob& job = model.check(c.query);
        ASSERT_NO_FATAL_FAILURE(expectEndedOnError(model, job, "Pr(MITL"));
        EXPECT_FALSE(model.text().empty());
        EXPECT_EQ(startsWith(model.text(), "Run exceeds 100000 steps"), c.zeno) << model.text();
    }
}

TEST(MitlQuery, NoPlannedRunGivesNoEstimate) {
    VerifierOptions options = defaults();
    options.epsilon = 0.0;
    Checked model(uniformModel, options);
    QueryJob& job = model.check("Pr(<>[0,20] P.Hit)");
    ASSERT_EQ(model.refusal, "");
    EXPECT_EQ(letter(job.getStatus()), 'F');
    EXPECT_LT(job.value, 0.0);
    EXPECT_EQ(model.text(), "(0 runs) ");
}

TEST(MitlQuery, AnAtomThatCannotBeEvaluatedEndsTheQueryWithItsRunAsWitness) {
    VerifierOptions options = defaults();
    options.traceKind = 1;
    Checked model(R"(
int z = 0;
clock x;
process P() {
  state A { x <= 1 }, B;
  init A;
  trans A -> B { guard x >= 1; };
}
system P;
)",
                  options);
    QueryJob& job = model.check("Pr(<>[0,5] 10 / z > 1)");
    EXPECT_EQ(letter(job.getStatus()), 'E');
    EXPECT_LT(job.value, 0.0);
    EXPECT_NE(job.getConcreteTrace(), nullptr);
    EXPECT_FALSE(model.document->errorList().empty());
}

TEST(MitlQuery, TheEstimateLiesWithinEpsilonAtItsConfidence) {
    // Hit by time 3 with probability 0.3.
    Checked model(uniformModel, defaults());
    const int repetitions = 30;
    int within = 0;
    for (int seed = 1; seed <= repetitions; ++seed) {
        base::RandomGenerator::setSeed(static_cast<uint32_t>(500 + seed));
        QueryJob& job = model.check("Pr(<>[0,3] P.Hit)");
        if (std::fabs(job.value - 0.3) <= 0.05)
            ++within;
    }
    EXPECT_GE(within, 28);
}

} // namespace
