#include <gtest/gtest.h>

#include "SmallModels.h"
#include "LivenessFixture.h"
#include "RecordingSink.h"

#include "base/Exceptions.h"
#include "engine/DFSStack.h"
#include "engine/LivenessDelayFilters.h"
#include "engine/LivenessDetectors.h"
#include "runtime/CannotEvaluateExpression.h"
#include "zones/RawBound.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::LivenessFixture;

using enginetest::threeSteps;

// The same with time bounded in B.
const char* const boundedB = R"(
clock x;
process P() {
    state A { x <= 5 }, B { x <= 2 }, C;
    init A;
    trans A -> B { guard x >= 3; assign x := 0; }, B -> C { guard x >= 1; };
}
system P;
)";

// Time stops at x == 3 and nothing can happen.
const char* const timeLock = R"(
clock x;
process P() {
    state A { x <= 3 };
    init A;
}
system P;
)";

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

// Every lap through A needs one more time unit on y, which is bounded: the path
// comes back to A discretely, but no infinite run goes round.
const char* const shrinkingLoop = R"(
clock x, y;
process P() {
    state A { y <= 5 };
    init A;
    trans A -> A { guard x >= 1; assign x := 0; };
}
system P;
)";

// hi dominates lo; lo may fire only while hi is not enabled (x < 2).
const char* const priorities = R"(
clock x;
chan lo, hi;
chan priority lo < hi;
process P() {
    state A { x <= 10 }, Bad, Good;
    init A;
    trans A -> Bad { sync lo!; }, A -> Good { guard x >= 2; sync hi!; };
}
process Q() {
    state S;
    init S;
    trans S -> S { sync lo?; }, S -> S { sync hi?; };
}
system P, Q;
)";

TEST(LivenessChecker, VerdictsOnTheThreeStepModel)
{
    struct Case {
        const char* model;
        const char* query; // "E[] p" or "A<> p"
        bool holds;
        const char* witnessAt; // location of the (i, i) witness; null: no pair or not checked
    };
    const Case cases[] = {
        {threeSteps, "E[] P.A", false, nullptr},  // every run leaves A by x == 5
        {threeSteps, "E[] !P.C", true, "B"},      // time diverges in B
        {threeSteps, "A<> P.B", true, nullptr},   // every run reaches B
        {threeSteps, "A<> P.C", false, "B"},
        {boundedB, "A<> P.C", true, nullptr},
        {boundedB, "E[] true", true, "C"},        // C is deadlocked (and time diverges there)
        {timeLock, "E[] true", true, "A"},        // a time-lock is a deadlock
        {threeSteps, "E[] P.C", false, nullptr},  // false in the initial state
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " on " + (c.model == threeSteps ? "P" : c.model == boundedB ? "P with B{x<=2}" : "time-lock"));
        LivenessFixture f(c.model);
        const std::string p = std::string(c.query).substr(4);
        const bool existential = std::string(c.query).rfind("E[]", 0) == 0;
        const bool answer = existential ? f.always(p) : f.eventually(p);
        EXPECT_EQ(answer, c.holds);
        if (c.witnessAt != nullptr) {
            const auto pair = f.pair();
            EXPECT_EQ(pair.first, pair.second);
            EXPECT_EQ(f.locationAt(pair.second), c.witnessAt);
        }
    }
}

TEST(LivenessChecker, ACycleGivesItsStartAndClosingStates)
{
    LivenessFixture f(cycle);
    ASSERT_TRUE(f.always("true"));
    const auto pair = f.pair();
    ASSERT_NE(pair.first, pair.second);
    EXPECT_EQ(f.locationAt(pair.first), "A");
    EXPECT_EQ(f.locationAt(pair.second), "A");
    // The loop from the start back to the closing state goes through B.
    TraceRef loop = f.traceStore().createTrace(pair.first, pair.second);
    ASSERT_EQ(loop->size(), 2);
    loop->reset();
    EXPECT_EQ(loop->current()[0]->target->name, "B");
    loop->next();
    EXPECT_EQ(loop->current()[0]->target->name, "A");
    // A run that must leave A for B has no witness inside A.
    LivenessFixture g(cycle);
    EXPECT_FALSE(g.always("P.A"));
}

TEST(LivenessChecker, ACycleIsAcceptedOnceItsZonesStabilise)
{
    // The loop needs x >= 1, and x <= 2 holds: the first visit's zone x <= 2 is not
    // inside the second's, but every lap can be taken again from 1 <= x <= 2.
    LivenessFixture f(R"(
clock x;
process P() {
    state A { x <= 2 };
    init A;
    trans A -> A { guard x >= 1; };
}
system P;
)");
    ASSERT_TRUE(f.always("true"));
    const auto pair = f.pair();
    EXPECT_EQ(pair.first, 0);
    EXPECT_NE(pair.second, 0);
}

