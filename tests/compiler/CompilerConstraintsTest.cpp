/*
 * Tests how clock comparisons become normalised constraints i - j < bound or i - j <= bound, with
 * 0 as the reference clock. Each test loads one small model through the CompilerTest fixture and
 * compiles text through compilePredicate; only unwraps the single constraint. Further cases cover
 * the bound's value interval and limit, the order of emitted code, != and ==, floating-point
 * bounds, and rate equations, which need compiler->currentLocation set.
 */
#include "CompilerTestFixture.h"

#include <climits>

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/ClockExpr.h"
#include "compiler/ProgramExpression.h"
#include "runtime/Location.h"

namespace {

// near's upper bound is the largest the compiler accepts for a clock bound. far's is one more, so
// comparisons with far are refused.
const char* const clockModel = "clock x, y;\nint k = 2;\nint[0,1073741822] near;\nint[0,1073741823] far;\n"
                               "double d = 1.5;\nprocess P() { state A; init A; }\nsystem P;\n";

class CompilerConstraintsTest : public CompilerTest {
protected:
    void SetUp() override { load(clockModel); }

    int32_t clock(const std::string& name)
    {
        // The name 0 means the reference clock, index 0, which has no variable.
        if (name == "0") {
            return 0;
        }
        auto* c = dynamic_cast<ClockVariable*>(system().findVariable(name));
        EXPECT_NE(c, nullptr) << name;
        return c ? c->clock : -1;
    }

    const Constraint& only(const ExpressionRef& e)
    {
        auto* clockExpr = dynamic_cast<ClockExpr*>(e.get());
        // Anything but a ClockExpr with exactly one constraint fails the test and throws, so
        // callers never read a missing constraint.
        if (clockExpr == nullptr || clockExpr->getConstraints().size() != 1) {
            ADD_FAILURE() << "not a ClockExpr of one constraint";
            throw std::runtime_error("shape");
        }
        return clockExpr->getConstraints().front();
    }

