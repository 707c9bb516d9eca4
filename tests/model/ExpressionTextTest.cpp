/*
 * Pins the source text an expression tree writes for itself, kind by kind. Each test builds trees
 * with the fixture's helpers over identifiers declared in one root scope. It then compares
 * text(assignStyle) against a literal string, mostly through expectTexts. The cases cover when
 * operands get parentheses, and how constants, calls, queries and members print. They also cover
 * the := style used only when text(true) is asked for. Finally, a node kind with no precedence
 * throws runtime_error and leaves the caller's buffer and stream untouched.
 */
#include "model/Expression.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Mavo;

// Every node and type built in these tests is given this one source range.
constexpr source_range_t at{4, 12};

// One row for expectTexts: a built tree and the exact string its text() must return.
struct text_case_t {
    expression_t expr;
    std::string text;
};

// gtest builds a fresh fixture for every test, so declarations made inside a test (P, r, i, p)
// never reach other tests. Texts print the declared name, not the member's name: clk prints as t,
// chan as go and tmpl as T.
struct ExpressionTextTest : ::testing::Test {
    type_t intType = type_t::makeBasic(TYPE_INT);
    type_t boolType = type_t::makeBasic(TYPE_BOOL);
    type_t doubleType = type_t::makeBasic(TYPE_DOUBLE);
    type_t clockType = type_t::makeBasic(TYPE_CLOCK);
    scope_t scope = scope_t::makeRoot();
    identifier_t a = scope.declare("a", intType);
    identifier_t b = scope.declare("b", intType);
    identifier_t c = scope.declare("c", boolType);
    identifier_t x = scope.declare("x", intType);
    identifier_t y = scope.declare("y", intType);
    identifier_t z = scope.declare("z", intType);
    identifier_t goal = scope.declare("goal", boolType);
    identifier_t clk = scope.declare("t", clockType);
    // f has function type int(int, int) with parameters p and q; FUNCALL rows give it as the first
    // sub-expression.
    identifier_t f = scope.declare("f", type_t::makeFunction(intType, {intType, intType}, {"p", "q"}, at));
    identifier_t chan = scope.declare("go", type_t::makeBasic(TYPE_CHANNEL));
    identifier_t tmpl = scope.declare("T", type_t::makeBasic(TYPE_INSTANCE));

    expression_t id(const identifier_t& s) const { return expression_t::makeIdentifier(s, at); }
    expression_t num(int32_t v) const { return expression_t::makeInt(v, at); }
    expression_t real(double v) const { return expression_t::makeDouble(v, at); }
    // Builds a 1 or 0 int constant and then gives it bool type, which makes the printer write true
    // or false instead of the number.
    expression_t truth(bool v) const
    {
        expression_t e = expression_t::makeInt(v ? 1 : 0, at);
        e.assignType(boolType);
        return e;
    }
    // The unary, binary and ternary helpers always give the node int type; only list lets the
    // caller choose, defaulting to an empty type_t, which matters for SIMULATE below.
    expression_t un(node_kind_t kind, const expression_t& e) const { return expression_t::makeUnary(kind, e, at, intType); }
    expression_t bin(node_kind_t kind, const expression_t& l, const expression_t& r) const
    {
        return expression_t::makeBinary(kind, l, r, at, intType);
    }
    expression_t tern(node_kind_t kind, const expression_t& p, const expression_t& q, const expression_t& r) const
    {
        return expression_t::makeTernary(kind, p, q, r, at, intType);
    }
    expression_t list(node_kind_t kind, const std::vector<expression_t>& subs, const type_t& type = type_t()) const
    {
        return expression_t::makeList(kind, subs, at, type);
    }

    // EXPECT_EQ rather than ASSERT, so every mismatching row is reported, not just the first;
    // assignStyle true makes ASSIGN print as :=.
    static void expectTexts(const std::vector<text_case_t>& cases, bool assignStyle = false)
    {
        for (const auto& row : cases) {
            EXPECT_EQ(row.expr.text(assignStyle), row.text);
        }
    }
};

