/*
 * Checks the runtime expression classes: negation, the double constant, wrapping products and
 * ordered comma expressions. It checks how composites merge the read and write sets of their
 * operands, and which operands they refuse. It also checks the binding calls, the order in which a
 * visitor sees nodes and the flags each class sets. Last come the foreach quantifier, which must
 * be bound before each evaluation, and the dynamic sum, which adds a real-valued body over live
 * instances. TestExpression wraps a lambda, so a test can see when, and in which state, a body is
 * evaluated.
 */
#include "runtime/Expression.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "model/Template.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ConcreteState.h"
#include "runtime/DynamicSumExpression.h"
#include "runtime/ExpressionVisitor.h"
#include "runtime/ForeachExpr.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "TestExpression.h"
#include "TestState.h"

namespace {

ExpressionRef constant(int32_t value) { return ExpressionRef(new Constant(value)); }

// Negating a negation returns the original operand object itself, not a new node.
TEST(NotExpressionTest, NegationOfANegationIsTheVerySameOperand) {
    ExpressionRef operand = constant(3);
    ExpressionRef negation = operand->negate();
    ExpressionRef back = negation->negate();
    EXPECT_EQ(back.get(), operand.get());
}

// A negated constant is a trivial NotExpression: any nonzero value, INT32_MIN included, gives 0,
// and 0 gives 1.
TEST(NotExpressionTest, NegatedConstantIsLogicalNot) {
    const struct {
        int32_t value;
        int32_t negated;
    } cases[] = {{0, 1}, {1, 0}, {-5, 0}, {INT32_MIN, 0}};
    for (const auto& c : cases) {
        ExpressionRef negation = constant(c.value)->negate();
        ASSERT_NE(dynamic_cast<NotExpression*>(negation.get()), nullptr);
        // Constants need no state, so evaluation with a null state is expected to work.
        EXPECT_EQ(negation->evaluate(nullptr), c.negated) << c.value;
        EXPECT_TRUE(negation->trivial);
    }
}

TEST(DoubleConstantTest, EvaluatesToZeroAndLeavesItsValueInTheState) {
    System system;
    TestState state(&system);
    ExpressionRef value(new DoubleConstant(2.5));
    // The integer result is 0; the real value goes to the state's doubleResult.
    EXPECT_EQ(value->evaluate(&state), 0);
    EXPECT_EQ(state.doubleResult, 2.5);
    EXPECT_TRUE(value->isStatic());
    // The integer result is 0, so the negation holds.
    EXPECT_EQ(value->negate()->evaluate(&state), 1);
}

// Products wrap in 32 bits: 65536 * 65536 is 2^32, which gives 0. INT32_MIN * -1 gives INT32_MIN,
// and INT32_MAX * 2 gives -2.
TEST(ProductTest, WrapsInThirtyTwoBits) {
    const struct {
        int32_t a, b, product;
    } cases[] = {{65536, 65536, 0}, {INT32_MIN, -1, INT32_MIN}, {-3, 7, -21}, {INT32_MAX, 2, -2}};
    for (const auto& c : cases) {
        Product product(constant(c.a), constant(c.b));
        EXPECT_EQ(product.evaluate(nullptr), c.product) << c.a << " * " << c.b;
    }
}

// A zero first operand does not skip the second, so side effects of both always happen, first
// operand first.
TEST(ProductTest, EvaluatesBothOperandsFirstOperandFirstEvenWhenItIsZero) {
    std::vector<std::string> order;
    ExpressionRef zero(new TestExpression([&](PublicState*) { order.push_back("first"); return 0; }));
    ExpressionRef other(new TestExpression([&](PublicState*) { order.push_back("second"); return 9; }));
    Product product(zero, other);
    EXPECT_EQ(product.evaluate(nullptr), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

// The increment takes x from 4 to 5 first, and the comma's value is the second operand's, 5.
TEST(CommaExpressionTest, FirstOperandsAssignmentHappensBeforeTheSecondIsEvaluated) {
    System system;
    StateVariable* x = system.addStateVariable("x", 0, 10, 0, false);
    TestState state(&system);
    state.getIntValues()[x->index] = 4;
    CommaExpression comma(ExpressionRef(new IncrementVariable(x)), ExpressionRef(x));
    EXPECT_EQ(comma.evaluate(&state), 5);
    EXPECT_EQ(state.getIntValues()[x->index], 5);
}

// Comma and Product take the union of both operands' sets; a negation, built directly or through
// negate, takes its operand's sets.
TEST(CompositeExpressionTest, HoldsTheUnionOfItsOperandsSets) {
    ExpressionRef a(new TestExpression([](PublicState*) { return 0; }));
    ExpressionRef b(new TestExpression([](PublicState*) { return 0; }));
    a->reads = {1, 2};
    a->writes = {7};
    b->reads = {2, 3};
    b->writes = {8};
    CommaExpression comma(a, b);
    Product product(a, b);
    NotExpression negation(a);
    for (Expression* e : std::vector<Expression*>{&comma, &product}) {
        EXPECT_EQ(e->reads, (std::set<uint32_t>{1, 2, 3}));
        EXPECT_EQ(e->writes, (std::set<uint32_t>{7, 8}));
    }
    EXPECT_EQ(negation.reads, (std::set<uint32_t>{1, 2}));
    EXPECT_EQ(negation.writes, (std::set<uint32_t>{7}));
    EXPECT_EQ(a->negate()->reads, (std::set<uint32_t>{1, 2}));
}

// A ZoneExpression counts as non-trivial, so each constructor throws Bug. The reference counts
// back at 1 show that a constructor that throws keeps no reference to either operand.
TEST(CompositeExpressionTest, RefusesNonTrivialOperandsAndReleasesWhatItTook) {
    ExpressionRef plain = constant(1);
    ExpressionRef zone(new ZoneExpression);
    const struct {
        const char* name;
        std::function<void()> build;
        const char* message;
    } cases[] = {
        {"not", [&] { NotExpression e(zone); }, "NotExpression used with non-trivial expression."},
        {"comma first", [&] { CommaExpression e(zone, plain); }, "CommaExpression used with non-trivial expressions."},
        {"comma second", [&] { CommaExpression e(plain, zone); }, "CommaExpression used with non-trivial expressions."},
        {"product first", [&] { Product e(zone, plain); }, "Product used with non-trivial expressions."},
        {"product second", [&] { Product e(plain, zone); }, "Product used with non-trivial expressions."},
    };
    for (const auto& c : cases) {
        try {
            c.build();
            ADD_FAILURE() << c.name << " accepted a non-trivial operand";
        } catch (const Bug& bug) {
            EXPECT_STREQ(bug.what(), c.message) << c.name;
        }
        EXPECT_EQ(plain->refCount(), 1) << c.name;
        EXPECT_EQ(zone->refCount(), 1) << c.name;
    }
}

// Only foreach expressions support binding. A plain expression throws Bug on each of the four
// calls.
TEST(ExpressionTest, BindingOperationsRefuseOrdinaryExpressions) {
    ExpressionRef e = constant(1);
    const std::function<void()> calls[] = {
        [&] { e->setVal(1); },
        [&] { e->getBoundVariable(); },
        [&] { e->getBoundRange(); },
        [&] { e->getBoundName(); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no Bug";
        } catch (const Bug& bug) {
            EXPECT_STREQ(bug.what(), "Should not be called on normal expressions");
        }
    }
    EXPECT_FALSE(e->isForeach());
}

// Records what it visits.
class RecordingVisitor : public ExpressionVisitor {
public:
    void visitProduct(Product&) override { seen.push_back("product"); }
    void visitComma(CommaExpression&) override { seen.push_back("comma"); }
    void visitConstant(Constant& c) override { seen.push_back("constant " + std::to_string(c.value)); }
    void visitNot(NotExpression&) override { seen.push_back("not"); }
    std::vector<std::string> seen;
};

// The visit is post-order, left to right. From the tree Comma(Product(2, Not(0)), 5): constant 2,
// constant 0, not, product, constant 5, comma.
TEST(ExpressionVisitorTest, CompositesAreVisitedAfterTheirOperandsLeftToRight) {
    System system;
    ExpressionRef product(new Product(constant(2), ExpressionRef(new NotExpression(constant(0)))));
    ExpressionRef comma(new CommaExpression(product, constant(5)));
    RecordingVisitor visitor;
    comma->accept(visitor);
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"constant 2", "constant 0", "not", "product", "constant 5",
                                                      "comma"}));
}

