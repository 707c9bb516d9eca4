// The expectation, comparison and MITL drivers on their own: the sequential tests of a
// comparison pair by pair, the planned MITL run count, stop requests and a run bound
// the model checker never sets up.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "base/Exceptions.h"
#include "smc/ProbaCompareChecker.h"
#include "smc/ProbaEChecker.h"
#include "smc/ProbaMitl.h"

namespace {

using namespace storage;

// The pair at which the bucket first reaches each state, fed the same pair each time.
std::vector<int> statePairs(bool c, bool d, int limit) {
    const CompareTestConstants tests(0.01, 0.01, 0.001, 0.001, 0.9, 1.1);
    CompareBucket bucket;
    bucket.lowerLine = tests.lowerLineStart;
    bucket.upperLine = tests.upperLineStart;
    std::vector<int> reached(5, 0);
    for (int pair = 1; pair <= limit && !bucket.decided(); ++pair) {
        tests.update(bucket, c, d);
        if (reached[static_cast<std::size_t>(bucket.state)] == 0)
            reached[static_cast<std::size_t>(bucket.state)] = pair;
    }
    return reached;
}

TEST(ComparisonTests, CertainOperandsDecideAtThePairsOfTheWaldLimits) {
    // First always, second never: every pair discordant.
    const std::vector<int> firstOnly = statePairs(true, false, 10000);
    EXPECT_EQ(firstOnly[CompareBucket::differ], 10);
    EXPECT_EQ(firstOnly[CompareBucket::firstLarger], 69);
    EXPECT_EQ(firstOnly[CompareBucket::firstSmaller], 0);
    const std::vector<int> secondOnly = statePairs(false, true, 10000);
    EXPECT_EQ(secondOnly[CompareBucket::differ], 10);
    EXPECT_EQ(secondOnly[CompareBucket::firstSmaller], 70);
    EXPECT_EQ(secondOnly[CompareBucket::firstLarger], 0);
    // Always agreeing: the agreement test alone decides.
    for (bool both : {true, false}) {
        const std::vector<int> agreeing = statePairs(both, both, 10000);
        EXPECT_EQ(agreeing[CompareBucket::agree], 681);
        EXPECT_EQ(agreeing[CompareBucket::differ], 0);
    }
}

TEST(ComparisonTests, ADecidedBucketNoLongerChanges) {
    const CompareTestConstants tests(0.01, 0.01, 0.001, 0.001, 0.9, 1.1);
    CompareBucket bucket;
    bucket.state = CompareBucket::agree;
    tests.update(bucket, true, false);
    EXPECT_EQ(bucket.state, CompareBucket::agree);
    EXPECT_EQ(bucket.discordant, 0);
    EXPECT_EQ(bucket.concordant, 0);
}

TEST(MitlRunCount, FollowsTheChernoffHoeffdingBoundWithinTheInt32Range) {
    struct Case {
        double alpha;
        double epsilon;
        int32_t runs;
    };
    const Case cases[] = {
        {0.05, 0.05, 738}, {0.05, 0.1, 185}, {0.001, 0.1, 381},
        // Nothing to plan: no run.
        {0.05, 0.0, 0}, {2.0, 0.1, 0}, {3.0, 0.1, 0},
        // Far beyond the 32-bit range: held at its top.
        {0.05, 1e-9, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.alpha) + " " + std::to_string(c.epsilon));
        EXPECT_EQ(ProbaMitl::plannedRuns(c.alpha, c.epsilon), c.runs);
    }
}

// v is set at time 1 and each step of Q takes one time unit: a run bounded by two
// steps takes exactly two transitions.
const char* stepModel = R"(
int v = 7;
clock x;
process P() {
  state A { x <= 1 };
  init A;
  trans A -> A { guard x >= 1; assign v = v + 1, x = 0; };
}
system P;
)";

using smctest::StoppingJob;

// An expectation job over the value v, set up as the model checker sets it up.
std::unique_ptr<StoppingJob> expectationJob(smctest::DriverFixture& f, const std::string& query) {
    PropertyBuilder properties(f.model.document());
    properties.parse(query.c_str());
    EXPECT_EQ(properties.getProperties().size(), 1u);
    auto job = std::make_unique<StoppingJob>(properties.getProperties().front());
    const Mavo::expression_t& formula = job->getFormula();
    job->addExpression(formula[4], f.model.compiler().compileExpression(formula[4], true));
    job->runCount = formula[0].intValue();
    job->maximum = formula[3].intValue();
    job->boundKind = formula[1].intValue() != 0 ? 1 : 0;
    job->boundValue = formula[2].intValue();
    return job;
}