// A default-constructed expression prints nothing in either style and writes nothing to a stream,
// rather than throwing.
TEST_F(ExpressionTextTest, EmptyExpressionHasEmptyText)
{
    EXPECT_EQ(expression_t().text(false), "");
    EXPECT_EQ(expression_t().text(true), "");
    std::ostringstream out;
    out << expression_t();
    EXPECT_EQ(out.str(), "");
}

// A child is wrapped when it binds more loosely than its parent, and on the right side also when
// it binds equally. So a - b - c stays bare while a - (b - c) keeps its parentheses, and a <? (b
// >? c) shows MINIMUM and MAXIMUM sharing a level. XOR wraps its operands even when one is the
// lone identifier c.
TEST_F(ExpressionTextTest, InfixOperatorsAndTheirParentheses)
{
    expectTexts({
        {bin(MINUS, bin(MINUS, id(a), id(b)), id(c)), "a - b - c"},
        {bin(MINUS, id(a), bin(MINUS, id(b), id(c))), "a - (b - c)"},
        {bin(MULT, bin(PLUS, id(a), id(b)), id(c)), "(a + b) * c"},
        {bin(PLUS, id(a), bin(MULT, id(b), id(c))), "a + b * c"},
        {bin(DIV, id(a), bin(MULT, id(b), id(c))), "a / (b * c)"},
        {bin(AND, bin(OR, id(a), id(b)), id(c)), "(a || b) && c"},
        {bin(OR, id(a), bin(AND, id(b), id(c))), "a || b && c"},
        {bin(LE, bin(BIT_LSHIFT, id(a), num(1)), bin(MOD, id(b), num(3))), "a << 1 <= b % 3"},
        {bin(EQ, bin(BIT_AND, id(a), id(b)), num(0)), "(a & b) == 0"},
        {bin(BIT_OR, bin(BIT_XOR, id(a), id(b)), bin(BIT_RSHIFT, id(c), num(2))), "a ^ b | c >> 2"},
        {bin(MINIMUM, id(a), bin(MAXIMUM, id(b), id(c))), "a <? (b >? c)"},
        {bin(NEQ, id(a), id(b)), "a != b"},
        {bin(GT, id(a), id(b)), "a > b"},
        {bin(GE, id(a), id(b)), "a >= b"},
        {bin(LT, id(a), id(b)), "a < b"},
        {bin(FRACTION, id(a), id(b)), "a : b"},
        {bin(BACKSLASH, id(a), id(b)), "a \\ b"},
        {bin(XOR, bin(AND, id(a), id(b)), id(c)), "(a && b) xor (c)"},
        {un(RATE, id(x)), "x'"},
    });
}

// text(true) writes ASSIGN as := and text(false) as =. An assignment nested on the right is still
// wrapped in both styles, so the printed form never relies on right associativity. COMMA binds
// more loosely than assignment, so its assignment operands stay bare.
TEST_F(ExpressionTextTest, AssignmentForms)
{
    const expression_t assignOne = bin(ASSIGN, id(x), num(1));
    EXPECT_EQ(assignOne.text(true), "x := 1");
    EXPECT_EQ(assignOne.text(false), "x = 1");
    EXPECT_EQ(bin(ASSIGN, id(x), bin(ASSIGN, id(y), num(1))).text(false), "x = (y = 1)");
    EXPECT_EQ(bin(ASSIGN, id(x), bin(ASSIGN, id(y), num(1))).text(true), "x := (y := 1)");
    expectTexts({
        {bin(ASSIGN_PLUS, id(x), num(2)), "x += 2"},
        {bin(ASSIGN_MINUS, id(x), num(2)), "x -= 2"},
        {bin(ASSIGN_DIV, id(x), num(2)), "x /= 2"},
        {bin(ASSIGN_MOD, id(x), num(2)), "x %= 2"},
        {bin(ASSIGN_MULT, id(x), num(2)), "x *= 2"},
        {bin(ASSIGN_AND, id(x), num(2)), "x &= 2"},
        {bin(ASSIGN_OR, id(x), num(2)), "x |= 2"},
        {bin(ASSIGN_XOR, id(x), num(2)), "x ^= 2"},
        {bin(ASSIGN_LSHIFT, id(x), num(2)), "x <<= 2"},
        {bin(ASSIGN_RSHIFT, id(x), num(2)), "x >>= 2"},
        {bin(ASSIGN, id(x), bin(PLUS, id(x), num(1))), "x = x + 1"},
        {bin(COMMA, bin(ASSIGN, id(x), num(1)), bin(ASSIGN, id(y), num(2))), "x = 1, y = 2"},
    });
}

