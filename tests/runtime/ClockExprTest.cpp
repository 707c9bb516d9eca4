/*
 * Unit tests pin down how clock expressions behave: when a ClockExpr caches its constraint list,
 * how conjunctions and disjunctions are built and negated, and the order in which AndExpr, OrExpr
 * and SumExpr evaluate and visit their operands. They also cover how an OrExpr splits a zone, how
 * a ClockExpr narrows a zone directly, and how a predicate is built from a federation of zones.
 * Most tests evaluate against a RecordingState and compare the raw constraint lists it received.
 * Raw bounds use the DBM encoding of 2 times the bound, plus 1 when non-strict, so x1 <= 5 appears
 * as {1, 0, 11}. Helper predicates log their visits, negations and evaluations so that call order
 * can be checked.
 */
#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "runtime/ClockExpr.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "ClockTestSupport.h"
#include "RecordingState.h"

namespace {

using namespace clocktest;

using Strategy = ClockExpr::Strategy;

// Throws instead of returning null, so a test that expects a ClockExpr but gets an AndExpr or
// OrExpr fails at once rather than dereferencing null.
ClockExpr& asClockExpr(const ExpressionRef& e) {
    auto* c = dynamic_cast<ClockExpr*>(e.get());
    if (!c)
        throw std::logic_error("not a ClockExpr");
    return *c;
}

// The raw list an expression hands to a state that accepts everything.
std::vector<Triple> listOf(const ExpressionRef& e) {
    // A RecordingState with no answers accepts what it is given; exactly one list must arrive, so
    // an expression that hands over zero or several lists makes this throw.
    RecordingState state;
    e->evaluate(&state);
    if (state.lists.size() != 1)
        throw std::logic_error("expected one constraint list");
    return state.lists.front();
}

// Both constraints have only Constant parts, so the first evaluation computes the list once and
// moves the strategy from undecided to fixed, and the second reuses that list. Raw values: 5
// non-strict is 2*5+1 = 11, and -3 strict is 2*(-3) = -6.
TEST(ClockExprStrategy, ConstantPartsGiveOneListComputedAtTheFirstEvaluation) {
    ExpressionRef e = clockExpr({constantConstraint(1, 0, 5, false), constantConstraint(0, 2, -3, true)});
    EXPECT_EQ(asClockExpr(e).getStrategy(), Strategy::undecided);

    RecordingState first;
    RecordingState second;
    // The state refuses the one list it receives, so the second evaluation must return 0 even
    // though the list is the cached one.
    second.answers = {false};
    EXPECT_EQ(e->evaluate(&first), 1);
    EXPECT_EQ(asClockExpr(e).getStrategy(), Strategy::fixed);
    EXPECT_EQ(e->evaluate(&second), 0);

    const std::vector<Triple> expected{{1, 0, 11}, {0, 2, -6}};
    ASSERT_EQ(first.lists.size(), 1u);
    EXPECT_EQ(first.lists[0], expected);
    ASSERT_EQ(second.lists.size(), 1u);
    EXPECT_EQ(second.lists[0], expected);
}

TEST(ClockExprStrategy, ClockVariableIndexIsEvaluatedOnEveryState) {
    // The clock index reads the state's first int, so it differs between states and cannot be
    // cached.
    auto* index = new CountingExpression([](PublicState* s) { return s->getIntValues()[0]; });
    // Arguments in order are the i index, j, bound, strictness, i clocks, j clocks, bound interval
    // and reads; bound 4 strict gives raw 8.
    Constraint c(ExpressionRef(index), constant(0), constant(4), true, {1, 2}, {}, {4, 4}, {7});
    ExpressionRef e(new ClockExpr(c));

    RecordingState a;
    a.ints[0] = 1;
    RecordingState b;
    b.ints[0] = 2;
    e->evaluate(&a);
    e->evaluate(&b);

    // A non-constant index forces perEvaluation, and the index is computed once per evaluate call,
    // giving clock 1 for state a and clock 2 for state b.
    EXPECT_EQ(asClockExpr(e).getStrategy(), Strategy::perEvaluation);
    EXPECT_EQ(index->evaluations, 2);
    EXPECT_EQ(a.lists, (std::vector<std::vector<Triple>>{{{1, 0, 8}}}));
    EXPECT_EQ(b.lists, (std::vector<std::vector<Triple>>{{{2, 0, 8}}}));
    // The constraint's read set is carried over to the expression's reads.
    EXPECT_EQ(e->reads, (std::set<uint32_t>{7}));
}

// Caching is decided on the exact class, not on a Constant base: a DerivedConstant bound forces
// perEvaluation and is evaluated on both calls, and the second list still ends with bound 3
// non-strict, raw 7.
TEST(ClockExprStrategy, ObjectOfClassDerivedFromConstantIsNotCached) {
    auto* bound = new DerivedConstant(3);
    ExpressionRef e = clockExpr({constantConstraint(1, 0, 5, false),
                                 Constraint(constant(2), constant(0), ExpressionRef(bound), false, {2}, {}, {3, 3}, {})});
    RecordingState state;
    e->evaluate(&state);
    e->evaluate(&state);
    EXPECT_EQ(asClockExpr(e).getStrategy(), Strategy::perEvaluation);
    EXPECT_EQ(bound->evaluations, 2);
    EXPECT_EQ(state.lists[1], (std::vector<Triple>{{1, 0, 11}, {2, 0, 7}}));
}

TEST(ClockExprStrategy, LongConstraintListKeepsItsOrder) {
    // More constraints than an ordinary guard has, with a state-dependent index.
    std::vector<Constraint> constraints;
    std::vector<Triple> expected;
    for (int32_t k = 0; k < 40; ++k) {
        ExpressionRef index(new CountingExpression([k](PublicState* s) { return s->getIntValues()[0] + k; }));
        constraints.emplace_back(index, constant(0), constant(k), k % 2 == 0, std::set<uint32_t>{},
                                 std::set<uint32_t>{}, std::pair<int32_t, int32_t>{k, k}, std::set<uint32_t>{});
        // For k = 3 the index is 1 + 3 = 4 and bound 3 is non-strict because k is odd, giving {4,
        // 0, 7}; even k are strict, so k = 2 gives {3, 0, 4}.
        expected.emplace_back(static_cast<uint32_t>(k + 1), 0u, 2 * k + (k % 2 == 0 ? 0 : 1));
    }
    ExpressionRef e = clockExpr(constraints);
    RecordingState state;
    state.ints[0] = 1;
    // All 40 constraints arrive in one list, in the order they were conjoined.
    EXPECT_EQ(e->evaluate(&state), 1);
    EXPECT_EQ(state.lists[0], expected);
}

// The failing bound comes after a constraint that could be computed; the exception must escape
// before any list or event reaches the state, so nothing half-built is left behind.
TEST(ClockExprStrategy, EvaluationErrorLeavesTheStateUntouched) {
    ExpressionRef failing(new CountingExpression([](PublicState*) -> int32_t { throw std::runtime_error("boom"); }));
    ExpressionRef e = clockExpr({constantConstraint(1, 0, 5, false),
                                 Constraint(constant(2), constant(0), failing, false, {2}, {}, {0, 9}, {})});
    RecordingState state;
    EXPECT_THROW(e->evaluate(&state), std::runtime_error);
    EXPECT_TRUE(state.lists.empty());
    EXPECT_TRUE(state.events.empty());
}

// A null operand stands for no clock condition, so both builders return the other operand itself
// (the same reference), and two nulls give null.
TEST(ClockConjunction, NullOperandsGiveTheOtherOperand) {
    ExpressionRef a = clockExpr({constantConstraint(1, 0, 5, false)});
    EXPECT_EQ(makeClockConjunction(ExpressionRef(), a), a);
    EXPECT_EQ(makeClockConjunction(a, ExpressionRef()), a);
    EXPECT_FALSE(makeClockConjunction(ExpressionRef(), ExpressionRef()));
    EXPECT_EQ(makeClockDisjunction(ExpressionRef(), a), a);
    EXPECT_EQ(makeClockDisjunction(a, ExpressionRef()), a);
    EXPECT_FALSE(makeClockDisjunction(ExpressionRef(), ExpressionRef()));
}

// Joining two ClockExprs puts a's constraints and then b's into a fresh ClockExpr: bounds 1 and 2
// non-strict give 3 and 5, bounds 3 and 4 give 7 and 9, and 5 strict gives 10.
TEST(ClockConjunction, TwoClockExprsJoinIntoANewOneWithTheFirstOnesConstraintsFirst) {
    ExpressionRef a = clockExpr({constantConstraint(1, 0, 1, false), constantConstraint(1, 0, 2, false)});
    ExpressionRef b = clockExpr(
        {constantConstraint(2, 0, 3, false), constantConstraint(2, 0, 4, false), constantConstraint(2, 0, 5, true)});
    a->reads = {1};
    b->reads = {2};
    a->range = {10, 20};
    RecordingState state;
    // Evaluating a first fixes its cache, so the test can check that the joined expression does
    // not inherit it.
    a->evaluate(&state);
    ASSERT_EQ(asClockExpr(a).getStrategy(), Strategy::fixed);

    ExpressionRef joined = makeClockConjunction(a, b);
    ASSERT_NE(joined, a);
    ASSERT_NE(joined, b);
    // The joined expression starts undecided again, so a list cached for a alone is never reused
    // for the longer conjunction.
    EXPECT_EQ(asClockExpr(joined).getStrategy(), Strategy::undecided);
    // Reads are the union of both operands' reads, and the range start is taken from the first
    // operand.
    EXPECT_EQ(joined->reads, (std::set<uint32_t>{1, 2}));
    EXPECT_EQ(joined->range.start, 10);
    EXPECT_EQ(listOf(joined), (std::vector<Triple>{{1, 0, 3}, {1, 0, 5}, {2, 0, 7}, {2, 0, 9}, {2, 0, 10}}));
    // Neither operand changed.
    EXPECT_EQ(asClockExpr(a).getConstraints().size(), 2u);
    EXPECT_EQ(asClockExpr(a).getStrategy(), Strategy::fixed);
    EXPECT_EQ(asClockExpr(b).getConstraints().size(), 3u);
    // Only the local reference holds the result, so the builder keeps no other reference to it.
    EXPECT_EQ(joined->refCount(), 1);
}

// Only two ClockExprs merge; once either side is an OrExpr the builder falls back to an AndExpr
// that holds both operands unchanged, left then right.
TEST(ClockConjunction, MixedOperandsGiveAnAndExpr) {
    ExpressionRef a = clockExpr({constantConstraint(1, 0, 1, false)});
    ExpressionRef b = clockExpr({constantConstraint(2, 0, 3, false)});
    ExpressionRef either = makeClockDisjunction(a, b);
    ASSERT_NE(dynamic_cast<OrExpr*>(either.get()), nullptr);

    ExpressionRef both = makeClockConjunction(a, either);
    auto* conjunction = dynamic_cast<AndExpr*>(both.get());
    ASSERT_NE(conjunction, nullptr);
    EXPECT_EQ(conjunction->left, a);
    EXPECT_EQ(conjunction->right, either);
}

// Negating a conjunction of three constraints gives ((!c1 || !c2) || !c3), each part a
// one-constraint ClockExpr. x1 <= 5 becomes x0 - x1 < -5, raw -10; x0 - x2 < -3 becomes x2 - x0 <=
// 3, raw 7; x1 - x2 <= 4 becomes x2 - x1 < -4, raw -8.
TEST(ClockExprNegation, ThreeConstraintsGiveALeftNestedDisjunctionAndBack) {
    ExpressionRef e = clockExpr(
        {constantConstraint(1, 0, 5, false), constantConstraint(0, 2, -3, true), constantConstraint(1, 2, 4, false)});
    ExpressionRef negated = e->negate();

    auto* outer = dynamic_cast<OrExpr*>(negated.get());
    ASSERT_NE(outer, nullptr);
    auto* inner = dynamic_cast<OrExpr*>(outer->left.get());
    ASSERT_NE(inner, nullptr);
    const std::vector<std::pair<ExpressionRef, Triple>> parts{
        {inner->left, {0, 1, -10}}, {inner->right, {2, 0, 7}}, {outer->right, {2, 1, -8}}};
    for (const auto& [part, expected] : parts) {
        ASSERT_EQ(asClockExpr(part).getConstraints().size(), 1u);
        EXPECT_EQ(listOf(part), std::vector<Triple>{expected});
    }

    // Negating the disjunction again merges the parts back into one ClockExpr with the three
    // original constraints in their original order.
    ExpressionRef back = negated->negate();
    EXPECT_EQ(asClockExpr(back).getConstraints().size(), 3u);
    EXPECT_EQ(listOf(back), listOf(e));
}

TEST(ClockExprNegation, SingleConstraintGivesOneClockExpr) {
    // x1 - x2 < 4 negates to x2 - x1 <= -4, raw 2*(-4)+1 = -7; a single negated constraint stays a
    // ClockExpr rather than becoming an OrExpr.
    ExpressionRef negated = clockExpr({constantConstraint(1, 2, 4, true)})->negate();
    EXPECT_EQ(listOf(negated), (std::vector<Triple>{{2, 1, -7}}));
    EXPECT_FALSE(negated->trivial);
    EXPECT_TRUE(negated->convex);
}

// Negation turns x_i - x_j <= c into x_j - x_i < -c: indices and clock sets swap, the bound
// expression yields -c, strictness flips and reads are kept.
TEST(ConstraintNegation, SwapsClocksNegatesBoundAndIntervalAndFlipsStrictness) {
    Constraint c(constant(1), constant(0), constant(5), false, {1, 3}, {}, {5, 5}, {4});
    Constraint n = c.negate();
    EXPECT_EQ(n.i, c.j);
    EXPECT_EQ(n.j, c.i);
    EXPECT_EQ(n.bound->evaluate(nullptr), -5);
    EXPECT_TRUE(n.strict);
    EXPECT_TRUE(n.iClocks.empty());
    EXPECT_EQ(n.jClocks, (std::set<uint32_t>{1, 3}));
    EXPECT_EQ(n.boundInterval, (std::pair<int32_t, int32_t>{-5, -5}));
    EXPECT_EQ(n.reads, (std::set<uint32_t>{4}));

    Constraint wide(constant(1), constant(2), constant(0), true, {1}, {2}, {-3, 8}, {});
    // An interval [lo, hi] of possible bounds becomes [-hi, -lo], here [-3, 8] to [-8, 3]; a
    // strict constraint negates to a non-strict one.
    EXPECT_EQ(wide.negate().boundInterval, (std::pair<int32_t, int32_t>{-8, 3}));
    EXPECT_FALSE(wide.negate().strict);
}

// A non-trivial predicate whose negation is logged by name.
class NamedPredicate : public Expression {
public:
    // Non-trivial, so the logical operators treat it as a clock part; the test chooses its
    // convexity.
    NamedPredicate(std::string name, std::vector<std::string>& log, bool convex = true)
        : Expression(false, convex), name(std::move(name)), log(log) {}
    void accept(ExpressionVisitor&) override { log.push_back("visit " + name); }
    ExpressionRef negate() override {
        log.push_back("negate " + name);
        return ExpressionRef(new NamedPredicate("!" + name, log));
    }
    int32_t evaluate(PublicState* state) override {
        log.push_back("evaluate " + name);
        // The result depends only on whether the state accepts the empty constraint list, so the
        // test's answers drive it while the log records the call order.
        return state->constrainAll(nullptr, 0) ? 1 : 0;
    }
    std::string name;
    std::vector<std::string>& log;
};

TEST(AndExpr, StopsAtAFalseLeftOperand) {
    struct Case {
        std::deque<bool> answers;
        int32_t result;
        std::vector<std::string> log;
    };
    // Each case lists the state's answers in order; a false left operand stops evaluation without
    // touching the right one.
    const std::vector<Case> cases{
        {{false}, 0, {"evaluate l"}},
        {{true, false}, 0, {"evaluate l", "evaluate r"}},
        {{true, true}, 1, {"evaluate l", "evaluate r"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ExpressionRef e(new AndExpr(ExpressionRef(new NamedPredicate("l", log)), ExpressionRef(new NamedPredicate("r", log))));
        RecordingState state;
        state.answers = c.answers;
        EXPECT_EQ(e->evaluate(&state), c.result);
        EXPECT_EQ(log, c.log);
    }
}

// not(l && r) becomes (!l || !r), and l is negated before r.
TEST(AndExpr, NegatesTheLeftOperandFirstIntoAnOrExpr) {
    std::vector<std::string> log;
    ExpressionRef e(new AndExpr(ExpressionRef(new NamedPredicate("l", log)), ExpressionRef(new NamedPredicate("r", log))));
    ExpressionRef n = e->negate();
    auto* disjunction = dynamic_cast<OrExpr*>(n.get());
    ASSERT_NE(disjunction, nullptr);
    EXPECT_EQ(static_cast<NamedPredicate&>(*disjunction->left).name, "!l");
    EXPECT_EQ(static_cast<NamedPredicate&>(*disjunction->right).name, "!r");
    EXPECT_EQ(log, (std::vector<std::string>{"negate l", "negate r"}));
}

// not(l || r) becomes (!l && !r) with the operands kept in place, but r is negated first, the
// reverse of AndExpr.
TEST(OrExpr, NegatesTheRightOperandFirstIntoAConjunction) {
    std::vector<std::string> log;
    ExpressionRef e(new OrExpr(ExpressionRef(new NamedPredicate("l", log)), ExpressionRef(new NamedPredicate("r", log))));
    ExpressionRef n = e->negate();
    auto* conjunction = dynamic_cast<AndExpr*>(n.get());
    ASSERT_NE(conjunction, nullptr);
    EXPECT_EQ(static_cast<NamedPredicate&>(*conjunction->left).name, "!l");
    EXPECT_EQ(static_cast<NamedPredicate&>(*conjunction->right).name, "!r");
    EXPECT_EQ(log, (std::vector<std::string>{"negate r", "negate l"}));

    // Two clock constraints negate into one ClockExpr.
    ExpressionRef clocks = makeClockDisjunction(clockExpr({constantConstraint(1, 0, 5, false)}),
                                                clockExpr({constantConstraint(2, 0, 3, true)}));
    // Negating x1 <= 5 || x2 < 3 gives x0 - x1 < -5 (raw -10) and x0 - x2 <= -3 (raw -5), which
    // the conjunction builder merges into one list.
    EXPECT_EQ(listOf(clocks->negate()), (std::vector<Triple>{{0, 1, -10}, {0, 2, -5}}));
}

TEST(LogicalClockExprs, FlagsAndReadsFollowTheOperands) {
    std::vector<std::string> log;
    ExpressionRef trivialOne(new CountingExpression([](PublicState*) { return 1; }));
    trivialOne->reads = {1};
    ExpressionRef clock(new NamedPredicate("c", log));
    clock->reads = {2};
    ExpressionRef nonConvex(new NamedPredicate("n", log, false));

    struct Case {
        ExpressionRef e;
        bool trivial;
        bool convex;
    };
    // An AndExpr is trivial only if both operands are, and convex if both are. An OrExpr stays
    // convex only when its left operand is trivial and its right is convex, so swapping trivialOne
    // and clock loses convexity. Neither operator adds writes.
    const std::vector<Case> cases{
        {ExpressionRef(new AndExpr(trivialOne, trivialOne)), true, true},
        {ExpressionRef(new AndExpr(trivialOne, clock)), false, true},
        {ExpressionRef(new AndExpr(clock, nonConvex)), false, false},
        {ExpressionRef(new OrExpr(trivialOne, trivialOne)), true, true},
        {ExpressionRef(new OrExpr(trivialOne, clock)), false, true},
        {ExpressionRef(new OrExpr(trivialOne, nonConvex)), false, false},
        {ExpressionRef(new OrExpr(clock, trivialOne)), false, false},
        {ExpressionRef(new OrExpr(clock, clock)), false, false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cases[k].e->trivial, cases[k].trivial);
        EXPECT_EQ(cases[k].e->convex, cases[k].convex);
        EXPECT_TRUE(cases[k].e->writes.empty());
    }
    // Both operators take the union of their operands' reads.
    EXPECT_EQ(cases[1].e->reads, (std::set<uint32_t>{1, 2}));
    EXPECT_EQ(cases[4].e->reads, (std::set<uint32_t>{1, 2}));
}

TEST(LogicalClockExprs, OperandsAreVisitedBeforeTheNode) {
    ExpressionRef a = clockExpr({constantConstraint(1, 0, 1, false)});
    ExpressionRef b(new SimpleConstraintExpr({2, 0, 7}));
    LoggingVisitor visitor;
    // Traversal is post-order: each node comes after its operands, and the shared operand a is
    // visited once for each place it appears.
    ExpressionRef(new OrExpr(ExpressionRef(new AndExpr(a, b)), a))->accept(visitor);
    EXPECT_EQ(visitor.log, (std::vector<std::string>{"clockExpr 1", "simple 2 0 7", "and", "clockExpr 1", "or"}));
}

TEST(OrExpr, TrivialOperandIsEvaluatedFirstAndShortCircuits) {
    struct Case {
        bool leftTrivial;
        int32_t trivialValue;
        std::deque<bool> answers;
        int32_t result;
        std::vector<std::string> log;
    };
    // Whichever side is trivial is evaluated first. Any non-zero value, such as 7, makes the
    // OrExpr 1 without touching the clock side; 0 falls through to the clock side, whose answer
    // decides.
    const std::vector<Case> cases{
        {true, 1, {}, 1, {"trivial"}},
        {true, 0, {true}, 1, {"trivial", "evaluate c"}},
        {true, 0, {false}, 0, {"trivial", "evaluate c"}},
        {false, 7, {}, 1, {"trivial"}},
        {false, 0, {false}, 0, {"trivial", "evaluate c"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ExpressionRef trivial(new CountingExpression([&log, &c](PublicState*) {
            log.push_back("trivial");
            return c.trivialValue;
        }));
        ExpressionRef clock(new NamedPredicate("c", log));
        ExpressionRef e(c.leftTrivial ? new OrExpr(trivial, clock) : new OrExpr(clock, trivial));
        RecordingState state;
        state.answers = c.answers;
        EXPECT_EQ(e->evaluate(&state), c.result);
        EXPECT_EQ(log, c.log);
    }
}

// A RecordingState is not a SymbolicState, so the OrExpr tries the left operand, then the right,
// and stops at the first that holds.
TEST(OrExpr, WithoutASymbolicStateTheLeftOperandGoesFirst) {
    std::vector<std::string> log;
    ExpressionRef e(new OrExpr(ExpressionRef(new NamedPredicate("l", log)), ExpressionRef(new NamedPredicate("r", log))));
    RecordingState holds;
    EXPECT_EQ(e->evaluate(&holds), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"evaluate l"}));
    log.clear();
    RecordingState fails;
    fails.answers = {false, false};
    EXPECT_EQ(e->evaluate(&fails), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"evaluate l", "evaluate r"}));
}

// x1 <= 2 || x1 >= 8 on zones of x1 (dimension 2).
class OrOnZone : public ::testing::Test {
protected:
    // The two single-constraint parts are x1 - x0 <= 2 and x0 - x1 <= -8 (x1 >= 8); in dimension 2
    // the reference clock has index 0.
    ExpressionRef e = makeClockDisjunction(clockExpr({constantConstraint(1, 0, 2, false)}),
                                           clockExpr({constantConstraint(0, 1, -8, false)}));