// None of these reaches the visitor, not even the NotExpression inside the foreach body.
TEST(ExpressionVisitorTest, VariablesDoubleConstantsAndWhatIsBelowThemAreInvisible) {
    System system;
    ExpressionRef inner(new NotExpression(constant(1)));
    ExpressionRef invisible[] = {
        ExpressionRef(new DoubleConstant(1.0)),
        ExpressionRef(system.addStateVariable("x", 0, 1, 0, false)),
        ExpressionRef(new IncrementVariable(system.addSystemMetaVariable("m", 0, 9, 0, false))),
        ExpressionRef(new ForeachExpr("x", system.addSystemMetaVariable("FOREACH", -1, INT32_MAX, -1, true), 0, inner)),
    };
    for (auto& e : invisible) {
        RecordingVisitor visitor;
        e->accept(visitor);
        EXPECT_TRUE(visitor.seen.empty());
    }
}

// Constants and negations are trivial and convex; foreach is neither; a dynamic sum is the only
// one marked time-dependent. None of these sets floatingClockGuard or a source range.
TEST(ExpressionFlagsTest, SetAtConstructionPerClass) {
    System system;
    Variable* bound = system.addSystemMetaVariable("FOREACH", -1, INT32_MAX, -1, true);
    const struct {
        const char* name;
        ExpressionRef e;
        bool trivial, convex, timeDependent;
    } cases[] = {
        {"constant", constant(1), true, true, false},
        {"not", ExpressionRef(new NotExpression(constant(1))), true, true, false},
        {"foreach", ExpressionRef(new ForeachExpr("b", bound, 0, constant(1))), false, false, false},
        {"dynamic sum", ExpressionRef(new DynamicSumExpression(nullptr, constant(1), bound)), false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.e->trivial, c.trivial) << c.name;
        EXPECT_EQ(c.e->convex, c.convex) << c.name;
        EXPECT_EQ(c.e->timeDependent, c.timeDependent) << c.name;
        EXPECT_FALSE(c.e->floatingClockGuard) << c.name;
        EXPECT_EQ(c.e->range, Mavo::source_range_t::unpositioned()) << c.name;
    }
}