// A comparison as the condition stays bare. A nested inline-if in any position gets parentheses,
// as do an assignment or fraction operand, and a whole inline-if under PLUS is wrapped as well.
TEST_F(ExpressionTextTest, InlineIfPutsLooseOperandsInParentheses)
{
    expectTexts({
        {tern(INLINE_IF, id(c), id(y), id(z)), "c ? y : z"},
        {tern(INLINE_IF, id(c), id(y), tern(INLINE_IF, id(goal), id(x), id(z))), "c ? y : (goal ? x : z)"},
        {tern(INLINE_IF, tern(INLINE_IF, id(c), id(goal), id(c)), id(y), id(z)), "(c ? goal : c) ? y : z"},
        {tern(INLINE_IF, bin(LT, id(x), num(1)), bin(ASSIGN, id(y), num(1)), bin(FRACTION, id(a), id(b))),
         "x < 1 ? (y = 1) : (a : b)"},
        {bin(PLUS, id(x), tern(INLINE_IF, id(c), num(1), num(2))), "x + (c ? 1 : 2)"},
    });
}

// Builtins print as name(args) joined by a bare comma, while FUNCALL joins by comma and space. A
// FUNCALL's first sub-expression is the callee, so a single sub gives f(). Calls bind tightly
// enough that x + f(a, b) needs no parentheses.
TEST_F(ExpressionTextTest, CallsAndBuiltins)
{
    expectTexts({
        {bin(FMOD_F, id(a), id(b)), "fmod(a,b)"},
        {tern(FMA_F, id(a), id(b), id(c)), "fma(a,b,c)"},
        {un(ABS_F, bin(MINUS, id(a), id(b))), "abs(a - b)"},
        {un(ISUNORDERED_F, id(a)), "isunordered(a)"},
        {bin(RANDOM_NORMAL_F, num(0), num(1)), "random_normal(0,1)"},
        {list(FUNCALL, {id(f), id(a), id(b)}), "f(a, b)"},
        {list(FUNCALL, {id(f), bin(PLUS, id(a), num(1)), list(FUNCALL, {id(f), id(b), id(c)})}), "f(a + 1, f(b, c))"},
        {list(FUNCALL, {id(f)}), "f()"},
        {bin(PLUS, id(x), list(FUNCALL, {id(f), id(a), id(b)})), "x + f(a, b)"},
    });
}

// Ints print in decimal and doubles in fixed notation with six decimals. Bool-typed constants
// print as true or false, and a CONSTANT node made with no value or type prints false.
TEST_F(ExpressionTextTest, Constants)
{
    expression_t untyped = expression_t::makeNode(CONSTANT, at);
    expectTexts({
        {num(-5), "-5"},
        {num(2147483647), "2147483647"},
        {real(0.1), "0.100000"},
        {real(-2.5), "-2.500000"},
        {truth(true), "true"},
        {truth(false), "false"},
        {untyped, "false"},
    });
    // 1e300 in fixed notation is 301 digits plus .000000, 308 characters in all; a constant's text
    // keeps only the first 63.
    const std::string huge = real(1e300).text(false);
    EXPECT_EQ(huge.size(), 63u);
    EXPECT_EQ(huge.substr(0, 5), "10000");
}

