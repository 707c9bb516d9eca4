/*
 * Tests reachability in two layers. The first feeds hand-built states straight into the sup and
 * inf stages. The second runs whole searches over compiled models through SearchFixture.
 * SupInfStage wires a ReachabilitySup or ReachabilityInf to a TestJob whose expression 0 is the
 * condition and whose later expressions are observed. It also wires a RecordingSink that collects
 * forwarded states. The SupInfBound passed as VERIFIER_SUP_FEEDBACK is the shared record of found,
 * upper and lower that the stage updates and the tests read afterwards. Judging by the checks, a
 * sup raises the lower field, an inf lowers the upper one, and states are forwarded only once the
 * two meet.
 */
#include <gtest/gtest.h>

#include "SmallModels.h"
#include "EngineTestModel.h"
#include "RecordingSink.h"
#include "SearchFixture.h"
#include "TestJob.h"

#include "engine/ReachabilityFilter.h"
#include "engine/ReachabilitySupInf.h"
#include "engine/TraceRebuilding.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/SymbolicState.h"
#include "runtime/Variable.h"
#include "zones/RawBound.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::EngineModel;
using enginetest::RecordingSink;
using enginetest::SearchFixture;
using enginetest::SearchOptions;
using enginetest::TestJob;

// ---------------------------------------------------------------------------------
// The sup and inf stages over hand-made states: clock x is clock 1, a is the integer.

// x bounded below by `lower` (raw bound of x > c or x >= c) and above by `upper`
// (raw bound of x < c or x <= c, or infinity).
SymbolicState* clockState(EngineModel& model, dbm::RawBound lower, dbm::RawBound upper, int32_t a = 0)
{
    // The state starts with no bound on x from above, and with x only non-negative unless the
    // constraints below add more.
    SymbolicState* state = model.state(a);
    // x >= c is 0 - x <= -c: the raw bound with the value negated, strictness kept.
    const int32_t c = dbm::rawValue(lower);
    state->zone.constrain(0, 1, dbm::rawBound(-c, dbm::isStrictBound(lower)));
    // rawInfinity means "no upper bound", so no constraint is added and x stays unbounded above.
    if (upper != dbm::rawInfinity)
        state->zone.constrain(1, 0, upper);
    return state;
}

// Holds the stage, its job and its sink together. The stage keeps raw pointers to the job and
// sink, so all three must live and die as one.
struct SupInfStage {
    explicit SupInfStage(bool infimum, std::vector<ExpressionRef> observed)
    {
        // A ReachabilityInf is held through a unique_ptr<ReachabilitySup>, so the code compiles
        // only if ReachabilityInf derives from ReachabilitySup.
        stage.reset(infimum ? new ReachabilityInf : new ReachabilitySup);
        // The condition must be expression 0 and the observed expressions follow it.
        // StatesFailingTheConditionGoBackUnobserved rebuilds the job in this same order.
        job.addExpression(Mavo::expression_t(), condition);
        for (const ExpressionRef& e : observed)
            job.addExpression(Mavo::expression_t(), e);
        stage->setSink(&sink);
        stage->setProperty(storage::VERIFIER_JOB, &job);
    }

    // Wraps the state as a successor with an empty transition. In these tests the answer is true
    // exactly when the state was forwarded to the sink (answeredTrue equals forwarded in every
    // case).
    bool put(SymbolicState* state)
    {
        storage::Successor item{state, emptyTransition(), nullptr};
        return stage->put(&item);
    }

    ExpressionRef condition = new Constant(1);
    TestJob job;
    RecordingSink sink;
    std::unique_ptr<ReachabilitySup> stage;
};

ExpressionRef clockSupOfX() { return new ClockSupExpr(new Constant(1), {1}); }
ExpressionRef clockInfOfX() { return new ClockInfExpr(new Constant(1), {1}); }

// These are raw bounds used as lower ends of x: clockState negates the value, so atLeast3 gives x
// >= 3 and above3 gives x > 3.
const dbm::RawBound atLeast3 = dbm::rawBound(3, false);
const dbm::RawBound above3 = dbm::rawBound(3, true);
const dbm::RawBound atLeast4 = dbm::rawBound(4, false);
// rawLessEqualZero as a lower end gives x >= 0, the weakest lower bound a clock can have.
const dbm::RawBound zeroOrMore = dbm::rawLessEqualZero;