bool runExpectation(smctest::DriverFixture& f, ProbaEChecker& driver, StoppingJob& job, bool silent) {
    bool quiet = silent;
    ExpressionRef value = job.getExpression(0);
    return f.runWith(driver, [&] {
        driver.setProperty(VERIFIER_SYSTEM, &f.system());
        driver.setProperty(VERIFIER_SILENT, &quiet);
        driver.setProperty(VERIFIER_JOB, &job);
        driver.setProperty(VERIFIER_EXPRESSION, value.get());
        driver.setProperty(VERIFIER_NBRUNS, &job.runCount);
        driver.setProperty(VERIFIER_FEEDBACK, &f.feedback);
    });
}

TEST(ExpectationDriver, AStopRequestEndsTheQueryAfterTheCurrentRunWithoutResults) {
    smctest::DriverFixture f(stepModel);
    auto job = expectationJob(f, "E[#<=2; 100](max: v)");
    ProbaEChecker driver;
    job->driver = &driver;
    // Two steps a run: the twentieth tick is the last step of the tenth run.
    job->stopAt = 20;
    EXPECT_TRUE(runExpectation(f, driver, *job, false));
    EXPECT_EQ(f.feedback, "(10 runs) ");
    EXPECT_EQ(job->ticks, 20);
    EXPECT_LT(job->value, 0.0);
    EXPECT_EQ(job->histogram.buckets, nullptr);
}

TEST(ExpectationDriver, ARunWithoutAStepContributesTheInitialValue) {
    smctest::DriverFixture f(stepModel);
    auto job = expectationJob(f, "E[#<=2; 12](max: v)");
    job->boundValue = 0;
    ProbaEChecker driver;
    EXPECT_TRUE(runExpectation(f, driver, *job, true));
    EXPECT_EQ(f.feedback, "(12 runs) ");
    EXPECT_EQ(job->value, 7.0);
    EXPECT_EQ(job->histogram.minimum, 7.0);
    EXPECT_EQ(job->histogram.maximum, 7.0);

    auto two = expectationJob(f, "E[#<=2; 12](max: v)");
    ProbaEChecker again;
    EXPECT_TRUE(runExpectation(f, again, *two, true));
    EXPECT_EQ(two->value, 9.0);
}

TEST(ExpectationDriver, NoRunRequestedGivesNoResultsAndAZeroRunCount) {
    smctest::DriverFixture f(stepModel);
    auto job = expectationJob(f, "E[#<=2; 12](max: v)");
    job->runCount = 0;
    ProbaEChecker driver;
    EXPECT_TRUE(runExpectation(f, driver, *job, true));
    EXPECT_EQ(f.feedback, "(0 runs) ");
    EXPECT_LT(job->value, 0.0);
}

TEST(ComparisonDriver, AStopRequestBeforePutMakesNoRun) {
    smctest::DriverFixture f(stepModel);
    PropertyBuilder properties(f.model.document());
    properties.parse("Pr[<=5](<> v > 8) >= Pr[<=5](<> v > 9)");
    ASSERT_EQ(properties.getProperties().size(), 1u);
    smctest::DriverJob job(properties.getProperties().front());
    const Mavo::expression_t& formula = job.getFormula();
    job.addExpression(formula[3], f.model.compiler().compilePredicate(formula[3], ExpressionRef()));
    job.addExpression(formula[7], f.model.compiler().compilePredicate(formula[7], ExpressionRef()));
    job.boundKind = job.secondBoundKind = 1;
    job.boundValue = job.secondBoundValue = 5;
    ProbaCompareChecker driver;
    bool stop = true;
    driver.setProperty(VERIFIER_STOP, &stop);
    EXPECT_FALSE(f.run(driver, job));
    EXPECT_EQ(f.feedback, "(0 runs) ");
    EXPECT_EQ(driver.getBuckets().size(), 1u);
    EXPECT_EQ(driver.getBuckets()[0].concordant + driver.getBuckets()[0].discordant, 0);

    // Without the request: v > 8 after two steps, v > 9 after three, both within 5.
    ProbaCompareChecker running;
    EXPECT_TRUE(f.run(running, job));
    EXPECT_EQ(f.feedback, "(1362 runs) ");
    EXPECT_EQ(running.getBuckets()[0].state, CompareBucket::agree);
}

} // namespace