// Prefix operators wrap a binary operand but not a nested NOT. A prefix minus under MULT stays
// bare, and x - -y keeps a space between the two signs. Postfix ++ applies to an array element
// without parentheses, while a binary array base is wrapped.
TEST_F(ExpressionTextTest, UnaryAndPostfixForms)
{
    expression_t arr = expression_t::makeBinary(ARRAY_ELEMENT, id(a), bin(PLUS, id(x), num(1)), at, intType);
    expectTexts({
        {un(NOT, id(c)), "!c"},
        {un(NOT, un(NOT, id(c))), "!!c"},
        {un(NOT, bin(AND, id(c), id(goal))), "!(c && goal)"},
        {un(UNARY_MINUS, id(x)), "-x"},
        {un(UNARY_MINUS, bin(PLUS, id(a), id(b))), "-(a + b)"},
        {bin(MULT, un(UNARY_MINUS, id(x)), id(y)), "-x * y"},
        {bin(MINUS, id(x), un(UNARY_MINUS, id(y))), "x - -y"},
        {un(PRE_INCREMENT, id(x)), "++x"},
        {un(PRE_DECREMENT, id(x)), "--x"},
        {un(POST_INCREMENT, id(x)), "x++"},
        {un(POST_DECREMENT, id(x)), "x--"},
        {un(PRE_DECREMENT, un(UNARY_MINUS, id(x))), "--(-x)"},
        {arr, "a[x + 1]"},
        {un(POST_INCREMENT, arr), "a[x + 1]++"},
        {expression_t::makeBinary(ARRAY_ELEMENT, bin(PLUS, id(a), id(b)), num(0), at, intType), "(a + b)[0]"},
    });
}

// Two minus signs in a row would read back as a pre-decrement.
TEST_F(ExpressionTextTest, Issue10MinusOfMinusReadsBackAsDoubleNegation)
{
    // Any unary minus under a unary minus is wrapped, and so is a negative constant or a
    // pre-decrement; a positive constant is not, giving plain -5.
    expectTexts({
        {un(UNARY_MINUS, un(UNARY_MINUS, id(x))), "-(-x)"},
        {un(UNARY_MINUS, un(UNARY_MINUS, un(UNARY_MINUS, id(x)))), "-(-(-x))"},
        {un(UNARY_MINUS, num(-5)), "-(-5)"},
        {un(UNARY_MINUS, real(-0.5)), "-(-0.500000)"},
        {un(UNARY_MINUS, un(PRE_DECREMENT, id(x))), "-(--x)"},
        {un(UNARY_MINUS, num(5)), "-5"},
        {bin(PLUS, id(a), un(UNARY_MINUS, un(UNARY_MINUS, id(b)))), "a + -(-b)"},
    });
}