// The inf of x keeps the smallest lower bound. At the same value, the non-strict one wins, so x >=
// 3 beats x > 3. Otherwise the smaller value wins, so x > 3 beats x >= 4. The result does not
// depend on arrival order.
TEST(ReachabilityInf, AnAttainedClockBoundWinsATieWithTheStrictOne)
{
    struct Case {
        std::vector<dbm::RawBound> lowers; // lower bounds of x, in arrival order
        dbm::RawBound expected;
    };
    const Case cases[] = {
        {{atLeast3, above3}, atLeast3},
        {{above3, atLeast3}, atLeast3},
        {{above3}, above3},
        {{above3, atLeast4}, above3},
        {{atLeast4, above3}, above3},
        {{atLeast4, atLeast3, above3}, atLeast3},
    };
    for (const Case& c : cases) {
        EngineModel model;
        SupInfStage inf(true, {clockInfOfX()});
        // The upper field starts at infinity and the lower field at <= 0. Every case has x at
        // least 3, so the upper field never comes down to the lower one; no put answers true and
        // nothing reaches the sink.
        SupInfBound bound{false, dbm::rawInfinity, dbm::rawLessEqualZero};
        inf.stage->setProperty(storage::VERIFIER_SUP_FEEDBACK, &bound);
        for (dbm::RawBound lower : c.lowers)
            EXPECT_FALSE(inf.put(clockState(model, lower, dbm::rawInfinity)));
        EXPECT_TRUE(bound.found);
        EXPECT_EQ(bound.upper, c.expected) << "first lower bound " << c.lowers.front();
        EXPECT_TRUE(inf.sink.items.empty());
    }
}