    // Builds through the predicate entry, as guards and queries do.
    ExpressionRef build(const std::string& text) { return compiler->compilePredicate(parse(text), ExpressionRef()); }
};

struct NormalForm {
    const char* text;
    const char* i;
    const char* j;
    int32_t bound;
    bool strict;
};

TEST_F(CompilerConstraintsTest, ComparisonsBecomeOneNormalisedConstraint)
{
    // For example, x >= 5 becomes 0 - x <= -5, and x + 3 < 5 moves the constant across to x - 0 <
    // 2. x < k + 1 with k = 2 gives bound 3, and x - y > 3 flips to y - x < -3.
    const NormalForm cases[] = {
        {"x < 5", "x", "0", 5, true},       {"x <= 5", "x", "0", 5, false},   {"x >= 5", "0", "x", -5, false},
        {"x > 5", "0", "x", -5, true},      {"5 < x", "0", "x", -5, true},    {"5 >= x", "x", "0", 5, false},
        {"x - y <= 3", "x", "y", 3, false}, {"x - y > 3", "y", "x", -3, true}, {"x + 3 < 5", "x", "0", 2, true},
        {"x < y", "x", "y", 0, true},       {"x < k + 1", "x", "0", 3, true}, {"3 >= y - x", "y", "x", 3, false},
    };
    for (const NormalForm& c : cases) {
        SCOPED_TRACE(c.text);
        const ExpressionRef e = build(c.text);
        const Constraint& constraint = only(e);
        EXPECT_EQ(constraint.i->evaluate(nullptr), clock(c.i));
        EXPECT_EQ(constraint.j->evaluate(nullptr), clock(c.j));
        EXPECT_EQ(constraint.bound->evaluate(nullptr), c.bound);
        EXPECT_EQ(constraint.strict, c.strict);
        // iClocks and jClocks hold the clock index on each side, empty for the reference clock.
        EXPECT_EQ(constraint.iClocks, std::string(c.i) == "0" ? std::set<uint32_t>{} : std::set<uint32_t>{static_cast<uint32_t>(clock(c.i))});
        EXPECT_EQ(constraint.jClocks, std::string(c.j) == "0" ? std::set<uint32_t>{} : std::set<uint32_t>{static_cast<uint32_t>(clock(c.j))});
    }
}

TEST_F(CompilerConstraintsTest, BoundIntervalComesFromTheValueRangeAndReadsCollectClocksAndBound)
{
    const ExpressionRef constantExpr = build("x + 3 < 5");
    const Constraint& constant = only(constantExpr);
    // A constant bound gives the one-point interval [2, 2], while a variable bound takes its
    // declared range.
    EXPECT_EQ(constant.boundInterval, (std::pair<int32_t, int32_t>{2, 2}));

    const ExpressionRef variableExpr = build("x <= near");
    const Constraint& variable = only(variableExpr);
    EXPECT_EQ(variable.boundInterval, (std::pair<int32_t, int32_t>{0, 1073741822}));
    const uint32_t nearIndex = static_cast<uint32_t>(system().findVariable("near")->globalIndex);
    const uint32_t xIndex = static_cast<uint32_t>(system().findVariable("x")->globalIndex);
    // reads lists the global cells the constraint depends on: x and near.
    EXPECT_EQ(variable.reads, (std::set<uint32_t>{xIndex, nearIndex}));
}

TEST_F(CompilerConstraintsTest, BoundRangeBeyondTheLimitIsRefusedWithThePosition)
{
    const Mavo::expression_t comparison = parse("x <= far");
    try {
        compiler->compilePredicate(comparison, ExpressionRef());
        FAIL() << "accepted";
    } catch (const CompileError& error) {
        EXPECT_STREQ(error.what(), "$Out_of_range_clock_constraint");
        // The error spans the whole comparison's source range.
        EXPECT_EQ(error.start, comparison.sourceRange().start);
        EXPECT_EQ(error.end, comparison.sourceRange().end);
    }
    // x >= -far normalises to 0 - x <= far, so it meets the same limit, while -near stays within
    // it.
    EXPECT_THROW(build("x >= -far"), CompileError);
    EXPECT_NO_THROW(build("x >= -near"));
}

TEST_F(CompilerConstraintsTest, SnippetsAreEmittedInTheOrderIThenJThenBound)
{
    const uint32_t start = program().codeSize();
    const ExpressionRef e = build("y - x < k + 1");
    EXPECT_EQ(only(e).i->evaluate(nullptr), clock("y"));
    // Three snippets, each ending in halt; each names its variable's cell, loaded
    // directly or through its address.
    std::vector<std::string> snippets;
    std::string code = mnemonicsFrom(start);
    // Splits the mnemonics at each halt. For y - x < k + 1 the pieces for i = y, j = x and bound k
    // must come in that order.
    for (size_t end; (end = code.find("halt")) != std::string::npos; code = code.substr(end + 4)) {
        snippets.push_back(code.substr(0, end));
    }
    ASSERT_EQ(snippets.size(), 3u) << mnemonicsFrom(start);
    const char* names[] = {"y", "x", "k"};
    for (size_t n = 0; n < 3; ++n) {
        // Each snippet must contain its variable's global index followed by a semicolon.
        const std::string cell = " " + std::to_string(system().findVariable(names[n])->globalIndex) + ";";
        EXPECT_NE(snippets[n].find(cell), std::string::npos) << names[n] << ": " << snippets[n];
    }
}

TEST_F(CompilerConstraintsTest, InequalityIsTheDisjunctionOfBothStrictSides)
{
    const ExpressionRef e = build("x != 3");
    auto* disjunction = dynamic_cast<OrExpr*>(e.get());
    ASSERT_NE(disjunction, nullptr);
    // x != 3 becomes x < 3 or x > 3, the second written as 0 - x < -3.
    const Constraint& below = only(disjunction->left);
    const Constraint& above = only(disjunction->right);
    EXPECT_EQ(below.i->evaluate(nullptr), clock("x"));
    EXPECT_EQ(below.bound->evaluate(nullptr), 3);
    EXPECT_TRUE(below.strict);
    EXPECT_EQ(above.j->evaluate(nullptr), clock("x"));
    EXPECT_EQ(above.bound->evaluate(nullptr), -3);
    EXPECT_TRUE(above.strict);
}

TEST_F(CompilerConstraintsTest, EqualityMergesBothNonStrictSidesIntoOneClockExpr)
{
    const ExpressionRef e = build("x == 3");
    auto* merged = dynamic_cast<ClockExpr*>(e.get());
    ASSERT_NE(merged, nullptr);
    // x == 3 yields x - 0 <= 3 and 0 - x <= -3 inside one ClockExpr.
    ASSERT_EQ(merged->getConstraints().size(), 2u);
    for (const Constraint& c : merged->getConstraints()) {
        EXPECT_FALSE(c.strict);
        EXPECT_EQ(std::abs(c.bound->evaluate(nullptr)), 3);
    }
}

TEST_F(CompilerConstraintsTest, FloatingPointBoundsGiveDoubleClockExpressions)
{
    const ExpressionRef belowExpr = build("x < 2.5");
    auto* below = dynamic_cast<DoubleClockExpr*>(belowExpr.get());
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->i->evaluate(nullptr), clock("x"));
    EXPECT_EQ(below->j->evaluate(nullptr), 0);
    EXPECT_TRUE(below->strict);
    EXPECT_FALSE(below->negatedBound);