// Sub-expressions are runs, bound kind, bound, formula and probability, in that order. A bound
// kind of 0 writes #<=, 1 writes <=, and a clock writes its name before <=. Runs of 1000 or a
// bool-typed true follow a semicolon, while 0 and -3 leave that part out. Estimates end with " ?"
// and tests with ">= " and the probability. The formula is not wrapped even when it is an AND.
TEST_F(ExpressionTextTest, ProbabilityQueries)
{
    const expression_t timeBound = num(1);
    const expression_t stepBound = num(0);
    auto query = [&](node_kind_t kind, const expression_t& runs, const expression_t& boundKind,
                     const expression_t& formula, double p) {
        return list(kind, {runs, boundKind, num(100), formula, real(p)});
    };
    expectTexts({
        {query(PROB_ESTIMATE_DIAMOND, num(1000), timeBound, id(goal), 0), "Pr[<=100; 1000](<> goal) ?"},
        {query(PROB_ESTIMATE_DIAMOND, num(0), stepBound, id(goal), 0), "Pr[#<=100](<> goal) ?"},
        {query(PROB_ESTIMATE_BOX, num(-3), timeBound, id(goal), 0), "Pr[<=100]([] goal) ?"},
        {query(PROB_ESTIMATE_BOX, truth(true), timeBound, id(goal), 0), "Pr[<=100; true]([] goal) ?"},
        {query(PROB_TEST_BOX, num(1000), timeBound, id(c), 0.95), "Pr[<=100; 1000]([] c) >= 0.950000"},
        {query(PROB_TEST_DIAMOND, num(0), id(clk), bin(AND, id(c), id(goal)), 0.5),
         "Pr[t<=100](<> c && goal) >= 0.500000"},
    });
}

// Only constants are cut at 63 characters; the threshold of a probability test is whole.
TEST_F(ExpressionTextTest, ProbabilityThresholdIsNotCut)
{
    const std::string prefix = "Pr[<=100; 1000]([] c) >= ";
    // ASSERT rather than EXPECT at the prefix check, because the substrings taken below assume the
    // prefix matched.
    const std::string text = list(PROB_TEST_BOX, {num(1000), num(1), num(100), id(c), real(1e300)}).text(false);
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    const std::string threshold = text.substr(prefix.size());
    EXPECT_EQ(threshold.size(), 308u); // 301 digits and ".000000"
    EXPECT_EQ(threshold.substr(0, 5), "10000");
    EXPECT_EQ(threshold.substr(threshold.size() - 7), ".000000");
}

// EXPECTATION takes runs, bound kind, bound, an aggregate flag (1 for max, 0 for min) and the
// expression. SIMULATE takes runs, bound kind, bound and then the observed expressions.
TEST_F(ExpressionTextTest, ExpectationAndSimulationQueries)
{
    const expression_t maxQuery = list(EXPECTATION, {num(1000), num(1), num(100), num(1), id(x)});
    EXPECT_EQ(maxQuery.text(false), "E[<=100; 1000] (max: x)");
    const expression_t minQuery = list(EXPECTATION, {num(50), num(0), num(20), num(0), bin(PLUS, id(x), id(y))});
    EXPECT_EQ(minQuery.text(false), "E[#<=20; 50] (min: x + y)");

    const expression_t observed = list(SIMULATE, {num(10), num(1), num(100), id(x), id(y)}, intType);
    EXPECT_EQ(observed.text(false), "simulate[10x <=100]{x, y}");
    // Without the int type the observed expressions are left out.
    const expression_t untyped = list(SIMULATE, {num(10), num(1), num(100), id(x), id(y)});
    EXPECT_EQ(untyped.text(false), "simulate[10x <=100]{}");
    // A clock as the bound kind writes its name before <=, as it does for probability queries.
    const expression_t clockBound = list(SIMULATE, {num(1), id(clk), num(30), id(x)}, intType);
    EXPECT_EQ(clockBound.text(false), "simulate[1x t<=30]{x}");
}

