/*
 * Tests the clock bound expressions. ClockSupExpr and ClockInfExpr give the largest and smallest
 * bound of a clock over a symbolic zone or a concrete clock value. DoubleClockExpr constrains the
 * difference of two clocks by a double bound. ValueClockExpr evaluates a clock constraint inside a
 * delay scan and answers 1 or 0. Most tests evaluate against a RecordingState, whose fields keep
 * the constraints, lists and scan events it receives and supply scripted answers; the last fixture
 * uses a real SymbolicState and ConcreteState of a System with one clock.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/ConcreteState.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "ClockTestSupport.h"
#include "RecordingState.h"

namespace {

using namespace clocktest;

// Returns the text of the Bug that f throws, or "no Bug" when nothing is thrown. Other exception
// types pass through to the caller.
template <typename F>
std::string bugMessage(F&& f) {
    try {
        f();
    } catch (const Bug& bug) {
        return bug.what();
    }
    return "no Bug";
}

TEST(ClockSupAndInf, StateNeitherSymbolicNorConcreteIsRefused) {
    for (bool infimum : {false, true}) {
        auto* clock = new CountingExpression([](PublicState*) { return 1; });
        ExpressionRef e(infimum ? new ClockInfExpr(ExpressionRef(clock), {1}) : new ClockSupExpr(ExpressionRef(clock), {1}));
        RecordingState state;
        EXPECT_EQ(bugMessage([&] { e->evaluate(&state); }), "ClockIndexExp cannot be evaluated");
        // The clock index is evaluated once before the state turns out to be neither symbolic nor
        // concrete.
        EXPECT_EQ(clock->evaluations, 1);
        EXPECT_EQ(bugMessage([&] { e->negate(); }), "ClockSupExpr cannot be negated.");
    }
}

TEST(ClockSupAndInf, ConstructionAndVisiting) {
    ExpressionRef clock(new CountingExpression([](PublicState* s) { return s->getIntValues()[0]; }));
    // reads is set on the operand before the bounds are built, so the check below shows them
    // taking it into their own reads.
    clock->reads = {4, 9};
    auto* sup = new ClockSupExpr(clock, {2, 3});
    auto* inf = new ClockInfExpr(clock, {5});
    ExpressionRef holdSup(sup);
    ExpressionRef holdInf(inf);
    EXPECT_EQ(sup->getClocks(), (std::set<uint32_t>{2, 3}));
    EXPECT_EQ(inf->getClocks(), (std::set<uint32_t>{5}));
    EXPECT_EQ(sup->reads, (std::set<uint32_t>{4, 9}));
    EXPECT_TRUE(inf->writes.empty());
    EXPECT_FALSE(inf->trivial);
    EXPECT_TRUE(inf->convex);
    LoggingVisitor visitor;
    sup->accept(visitor);
    inf->accept(visitor);
    // Both kinds report to the visitor as clockSup.
    EXPECT_EQ(visitor.log, (std::vector<std::string>{"clockSup", "clockSup"}));
}

TEST(ClockSupAndInf, OnZonesTheLoosestBoundOverTheZones) {
    // Over a union of zones the supremum is the loosest of the zones' upper bounds and the infimum
    // the loosest of their lower bounds, both answered in raw-bound form.
    dbm::fed_t uppers = zone(2, {{1, 0, dbm::rawBound(7, false)}});
    uppers.unionWith(zone(2, {{1, 0, dbm::rawBound(9, true)}, {0, 1, dbm::rawBound(-8, false)}}));
    EXPECT_EQ(ClockSupExpr::onZone(uppers, 1), 18);

    dbm::fed_t lowers = zone(2, {{0, 1, dbm::rawBound(-2, false)}, {1, 0, dbm::rawBound(3, false)}});
    lowers.unionWith(zone(2, {{0, 1, dbm::rawBound(-1, true)}, {1, 0, dbm::rawBound(8, false)}}));
    EXPECT_EQ(ClockInfExpr::onZone(lowers, 1), 2);

    struct Case {
        dbm::RawBound lower;
        int32_t infimum;
    };
    const std::vector<Case> cases{
        {dbm::rawBound(-3, false), 7},
        {dbm::rawBound(-3, true), 6},
        {dbm::rawLessEqualZero, 1},
        {dbm::rawBound(0, true), 0},
    };
    // Each case gives a single lower bound on clock 1. Strictness moves the answer by one: 7
    // against 6, and 1 against 0.
    for (const Case& c : cases)
        EXPECT_EQ(ClockInfExpr::onZone(zone(2, {{0, 1, c.lower}}), 1), c.infimum) << c.lower;
    // With no upper bound on the clock, the supremum is dbm::rawInfinity, which confirms the
    // raw-bound form of the answers.
    EXPECT_EQ(ClockSupExpr::onZone(zone(2, {}), 1), dbm::rawInfinity);
}

TEST(ClockSupAndInf, EmptyZoneGivesTheSmallestInteger) {
    // A federation built only from a dimension holds no zone, and both functions answer INT32_MIN
    // for it.
    const dbm::fed_t empty(3);
    EXPECT_EQ(ClockSupExpr::onZone(empty, 1), INT32_MIN);
    EXPECT_EQ(ClockInfExpr::onZone(empty, 2), INT32_MIN);
}

TEST(ClockSupAndInf, OnClockValuesTheNonStrictBoundRoundedOutwards) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int32_t supremum;
        int32_t infimum;
    };
    // Values are rounded outwards and answered as non-strict raw bounds. So 2.5 gets two different
    // answers, while the whole number 4.0 gets the same answer for both.
    const std::vector<Case> cases{
        {2.5, 7, 5},
        {4.0, 9, 9},
        {0.0, 1, 1},
        {-0.5, 1, -1},
        {1073741822.5, INT32_MAX, 2147483645},
        // Beyond the raw-bound range the bound stays at its end.
        {1e300, INT32_MAX, INT32_MAX},
        {inf, INT32_MAX, INT32_MAX},
        {-1e300, -2147483647, -2147483647},
        {-inf, -2147483647, -2147483647},
        {std::nan(""), INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClockSupExpr::onValue(c.value), c.supremum) << c.value;
        EXPECT_EQ(ClockInfExpr::onValue(c.value), c.infimum) << c.value;
    }
}

TEST(DoubleClockExpr, EvaluatesIndicesThenBoundThroughConstrainDouble) {
    std::vector<std::string> order;
    ExpressionRef i(new CountingExpression([&order](PublicState*) {
        order.push_back("i");
        return 1;
    }));
    ExpressionRef j(new CountingExpression([&order](PublicState*) {
        order.push_back("j");
        return 0;
    }));
    ExpressionRef bound(new CountingExpression([&order](PublicState* s) {
        order.push_back("bound");
        s->doubleResult = 1.5;
        return 0;
    }));
    // The indices are evaluated before the bound. The bound's double reaches the expression
    // through the state's doubleResult, not through the int return value.
    ExpressionRef e(new DoubleClockExpr(i, j, bound, false, false));
    RecordingState state;
    EXPECT_EQ(e->evaluate(&state), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"i", "j", "bound"}));
    ASSERT_EQ(state.doubles.size(), 1u);
    EXPECT_EQ(state.doubles[0].i, 1u);
    EXPECT_EQ(state.doubles[0].j, 0u);
    EXPECT_EQ(state.doubles[0].bound, 1.5);
    EXPECT_FALSE(state.doubles[0].strict);

    // When the state refuses the double constraint, the expression answers 0 and adds no
    // constraint list.
    state.doubleAnswer = false;
    EXPECT_EQ(e->evaluate(&state), 0);
    EXPECT_TRUE(state.lists.empty());
}

TEST(DoubleClockExpr, NegationSwapsClocksNegatesTheBoundAndFlipsStrictness) {
    ExpressionRef e(new DoubleClockExpr(constant(1), constant(0), ExpressionRef(new DoubleConstant(1.5)), false, false));
    // Negating 1.5 non-strict on (1, 0) gives -1.5 strict on (0, 1).
    ExpressionRef n = e->negate();
    RecordingState state;
    n->evaluate(&state);
    ASSERT_EQ(state.doubles.size(), 1u);
    EXPECT_EQ(state.doubles[0].i, 0u);
    EXPECT_EQ(state.doubles[0].j, 1u);
    EXPECT_EQ(state.doubles[0].bound, -1.5);
    EXPECT_TRUE(state.doubles[0].strict);

    // Negating twice gives back every field of the original, negatedBound included.
    ExpressionRef negatedTwice = n->negate();
    auto& twice = static_cast<DoubleClockExpr&>(*negatedTwice);
    auto& once = static_cast<DoubleClockExpr&>(*e);
    EXPECT_EQ(twice.i, once.i);
    EXPECT_EQ(twice.j, once.j);
    EXPECT_EQ(twice.bound, once.bound);
    EXPECT_EQ(twice.strict, once.strict);
    EXPECT_EQ(twice.negatedBound, once.negatedBound);

    LoggingVisitor visitor;
    e->accept(visitor);
    EXPECT_EQ(visitor.log, std::vector<std::string>{"doubleClock"});
}

TEST(ValueClockExpr, EvaluatesItsOperandInOneDelayScan) {
    // The operand holds two constraints, yet the events show a single constrainAll between the
    // begin and end of one delay scan.
    ExpressionRef e(new ValueClockExpr(clockExpr({constantConstraint(1, 0, 5, false), constantConstraint(2, 0, 1, true)})));
    for (bool holds : {true, false}) {
        RecordingState state;
        state.answers = {holds};
        // doubleResult starts at 42.0 so the test can see it overwritten with 1.0 or 0.0 according
        // to the answer.
        state.doubleResult = 42.0;
        EXPECT_EQ(e->evaluate(&state), holds ? 1 : 0);
        EXPECT_EQ(state.doubleResult, holds ? 1.0 : 0.0);
        EXPECT_EQ(state.events, (std::vector<std::string>{"beginDelayScan", "constrainAll", "endDelayScan"}));
    }
    EXPECT_FALSE(e->trivial);
    EXPECT_FALSE(e->convex);
    EXPECT_FALSE(e->timeDependent);
}

TEST(ValueClockExpr, OperandErrorPassesWithoutEndingTheScan) {
    ExpressionRef failing(new CountingExpression([](PublicState*) -> int32_t { throw std::runtime_error("boom"); }));
    ExpressionRef e(new ValueClockExpr(failing));
    RecordingState state;
    // The exception leaves the scan open: beginDelayScan is recorded, but no endDelayScan follows.
    EXPECT_THROW(e->evaluate(&state), std::runtime_error);
    EXPECT_EQ(state.events, std::vector<std::string>{"beginDelayScan"});
}

// Answers the binding operations as a quantifier would.
class BindingExpression : public TrivialExpression {
public:
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState*) override { return bound; }
    bool isForeach() const override { return true; }
    void setVal(int32_t value) override { bound = value; }
    int32_t getBoundRange() const override { return 3; }
    std::string getBoundName() const override { return "body"; }
    // Stays -1 until setVal is called, so the test can see the forwarded value.
    int32_t bound = -1;
};

TEST(ValueClockExpr, HandsBindingAndVisitingToItsOperand) {
    auto* operand = new BindingExpression();
    ExpressionRef e(new ValueClockExpr(ExpressionRef(operand)));
    // ValueClockExpr forwards isForeach, setVal, getBoundRange and getBoundName to its operand.
    EXPECT_TRUE(e->isForeach());
    e->setVal(5);
    EXPECT_EQ(operand->bound, 5);
    EXPECT_EQ(e->getBoundRange(), 3);
    EXPECT_EQ(e->getBoundName(), "body");

    ExpressionRef plain(new ValueClockExpr(clockExpr({constantConstraint(1, 0, 5, false)})));
    EXPECT_FALSE(plain->isForeach());
    // A plain constraint operand refuses setVal with a Bug.
    EXPECT_EQ(bugMessage([&] { plain->setVal(1); }), "Should not be called on normal expressions");
    LoggingVisitor visitor;
    plain->accept(visitor);
    // Visiting reaches only the operand, and the wrapper itself does not appear in the log.
    EXPECT_EQ(visitor.log, std::vector<std::string>{"clockExpr 1"});
}

TEST(ValueClockExpr, NegationWrapsTheNegatedOperand) {
    ExpressionRef e(new ValueClockExpr(clockExpr({constantConstraint(1, 0, 5, false)})));
    ExpressionRef n = e->negate();
    // Negation yields another ValueClockExpr, built around the negated operand.
    auto* wrapped = dynamic_cast<ValueClockExpr*>(n.get());
    ASSERT_NE(wrapped, nullptr);
    RecordingState state;
    n->evaluate(&state);
    // The negated single constraint reaches the state as one list, on the pair (0, 1) rather than
    // (1, 0).
    EXPECT_EQ(state.lists, (std::vector<std::vector<Triple>>{{{0, 1, -10}}}));
}

// A System with the reference clock and one clock x.
class ClockBoundOnStates : public ::testing::Test {
protected:
    ClockBoundOnStates() {
        // Clock 0 is the reference clock, so x gets index 1, which is the index both expressions
        // bound.
        system.addClock("t(0)", 0.0, false);
        system.addClock("x", 0.0, false);
    }
    ExpressionRef sup{new ClockSupExpr(constant(1), {1})};
    ExpressionRef inf{new ClockInfExpr(constant(1), {1})};
    System system;
};

TEST_F(ClockBoundOnStates, SymbolicStateAnswersFromItsZone) {
    SymbolicState state(&system);
    // The states' answers agree with what onZone gave above for the same loosest bounds, 18 and 2.
    state.zone = zone(2, {{1, 0, dbm::rawBound(7, false)}, {0, 1, dbm::rawBound(-2, false)}});
    state.zone.unionWith(zone(2, {{1, 0, dbm::rawBound(9, true)}, {0, 1, dbm::rawBound(-1, true)}}));
    EXPECT_EQ(sup->evaluate(&state), 18);
    EXPECT_EQ(inf->evaluate(&state), 2);

    // After setEmpty both expressions answer INT32_MIN, as for an empty federation.
    state.zone.setEmpty();
    EXPECT_EQ(sup->evaluate(&state), INT32_MIN);
    EXPECT_EQ(inf->evaluate(&state), INT32_MIN);
}

TEST_F(ClockBoundOnStates, ConcreteStateAnswersFromItsClockValue) {
    ConcreteState state(&system);
    // These are the onValue cases 2.5 and 4.0, and they give the same answers.
    state.getValuation()[1] = 2.5;
    EXPECT_EQ(sup->evaluate(&state), 7);
    EXPECT_EQ(inf->evaluate(&state), 5);
    state.getValuation()[1] = 4.0;
    EXPECT_EQ(sup->evaluate(&state), 9);
    EXPECT_EQ(inf->evaluate(&state), 9);
}

} // namespace