TEST(LivenessChecker, ACycleWhoseZonesShrinkAwayIsRejected)
{
    LivenessFixture f(shrinkingLoop);
    // No lap can be repeated for ever; the run ends where y == 5 and x == 0, which
    // can neither act nor let time pass.
    ASSERT_TRUE(f.always("true"));
    const auto pair = f.pair();
    EXPECT_EQ(pair.first, pair.second);
    // With the predicate keeping y below 5 no deadlock is left in it, and no cycle.
    LivenessFixture g(shrinkingLoop);
    EXPECT_FALSE(g.always("y < 5"));
}

TEST(LivenessChecker, ADominatedTransitionFiresOnlyWhereItIsNotBlocked)
{
    LivenessFixture f(priorities);
    EXPECT_FALSE(f.always("P.A || (P.Bad && x >= 2)"));
    // Bad itself is reachable, below x == 2, and time diverges there.
    LivenessFixture g(priorities);
    EXPECT_TRUE(g.always("P.A || P.Bad"));
    EXPECT_EQ(g.locationAt(g.pair().first), "Bad");
}

TEST(LivenessChecker, EveryPassedListKindGivesTheSameVerdicts)
{
    for (int32_t representation : {0, 1, 2, 3}) {
        SCOPED_TRACE(representation);
        LivenessFixture f(threeSteps, representation);
        EXPECT_TRUE(f.always("!P.C"));
        LivenessFixture g(threeSteps, representation);
        EXPECT_TRUE(g.eventually("P.B"));
        LivenessFixture h(cycle, representation);
        EXPECT_TRUE(h.always("true"));
    }
    FilterConfiguration registry;
    registry.context.representation = 4;
    try {
        createPassedList(registry);
        FAIL() << "no exception";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Representation not supported");
    }
}

TEST(LivenessChecker, EvaluationErrorsPassOutAndLeaveNothingBehind)
{
    // With bad set, B's way back reads a[i] with i == 5.
    const auto model = [](int bad) {
        return std::string(R"(
clock x;
int a[2];
int i = 0;
int bad = )") + std::to_string(bad) + R"(;
process P() {
    state A { x <= 3 }, B;
    init A;
    trans A -> B { guard x >= 1; assign i := 5; }, B -> A { guard x >= 2 && (bad == 0 || a[i] == 0); assign i := 0; };
}
system P;
)";
    };
    struct Case {
        const char* predicate;
        int bad;
        const char* where;
    };
    const Case cases[] = {
        {"a[i + 2] == 0", 0, "the predicate in the initial state"},
        {"P.A || a[i] == 0", 0, "the predicate in a successor, with states on both stacks"},
        {"x <= 10", 1, "a guard of the transitions out of a state on the search stack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        LivenessFixture f(model(c.bad));
        try {
            f.always(c.predicate);
            ADD_FAILURE() << "no exception";
        } catch (const CannotEvaluateExpression& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Index value", 0), 0u) << e.what();
        }
        // The run's disconnect emptied the stacks: the same System serves the next run
        // (every run must leave A by x == 3).
        EXPECT_FALSE(f.always("P.A"));
    }
}

// Which of the clock values 0..6 of x the zone holds (other clocks equal to x).
std::string valuesOfX(const dbm::fed_t& zone)
{
    std::string out;
    for (int32_t v = 0; v <= 6; ++v) {
        std::vector<int32_t> point(zone.dimension(), v);
        point[0] = 0;
        out += zone.containsIntPoint(point.data(), zone.dimension()) ? '1' : '0';
    }
    return out;
}

TEST(LivenessDelay, TimePassesOnlyWhileThePredicateHolds)
{
    const char* const model = R"(
clock x;
process P() {
    state A;
    init A;
}
system P;
)";
    struct Case {
        const char* predicate;
        bool convex;      // through the convex stage instead of the restricted one
        bool firstZone;   // x == 0 only (else also x == 5, which p rules out)
        const char* kept; // x = 0..6, empty: the state was dropped
    };
    const Case cases[] = {
        {"x <= 1 || x >= 3", false, true, "1100000"}, // beyond x == 1 only through !p
        {"x <= 2", true, true, "1110000"},
        {"x <= 2", false, true, "1110000"},
        {"x >= 1", false, true, ""},                 // false on entry
        {"x >= 1", true, true, ""},
        {"x <= 3", false, false, "1111000"},          // the zone at x == 5 contributes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.predicate) + (c.convex ? " convex" : " restricted"));
        LivenessFixture f(model);
        std::unique_ptr<pipeline::AbstractFilter<storage::Successor, storage::Successor>> stage;
        if (c.convex)
            stage = std::make_unique<ConvexDelayFilter>();
        else
            stage = std::make_unique<RestrictedDelayFilter>();
        enginetest::RecordingSink sink;
        stage->setSink(&sink);
        ExpressionRef p = f.predicate(c.predicate);
        stage->setProperty(storage::VERIFIER_EXPRESSION, p.get());
        SymbolicState* state = f.system().createInitialState(); // x == 0
        if (!c.firstZone) {
            dbm::fed_t later = state->zone;
            later.delay();
            later.constrain(0, 1, dbm::rawBound(-5, false));
            later.constrain(1, 0, dbm::rawBound(5, false));
            dbm::fed_t both = later;
            both.unionWith(state->zone);
            state->zone = both;
        }
        const std::size_t pooled = f.system().freeStates.size();
        storage::Successor item{state, emptyTransition(), nullptr};
        const bool passed = stage->put(&item);
        EXPECT_EQ(passed, std::string(c.kept) != "");
        if (passed) {
            ASSERT_EQ(sink.items.size(), 1u);
            EXPECT_EQ(valuesOfX(sink.items[0].state->zone), c.kept);
        } else {
            EXPECT_TRUE(sink.items.empty());
            EXPECT_EQ(f.system().freeStates.size(), pooled + 1); // dropped into the pool
        }
    }
}