// A_UNTIL and A_WEAK_UNTIL end with a trailing space that the rows pin. CONSISTENCY drops its A[]
// part only when that part's operand is the constant 1, whether int or bool typed; 2 or an
// identifier keeps it. BOUNDED_CONTROL writes its first operand as #<= or <=, like the query
// bounds. The list kinds wrap the whole list but leave an OR inside a conjunction bare.
TEST_F(ExpressionTextTest, SymbolicQueryForms)
{
    const expression_t trueConstant = num(1);
    expectTexts({
        {un(EF, id(goal)), "E<> goal"},
        {un(EG, id(goal)), "E[] goal"},
        {un(AF, id(goal)), "A<> goal"},
        {un(AG, un(NOT, expression_t::makeDeadlock(at))), "A[] !deadlock"},
        {un(AG_STAR, id(goal)), "A[]* goal"},
        {un(EF_STAR, id(goal)), "E<>* goal"},
        {bin(LEADS_TO, id(c), id(goal)), "c --> goal"},
        {bin(A_UNTIL, id(c), id(goal)), "A[c U goal] "},
        {bin(A_WEAK_UNTIL, id(c), id(goal)), "A[c W goal] "},
        {bin(AG_AND_AF, id(c), id(goal)), "A[] ((c) and A<> goal) "},
        {bin(SUPREMUM, id(c), id(x)), "sup{c}: x"},
        {bin(INFIMUM, id(c), id(x)), "inf{c}: x"},
        {un(CONTROL, un(AF, id(goal))), "control: A<> goal"},
        {un(EF_CONTROL, id(goal)), "E<> control: goal"},
        {bin(CONTROL_WITH_PREFIX, id(x), un(AF, id(goal))), "{ x} control: A<> goal"},
        {tern(CONTROL_TOPT_TWO, id(x), id(y), id(goal)), "control_t*(x,y): goal"},
        {bin(CONTROL_TOPT_ONE, id(x), id(goal)), "control_t*(x): goal"},
        {un(CONTROL_TOPT, id(goal)), "control_t*: goal"},
        {tern(BOUNDED_CONTROL, num(1), num(10), un(AF, id(goal))), "control[<=10]: A<> goal"},
        {tern(BOUNDED_CONTROL, num(0), num(10), un(AF, id(goal))), "control[#<=10]: A<> goal"},
        {bin(CONSISTENCY, id(x), un(AG, trueConstant)), "consistency: x"},
        {bin(CONSISTENCY, id(x), un(AG, truth(true))), "consistency: x"},
        {bin(CONSISTENCY, id(x), un(AG, num(2))), "consistency: x : A[] 2"},
        {bin(CONSISTENCY, id(x), un(AG, id(goal))), "consistency: x : A[] goal"},
        {un(IMPLEMENTATION_QUERY, id(x)), "implementation: x"},
        {un(SPECIFICATION_QUERY, id(x)), "spec" "ification: x"},
        {bin(RESTRICT, id(x), id(y)), "{x}{y}"},
        {bin(SIMULATION_LE, id(x), id(y)), "simulation: x <= {y}"},
        {bin(SIMULATION_GE, id(x), id(y)), "simulation: {x} >= y"},
        {bin(REFINEMENT_LE, id(x), id(y)), "refinement: x <= y"},
        {bin(REFINEMENT_GE, id(x), id(y)), "refinement: {x} >= y"},
        {list(DISJUNCTION_LIST, {id(a), id(b), id(c)}), "(a || b || c)"},
        {list(CONJUNCTION_LIST, {id(a), bin(OR, id(b), id(c))}), "(a && b || c)"},
        {list(SUM_LIST, {id(a), id(b)}), "(a + b)"},
    });
}

// P's member scope is a child of the fixture scope, and makeDot picks a member by position. Index
// 1 of level, done names done, and index 0 of the record's fields names first, even through the
// const prefix. makeSync writes ! for 1, ? for 0 and nothing for 2.
TEST_F(ExpressionTextTest, SynchronisationsListsAndMembers)
{
    scope_t members = scope.makeChild();
    members.declare("level", intType);
    members.declare("done", boolType);
    const identifier_t proc = scope.declare("P", type_t::makeProcess(members, at));
    const type_t recordType = type_t::makeRecord({intType, boolType}, {"first", "second"}, at);
    const identifier_t rec = scope.declare("r", type_t::makePrefixed(recordType, TYPE_CONST, at));

    expectTexts({
        {expression_t::makeSync(id(chan), 1, at), "go!"},
        {expression_t::makeSync(id(chan), 0, at), "go?"},
        {expression_t::makeSync(id(chan), 2, at), "go"},
        {list(LIST, {id(a), num(2), id(c)}), "a, 2, c"},
        {expression_t::makeDot(id(proc), 1, at, boolType), "P.done"},
        {expression_t::makeDot(id(rec), 0, at, intType), "r.first"},
        {bin(PLUS, expression_t::makeDot(id(rec), 0, at, intType), num(1)), "r.first + 1"},
        {expression_t::makeDot(id(x), 0, at, intType), ""},
        {bin(PLUS, id(y), expression_t::makeDot(id(x), 0, at, intType)), "y + "},
        {expression_t::makeDeadlock(at), "deadlock"},
        {expression_t::makeIdentifier(identifier_t(), at), ""},
    });
}