TEST(ReachabilitySup, RaisesTheLowerEndAndForwardsOnlySettledStates)
{
    struct Case {
        const char* name;
        bool infimum;
        bool clock;
        std::vector<std::pair<int32_t, dbm::RawBound>> states; // (a, upper bound of x)
        SupInfBound start;
        SupInfBound expected;
        std::size_t forwarded;
    };
    const dbm::RawBound inf = dbm::rawInfinity;
    // Worked example from "integer sup stops at the range end". States a = 4, 10, 7 arrive with
    // upper 10. The lower field goes 4, then 10. At 10 it meets the upper field, so the state with
    // 10 and the later state with 7 are both forwarded, which makes two. With 4 and 9 the fields
    // never meet and nothing is forwarded.
    const Case cases[] = {
        {"clock sup keeps the loosest upper bound", false, true,
         {{0, dbm::rawBound(5, true)}, {0, dbm::rawBound(5, false)}, {0, dbm::rawBound(2, false)}},
         {false, inf, 1}, {true, inf, dbm::rawBound(5, false)}, 0},
        {"clock sup stops only at infinity", false, true, {{0, dbm::rawBound(7, false)}, {0, inf}},
         {false, inf, 1}, {true, inf, inf}, 1},
        {"integer sup stops at the range end", false, false, {{4, inf}, {10, inf}, {7, inf}},
         {false, 10, 0}, {true, 10, 10}, 2},
        {"integer sup below the range end goes on", false, false, {{4, inf}, {9, inf}},
         {false, 10, 0}, {true, 10, 9}, 0},
        {"integer inf stops at the range start", true, false, {{6, inf}, {0, inf}},
         {false, 10, 0}, {true, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        EngineModel model;
        ExpressionRef observed = c.clock ? (c.infimum ? clockInfOfX() : clockSupOfX())
                                         : ExpressionRef(model.system.findVariable("a"));
        SupInfStage stage(c.infimum, {observed});
        SupInfBound bound = c.start;
        stage.stage->setProperty(storage::VERIFIER_SUP_FEEDBACK, &bound);
        std::size_t answeredTrue = 0;
        for (const auto& [a, upper] : c.states)
            answeredTrue += stage.put(clockState(model, zeroOrMore, upper, a)) ? 1 : 0;
        EXPECT_EQ(bound.found, c.expected.found) << c.name;
        EXPECT_EQ(bound.lower, c.expected.lower) << c.name;
        EXPECT_EQ(bound.upper, c.expected.upper) << c.name;
        EXPECT_EQ(stage.sink.items.size(), c.forwarded) << c.name;
        EXPECT_EQ(answeredTrue, c.forwarded) << c.name;
    }
}

TEST(ReachabilitySup, StatesFailingTheConditionGoBackUnobserved)
{
    EngineModel model;
    // The job is rebuilt below so that its condition is the constant 0. The sup stage's default
    // condition would admit the state.
    SupInfStage sup(false, {ExpressionRef(model.system.findVariable("a"))});
    sup.condition = nullptr;
    sup.job.clearExpressions();
    sup.job.addExpression(Mavo::expression_t(), new Constant(0));
    sup.job.addExpression(Mavo::expression_t(), model.system.findVariable("a"));
    SupInfBound bound{false, 10, 0};
    sup.stage->setProperty(storage::VERIFIER_SUP_FEEDBACK, &bound);
    SymbolicState* state = clockState(model, zeroOrMore, dbm::rawInfinity, 10);
    // The pool count is read after the state is taken, so a recycled state shows as exactly one
    // more.
    const std::size_t pooled = model.pooled();
    EXPECT_FALSE(sup.put(state));
    EXPECT_FALSE(bound.found);
    EXPECT_EQ(bound.lower, 0);
    EXPECT_TRUE(sup.sink.items.empty());
    EXPECT_EQ(model.pooled(), pooled + 1) << "the state went back to the pool";
}

// No feedback bound is set. With nothing observed, the first state meeting the condition is
// answered true and forwarded.
TEST(ReachabilitySup, WithoutObservedExpressionsTheFirstStateMeetingTheConditionIsForwarded)
{
    EngineModel model;
    SupInfStage sup(false, {});
    EXPECT_TRUE(sup.put(clockState(model, zeroOrMore, dbm::rawInfinity)));
    EXPECT_EQ(sup.sink.items.size(), 1u);
}

} // namespace

// ---------------------------------------------------------------------------------
// Whole searches over compiled models.

namespace {

using enginetest::threeSteps;

using enginetest::hullModel;

// A cycle through two locations.
const char* const cycle = R"(
clock x;
process P() {
    state A { x <= 2 }, B { x <= 2 };
    init A;
    trans A -> B { guard x >= 1; assign x := 0; }, B -> A { guard x >= 1; assign x := 0; };
}
system P;
)";

std::string locationOf(SymbolicState* state)
{
    // A null goal maps to "none" so that failed searches compare as plain strings.
    return state != nullptr ? state->getLocation(0)->name : std::string("none");
}

TEST(ReachabilitySearch, AGoalIsFoundWhenStoredAndTheSearchStopsThere)
{
    struct Case {
        const char* query;
        bool reached;
        const char* goal;
        std::size_t stored;
        int expansions; // states taken from the waiting list
    };
    // A goal is tested when a state is stored, not when it is expanded. So P.B is found after A
    // alone is expanded, before C is ever stored. The unreachable goal stores all three states and
    // expands each of them.
    const Case cases[] = {
        {"P.A", true, "A", 1, 0},            // the initial state: no expansion at all
        {"P.B", true, "B", 2, 1},            // C is never stored
        {"P.C", true, "C", 3, 2},
        {"P.C && x < 1", false, "none", 3, 3}, // exhausts the space: A, B, C
    };
    for (const Case& c : cases) {
        SearchOptions options;
        // The expansion count in job->ticks is kept only by the progress stage, which silent mode
        // would leave out.
        options.silent = false; // the progress stage counts expansions
        SearchFixture search(threeSteps, options);
        auto job = search.job(c.query);
        EXPECT_EQ(search.run(*job), c.reached) << c.query;
        EXPECT_EQ(locationOf(search.goal()), c.goal) << c.query;
        EXPECT_EQ(search.stored(), c.stored) << c.query;
        EXPECT_EQ(job->ticks, c.expansions) << c.query;
    }
}

TEST(ReachabilitySearch, EveryRepresentationAndOrderFindsTheSameGoals)
{
    for (int32_t representation : {0, 1, 2, 3})
        for (int32_t order : {0, 1}) {
            SearchOptions options;
            options.representation = representation;
            options.searchOrder = order;
            SearchFixture search(threeSteps, options);
            EXPECT_TRUE(search.reach("P.C")) << representation << "/" << order;
            SearchFixture exhausted(threeSteps, options);
            EXPECT_FALSE(exhausted.reach("P.C && x < 1")) << representation << "/" << order;
        }
}

// In cycle each location's invariant keeps x <= 2 and each edge resets x. So P.B with x > 2 is
// unreachable at every level, while x >= 1 is reachable through the guard.
TEST(ReachabilitySearch, ACyclicSpaceEndsAtEverySpaceLevel)
{
    for (int32_t level : {0, 1, 2, 3}) {
        SearchOptions options;
        options.spaceLevel = level;
        SearchFixture search(cycle, options);
        EXPECT_FALSE(search.reach("P.B && x > 2")) << "level " << level;
        EXPECT_TRUE(search.reach("P.B && x >= 1")) << "level " << level;
    }
}

// The first query exhausts the space, which leaves A, B and C stored for the queries below.
TEST(ReachabilitySearch, AKeptStateSpaceIsCheckedAgainstTheNextQuery)
{
    SearchOptions options;
    options.silent = false;
    SearchFixture search(threeSteps, options);
    EXPECT_FALSE(search.reach("P.C && x < 1"));
    ASSERT_EQ(search.stored(), 3u);

    // No reconfiguration: the list keeps its states, which are tested first.
    auto second = search.job("P.B");
    // The job runs on the unchanged chain. B is already stored, so it is matched before any
    // expansion: ticks stays 0.
    EXPECT_TRUE(search.run(*second));
    EXPECT_EQ(locationOf(search.goal()), "B");
    EXPECT_EQ(second->ticks, 0) << "found among the kept states, nothing expanded";
    EXPECT_EQ(search.stored(), 3u);

    // No kept state matches and nothing new is generated, so the stored count is still 3.
    auto third = search.job("P.A && x > 5");
    EXPECT_FALSE(search.run(*third));
    EXPECT_EQ(search.stored(), 3u);
}

TEST(ReachabilitySearch, SupAndInfOverClocksAndIntegers)
{
    const char* const model = R"(
clock x;
int[0,10] n;
process P() {
    state A { x <= 5 }, B { x <= 7 }, C;
    init A;
    trans A -> B { guard x > 2; assign n := 4; }, B -> C { guard x >= 6; assign n := 7; };
}
system P;
)";
    struct Case {
        PropertyKind kind;
        const char* observed;
        bool clock;
        SupInfBound start;
        SupInfBound expected;
        bool stopsEarly;
    };
    // Bounds are written as {found, upper, lower}. Worked example: for the inf of x under P.B ||
    // P.C, B is entered through the guard x > 2, so the upper field falls to the strict bound 2
    // while the lower field stays at 1. The sup of x reaches infinity in C, where nothing bounds
    // x, and that stops the search.
    const Case cases[] = {
        {QUERY_SUP, "x", true, {false, dbm::rawInfinity, 1}, {true, dbm::rawInfinity, dbm::rawInfinity}, true},
        {QUERY_SUP, "n", false, {false, 10, 0}, {true, 10, 7}, false},
        {QUERY_SUP, "n", false, {false, 7, 0}, {true, 7, 7}, true}, // the range end is reached
        {QUERY_INF, "x", true, {false, dbm::rawInfinity, 1}, {true, dbm::rawBound(2, true), 1}, false},
        {QUERY_INF, "n", false, {false, 10, 0}, {true, 4, 0}, false}, // the condition excludes n == 0
        {QUERY_INF, "n", false, {false, 10, 4}, {true, 4, 4}, true},
    };
    for (const Case& c : cases) {
        SearchFixture search(model);
        PropertyEntry property;
        property.kind = c.kind;
        TestJob job(property);
        // Expression 0 is the condition. Expression 1 is the observed value, compiled as a clock
        // sup or inf, or as a plain integer expression.
        job.addExpression(Mavo::expression_t(), search.predicate("P.B || P.C"));
        Mavo::expression_t observed = search.compiled().parse(c.observed);
        Compiler& compiler = search.compiled().compiler();
        job.addExpression(observed, c.clock ? (c.kind == QUERY_SUP ? compiler.compileClockSup(observed)
                                                                   : compiler.compileClockInf(observed))
                                            : compiler.compileExpression(observed, false));
        SupInfBound bound = c.start;
        // run answers true when the feedback bound closed and the search stopped early, not when a
        // goal was reached.
        EXPECT_EQ(search.run(job, &bound), c.stopsEarly) << c.observed;
        EXPECT_EQ(bound.found, c.expected.found) << c.observed;
        EXPECT_EQ(bound.lower, c.expected.lower) << c.observed;
        EXPECT_EQ(bound.upper, c.expected.upper) << c.observed;
    }
}