    const ExpressionRef e = build("x >= d");
    auto* above = dynamic_cast<DoubleClockExpr*>(e.get());
    ASSERT_NE(above, nullptr);
    // For >= the clocks swap sides as in the integer form, while negatedBound stays false.
    EXPECT_EQ(above->i->evaluate(nullptr), 0);
    EXPECT_EQ(above->j->evaluate(nullptr), clock("x"));
    EXPECT_FALSE(above->strict);
    EXPECT_FALSE(above->negatedBound);
}

TEST_F(CompilerConstraintsTest, OtherKindsCannotBeNormalised)
{
    // A non-comparison reaching compileConstraint is an internal error, Bug, not a CompileError.
    EXPECT_THROW(compiler->compileConstraint(parse("x + 1")), Bug);
}

TEST_F(CompilerConstraintsTest, RateEquationWithoutALocationIsABugNotACrash)
{
    ASSERT_EQ(compiler->currentLocation, nullptr);
    // A rate equation needs a location to record its rate on.
    EXPECT_THROW(compiler->compileConstraint(parse("x' == 2")), Bug);
}

TEST_F(CompilerConstraintsTest, RateEquationsRegisterOnTheLocationAndCountAsTrue)
{
    Location location(0, 0, 0, "P.A", false, false);
    compiler->currentLocation = &location;
    const ExpressionRef integer = compiler->compileConstraint(parse("x' == 2"));
    // The rate equation itself evaluates to 1, so it never restricts the guard it sits in.
    EXPECT_EQ(integer->evaluate(nullptr), 1);
    ASSERT_EQ(location.rates.size(), 1u);
    EXPECT_EQ(location.rates[0].clock->evaluate(nullptr), clock("x"));
    // An integer rate is constant and leaves floatInvariants off. The double d below sets
    // notConstant and turns it on, whichever side the clock is written on.
    EXPECT_EQ(location.rates[0].notConstant, 0);
    EXPECT_FALSE(system().floatInvariants);

    const ExpressionRef real = compiler->compileConstraint(parse("d == y'"));
    EXPECT_EQ(real->evaluate(nullptr), 1);
    ASSERT_EQ(location.rates.size(), 2u);
    EXPECT_EQ(location.rates[1].clock->evaluate(nullptr), clock("y"));
    EXPECT_EQ(location.rates[1].notConstant, 1);
    EXPECT_TRUE(system().floatInvariants);

    // Cleared so the compiler keeps no pointer to the local Location after the test.
    compiler->currentLocation = nullptr;
}

} // namespace