// The bound variable is followed by its type's text in parentheses; a range type writes its base
// type and both bounds in quotes.
TEST_F(ExpressionTextTest, QuantifiersWriteTheBoundVariableWithItsType)
{
    const type_t range = type_t::makeRange(intType, num(0), num(3), at);
    const identifier_t i = scope.declare("i", range);
    const expression_t element = expression_t::makeBinary(ARRAY_ELEMENT, id(a), id(i), at, intType);
    expectTexts({
        {bin(FORALL, id(i), bin(GT, element, num(0))), "forall (i:(range (int) \"0\" \"3\")) a[i] > 0"},
        {bin(EXISTS, id(i), bin(EQ, element, id(x))), "exists (i:(range (int) \"0\" \"3\")) a[i] == x"},
        {bin(SUM, id(i), element), "sum (i:(range (int) \"0\" \"3\")) a[i]"},
    });
}

// PROCESS_MEMBER writes the process variable before the member, giving p.x. Dynamic quantifiers
// wrap a binary body in parentheses, and NUMOF and PROCESS_VAR are wrapped under an arithmetic
// operator. SPAWN prints only its name, without its sub-expressions.
TEST_F(ExpressionTextTest, MitlAndDynamicProcessForms)
{
    const identifier_t p = scope.declare("p", type_t::makeBasic(TYPE_PROCESS_VAR));
    const expression_t member = bin(PROCESS_MEMBER, id(x), id(p));
    const expression_t until = list(MITL_UNTIL, {un(MITL_ATOM, id(c)), num(0), num(10), un(MITL_ATOM, id(goal))});
    const expression_t release = list(MITL_RELEASE, {un(MITL_ATOM, id(c)), num(2), num(5), un(MITL_ATOM, id(goal))});
    expectTexts({
        {un(MITL_FORMULA, until), "MITL: cU[0;10]goal"},
        {release, "cU[2;5]goal"},
        {bin(MITL_CONJ, un(MITL_ATOM, id(c)), un(MITL_NEXT, un(MITL_ATOM, id(goal)))), "c/\\X(goal)"},
        {bin(MITL_DISJ, un(MITL_ATOM, id(c)), un(MITL_ATOM, id(goal))), "c\\/goal"},
        {un(NUMOF, id(tmpl)), "numof(T)"},
        {bin(PLUS, id(x), un(NUMOF, id(tmpl))), "x + (numof(T))"},
        {list(SPAWN, {id(tmpl), num(1)}), "SPAWN"},
        {expression_t::makeExit(at), "EXIT"},
        {member, "p.x"},
        {tern(FORALL_DYNAMIC, id(p), id(tmpl), bin(GT, member, num(0))), "forall (p : T )( (p.x) > 0)"},
        {tern(EXISTS_DYNAMIC, id(p), id(tmpl), member), "exists (p : T )( p.x)"},
        {tern(SUM_DYNAMIC, id(p), id(tmpl), member), "sum (p : T )( p.x)"},
        {tern(FOREACH_DYNAMIC, id(p), id(tmpl), bin(ASSIGN, member, num(0))), "foreach (p : T )( (p.x) = 0)"},
        {un(PROCESS_VAR, id(p)), "p"},
        {bin(MULT, num(2), un(PROCESS_VAR, id(p))), "2 * (p)"},
    });
}