class ForeachExprTest : public ::testing::Test {
protected:
    System system;
    Variable* bound = system.addSystemMetaVariable("FOREACH", -1, INT32_MAX, -1, true);
    std::vector<int32_t> seen;
    // Records the bound value each time it runs and leaves ten times that value in doubleResult.
    ExpressionRef body{new TestExpression([this](PublicState* state) {
        seen.push_back(bound->getValue(state));
        state->doubleResult = 10.0 * bound->getValue(state);
        return 0;  // the quantifier answers 1 whatever the body yields
    })};
    // The bound name "x * 10" and range 3 are stored as given and read back by the getters.
    ExpressionRef foreach{new ForeachExpr("x * 10", bound, 3, body)};
};

// setVal(4) binds the instance; evaluation runs the body once with bound reading 4, leaving 40.0,
// and returns 1.
TEST_F(ForeachExprTest, BindsTheInstanceEvaluatesTheBodyAndAnswersOne) {
    TestState state(&system);
    foreach->setVal(4);
    EXPECT_EQ(foreach->evaluate(&state), 1);
    EXPECT_EQ(seen, std::vector<int32_t>{4});
    EXPECT_EQ(state.doubleResult, 40.0);
    EXPECT_TRUE(foreach->isForeach());
    EXPECT_EQ(foreach->getBoundVariable(), bound);
    EXPECT_EQ(foreach->getBoundRange(), 3);
    EXPECT_EQ(foreach->getBoundName(), "x * 10");
}

