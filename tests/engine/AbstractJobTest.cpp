/*
 * Exercises AbstractJob through TestJob. The constructor copies every field of a PropertyEntry and
 * starts in CREATED with no traces, no start state and an empty expression list. The tests then
 * cover kind classification, the expression list (where lookups past the end yield a fresh
 * constant true), lap timing against an injected clock, and what the job releases on destruction.
 * The only shared state is the scripted clock's globals, which the timing test resets before it
 * constructs its job.
 */
#include "engine/AbstractJob.h"

#include "EngineTestModel.h"
#include "TestJob.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using enginetest::EngineModel;
using enginetest::TestJob;

// Fills every field with a distinct non-default value, so the constructor test can tell a copied
// field from one left at its default.
PropertyEntry property(PropertyKind kind)
{
    PropertyEntry entry;
    entry.line = 4;
    entry.number = 2;
    entry.kind = kind;
    entry.hasExpectation = true;
    entry.expectedValue = 1.0;
    entry.timeLimit = 1500;
    entry.memoryLimit = 2048;
    return entry;
}

TEST(AbstractJob, CopiesTheQueryAndStartsUnchecked)
{
    TestJob job(property(QUERY_EF));
    EXPECT_EQ(job.line, 4);
    EXPECT_EQ(job.number, 2);
    EXPECT_EQ(job.getKind(), QUERY_EF);
    EXPECT_TRUE(job.hasExpectation);
    EXPECT_EQ(job.expectedValue, 1.0);
    EXPECT_EQ(job.timeLimit, 1500u);
    EXPECT_EQ(job.memoryLimit, 2048u);
    EXPECT_EQ(job.getStatus(), AbstractJob::CREATED);
    EXPECT_EQ(job.expressionCount(), 0);
    EXPECT_FALSE(job.getTrace());
    EXPECT_FALSE(job.getSecondTrace());
    EXPECT_EQ(job.getStartState(), nullptr);
    ASSERT_NE(job.getCollector(), nullptr);
    EXPECT_EQ(job.getCollector()->begin(), job.getCollector()->end());
    // The status is compared as a plain integer here, so SATISFIED must keep the value 2 for this
    // check to hold.
    job.setStatus(AbstractJob::SATISFIED);
    EXPECT_EQ(job.getStatus(), 2);
}

TEST(AbstractJob, EstimateStartsAsNoneExceptForProbabilityTests)
{
    // The command server reads a negative estimate as none; kinds 7 and 8 hold the
    // probability bound there instead.
    const std::pair<PropertyKind, double> cases[] = {
        {QUERY_AG, -1.0},
        {QUERY_PROBA_BOX_TEST, 0.0},
        {QUERY_PROBA_DIAMOND_TEST, 0.0},
        {QUERY_PROBA_BOX_ESTIMATE, -1.0},
        {QUERY_PROBA_DIAMOND_ESTIMATE, -1.0},
        {QUERY_EXPECTATION, -1.0},
        {QUERY_MITL, -1.0},
        {QUERY_SUP, -1.0},
    };
    // Each case builds a fresh job, and the streamed kind names the failing case in the test
    // output.
    for (const auto& [kind, value] : cases)
        EXPECT_EQ(TestJob(property(kind)).value, value) << kind;
}

TEST(AbstractJob, ClassifiesItsKind)
{
    // The table pins the split: the AG and EF forms, with or without star, are reachability; the
    // box probability test and MITL are statistical; EG, leads-to and SUP are neither.
    const struct {
        PropertyKind kind;
        bool reachability, statistical;
    } cases[] = {
        {QUERY_AG, true, false},          {QUERY_EF, true, false},        {QUERY_EG, false, false},
        {QUERY_LEADS_TO, false, false},   {QUERY_AG_STAR, true, false},   {QUERY_EF_STAR, true, false},
        {QUERY_PROBA_BOX_TEST, false, true}, {QUERY_MITL, false, true},   {QUERY_SUP, false, false},
    };
    for (const auto& c : cases) {
        TestJob job(property(c.kind));
        EXPECT_EQ(job.isReachabilityKind(), c.reachability) << c.kind;
        EXPECT_EQ(job.isStatisticalKind(), c.statistical) << c.kind;
    }
}