// Stream output uses the plain style, so ASSIGN appears as = and the stream stays usable for the
// following ';'.
TEST_F(ExpressionTextTest, StreamWritesTheTextWithAssignmentsPlain)
{
    std::ostringstream out;
    out << bin(ASSIGN, id(x), num(1)) << ';';
    EXPECT_EQ(out.str(), "x = 1;");
}

// Each call appends one bound: 0 gives #<=, 3 gives <=, and the clock gives t<=. Any other
// expression writes its plain text followed by <=, so the buffer grows as [ then #<= then <= then
// t<= then x = 1<=.
TEST_F(ExpressionTextTest, BoundPrefix)
{
    std::string buffer = "[";
    expression_t::appendBoundPrefix(buffer, num(0));
    expression_t::appendBoundPrefix(buffer, num(3));
    expression_t::appendBoundPrefix(buffer, id(clk));
    expression_t::appendBoundPrefix(buffer, bin(ASSIGN, id(x), num(1)));
    EXPECT_EQ(buffer, "[#<=<=t<=x = 1<=");
}

// Kinds missing from the precedence table throw runtime_error even when nested below printable
// nodes, as the AND over NOT shows. Codes 300 and -1 and a type code cast to a node kind fail the
// same way, while the SCENARIO kinds carry the message Strange exception. Only runtime_error is
// caught, so any other exception escapes and fails the test through gtest.
TEST_F(ExpressionTextTest, KindsWithoutPrecedenceFailTheWholeText)
{
    auto expectFailure = [](const expression_t& expr, const char* message) {
        try {
            (void)expr.text(false);
            ADD_FAILURE() << "no failure for kind " << expr.kind();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), message);
        }
    };
    const expression_t compare = list(PROB_COMPARE, {num(1), num(1), num(10), id(c), num(1), num(1), num(10), id(goal)});
    expectFailure(compare, "Strange expression");
    expectFailure(bin(AND, id(c), un(NOT, compare)), "Strange expression");
    expectFailure(un(PMAX, id(c)), "Strange expression");
    expectFailure(list(SIMULATE_FILTERED, {num(1), num(1), num(10), id(x)}), "Strange expression");
    expectFailure(expression_t::makeNode(BOX_PATH, at), "Strange expression");
    expectFailure(expression_t::makeNode(TYPE_INT, at), "Strange expression");
    expectFailure(tern(MITL_EXISTS, id(x), id(tmpl), id(c)), "Strange expression");
    expectFailure(expression_t::makeNode(static_cast<node_kind_t>(TYPE_DYNAMIC_SUM), at), "Strange expression");
    expectFailure(expression_t::makeNode(static_cast<node_kind_t>(300), at), "Strange expression");
    expectFailure(expression_t::makeNode(static_cast<node_kind_t>(-1), at), "Strange expression");
    expectFailure(un(SCENARIO, id(c)), "Strange exception");
    expectFailure(bin(SCENARIO_LEADS_TO, id(c), id(goal)), "Strange exception");
    expectFailure(un(AG, bin(SCENARIO_LEADS_TO, id(c), id(goal))), "Strange exception");
}

// On failure appendText leaves the caller's buffer at keep and the stream receives nothing, so the
// already printed x + never shows up.
TEST_F(ExpressionTextTest, FailureDropsThePartialText)
{
    const expression_t broken = bin(PLUS, id(x), un(PMAX, id(c)));
    std::string buffer = "keep";
    EXPECT_THROW(broken.appendText(buffer, false), std::runtime_error);
    EXPECT_EQ(buffer, "keep");

    std::ostringstream out;
    EXPECT_THROW(out << broken, std::runtime_error);
    EXPECT_EQ(out.str(), "");
}

} // namespace
