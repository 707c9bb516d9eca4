/*
 * Checks double arithmetic, floating-point builtins, the usesFloat flag, and how clock comparisons
 * become clock constraints. Most tests load realModel and compare values or, with the optimiser
 * off, emitted shapes. The clock-constraint cases also run on a concrete state whose clock cells
 * the test sets. ClockDifference is tested on its own, with expressions built by hand and no
 * compiled model. The last test runs the binary again with KORVAN_DISABLE_OPTIMISER set, so the
 * shape comparisons in the fixture suites are exercised in every normal run.
 */
#include "CompilerTestFixture.h"

#include <cmath>
#include <unistd.h>

#include "base/Exceptions.h"
#include "compiler/ClockDifference.h"
#include "compiler/CompileError.h"

namespace {

// Holds d = 2.5, e = -4.0 and n = 3, the values the expected results below are worked from, plus
// two clocks for the constraint tests.
const char* const realModel = "double d = 2.5; double e = -4.0; int n = 3; clock x, y;\n"
                              "process P() { state A; init A; }\nsystem P;\n";

TEST_F(CompilerTest, MixedArithmeticConvertsIntegersToDoubles)
{
    load(realModel);
    struct Case {
        const char* text;
        double expected;
    };
    // n / d is 3 / 2.5 = 1.2; fma(d, 2.0, 1.0) is 2.5 * 2 + 1 = 6; ldexp(d, 2) is 2.5 * 4 = 10;
    // and the sum of d * i over i = 1..3 is 2.5 * 6 = 15.
    const Case cases[] = {
        {"d + n", 5.5}, {"d - n", -0.5}, {"d * n", 7.5}, {"n / d", 1.2}, {"d <? e", -4.0}, {"d >? e", 2.5},
        {"-d", -2.5},   {"pow(d, 2)", 6.25}, {"pow(d, 2.0)", 6.25}, {"sqrt(16.0)", 4.0}, {"fabs(e)", 4.0},
        {"fmax(d, e)", 2.5}, {"fma(d, 2.0, 1.0)", 6.0}, {"ldexp(d, 2)", 10.0}, {"hypot(3.0, 4.0)", 5.0},
        {"sum (i : int[1, 3]) d * i", 15.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(doubleValue(c.text), c.expected) << c.text;
    }
    struct IntCase {
        const char* text;
        int32_t expected;
    };
    // fint truncates 2.5 to 2, signbit of -4.0 is 1, and exp(1000.0) overflows to infinity, so
    // isinf reports 1.
    const IntCase comparisons[] = {
        {"d < n", 1}, {"d <= 2.5", 1}, {"d > n", 0}, {"d >= 2.5", 1}, {"d == 2.5", 1}, {"d != 2.5", 0},
        {"abs(-n)", 3}, {"fint(d)", 2}, {"signbit(e)", 1}, {"isnan(d)", 0}, {"isinf(exp(1000.0))", 1}, {"isinf(d)", 0},
        {"isfinite(d)", 1}, {"isnormal(d)", 1},
    };
    for (const IntCase& c : comparisons) {
        EXPECT_EQ(value(c.text), c.expected) << c.text;
    }
    // The classification of zero differs from that of a normal number.
    EXPECT_EQ(value("fpclassify(n)"), value("fpclassify(2)"));
    EXPECT_NE(value("fpclassify(n)"), value("fpclassify(0)"));
}

TEST_F(CompilerTest, PowerChoosesItsInstructionByTheExponentsType)
{
    REQUIRE_UNOPTIMISED();
    load(realModel);
    // An integer exponent is pushed as an integer and raised with doublePowInt, while a double
    // exponent uses doublePow.
    const std::string integerPower = shape("pow(d, 2)");
    EXPECT_NE(integerPower.find("push 2; doublePowInt"), std::string::npos) << integerPower;
    const std::string realPower = shape("pow(d, 2.0)");
    EXPECT_NE(realPower.find("doublePow"), std::string::npos) << realPower;
    EXPECT_EQ(realPower.find("doublePowInt"), std::string::npos) << realPower;
}

TEST_F(CompilerTest, UsesFloatIsSetByDoubleProductsAndBuiltinsOnly)
{
    load(realModel);
    struct Case {
        const char* text;
        bool sets;
    };
    // In these cases the flag is set by double products and quotients, double minimum and maximum,
    // and builtin calls. Sums, comparisons, negation and the mixed product 2.5 * n leave it clear.
    const Case cases[] = {
        {"2.5 * n", false}, {"d + e", false}, {"d < e", false}, {"-d", false}, {"n * n", false},
        {"d * e", true},    {"d / e", true},  {"d <? e", true}, {"d >? e", true}, {"sqrt(d)", true},
        {"abs(n)", true},   {"isnan(d)", true},
    };
    for (const Case& c : cases) {
        // The flag is cleared before each case, so only that case's expression can set it.
        system().usesFloat = false;
        compiler->emitExpression(parse(c.text));
        EXPECT_EQ(system().usesFloat, c.sets) << c.text;
    }
}

TEST_F(CompilerTest, MixedProductConvertsTheInteger)
{
    REQUIRE_UNOPTIMISED();
    load(realModel);
    const std::string n = std::to_string(system().findVariable("n")->globalIndex);
    // The substring skips the constant's push. n is loaded as an integer and converted with
    // int2Double before doubleMul.
    EXPECT_EQ(shape("2.5 * n").substr(shape("2.5 * n").find(';') + 2), "push " + n + "; loadN 1; int2Double; doubleMul");
}

TEST_F(CompilerTest, BuiltinOpcodesFollowTheKindTable)
{
    EXPECT_EQ(builtinOpcode(Mavo::ABS_F), Opcode::Abs);
    EXPECT_EQ(builtinOpcode(Mavo::FABS_F), Opcode::DoubleFAbs);
    EXPECT_EQ(builtinOpcode(Mavo::LOG1P_F), Opcode::DoubleLog1P);
    EXPECT_EQ(builtinOpcode(Mavo::SQRT_F), Opcode::DoubleSqrt);
    EXPECT_EQ(builtinOpcode(Mavo::FINT_F), Opcode::Double2Int);
    EXPECT_EQ(builtinOpcode(Mavo::ISNAN_F), Opcode::DoubleIsNaN);
    EXPECT_EQ(builtinOpcode(Mavo::RANDOM_F), Opcode::DoubleRandom);
    EXPECT_EQ(builtinOpcode(Mavo::RANDOM_POISSON_F), Opcode::DoubleRandomPoisson);
    // These kinds, PLUS among them, have no single opcode in the table and raise Bug.
    for (int32_t kind : {Mavo::POW_F, Mavo::FMOD_F, Mavo::NEXTAFTER_F, Mavo::RANDOM_TRI_F, Mavo::PLUS}) {
        EXPECT_THROW(builtinOpcode(kind), Bug) << kind;
    }
}

TEST_F(CompilerTest, IsUnorderedIsRefusedAtTheCallsRange)
{
    load(realModel);
    const Mavo::expression_t call = parse("isunordered(d)");
    try {
        compiler->emitExpression(call);
        FAIL() << "no error";
    } catch (const CompileError& error) {
        // The call is refused with a CompileError whose range spans the whole call.
        EXPECT_STREQ(error.what(), "$Cannot_build_expression");
        EXPECT_EQ(error.start, call.sourceRange().start);
        EXPECT_EQ(error.end, call.sourceRange().end);
    }
}

TEST_F(CompilerTest, ClockComparisonsBecomeClockConstraints)
{
    REQUIRE_UNOPTIMISED();
    load(realModel);
    const std::string x = "push " + std::to_string(system().findVariable("x")->globalIndex) + "; loadN 1";
    const std::string y = "push " + std::to_string(system().findVariable("y")->globalIndex) + "; loadN 1";
    struct Case {
        const char* text;
        std::string code;
    };
    // Each comparison becomes plus clock, minus clock and bound, followed by cexpr with 1 for
    // strict and 0 for non-strict; push 0 stands for the reference clock, index 0. x >= 3 turns
    // into 0 - x <= -3, and 3 + x <= y + 7 into x - y <= -3 + 7. x - y == 2 becomes the two
    // non-strict halves x - y <= 2 and y - x <= -2, joined by and.
    const Case cases[] = {
        {"x < 5", x + "; push 0; push 5; cexpr 1"},
        {"x <= 5", x + "; push 0; push 5; cexpr 0"},
        {"x >= 3", "push 0; " + x + "; push 3; uminus; cexpr 0"},
        {"x > 3", "push 0; " + x + "; push 3; uminus; cexpr 1"},
        {"x - y == 2", x + "; " + y + "; push 2; cexpr 0; " + y + "; " + x + "; push 2; uminus; cexpr 0; and"},
        {"3 + x <= y + 7", x + "; " + y + "; push 3; uminus; push 7; plus; cexpr 0"},
        {"x < n", x + "; push 0; push " + std::to_string(system().findVariable("n")->globalIndex) + "; loadN 1; cexpr 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shape(c.text), c.code) << c.text;
    }
}

TEST_F(CompilerTest, ClockConstraintsHoldOnAConcreteState)
{
    load(realModel);
    TestState state(&system(), TestState::Concrete, 4);
    // A clock variable's value is its clock number, used here to index the state's clock cells.
    const uint32_t x = static_cast<uint32_t>(system().findVariable("x")->getValue(nullptr));
    const uint32_t y = static_cast<uint32_t>(system().findVariable("y")->getValue(nullptr));
    state.clocks.at(x) = 4;
    state.clocks.at(y) = 2;
    struct Case {
        const char* text;
        int32_t expected;
    };
    // With x = 4 and y = 2, x < 4 fails at equality while x <= 4 holds. 3 + x <= y + 5 is 7 <= 7,
    // which is true, and 3 + x <= y + 4 is 7 <= 6, which is false.
    const Case cases[] = {{"x < 5", 1}, {"x < 4", 0}, {"x <= 4", 1}, {"x >= 4", 1}, {"x > 4", 0},
                          {"x - y == 2", 1}, {"x - y == 3", 0}, {"3 + x <= y + 5", 1}, {"3 + x <= y + 4", 0}};
    for (const Case& c : cases) {
        const uint32_t start = program().currentAddress();
        compiler->emitValue(parse(c.text));
        program().emit(noSourceRange, Opcode::Halt);
        EXPECT_EQ(program().stackValue(program().execute(&state, start)), c.expected) << c.text;
    }
}

TEST_F(CompilerTest, ClockInequalityCannotBeNormalised)
{
    load(realModel);
    // As a guard, an inequality of clocks reaches the clock-constraint code.
    Mavo::expression_t e = parse("x != 5");
    // Typing the expression as a guard sends it down the clock-constraint path. There != has no
    // single constraint form, so a Bug carrying the expression's text is thrown.
    e.assignType(Mavo::type_t::makeBasic(Mavo::TYPE_GUARD));
    try {
        compiler->emitExpression(e);
        FAIL() << "no error";
    } catch (const Bug& bug) {
        EXPECT_EQ(std::string(bug.what()), "Cannot normalise " + e.text());
    }
}

TEST(ClockDifference, TermsGoToTheirSides)
{
    const Mavo::source_range_t at{1, 2};
    const Mavo::type_t clock = Mavo::type_t::makeBasic(Mavo::TYPE_CLOCK);
    const Mavo::type_t integer = Mavo::type_t::makeBasic(Mavo::TYPE_INT);
    const auto scope = Mavo::scope_t::makeRoot();
    const Mavo::identifier_t xs = Mavo::identifier_t::make(scope, clock, "x", nullptr);
    const Mavo::identifier_t ys = Mavo::identifier_t::make(scope, clock, "y", nullptr);
    const auto x = Mavo::expression_t::makeIdentifier(xs, at);
    const auto y = Mavo::expression_t::makeIdentifier(ys, at);
    const auto three = Mavo::expression_t::makeInt(3, at);
    const auto seven = Mavo::expression_t::makeInt(7, at);
    // 3 + x <= y + 7: x - y <= (-3) + 7
    ClockDifference d;
    // addTerm's second argument marks the left side. A clock added on the left becomes plus and
    // one on the right becomes minus, while constants go into the bound, with their sign flipped
    // when they stand on the left.
    d.addTerm(Mavo::expression_t::makeBinary(Mavo::PLUS, three, x, at, clock), true);
    d.addTerm(Mavo::expression_t::makeBinary(Mavo::PLUS, y, seven, at, clock), false);
    EXPECT_EQ(d.plus, x);
    EXPECT_EQ(d.minus, y);
    EXPECT_EQ(d.bound.text(), "-3 + 7");
    // 5 - x < 2: the clock subtracted on the left stands on the right.
    ClockDifference e;
    // 5 - x < 2 becomes 0 - x < -5 + 2, so plus stays null and stands for the reference clock.
    e.addTerm(Mavo::expression_t::makeBinary(Mavo::MINUS, Mavo::expression_t::makeInt(5, at), x, at, clock), true);
    e.addTerm(Mavo::expression_t::makeInt(2, at), false);
    EXPECT_TRUE(e.plus.isNull());
    EXPECT_EQ(e.minus, x);
    EXPECT_EQ(e.bound.text(), "-5 + 2");
    (void)integer;
}

// Code shapes are compared as emitted: run those tests again without the optimiser.
TEST(CompilerCodeShapes, HoldWithoutTheOptimiser)
{
    if (std::getenv("KORVAN_DISABLE_OPTIMISER"))
        GTEST_SKIP() << "this is the child run";
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    // The child runs both fixture suites with the optimiser disabled and its output discarded.
    // Only the exit status is checked, which is 0 when every test passed. The shard variables are
    // removed so the child runs the whole filter.
    const std::string command = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX KORVAN_DISABLE_OPTIMISER=1 '") + self +
                                "' --gtest_filter='CompilerTest.*:CompilerDynamicTest.*' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

} // namespace