TEST(AbstractJob, ExpressionPastTheEndIsTheConstantTrue)
{
    TestJob job;
    ExpressionRef zero(new Constant(0));
    ExpressionRef seven(new Constant(7));
    job.addExpression(Mavo::expression_t(), zero);
    job.addExpression(Mavo::expression_t(), seven);
    EXPECT_EQ(job.expressionCount(), 2);
    EXPECT_EQ(job.getExpression(0), zero);
    EXPECT_EQ(job.getExpression(1), seven);
    EXPECT_EQ(job.getLastExpression(), seven);
    // Two references: the local ExpressionRef and the copy the job now holds.
    EXPECT_EQ(zero->refCount(), 2);
    // Indices 2 and 5 both lie past the two stored expressions, and each yields a new constant
    // that evaluates to 1 rather than either stored expression.
    for (int32_t index : {2, 5}) {
        ExpressionRef extra = job.getExpression(index);
        ASSERT_TRUE(extra);
        EXPECT_NE(extra, zero);
        EXPECT_NE(extra, seven);
        EXPECT_EQ(extra->evaluate(nullptr), 1);
    }
    job.clearExpressions();
    EXPECT_EQ(job.expressionCount(), 0);
    // Clearing drops the job's reference, so only the local one is left, and index 0 is now past
    // the end as well.
    EXPECT_EQ(zero->refCount(), 1);
    EXPECT_EQ(job.getExpression(0)->evaluate(nullptr), 1);
}

// A clock that answers the readings of a list in turn.
std::vector<FileTime> readings;
std::size_t nextReading = 0;
// Each call consumes the next reading. at() throws if the job reads the clock more often than the
// list allows, which fails the test.
FileTime scriptedClock()
{
    return readings.at(nextReading++);
}

TEST(AbstractJob, LapTimeCrossesACarryOfTheLowHalf)
{
    // Each reading is a low half then a high half, in ticks of 100 ns (20000000 ticks is 2 s). For
    // the first lap, (6·2^32 + 0x00010000) − (5·2^32 + 0xffff0000) = 0x20000 = 131072 ticks =
    // 0.0131072 s. The last lap is 3·2^32 − 20000000 ticks, which is 3·429.4967296 − 2.0 s.
    readings = {
        {0xffff0000u, 5},          // construction
        {0x00010000u, 6},          // 131072 ticks later, across the carry
        {0x00010000u + 20000000u, 6}, // two seconds on
        {0x00010000u + 20000000u, 6}, // no time at all
        {0x00010000u, 9},          // three carries later
    };
    nextReading = 0;
    TestJob job(PropertyEntry(), scriptedClock);
    EXPECT_NEAR(job.elapsedTime(), 0.0131072, 1e-4);
    EXPECT_NEAR(job.elapsedTime(), 2.0, 1e-4);
    EXPECT_NEAR(job.elapsedTime(), 0.0, 1e-6);
    EXPECT_NEAR(job.elapsedTime(), 3 * 429.4967296 - 2.0, 1e-3);
    // One reading is taken at construction and one per lap, so all five are used exactly once.
    EXPECT_EQ(nextReading, readings.size());
}

TEST(AbstractJob, LapTimeOfTheSystemClockIsSmallAndNotNegative)
{
    TestJob job;
    const float seconds = job.elapsedTime();
    EXPECT_GE(seconds, 0.0f);
    EXPECT_LT(seconds, 60.0f);
}

// model.pooled() counts the states given back to the model's pool.
TEST(AbstractJob, DestructionGivesTheStartStateBackToItsPool)
{
    EngineModel model;
    {
        TestJob job;
        job.setStartState(model.state());
        // Replacing the start state returns the first one to the pool at once. Destruction then
        // returns the second, which brings the count to 2.
        job.setStartState(model.state()); // the first goes back at once
        EXPECT_EQ(model.pooled(), 1u);
    }
    EXPECT_EQ(model.pooled(), 2u);
}

TEST(AbstractJob, DestructionWithoutACheckReleasesWhatItHolds)
{
    TraceRef trace(new NullTrace);
    ExpressionRef expression(new Constant(1));
    {
        base::ObjectRef<TestJob> job(new TestJob);
        job->addExpression(Mavo::expression_t(), expression);
        job->setTraces(trace, trace);
        // Three references: the local TraceRef plus the two slots the job fills with the same
        // trace.
        EXPECT_EQ(trace->refCount(), 3);
    }
    EXPECT_EQ(trace->refCount(), 1);
    EXPECT_EQ(expression->refCount(), 1);
}

} // namespace
