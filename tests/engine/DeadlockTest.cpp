/*
 * Tests the deadlock predicate and its negation on a small timed model in which each location of P
 * sets up one situation. Evaluating a predicate narrows the state's zone to its deadlocked or its
 * live part, and in every case below the result is 1 exactly when that part is non-empty. stateAt
 * builds a state with P at a named location and clock x inside an interval, and intervalOf reads
 * the bounds back, so the cases compare raw bounds. The remaining tests cover negation objects,
 * states that cannot be evaluated, refused registries, the query scanner, the helper that sends
 * live parts to a sink, and channel priorities.
 */
#include <gtest/gtest.h>

#include "SearchFixture.h"

#include "base/Exceptions.h"
#include "engine/DeadlockExpr.h"
#include "engine/DeadlockHelper.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/ConcreteState.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "zones/RawBound.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using enginetest::SearchFixture;

// Each location of P shows one situation; Q answers the urgent channel.
const char* const situations = R"(
clock x;
urgent chan u;
process P() {
    state Idle, End, Dest { x <= 1 }, Free, Guarded, Urgent, Committed, Bad, Sender, FromZero, Two;
    urgent Urgent, Two;
    commit Committed;
    init Idle;
    trans Free -> End { },
          Guarded -> End { guard x >= 2; },
          Urgent -> End { guard x >= 2; },
          Committed -> End { guard x >= 2; },
          Bad -> Dest { },
          Sender -> Dest { sync u!; }, Sender -> End { guard x >= 2; },
          FromZero -> End { guard x >= 0; },
          Two -> End { guard x >= 2; }, Two -> Idle { };
}
process Q() { state S; init S; trans S -> S { sync u?; }; }
system P, Q;
)";

// Marks an interval with no upper bound; stateAt then leaves x unbounded from above.
constexpr dbm::RawBound infinity = dbm::rawInfinity;

// Bounds of clock x, the zone's index 1, written as raw bounds so they can be compared directly
// with what ClockInfExpr and ClockSupExpr return.
struct Interval {
    dbm::RawBound lower; // raw bound of x from below: (c << 1) | non-strict
    // Raw bound of x from above, or infinity when x is unbounded.
    dbm::RawBound upper;
};

class DeadlockPredicate : public testing::Test {
protected:
    // Each test gets its own fixture parsed from the situations model.
    SearchFixture search{situations};

    // A state of the model with P at the location and x within the interval.
    SymbolicState* stateAt(const std::string& location, Interval x)
    {
        System& system = search.system();
        // The initial state starts with P at Idle, and the loop below moves it to the named
        // location.
        SymbolicState* state = system.createInitialState();
        for (Location* candidate : system.processes[0]->locations)
            if (candidate->name == location)
                state->setLocation(0, candidate);
        // If the name matched no location, P stays at Idle and this check reports the typo instead
        // of letting the case test the wrong situation.
        EXPECT_EQ(state->getLocation(0)->name, location);
        const uint32_t dimension = state->zone.dimension();
        // Resets the zone and then applies only the bounds below, so the interval fully decides
        // what the zone holds.
        state->zone.setEmptyOfDimension(dimension);
        state->zone.setAllClocksNonNegative();
        // Only the constant is taken here; strictness is carried over separately. For example,
        // rawBound(3, false) gives c = 3, and the constraint 0 - x <= -3 means x >= 3.
        const int32_t c = dbm::rawValue(x.lower);
        state->zone.constrain(0, 1, dbm::rawBound(-c, dbm::isStrictBound(x.lower)));
        // With an infinite upper bound, x keeps no constraint from above.
        if (x.upper != infinity)
            state->zone.constrain(1, 0, x.upper);
        return state;
    }

    // Reads both bounds of clock 1 from the state's zone as raw bounds.
    static Interval intervalOf(const SymbolicState& state)
    {
        return {ClockInfExpr::onZone(state.zone, 1), ClockSupExpr::onZone(state.zone, 1)};
    }
};