TEST(ReachabilitySearch, ReachedStatesAreWrittenToStandardErrorOnRequest)
{
    SearchFixture search(threeSteps);
    // Setting the variable turns on the dump of each reached state to standard error. It is unset
    // straight after the capture, so the quiet fixture below writes nothing.
    setenv("KORVAN_DUMP_STATE", "", 1);
    testing::internal::CaptureStderr();
    const bool reached = search.reach("P.A");
    int32_t cost = 17;
    // The minimum cost sent to the chain afterwards is appended to the dump as cost=17.
    search.send(storage::VERIFIER_MINCOST, &cost);
    const std::string dumped = testing::internal::GetCapturedStderr();
    unsetenv("KORVAN_DUMP_STATE");
    EXPECT_TRUE(reached);
    EXPECT_EQ(dumped.rfind("Reached:\n", 0), 0u) << dumped;
    EXPECT_NE(dumped.find("P.A"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("x<=5"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("cost=17\n"), std::string::npos) << dumped;

    testing::internal::CaptureStderr();
    SearchFixture quiet(threeSteps);
    EXPECT_TRUE(quiet.reach("P.B"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ReachabilitySearch, AGoalOnlyInAConvexHullIsWithdrawnWhenItsTraceIsChecked)
{
    struct Case {
        bool trace;
        bool reached;
    };
    // Without a trace the hull's goal stands (nothing checks it); with one it is
    // replayed, fails and is withdrawn.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SearchOptions options;
        options.representation = 3;
        options.trace = c.trace;
        SearchFixture search(hullModel, options);
        EXPECT_EQ(search.reach("P.G"), c.reached) << "trace " << c.trace;
    }
    // A goal the exact states do reach stands under the check.
    SearchOptions options;
    options.representation = 3;
    options.trace = true;
    SearchFixture search(hullModel, options);
    EXPECT_TRUE(search.reach("P.L && x >= 3"));
}

TEST(ReachabilitySearch, DeadlockedStatesAreFoundThroughThePredicate)
{
    // In C nothing is enabled; A and B can always wait for their guards.
    struct Case {
        const char* model;
        const char* query;
        bool holds;
        const char* goal; // the state the search stopped at
    };
    // In threeSteps only C is deadlocked, so A[] not deadlock fails with C as its counterexample.
    // In cycle, guards x >= 1 within invariants x <= 2 always leave a move, so no deadlock is
    // found.
    const Case cases[] = {
        {threeSteps, "E<> deadlock", true, "C"},
        {threeSteps, "E<> deadlock && !P.C", false, "none"},
        {threeSteps, "A[] not deadlock", false, "C"},
        {threeSteps, "E<> !deadlock && P.B", true, "B"},
        {cycle, "A[] not deadlock", true, "none"},
        {cycle, "E<> deadlock", false, "none"},
    };
    for (const Case& c : cases) {
        SearchFixture search(c.model);
        EXPECT_EQ(search.holds(c.query), c.holds) << c.query;
        EXPECT_EQ(locationOf(search.goal()), c.goal) << c.query;
    }
}

TEST(ReachabilitySearch, AnEvaluationErrorPassesOutAndTheNextQueryRuns)
{
    const char* const model = R"(
int a[2];
int i = 0;
process P() {
    state A, B, C;
    init A;
    trans A -> B { assign i := 5; }, B -> C { guard a[i] == 0; };
}
system P;
)";
    // An error in the model (the guard's index) and one in the query.
    for (const char* query : {"P.C", "P.B && a[i] == 1"}) {
        SearchFixture search(model);
        EXPECT_THROW(search.reach(query), CannotEvaluateExpression) << query;
        // The chain is whole again: the next query runs.
        search.configure();
        EXPECT_TRUE(search.reach("P.B")) << query;
    }
}

TEST(ReachabilitySearch, StatesSplitOutOfAHullKeepTheirTraces)
{
    SearchOptions options;
    options.representation = 3;
    options.trace = true;
    SearchFixture search(hullModel, options);
    // The hull's goal is withdrawn, but the states split out of hulls stay stored for the next
    // query.
    EXPECT_FALSE(search.reach("P.G"));
    // The kept states, L among them as it was split out of its hull, are checked
    // against the next query; the goal found there must have its whole trace.
    ASSERT_TRUE(search.reach("P.L && x >= 3"));
    // The trace is looked up by the goal's store index. It must hold both steps even though L was
    // split out of a hull rather than reached directly.
    TraceRef trace = search.traceStore()->getTrace(search.goal()->storeIndex);
    EXPECT_EQ(trace->size(), 2) << "A -> M -> L";
    SymbolicState* initial = search.system().createInitialState();
    const ExpressionRef goal = search.predicate("P.L && x >= 3");
    // Replaying from a fresh initial state must reach the predicate along the stored steps.
    EXPECT_TRUE(generateTrace(search.configuration(), initial, *trace, goal.get()));
    initial->recycle();
}

} // namespace
