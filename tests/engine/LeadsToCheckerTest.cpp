/*
 * Tests the leads-to checker, which is built around a reachability stage and the filter registry
 * and driven through a job, on small timed models from the shared fixture. It checks the verdicts
 * for several p --> q pairs and the witness reported when a property fails. It also covers a job
 * carrying a single expression, and which properties the checker forwards, and in what order, when
 * it receives a job.
 */
#include <gtest/gtest.h>

#include "SmallModels.h"
#include "LivenessFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using enginetest::LivenessFixture;

using enginetest::threeSteps;

// B's invariant x <= 2 forbids staying in B, so the B -> C edge, guarded by x >= 1, must fire;
// that is why A --> C holds on this model.
const char* const boundedB = R"(
clock x;
process P() {
    state A { x <= 5 }, B { x <= 2 }, C;
    init A;
    trans A -> B { guard x >= 3; assign x := 0; }, B -> C { guard x >= 1; };
}
system P;
)";

TEST(LeadsToChecker, VerdictsOnTheThreeStepModel)
{
    struct Case {
        const char* model;
        const char* p;
        const char* q;
        bool holds;
    };
    // A pair with p equal to q always holds, and so does one whose p no reached state satisfies.
    const Case cases[] = {
        {threeSteps, "P.A", "P.B", true},
        {threeSteps, "P.A", "P.C", false},
        {boundedB, "P.A", "P.C", true},
        {threeSteps, "P.B", "P.C", false},
        {threeSteps, "P.C", "P.A", false},     // C is a deadlock, away from A
        {threeSteps, "P.A && x > 5", "P.C", true}, // no reached state satisfies p
        {threeSteps, "P.B", "P.B", true},
    };
    for (const Case& c : cases) {
        // The model is named only by whether it is boundedB, compared by pointer.
        SCOPED_TRACE(std::string(c.p) + " --> " + c.q + (c.model == boundedB ? " (B bounded)" : ""));
        LivenessFixture f(c.model);
        EXPECT_EQ(f.leadsTo(c.p, c.q), c.holds);
    }
}

TEST(LeadsToChecker, TheWitnessStartsInAReachedLeftState)
{
    LivenessFixture f(threeSteps);
    ASSERT_FALSE(f.leadsTo("P.A", "P.C"));
    // The pair holds two stored-state indices; equal indices mark a witness that ends in one state
    // instead of closing a cycle.
    const auto pair = f.pair();
    // Time diverges in B without reaching C.
    EXPECT_EQ(pair.first, pair.second);
    EXPECT_EQ(f.locationAt(pair.first), "B");
}

TEST(LeadsToChecker, AJobWithOneExpressionUsesTheConstantTrueAsPredicate)
{
    LivenessFixture f(threeSteps);
    // The job, reachability stage and checker are all replaced, so the checker is rebuilt around a
    // job that holds a single expression.
    f.job = std::make_unique<enginetest::TestJob>();
    f.job->addExpression(Mavo::expression_t(), f.predicate("P.B"));
    f.reachability.reset(dynamic_cast<ReachabilityFilter*>(f.registry.create(filters::REACHABILITY)));
    f.leads = std::make_unique<LeadsToChecker>(f.reachability.get(), f.registry);
    // Every maximal run from a B-state is a witness.
    EXPECT_TRUE(f.drive(*f.leads, *f.job, false));
    EXPECT_EQ(f.locationAt(f.pair().first), "B");
}

// Stands for the model checker's reachability stage: records the keys it receives.
class KeyRecorder : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    void setProperty(const char* key, void* value) override { keys.emplace_back(key, value); }
    bool put(storage::Successor*) override { return true; }
    std::vector<std::pair<const char*, void*>> keys;
};

TEST(LeadsToChecker, TheJobSendsTheFirstExpressionToTheReachabilityStageWithoutFeedback)
{
    LivenessFixture f(threeSteps);
    KeyRecorder reachability;
    LeadsToChecker checker(&reachability, f.registry);
    enginetest::TestJob job;
    ExpressionRef p = f.predicate("P.A");
    job.addExpression(Mavo::expression_t(), p);
    job.addExpression(Mavo::expression_t(), f.predicate("!P.B"));
    int32_t bounds = 3;
    checker.setProperty(storage::VERIFIER_SUP_FEEDBACK, &bounds);
    // Drops whatever the earlier setProperty forwarded, so only the keys sent in answer to the job
    // remain.
    reachability.keys.clear();
    checker.setProperty(storage::VERIFIER_JOB, &job);
    // The feedback is reset to null first, then only the first expression, p, is sent, and the job
    // itself comes last; the second expression is never forwarded.
    const std::vector<std::pair<const char*, void*>> expected = {
        {storage::VERIFIER_SUP_FEEDBACK, nullptr},
        {storage::VERIFIER_EXPRESSION, p.get()},
        {storage::VERIFIER_JOB, &job},
    };
    EXPECT_EQ(reachability.keys, expected);
}

} // namespace