TEST_F(DeadlockPredicate, RestrictsTheZoneToTheDeadlockedOrTheLivePart)
{
    const Interval zeroToFive{dbm::rawBound(0, false), dbm::rawBound(5, false)};
    // A marker that cannot be a real interval, so the loop can tell "the zone must end up empty"
    // apart from a real interval.
    const Interval none{0, 0};
    struct Case {
        const char* location;
        Interval zone;
        bool negated;
        int32_t result;
        Interval after; // none: the zone becomes empty
    };
    // Each row names P's location, the starting interval of x, which predicate is evaluated, its
    // result, and the zone left behind. For example, at Sender with 0 <= x <= 5, the u! edge leads
    // to Dest, where x <= 1. The other edge needs x >= 2, and the enabled urgent channel forbids
    // waiting. So only 1 < x < 2 is deadlocked. At Bad with 3 <= x <= 5, Dest's invariant x <= 1
    // fails everywhere, so the whole zone is deadlocked.
    const Case cases[] = {
        // Nothing enabled: all of it is deadlocked.
        {"End", zeroToFive, false, 1, zeroToFive},
        {"End", zeroToFive, true, 0, none},
        // A guard without clocks into a location without invariant.
        {"Free", zeroToFive, false, 0, none},
        {"Free", zeroToFive, true, 1, zeroToFive},
        // Waiting reaches the guard.
        {"Guarded", zeroToFive, false, 0, none},
        {"Guarded", zeroToFive, true, 1, zeroToFive},
        // Urgent, committed or with an urgent channel enabled, nobody waits.
        {"Urgent", zeroToFive, false, 1, {dbm::rawBound(0, false), dbm::rawBound(2, true)}},
        {"Urgent", zeroToFive, true, 1, {dbm::rawBound(2, false), dbm::rawBound(5, false)}},
        {"Committed", zeroToFive, false, 1, {dbm::rawBound(0, false), dbm::rawBound(2, true)}},
        {"Sender", zeroToFive, false, 1, {dbm::rawBound(1, true), dbm::rawBound(2, true)}},
        // A target whose invariant fails contributes nothing.
        {"Bad", {dbm::rawBound(3, false), dbm::rawBound(5, false)}, false, 1,
         {dbm::rawBound(3, false), dbm::rawBound(5, false)}},
        {"Bad", {dbm::rawBound(3, false), dbm::rawBound(5, false)}, true, 0, none},
        // The live part stays within the state's own valuations.
        {"FromZero", {dbm::rawBound(5, false), infinity}, true, 1, {dbm::rawBound(5, false), infinity}},
        {"Free", {dbm::rawBound(5, false), infinity}, true, 1, {dbm::rawBound(5, false), infinity}},
    };
    const ExpressionRef dead = search.deadlock();
    // The negation is built once and used for every negated row.
    const ExpressionRef alive = dead->negate();
    for (const Case& c : cases) {
        SymbolicState* state = stateAt(c.location, c.zone);
        // Evaluation also narrows the state's zone, which is why the zone is checked afterwards.
        const int32_t result = (c.negated ? alive : dead)->evaluate(state);
        const std::string label = std::string(c.negated ? "not deadlock at " : "deadlock at ") + c.location;
        EXPECT_EQ(result, c.result) << label;
        // A row with after = none expects an empty zone; all other rows compare the zone's bounds.
        if (c.after.lower == 0 && c.after.upper == 0) {
            EXPECT_TRUE(state->zone.isEmpty()) << label;
        } else {
            ASSERT_FALSE(state->zone.isEmpty()) << label;
            EXPECT_EQ(intervalOf(*state).lower, c.after.lower) << label;
            EXPECT_EQ(intervalOf(*state).upper, c.after.upper) << label;
        }
        // Each state goes back to the pool before the next row builds a new one.
        state->recycle();
    }
}