    static bool holdsPoint(const dbm::fed_t& f, double x) {
        // Point coordinates are indexed by clock, with the reference clock at 0.
        const double point[2] = {0.0, x};
        return f.containsPoint(point, 2);
    }
    int32_t evaluateOn(dbm::fed_t& z) {
        RecordingState state;
        state.zone = &z;
        // evaluateOnZone gets both the state, whose zone points at z, and z itself; z is narrowed
        // in place to the result.
        return static_cast<OrExpr&>(*e).evaluateOnZone(state, z);
    }
};

TEST_F(OrOnZone, BothPartsGiveTheirUnion) {
    // x1 <= 10 splits into [0, 2] and [8, 10]; the band between them, and anything past 10, must
    // be gone.
    dbm::fed_t z = zone(2, {{1, 0, dbm::rawBound(10, false)}});
    // This copy is taken before evaluation and must still hold the point 5, which shows the
    // evaluation did not write through storage shared with the copy.
    const dbm::fed_t before = z;
    EXPECT_EQ(evaluateOn(z), 1);
    for (double x : {0.0, 2.0, 8.0, 10.0})
        EXPECT_TRUE(holdsPoint(z, x)) << x;
    for (double x : {2.5, 5.0, 7.9, 10.5})
        EXPECT_FALSE(holdsPoint(z, x)) << x;
    // The zone that was shared before is not changed.
    EXPECT_TRUE(holdsPoint(before, 5.0));
}

TEST_F(OrOnZone, OnePartGivesThatPart) {
    // Each window is [low, high] for x1: [5, 10] meets only x1 >= 8 and leaves [8, 10], while [0,
    // 4] meets only x1 <= 2 and leaves [0, 2].
    const std::vector<std::pair<int32_t, int32_t>> windows{{5, 10}, {0, 4}};
    for (const auto& [low, high] : windows) {
        dbm::fed_t z = zone(2, {{1, 0, dbm::rawBound(high, false)}, {0, 1, dbm::rawBound(-low, false)}});
        EXPECT_EQ(evaluateOn(z), 1);
        // high <= 4 picks the window that keeps the low part.
        const bool lowPart = high <= 4;
        EXPECT_EQ(holdsPoint(z, 1.0), lowPart);
        EXPECT_EQ(holdsPoint(z, 9.0), !lowPart);
        EXPECT_FALSE(holdsPoint(z, 3.0));
        EXPECT_FALSE(holdsPoint(z, 5.0));
    }
}

// [3, 7] meets neither part, so the result is 0 and z is left empty rather than unchanged.
TEST_F(OrOnZone, NeitherPartGivesZeroAndAnEmptyZone) {
    dbm::fed_t z = zone(2, {{1, 0, dbm::rawBound(7, false)}, {0, 1, dbm::rawBound(-3, false)}});
    EXPECT_EQ(evaluateOn(z), 0);
    EXPECT_TRUE(z.isEmpty());
}

// Here the state is a real SymbolicState whose clocks are t(0), as the reference, and x, so the
// evaluation works on state.zone.
TEST(OrExpr, OnASymbolicStateTheZoneEndsAsTheUnionOfBothParts) {
    System system;
    system.addClock("t(0)", 0.0, false);
    system.addClock("x", 0.0, false);
    SymbolicState state(&system);
    ExpressionRef e = makeClockDisjunction(clockExpr({constantConstraint(1, 0, 2, false)}),
                                           clockExpr({constantConstraint(0, 1, -8, false)}));
    // x <= 10 ends as [0, 2] united with [8, 10]: 1 and 9 are inside, 5 is outside.
    state.zone = zone(2, {{1, 0, dbm::rawBound(10, false)}});
    EXPECT_EQ(e->evaluate(&state), 1);
    for (const auto& [x, inside] : std::vector<std::pair<double, bool>>{{1.0, true}, {5.0, false}, {9.0, true}}) {
        const double point[2] = {0.0, x};
        EXPECT_EQ(state.zone.containsPoint(point, 2), inside) << x;
    }

    // [3, 7] again meets neither part, so evaluation returns 0 and empties the state's zone.
    state.zone = zone(2, {{1, 0, dbm::rawBound(7, false)}, {0, 1, dbm::rawBound(-3, false)}});
    EXPECT_EQ(e->evaluate(&state), 0);
    EXPECT_TRUE(state.zone.isEmpty());
}

// With no terms, the sum is 0 and, like a constant, trivial and convex.
TEST(SumExpr, EmptySumIsZeroTrivialAndConvex) {
    ExpressionRef sum(new SumExpr());
    RecordingState state;
    EXPECT_EQ(sum->evaluate(&state), 0);
    EXPECT_TRUE(sum->trivial);
    EXPECT_TRUE(sum->convex);
}

TEST(SumExpr, AddsNewestTermFirstWithWrapAround) {
    auto* sum = new SumExpr();
    ExpressionRef holder(sum);
    std::vector<int32_t> order;
    // Terms are added as INT32_MAX, 1, 5 but evaluated as 5, 1, INT32_MAX; 5 + 1 = 6, and 6 +
    // INT32_MAX wraps to INT32_MIN + 5.
    for (int32_t value : {INT32_MAX, 1, 5}) {
        ExpressionRef term(new CountingExpression([&order, value](PublicState*) {
            order.push_back(value);
            return value;
        }));
        // Reads are value & 7, giving 7, 1 and 5; writes are (value & 3) + 10, giving 13, 11 and
        // 11; both are collected as sets.
        term->reads = {static_cast<uint32_t>(value & 7)};
        term->writes = {static_cast<uint32_t>(value & 3) + 10};
        sum->addTerm(term);
    }
    RecordingState state;
    EXPECT_EQ(sum->evaluate(&state), INT32_MIN + 5);
    EXPECT_EQ(order, (std::vector<int32_t>{5, 1, INT32_MAX}));
    EXPECT_EQ(sum->reads, (std::set<uint32_t>{1, 5, 7}));
    EXPECT_EQ(sum->writes, (std::set<uint32_t>{11, 13}));
}

TEST(SumExpr, FlagsFollowTheTerms) {
    std::vector<std::string> log;
    ExpressionRef trivial(new CountingExpression([](PublicState*) { return 1; }));
    ExpressionRef clock(new NamedPredicate("c", log));
    ExpressionRef nonConvex(new NamedPredicate("n", log, false));
    struct Case {
        std::vector<ExpressionRef> terms;
        bool trivial;
        bool convex;
    };
    // As with OrExpr, a non-trivial first term makes a two-term sum non-convex even when the
    // second term is trivial, while a trivial first term leaves convexity to the second term.
    const std::vector<Case> cases{
        {{trivial, trivial}, true, true},
        {{trivial, clock}, false, true},
        {{trivial, nonConvex}, false, false},
        {{clock, trivial}, false, false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        auto* sum = new SumExpr();
        ExpressionRef holder(sum);
        for (const ExpressionRef& term : cases[k].terms)
            sum->addTerm(term);
        EXPECT_EQ(sum->trivial, cases[k].trivial) << k;
        EXPECT_EQ(sum->convex, cases[k].convex) << k;
    }
}

TEST(SumExpr, NegationIsRefusedAndTermsAreVisitedNewestFirst) {
    auto* sum = new SumExpr();
    ExpressionRef holder(sum);
    sum->addTerm(constant(1));
    sum->addTerm(constant(2));
    // Negating a sum throws Bug with this exact message; visiting goes through the terms newest
    // first, then the sum node.
    try {
        sum->negate();
        FAIL() << "negation accepted";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "SumExpr cannot be negated.");
    }
    LoggingVisitor visitor;
    sum->accept(visitor);
    EXPECT_EQ(visitor.log, (std::vector<std::string>{"constant 2", "constant 1", "sum"}));
}

TEST(SimpleConstraintExpr, NegationSwapsClocksAndComplementsTheBound) {
    // Each pair is a raw constraint and its negation with i and j swapped and the bound
    // complemented as 1 - raw: 11 (x1 <= 5) gives -10 (x0 - x1 < -5), and 10 (x1 < 5) gives -9 (x1
    // >= 5).
    const std::vector<std::pair<Triple, Triple>> cases{
        {{1, 0, 11}, {0, 1, -10}},
        {{1, 0, 10}, {0, 1, -9}},
        {{2, 1, -3}, {1, 2, 4}},
        {{1, 2, INT32_MIN}, {2, 1, INT32_MIN + 1}},
    };
    for (const auto& [given, expected] : cases) {
        ExpressionRef e(new SimpleConstraintExpr({std::get<0>(given), std::get<1>(given), std::get<2>(given)}));
        EXPECT_EQ(listOf(e), std::vector<Triple>{given});
        EXPECT_EQ(listOf(e->negate()), std::vector<Triple>{expected});
    }
    ExpressionRef e(new SimpleConstraintExpr({1, 0, 11}));
    RecordingState refusing;
    refusing.answers = {false};
    // The refusing state rejects the single constraint, so the expression evaluates to 0.
    EXPECT_EQ(e->evaluate(&refusing), 0);
    EXPECT_FALSE(e->trivial);
    EXPECT_TRUE(e->convex);
}

TEST(ClockExprConstrainZone, LowerBoundsBecomeNonStrictAndTheStateIsNotUsed) {
    // x1 > 3 && x1 < 7 && x1 - x2 < 2
    ExpressionRef e = clockExpr(
        {constantConstraint(0, 1, -3, true), constantConstraint(1, 0, 7, true), constantConstraint(1, 2, 2, true)});
    // Dimension 3 with only the clocks made non-negative, so every bound in the result comes from
    // the expression.
    dbm::fed_t z = zone(3, {});
    RecordingState state;
    EXPECT_TRUE(asClockExpr(e).constrainZone(&state, z));
    // x1 > 3 was applied as x1 >= 3, non-strict, while the upper bound x1 < 7 keeps its
    // strictness.
    EXPECT_EQ(z.maxLowerBoundRaw(1), dbm::rawBound(-3, false));
    EXPECT_EQ(z.maxUpperBoundRaw(1), dbm::rawBound(7, true));
    EXPECT_FALSE(z.allowsBeyond(1, 2, dbm::rawBound(2, true)));
    // constrainZone works only on the zone: no events reach the state, and the ClockExpr's
    // strategy stays undecided.
    EXPECT_TRUE(state.events.empty());
    EXPECT_EQ(asClockExpr(e).getStrategy(), Strategy::undecided);

    // x1 >= 8 contradicts x1 < 7, so constrainZone returns false and leaves the zone empty.
    dbm::fed_t tooLate = zone(3, {{0, 1, dbm::rawBound(-8, false)}});
    EXPECT_FALSE(asClockExpr(e).constrainZone(&state, tooLate));
    EXPECT_TRUE(tooLate.isEmpty());
}

// Clocks 1 and 2 print as x and y; the text starts as stale so that each test checks it is
// overwritten, even when the result is null.
class ZonePredicate : public ::testing::Test {
protected:
    TestClockNames names;
    dbm::fed_t free = zone(3, {});
    std::string text = "stale";
};

// An empty federation of dimension 3 gives null and clears the text.
TEST_F(ZonePredicate, EmptyFederationGivesNullAndEmptyText) {
    EXPECT_FALSE(makeZonePredicate(dbm::fed_t(3), free, names, &text));
    EXPECT_EQ(text, "");
}

TEST_F(ZonePredicate, KeepsOnlyWhatTheOtherFederationDoesNotImply) {
    // 2 <= x <= 5 and x - y < 3, against an unconstrained zone and against x <= 5.
    const dbm::fed_t f = zone(3, {{0, 1, dbm::rawBound(-2, false)},
                                  {1, 0, dbm::rawBound(5, false)},
                                  {1, 2, dbm::rawBound(3, true)}});
    // Against the unconstrained zone all three constraints are kept and folded left into
    // And(And(x>=2, x<=5), x-y<3).
    ExpressionRef all = makeZonePredicate(f, free, names, &text);
    ASSERT_TRUE(all);
    EXPECT_EQ(text, "(x>=2 && x<=5 && x-y<3)");
    auto* outer = dynamic_cast<AndExpr*>(all.get());
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(dynamic_cast<AndExpr*>(outer->left.get()), nullptr);
    LoggingVisitor visitor;
    all->accept(visitor);
    // Raw bounds: x >= 2 is x0 - x1 <= -2, raw -3; x <= 5 is raw 11; x - y < 3 is strict, raw 6.
    EXPECT_EQ(visitor.log, (std::vector<std::string>{"simple 0 1 -3", "simple 1 0 11", "and", "simple 1 2 6", "and"}));

    const dbm::fed_t upTo5 = zone(3, {{1, 0, dbm::rawBound(5, false)}});
    // x <= 5 already holds in upTo5, so it is dropped from both the expression and the text.
    ExpressionRef rest = makeZonePredicate(f, upTo5, names, &text);
    ASSERT_TRUE(rest);
    EXPECT_EQ(text, "(x>=2 && x-y<3)");
}

TEST_F(ZonePredicate, NothingToAddGivesNull) {
    const dbm::fed_t f = zone(3, {{1, 0, dbm::rawBound(5, false)}});
    const dbm::fed_t g = zone(3, {{1, 0, dbm::rawBound(4, false)}});
    // g (x <= 4) already implies x <= 5, so nothing is added and the result is null with empty
    // text.
    EXPECT_FALSE(makeZonePredicate(f, g, names, &text));
    EXPECT_EQ(text, "");
    // A null text pointer is accepted, and the expression is still built.
    EXPECT_TRUE(makeZonePredicate(f, free, names, nullptr));
}

TEST_F(ZonePredicate, EachZoneBecomesOneDisjunct) {
    dbm::fed_t f = zone(3, {{1, 0, dbm::rawBound(2, true)}});
    // The two disjoint zones, x < 2 and x > 8 with y <= 1, stay separate members of the
    // federation; each gives one disjunct, and the text joins them with ||.
    f.unionWith(zone(3, {{0, 1, dbm::rawBound(-8, true)}, {2, 0, dbm::rawBound(1, false)}}));
    ASSERT_EQ(f.size(), 2u);
    ExpressionRef e = makeZonePredicate(f, free, names, &text);
    ASSERT_TRUE(e);
    auto* disjunction = dynamic_cast<OrExpr*>(e.get());
    ASSERT_NE(disjunction, nullptr);
    // The first zone of the federation gives the first disjunct.
    const bool lowFirst = f.head()->zone.matrix()[1 * 3 + 0] == dbm::rawBound(2, true);
    const std::string low = "(x<2)";
    const std::string high = "(x>8 && y<=1)";
    EXPECT_EQ(text, lowFirst ? low + "||" + high : high + "||" + low);
    // The one-constraint zone x < 2 becomes a bare SimpleConstraintExpr, so the left disjunct has
    // that type exactly when the low zone comes first.
    EXPECT_EQ(dynamic_cast<SimpleConstraintExpr*>(disjunction->left.get()) != nullptr, lowFirst);
}

// The second zone equals g, so g implies it and it adds nothing; with one disjunct already
// implied, the whole disjunction is implied, and the result is null with empty text.
TEST_F(ZonePredicate, ZoneThatContributesNothingMakesTheWholeResultNull) {
    dbm::fed_t f = zone(3, {{1, 0, dbm::rawBound(2, false)}});
    f.unionWith(zone(3, {{0, 1, dbm::rawBound(-8, false)}, {1, 0, dbm::rawBound(9, false)}}));
    ASSERT_EQ(f.size(), 2u);
    const dbm::fed_t g = zone(3, {{0, 1, dbm::rawBound(-8, false)}, {1, 0, dbm::rawBound(9, false)}});
    EXPECT_FALSE(makeZonePredicate(f, g, names, &text));
    EXPECT_EQ(text, "");
}

} // namespace