// Evaluating without setVal throws Bug. One setVal allows exactly one evaluation, so the second
// evaluate throws again and the body ran only once.
TEST_F(ForeachExprTest, EachEvaluationNeedsItsOwnBinding) {
    TestState state(&system);
    try {
        foreach->evaluate(&state);
        ADD_FAILURE() << "evaluated without a binding";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "Evaluate called before setVal");
    }
    foreach->setVal(0);
    foreach->evaluate(&state);
    EXPECT_THROW(foreach->evaluate(&state), Bug);
    EXPECT_EQ(seen, std::vector<int32_t>{0});
}

// negate returns the same object instead of a negation node.
TEST_F(ForeachExprTest, NegationIsTheQuantifierItself) {
    ExpressionRef negation = foreach->negate();
    EXPECT_EQ(negation.get(), foreach.get());
}

class DynamicSumTest : public ::testing::Test {
protected:
    System system;
    // A dynamic state variable with initial value -1; its slot lies past intCount, which is why
    // the tests below widen the integer array.
    Variable* bound = system.addStateVariable("SUM", -1, INT32_MAX, -1, true);
    // Each instance contributes a tenth of its number times the factor.
    double factor = 9.0;
    ExpressionRef body{new TestExpression([this](PublicState* state) {
        // Each summand must start from doubleResult 0.0.
        EXPECT_EQ(state->doubleResult, 0.0);
        state->doubleResult = factor * bound->getValue(state) / 10.0;
        return 0;
    })};
    DynamicSumExpression sum{nullptr, body, bound};
};

// sumInstances overwrites doubleResult with the sum and returns it truncated toward zero and
// clamped to int32. For example, 9 * (1 + 2) / 10 = 2.7 gives 2, and -2.7 gives -2. 1e11 is too
// large and gives INT32_MAX; -1e11 gives INT32_MIN. No instances gives 0.
TEST_F(DynamicSumTest, SumIsLeftInTheStateAndReturnedTruncatedTowardZero) {
    TestState state(&system);
    // The bound variable is a dynamic state variable: give the state its slot.
    state.getIntValues().resize(system.intCount + system.dynamicIntCount, 0);
    const struct {
        double factor;
        std::vector<int32_t> instances;
        int32_t result;
        double sum;
    } cases[] = {
        {9.0, {}, 0, 0.0},
        {9.0, {1, 2}, 2, 2.7},
        {-9.0, {1, 2}, -2, -2.7},
        {1e12, {1}, INT32_MAX, 1e11},
        {-1e12, {1}, INT32_MIN, -1e11},
    };
    for (const auto& c : cases) {
        factor = c.factor;
        // A leftover 99.0 that the sum must replace.
        state.doubleResult = 99.0;
        EXPECT_EQ(sum.sumInstances(state, c.instances), c.result) << c.sum;
        EXPECT_DOUBLE_EQ(state.doubleResult, c.sum);
    }
}

TEST_F(DynamicSumTest, NaNSumReadsAsZero) {
    TestState state(&system);
    state.getIntValues().resize(system.intCount + system.dynamicIntCount, 0);
    factor = std::numeric_limits<double>::quiet_NaN();
    // A NaN sum returns 0 but stays NaN in doubleResult.
    EXPECT_EQ(sum.sumInstances(state, {1}), 0);
    EXPECT_TRUE(std::isnan(state.doubleResult));
}