TEST_F(DeadlockPredicate, NegationMakesANewPredicateEachTime)
{
    const ExpressionRef dead = search.deadlock();
    const ExpressionRef alive = dead->negate();
    EXPECT_NE(dynamic_cast<NotDeadlockExpr*>(alive.get()), nullptr);
    // Negating twice gives a DeadlockExpr again, but as a new object rather than the one it
    // started from.
    const ExpressionRef again = alive->negate();
    EXPECT_NE(dynamic_cast<DeadlockExpr*>(again.get()), nullptr);
    EXPECT_NE(again.get(), dead.get());
}

TEST_F(DeadlockPredicate, AStateWithoutZoneIsAnEvaluationError)
{
    const ExpressionRef dead = search.deadlock();
    const ExpressionRef alive = dead->negate();
    // A concrete state carries no zone, so neither predicate has a zone to narrow.
    std::unique_ptr<ConcreteState> concrete(search.system().createInitialConcreteState());
    EXPECT_THROW(dead->evaluate(concrete.get()), CannotEvaluateExpression);
    EXPECT_THROW(alive->evaluate(concrete.get()), CannotEvaluateExpression);
    // A null state is refused with the same exception.
    EXPECT_THROW(dead->evaluate(nullptr), CannotEvaluateExpression);
}

TEST_F(DeadlockPredicate, NormaliseIsNotAvailable)
{
    // Both predicates are built directly, not through the fixture, so that normalise can be called
    // on them.
    DeadlockExpr dead(search.configuration(), &search.system());
    NotDeadlockExpr alive(search.configuration(), &search.system());
    try {
        dead.normalise();
        // Reached only if normalise returned normally.
        ADD_FAILURE() << "no Bug";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "DeadlockExpr::normalise() is not implemented");
    }
    try {
        alive.normalise();
        ADD_FAILURE() << "no Bug";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "NotDeadlockExpr::normalise() is not implemented");
    }
}

TEST_F(DeadlockPredicate, ARegistryWithoutTheEnumeratingStagesIsRefused)
{
    // Each run removes one of these three stages from an otherwise default registry.
    for (const char* missing : {filters::TRANSITION, filters::SUCCESSOR, filters::COPY}) {
        FilterConfiguration registry;
        registry.erase(missing);
        // Building the predicate checks its registry, and a missing stage is a Bug, not a silent
        // gap.
        EXPECT_THROW(DeadlockExpr(registry, &search.system()), Bug) << missing;
    }
}

TEST_F(DeadlockPredicate, TheScannerFindsThePredicateOrItsNegation)
{
    struct Case {
        const char* query;
        bool found;
    };
    // The predicate is found under a negation and inside a conjunction nested in a disjunction,
    // and it is not reported when the query lacks it.
    const Case cases[] = {
        {"E<> deadlock", true},
        {"E<> P.Idle && !deadlock", true},
        {"E<> P.Idle || x > 1 && deadlock", true},
        {"E<> P.Idle && x > 1", false},
    };
    for (const Case& c : cases) {
        DeadlockScanner scanner;
        // The scanner walks the compiled state predicate of the query and sets found when it meets
        // the predicate.
        search.queryPredicate(c.query)->accept(scanner);
        EXPECT_EQ(scanner.found, c.found) << c.query;
    }
}

// The helper on its own, with a sink that records the live parts it is sent.
class LiveParts : public pipeline::Sink<dbm::fed_t> {
public:
    // Copies each federation it is sent and returns answer, so a test decides whether the helper
    // goes on to the next transition.
    bool put(dbm::fed_t* live) override
    {
        parts.push_back(*live);
        return answer;
    }
    std::vector<dbm::fed_t> parts;
    bool answer = true;
};