TEST(LivenessChecker, StagesTheRegistryDoesNotMakeAreLeftOut)
{
    for (const char* name : {filters::EXTRAPOLATION, filters::PASSED_LIST, filters::TRACESTORE}) {
        SCOPED_TRACE(name);
        LivenessFixture f(threeSteps);
        f.registry.set(name, nullptr);
        EXPECT_TRUE(f.always("!P.C"));
        LivenessFixture g(threeSteps);
        g.registry.set(name, nullptr);
        EXPECT_TRUE(g.eventually("P.B"));
        LivenessFixture h(cycle);
        h.registry.set(name, nullptr);
        EXPECT_TRUE(h.always("true"));
    }
}

struct PairSink : pipeline::Sink<liveness::Witness> {
    bool put(liveness::Witness* item) override
    {
        pairs.push_back(*item);
        return true;
    }
    std::vector<liveness::Witness> pairs;
};

TEST(DFSStack, TheStateThatClosesACycleGoesBackToThePoolWithTheStack)
{
    LivenessFixture f(cycle);
    System& system = f.system();
    DFSStack stack(nullptr);
    PairSink sink;
    stack.setSink(&sink);
    stack.setProperty(storage::VERIFIER_SYSTEM, &system);
    SymbolicState* start = system.createInitialState();
    start->storeIndex = 7;
    SymbolicState* closing = start->copy();
    closing->zone.delay(); // covers the start's zone
    closing->storeIndex = 9;
    storage::Successor first{start, emptyTransition(), nullptr};
    stack.put(&first);
    EXPECT_TRUE(sink.pairs.empty());
    storage::Successor second{closing, emptyTransition(), nullptr};
    stack.put(&second);
    ASSERT_EQ(sink.pairs.size(), 1u);
    EXPECT_EQ(sink.pairs[0], liveness::Witness(7, 9));
    // Not pushed, but kept: the waiting stack may still hold its transitions.
    EXPECT_EQ(stack.topState(), start);
    EXPECT_TRUE(stack.isClosing(closing));
    const std::size_t pooled = system.freeStates.size();
    stack.clear();
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(system.freeStates.size(), pooled + 2);
}

TEST(DFSStack, DisjointZonesOfOneDiscreteStateCloseNoCycle)
{
    LivenessFixture f(cycle);
    System& system = f.system();
    DFSStack stack(nullptr);
    PairSink sink;
    stack.setSink(&sink);
    SymbolicState* low = system.createInitialState(); // x == 0
    SymbolicState* high = low->copy();
    high->zone.delay();
    high->zone.constrain(0, 1, dbm::rawBound(-1, false)); // x >= 1
    storage::Successor first{low, emptyTransition(), nullptr};
    storage::Successor second{high, emptyTransition(), nullptr};
    stack.put(&first);
    stack.put(&second);
    EXPECT_TRUE(sink.pairs.empty());
    EXPECT_EQ(stack.topState(), high);
    stack.pop();
    EXPECT_EQ(stack.topState(), low);
    stack.clear();
}

} // namespace