TEST_F(DynamicSumTest, EachSummandIsEvaluatedInsideADelayScanWithItsInstanceBound) {
    TestState state(&system);
    state.getIntValues().resize(system.intCount + system.dynamicIntCount, 0);
    std::vector<int32_t> bound_values;
    ExpressionRef recorder(new TestExpression([&](PublicState* s) {
        bound_values.push_back(bound->getValue(s));
        static_cast<TestState*>(s)->scans.push_back("body");
        return 0;
    }));
    DynamicSumExpression recording(nullptr, recorder, bound);
    // Each instance is evaluated in its own begin, body, end scan, in the order given, with bound
    // set first to 5 and then to 3.
    recording.sumInstances(state, {5, 3});
    EXPECT_EQ(bound_values, (std::vector<int32_t>{5, 3}));
    EXPECT_EQ(state.scans, (std::vector<std::string>{"begin", "body", "end", "begin", "body", "end"}));
}

TEST_F(DynamicSumTest, StateWithoutConcretePartCannotEvaluateItAtItsRange) {
    TestState state(&system);
    sum.range = {12, 30};
    // A state with no concrete part and a null state both throw CannotEvaluateExpression at the
    // sum's own range.
    for (PublicState* s : {static_cast<PublicState*>(&state), static_cast<PublicState*>(nullptr)}) {
        try {
            sum.evaluate(s);
            ADD_FAILURE() << "evaluated without a concrete state";
        } catch (const CannotEvaluateExpression& error) {
            EXPECT_STREQ(error.what(), "Can not get concrete or process state for SMC");
            EXPECT_EQ(error.start, 12);
            EXPECT_EQ(error.end, 30);
        }
    }
}

TEST_F(DynamicSumTest, ConcreteStateSumsOverTheLiveInstancesOfItsTemplate) {
    Mavo::template_rec_t other;
    Mavo::template_rec_t summed;
    // dynamicIndex 1 picks the second record, so record 0's slot 7 is ignored.
    summed.dynamicIndex = 1;
    system.dynamicTemplates = {&other, &summed};
    std::unique_ptr<ConcreteState> state(system.createInitialConcreteState());
    state->getIntValues().resize(system.intCount + system.dynamicIntCount, 0);
    ASSERT_NE(state->getInstances(), nullptr);
    (*state->getInstances())[0].slots = {7};
    (*state->getInstances())[1].slots = {3, 5};
    DynamicSumExpression sumOfSummed(&summed, body, bound);
    // 0.9 * 3 + 0.9 * 5
    EXPECT_EQ(sumOfSummed.evaluate(state.get()), 7);
    EXPECT_DOUBLE_EQ(state->doubleResult, 7.2);

    (*state->getInstances())[1].slots.clear();
    // No live slots: the result is 0 and doubleResult is reset to 0.0.
    EXPECT_EQ(sumOfSummed.evaluate(state.get()), 0);
    EXPECT_EQ(state->doubleResult, 0.0);
}

// A concrete state built without dynamic templates has no instance records. The sum is then 0 and
// it still clears the leftover 4.0.
TEST_F(DynamicSumTest, ConcreteStateWithoutInstanceRecordsSumsNothing) {
    Mavo::template_rec_t summed;
    DynamicSumExpression sumOfSummed(&summed, body, bound);
    ConcreteState state(&system);
    state.doubleResult = 4.0;
    EXPECT_EQ(sumOfSummed.evaluate(&state), 0);
    EXPECT_EQ(state.doubleResult, 0.0);
}

// A dynamic sum has no negation and throws Bug instead.
TEST_F(DynamicSumTest, CannotBeNegated) {
    try {
        sum.negate();
        ADD_FAILURE() << "negated";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "Cannot negate a dynamic sum expression");
    }
}

} // namespace