TEST_F(DeadlockPredicate, TheHelperTriesClockFreeTransitionsFirstAndStopsWhenAsked)
{
    // Wired as a stage: sink and system are given before connect, and disconnect comes after the
    // last put.
    DeadlockHelper helper(search.configuration());
    LiveParts sink;
    helper.setSink(&sink);
    helper.setProperty(storage::VERIFIER_SYSTEM, &search.system());
    helper.connect();

    const Interval zeroToFive{dbm::rawBound(0, false), dbm::rawBound(5, false)};
    // At Two, the edge to Idle has no guard and the edge to End needs x >= 2, so each yields one
    // live part.
    SymbolicState* two = stateAt("Two", zeroToFive);
    EXPECT_TRUE(helper.put(two));
    ASSERT_EQ(sink.parts.size(), 2u);
    // The edge without a clock guard comes first although it is declared second; in
    // the urgent location the guarded one keeps its guard's bound.
    EXPECT_EQ(ClockInfExpr::onZone(sink.parts[0], 1), dbm::rawBound(0, false));
    // Two is urgent, so no delay lowers the guarded part below x = 2.
    EXPECT_EQ(ClockInfExpr::onZone(sink.parts[1], 1), dbm::rawBound(2, false));
    EXPECT_EQ(intervalOf(*two).upper, zeroToFive.upper) << "the state keeps its zone";

    sink.parts.clear();
    // A sink that answers false makes the helper stop after the first part and return false
    // itself.
    sink.answer = false;
    EXPECT_FALSE(helper.put(two));
    EXPECT_EQ(sink.parts.size(), 1u);

    sink.parts.clear();
    // End has no outgoing edge, so nothing is sent, and put still answers true.
    SymbolicState* end = stateAt("End", zeroToFive);
    EXPECT_TRUE(helper.put(end));
    EXPECT_TRUE(sink.parts.empty());
    helper.disconnect();
    two->recycle();
    end->recycle();
}

TEST(DeadlockPredicateWithPriorities, AStateWithAnEnabledTransitionIsNotDeadlocked)
{
    // Behind the priority stage the helper's batch must keep one source state, or
    // every transition is dropped and every state looks deadlocked.
    SearchFixture search(R"(
chan a, b;
chan priority a < b;
process P() { state A, X, Y; init A; trans A -> X { sync a!; }, A -> Y { sync b!; }; }
process Q() { state S; init S; trans S -> S { sync a?; }, S -> S { sync b?; }; }
system P, Q;
)");
    const ExpressionRef dead = search.deadlock();
    System& system = search.system();
    // A has both an a! and a b! edge that Q can answer; X has no edge at all.
    for (const char* location : {"A", "X"}) {
        SymbolicState* state = system.createInitialState();
        for (Location* candidate : system.processes[0]->locations)
            if (candidate->name == location)
                state->setLocation(0, candidate);
        // Only X, the location without transitions, may be reported as deadlocked.
        const bool stuck = std::string(location) == "X";
        EXPECT_EQ(dead->evaluate(state), stuck ? 1 : 0) << location;
        // Each state goes back to the pool.
        state->recycle();
    }
}

TEST(DeadlockPredicateErrors, AGuardThatCannotBeEvaluatedLeavesTheStateWithItsCaller)
{
    // i = 5 lies outside a[2], so the guard on P's only edge cannot be evaluated.
    SearchFixture search(R"(
clock x;
int a[2];
int i = 5;
process P() { state A; init A; trans A -> A { guard a[i] == 0; }; }
system P;
)");
    System& system = search.system();
    SymbolicState* state = system.createInitialState();
    EXPECT_THROW(search.deadlock()->evaluate(state), CannotEvaluateExpression);
    // The state is still the caller's to give back, and the pool holds no state twice.
    state->recycle();
    // Drains the free pool and counts distinct entries, so that a state placed in it twice would
    // show up as a size mismatch.
    std::set<SymbolicState*> distinct;
    std::vector<SymbolicState*> taken;
    while (!system.freeStates.empty()) {
        taken.push_back(system.freeStates.pop());
        distinct.insert(taken.back());
    }
    EXPECT_EQ(distinct.size(), taken.size());
    // Puts the drained states back so the fixture's pool is left as it was.
    for (SymbolicState* pooled : distinct)
        system.freeStates.push(pooled);
}

} // namespace
