/*
 * Table-driven tests that parse expression, expression-list and query text and compare the calls
 * the parser makes on a RecordingBuilder with an expected call string. Operands are reported
 * before the operators that combine them, so the order of calls shows how the grammar grouped the
 * text. A parameterised fixture covers precedence and associativity, literals and calls,
 * quantifiers, MITL operators, query forms and statistical queries. Separate tests cover comma
 * lists, line-separated query lists, model-syntax properties, and how syntax errors are recovered
 * from or make the parse fail.
 */
#include "frontend/parser/Parser.h"

#include "RecordingBuilder.h"

#include <gtest/gtest.h>

#include <string>

using Mavo::testing::RecordingBuilder;

namespace {

// Calls for an expression (part 12) or, with query set, a query text in the property syntax.
struct CallCase {
    // Source handed to the parser unchanged.
    const char* text;
    // Chooses parseQueryText when set and parseModelFragment otherwise, so a case runs through
    // exactly one of the two entry points.
    bool query;
    // Space-separated call log, in the form RecordingBuilder.joined() produces, that the parse
    // must match exactly.
    const char* calls;
};

// Parses one case and returns the joined call log; a non-zero result is reported as a non-fatal
// failure, so the log is still returned and compared and both mismatches show up together.
std::string callsOf(const CallCase& c, RecordingBuilder& builder)
{
    // Only T is a known type name, so a quantifier over T takes the typed form while P, also used
    // as a range in the cases, is read as an identifier and takes the dynamic form.
    builder.typeNames = {"T"};
    int32_t result = c.query ? Mavo::parseQueryText(c.text, builder, "")
                             : Mavo::parseModelFragment(c.text, builder, true, Mavo::PART_EXPRESSION, "");
    // Every case in the parameterised suites must parse without failure; error behaviour is tested
    // separately below.
    EXPECT_EQ(result, 0) << c.text;
    return builder.joined();
}

// Fixture with no state of its own; each test gets its case through GetParam.
class ParserExpressions : public ::testing::TestWithParam<CallCase> {};

TEST_P(ParserExpressions, ReportOperandsBeforeOperators)
{
    // A new builder per case keeps calls from earlier cases out of the log.
    RecordingBuilder builder;
    EXPECT_EQ(callsOf(GetParam(), builder), GetParam().calls) << GetParam().text;
}

// Each case's call order proves a grouping: in a + b * c both operands of * come before either
// operator, while a - b - c reports the first subtraction before reading c, so it groups to the
// left; a = b = c reads every operand before either assignment, so it groups to the right. a imply
// b imply c is reported as the same calls that not a or b would give, the unary matching the one
// in not a == b and the binary matching the one in a xor b or c. Postfix ++, --, indexing, member
// access and the prime bind tighter than the prefix operators.
INSTANTIATE_TEST_SUITE_P(
    Precedence, ParserExpressions,
    ::testing::Values(
        CallCase{"a + b * c", false, "exprId(a) exprId(b) exprId(c) exprBinary(2) exprBinary(0)"},
        CallCase{"a - b - c", false, "exprId(a) exprId(b) exprBinary(1) exprId(c) exprBinary(1)"},
        CallCase{"a imply b imply c", false,
                 "exprId(a) exprUnary(30) exprId(b) exprBinary(11) exprUnary(30) exprId(c) exprBinary(11)"},
        CallCase{"a ? b : c = d", false, "exprId(a) exprId(b) exprId(c) exprId(d) exprAssignment(95) exprInlineIf()"},
        CallCase{"a = b ? c : d", false, "exprId(a) exprId(b) exprId(c) exprId(d) exprInlineIf() exprAssignment(95)"},
        CallCase{"a = b = c", false, "exprId(a) exprId(b) exprId(c) exprAssignment(95) exprAssignment(95)"},
        CallCase{"not a == b", false, "exprId(a) exprUnary(30) exprId(b) exprBinary(19)"},
        CallCase{"not a and b", false, "exprId(a) exprUnary(30) exprId(b) exprBinary(10)"},
        CallCase{"-a[i]", false, "exprId(a) exprId(i) exprArray() exprUnary(1)"},
        CallCase{"a < b == c < d", false, "exprId(a) exprId(b) exprBinary(17) exprId(c) exprId(d) exprBinary(17) "
                                          "exprBinary(19)"},
        CallCase{"a <? b + c", false, "exprId(a) exprId(b) exprId(c) exprBinary(0) exprBinary(13)"},
        CallCase{"a || b && c", false, "exprId(a) exprId(b) exprId(c) exprBinary(10) exprBinary(11)"},
        CallCase{"a | b ^ c & d", false, "exprId(a) exprId(b) exprId(c) exprId(d) exprBinary(5) exprBinary(7) "
                                         "exprBinary(6)"},
        CallCase{"a << b + c >? d", false,
                 "exprId(a) exprId(b) exprId(c) exprBinary(0) exprBinary(8) exprId(d) exprBinary(14)"},
        CallCase{"a xor b or c", false, "exprId(a) exprId(b) exprBinary(12) exprId(c) exprBinary(11)"},
        CallCase{"-a++", false, "exprId(a) exprPostIncrement() exprUnary(1)"},
        CallCase{"++a--", false, "exprId(a) exprPostDecrement() exprPreIncrement()"},
        CallCase{"!a.b'", false, "exprId(a) exprDot(b) exprUnary(15) exprUnary(30)"},
        CallCase{"+a % b / c", false, "exprId(a) exprUnary(0) exprId(b) exprBinary(4) exprId(c) exprBinary(3)"}));

// The minimum int literal is accepted as one literal both alone and after a binary minus. A call
// reports exprCallBegin, its arguments, then exprCallEnd with the argument count, so f(a, 1)(2)
// gives counts 2 then 1. Single letters that are query words (A, E, R, U, W) are plain names here.
// Known maths and random functions are reported through exprBuiltinFunction1, 2 or 3 by arity,
// after their arguments, rather than as calls. Compound assignments group to the right: in a <<= b
// >>= c |= d the rightmost, c |= d, is reported first.
INSTANTIATE_TEST_SUITE_P(
    Operands, ParserExpressions,
    ::testing::Values(
        CallCase{"-2147483648", false, "exprNar(-2147483648)"},
        CallCase{"x - -2147483648", false, "exprId(x) exprNar(-2147483648) exprBinary(1)"},
        CallCase{"true && false", false, "exprTrue() exprFalse() exprBinary(10)"},
        CallCase{"1.5", false, "exprDouble(1.5)"},
        CallCase{"f(a, 1)(2)", false,
                 "exprId(f) exprCallBegin() exprId(a) exprNar(1) exprCallEnd(2) exprCallBegin() exprNar(2) "
                 "exprCallEnd(1)"},
        CallCase{"f()", false, "exprId(f) exprCallBegin() exprCallEnd(0)"},
        CallCase{"A + E + R + U + W", false,
                 "exprId(A) exprId(E) exprBinary(0) exprId(R) exprBinary(0) exprId(U) exprBinary(0) exprId(W) "
                 "exprBinary(0)"},
        CallCase{"fabs(x) + pow(x, 2) + fma(a, b, c)", false,
                 "exprId(x) exprBuiltinFunction1(35) exprId(x) exprNar(2) exprBuiltinFunction2(49) exprBinary(0) "
                 "exprId(a) exprId(b) exprId(c) exprBuiltinFunction3(37) exprBinary(0)"},
        CallCase{"random_tri(a, b, c) + random_weibull(a, b) + isunordered(a)", false,
                 "exprId(a) exprId(b) exprId(c) exprBuiltinFunction3(94) exprId(a) exprId(b) "
                 "exprBuiltinFunction2(93) exprBinary(0) exprId(a) exprBuiltinFunction1(86) exprBinary(0)"},
        CallCase{"a <<= b >>= c |= d", false,
                 "exprId(a) exprId(b) exprId(c) exprId(d) exprAssignment(102) exprAssignment(105) "
                 "exprAssignment(104)"},
        CallCase{"a /= b %= c &= d ^= e += f", false,
                 "exprId(a) exprId(b) exprId(c) exprId(d) exprId(e) exprId(f) exprAssignment(96) exprAssignment(103) "
                 "exprAssignment(101) exprAssignment(99) exprAssignment(98)"}));

// With T a type, the range's type is built before the begin call, and a bounded int range builds
// its two bounds first. The dynamic forms report the range name before their begin call and close
// right after the first operand, leaving + 1 or .x outside; parenthesising the body, as in forall
// (p : P) (p.x), keeps the whole of it inside. spawn reports its argument count after the
// arguments. The last two cases are query text, where E<> wraps the whole expression as one unary
// followed by property().
INSTANTIATE_TEST_SUITE_P(
    Quantifiers, ParserExpressions,
    ::testing::Values(
        // Over a type the body reaches right; over a template name it is one operand.
        CallCase{"sum (p : T) p + 1", false,
                 "typeName(0, T) exprSumBegin(p) exprId(p) exprNar(1) exprBinary(0) exprSumEnd(p)"},
        CallCase{"sum (p : P) p + 1", false,
                 "exprId(P) exprSumDynamicBegin(p, P) exprId(p) exprSumDynamicEnd(p) exprNar(1) exprBinary(0)"},
        CallCase{"sum (p : P) p.x", false,
                 "exprId(P) exprSumDynamicBegin(p, P) exprId(p) exprSumDynamicEnd(p) exprDot(x)"},
        CallCase{"forall (i : int[0, 3]) a[i] && b", false,
                 "exprNar(0) exprNar(3) typeBoundedInt(0) exprForAllBegin(i) exprId(a) exprId(i) exprArray() "
                 "exprId(b) exprBinary(10) exprForAllEnd(i)"},
        CallCase{"exists (i : T) i == 0", false,
                 "typeName(0, T) exprExistsBegin(i) exprId(i) exprNar(0) exprBinary(19) exprExistsEnd(i)"},
        CallCase{"forall (p : P) (p.x) && b", false,
                 "exprId(P) exprForAllDynamicBegin(p, P) exprId(p) exprDot(x) exprForAllDynamicEnd(p) exprId(b) "
                 "exprBinary(10)"},
        CallCase{"exists (p : P) (p.x)", false,
                 "exprId(P) exprExistsAllDynamicBegin(p, P) exprId(p) exprDot(x) exprExistsAllDynamicEnd(p)"},
        CallCase{"spawn P(1, 2) + exit()", false, "exprId(P) exprNar(1) exprNar(2) exprSpawn(2) exprExit() exprBinary(0)"},
        CallCase{"E<> numOf(P) > 0", true, "exprId(P) exprNumOf() exprNar(0) exprBinary(22) exprUnary(106) property()"},
        CallCase{"E<> foreach (p : P) p + 1", true,
                 "exprId(P) exprForeachDynamicBegin(p, P) exprId(p) exprForeachDynamicEnd(p) exprNar(1) exprBinary(0) "
                 "exprUnary(106) property()"}));

// Until and release take their interval bounds as call arguments and are reported after both
// operands. In query text, Pr followed by a parenthesised path formula reports the temporal
// operator, then exprMitlFormula, then property().
INSTANTIATE_TEST_SUITE_P(
    Mitl, ParserExpressions,
    ::testing::Values(
        CallCase{"(a U[1,5] b)", false, "exprId(a) exprId(b) exprMitlUntil(1, 5)"},
        CallCase{"(a R[0,2] b)", false, "exprId(a) exprId(b) exprMitlRelease(0, 2)"},
        CallCase{"Pr (X a)", true, "exprId(a) exprMitlNext() exprMitlFormula() property()"},
        CallCase{"Pr (<>[2,4] a)", true, "exprId(a) exprMitlEventually(2, 4) exprMitlFormula() property()"},
        CallCase{"Pr ([][0,9] a)", true, "exprId(a) exprMitlAlways(0, 9) exprMitlFormula() property()"}));

// Parentheses after A[] keep the nested A<> inside the conjunction; without them A[] p && q
// applies to the whole of p && q, and "and" gives the same calls as "&&". --> takes all of q && r
// as its right side. Inside A[ ... ] the letters U and W join two operands. sat: reports the name
// twice, as scenario and as exprScenario. sup: without braces adds exprTrue() as its condition,
// while inf{c} uses c, followed by the listed expressions as one n-ary call with their count. sup
// not followed by a colon is a plain identifier.
INSTANTIATE_TEST_SUITE_P(
    Queries, ParserExpressions,
    ::testing::Values(
        CallCase{"A[] (p && A<> q)", true,
                 "exprId(p) exprId(q) exprUnary(108) exprBinary(10) exprUnary(109) property()"},
        CallCase{"A[] (p and A<> q)", true,
                 "exprId(p) exprId(q) exprUnary(108) exprBinary(10) exprUnary(109) property()"},
        CallCase{"A[] p && q", true, "exprId(p) exprId(q) exprBinary(10) exprUnary(109) property()"},
        CallCase{"A<> p || q", true, "exprId(p) exprId(q) exprBinary(11) exprUnary(108) property()"},
        CallCase{"E<> p", true, "exprId(p) exprUnary(106) property()"},
        CallCase{"E[] p", true, "exprId(p) exprUnary(107) property()"},
        CallCase{"p --> q && r", true, "exprId(p) exprId(q) exprId(r) exprBinary(10) exprBinary(110) property()"},
        CallCase{"A[ p U q ]", true, "exprId(p) exprId(q) exprBinary(111) property()"},
        CallCase{"A[ p W q ]", true, "exprId(p) exprId(q) exprBinary(112) property()"},
        CallCase{"A[]* p", true, "exprId(p) exprUnary(113) property()"},
        CallCase{"E<>* p", true, "exprId(p) exprUnary(114) property()"},
        CallCase{"Pmax p", true, "exprId(p) exprUnary(116) property()"},
        CallCase{"E<> deadlock", true, "exprDeadlock() exprUnary(106) property()"},
        CallCase{"sat: S", true, "scenario(S) exprScenario(S) property()"},
        CallCase{"sup: x, y", true, "exprTrue() exprId(x) exprId(y) exprNary(151, 2) exprBinary(139) property()"},
        CallCase{"inf{c}: x", true, "exprId(c) exprId(x) exprNary(151, 1) exprBinary(140) property()"},
        CallCase{"E<> sup + 1 > 0", true,
                 "exprId(sup) exprNar(1) exprBinary(0) exprNar(0) exprBinary(22) exprUnary(106) property()"}));

// Each bound reports three literals before the path formula: the first is 1 for a plain <=, 0 with
// #, or the clock c when one is given; then the bound; then -1 unless a run count follows ';'. A
// trailing comparison with a number turns the quantitative call into exprProbaQualitative,
// carrying the comparison and the threshold, while comparing two Pr gives exprProbaCompare.
// exprSimulate gets the expression count, 1 when a filter follows ':' and 0 otherwise, and the
// number between two colons or 0: {x} : 3 : z gives (1, 1, 3).
INSTANTIATE_TEST_SUITE_P(
    Statistical, ParserExpressions,
    ::testing::Values(
        CallCase{"Pr[<=10](<> x)", true,
                 "exprNar(1) exprNar(10) exprNar(-1) exprId(x) exprTrue() exprProbaQuantitative(126) property()"},
        CallCase{"Pr[#<=10; 100](<> x)", true,
                 "exprNar(0) exprNar(10) exprNar(100) exprId(x) exprTrue() exprProbaQuantitative(126) property()"},
        // A bound with a clock before "<=" is a clock bound, not a comparison.
        CallCase{"Pr[c<=10]([] x) >= 0.5", true,
                 "exprId(c) exprNar(10) exprNar(-1) exprId(x) exprProbaQualitative(125, 21, 0.5) property()"},
        CallCase{"Pr[<=5](<> x) <= 0.1", true,
                 "exprNar(1) exprNar(5) exprNar(-1) exprId(x) exprProbaQualitative(126, 18, 0.1) property()"},
        CallCase{"Pr[<=5](x U y)", true,
                 "exprNar(1) exprNar(5) exprNar(-1) exprId(x) exprId(y) exprProbaQuantitative(111) property()"},
        CallCase{"Pr[<=5](<> x) >= Pr[<=6]([] y)", true,
                 "exprNar(1) exprNar(5) exprNar(-1) exprId(x) exprNar(1) exprNar(6) exprNar(-1) exprId(y) "
                 "exprProbaCompare(126, 125) property()"},
        CallCase{"simulate[<=10]{x, y}", true,
                 "exprNar(1) exprNar(10) exprNar(-1) exprId(x) exprId(y) exprSimulate(2, 0, 0) property()"},
        CallCase{"simulate[<=10; 5]{x} : z", true,
                 "exprNar(1) exprNar(10) exprNar(5) exprId(x) exprId(z) exprSimulate(1, 1, 0) property()"},
        CallCase{"simulate[<=10]{x} : 3 : z", true,
                 "exprNar(1) exprNar(10) exprNar(-1) exprId(x) exprId(z) exprSimulate(1, 1, 3) property()"},
        CallCase{"E[<=10; 50](max: x)", true,
                 "exprNar(1) exprNar(10) exprNar(50) exprId(x) exprProbaExpected(max) property()"}));

// Each comma joins the list built so far with the next item: x -= 1 and y *= 2 are joined first,
// then z is read and joined, so three items give two exprComma calls.
TEST(ParserExpressionLists, CommaJoinsLeftToRight)
{
    RecordingBuilder builder;
    // The expression-list part is the entry point that accepts top-level commas.
    EXPECT_EQ(Mavo::parseModelFragment("x -= 1, y *= 2, z", builder, true, Mavo::PART_EXPRESSION_LIST, ""), 0);
    EXPECT_EQ(builder.joined(), "exprId(x) exprNar(1) exprAssignment(97) exprId(y) exprNar(2) exprAssignment(100) "
                                "exprComma() exprId(z) exprComma()");
}

// Line ends separate queries: blank lines and empty text give no property and no error, and a last
// query without a newline is still read.
TEST(ParserQueryLists, LineEndsSeparateQueries)
{
    struct Case {
        const char* text;
        int properties;
    };
    // For example, "\nE<> p\n\nA[] q" skips the leading and middle blank lines and gives two
    // properties.
    const Case cases[] = {{"\n\n\n", 0}, {"", 0}, {"E<> p\n", 1}, {"E<> p", 1}, {"E<> p\n\nA[] q\n", 2},
                          {"\nE<> p\n\nA[] q", 2}};
    for (const Case& c : cases) {
        RecordingBuilder builder;
        EXPECT_EQ(Mavo::parseQueryText(c.text, builder, ""), 0) << c.text;
        int properties = 0;
        // Counts only the property() calls, so the exact expression calls of each query do not
        // matter here.
        for (const auto& call : builder.calls) properties += call == "property()";
        EXPECT_EQ(properties, c.properties) << c.text;
        // An empty query text or blank lines must not report errors.
        EXPECT_TRUE(builder.errors.empty()) << c.text;
    }
}

// In the model grammar deadlock is an identifier, unlike the query parser, which reports
// exprDeadlock() for E<> deadlock, while E<> still gives the same unary as in query text.
TEST(ParserQueryLists, ModelSyntaxReadsQueryWordsAsNames)
{
    RecordingBuilder builder;
    EXPECT_EQ(Mavo::parseModelFragment("E<> deadlock\n", builder, true, Mavo::PART_PROPERTY, ""), 0);
    EXPECT_EQ(builder.joined(), "exprId(deadlock) exprUnary(106) property()");
}

// After an error inside an operand the parser reports error() and puts exprFalse() where the
// operand was, so the surrounding operator still gets its two operands. In f(1 2) the error ends
// the argument list and exprCallEnd reports 0 arguments even though one was reported.
TEST(ParserExpressionErrors, RecoveryKeepsTheStackInStep)
{
    struct Case {
        const char* text;
        const char* calls;
    };
    const Case cases[] = {
        {"a[+] + 1", "exprId(a) error($syntax_error: $unexpected ']') exprFalse() exprNar(1) exprBinary(0)"},
        {"(+) * 2", "error($syntax_error: $unexpected ')') exprFalse() exprNar(2) exprBinary(2)"},
        {"f(1 2)", "exprId(f) exprCallBegin() exprNar(1) "
                   "error($syntax_error: $unexpected T_NAT, $expecting ',' $or ')') exprCallEnd(0)"},
    };
    for (const Case& c : cases) {
        RecordingBuilder builder;
        // Recovery still gives a result of 0; only the error call shows that something went wrong.
        EXPECT_EQ(Mavo::parseModelFragment(c.text, builder, true, Mavo::PART_EXPRESSION, ""), 0) << c.text;
        EXPECT_EQ(builder.joined(), c.calls) << c.text;
    }
}

// Without a minus sign written directly before it, 2147483648 is read as its own token kind, which
// is named in the error, and the parse fails with -1; the Operands suite shows the signed form
// accepted after a binary minus.
TEST(ParserExpressionErrors, MinimumIntegerNeedsItsSign)
{
    RecordingBuilder builder;
    EXPECT_EQ(Mavo::parseModelFragment("x - 2147483648", builder, true, Mavo::PART_EXPRESSION, ""), -1);
    EXPECT_EQ(builder.errors, std::vector<std::string>{"$syntax_error: $unexpected T_POS_NEG_MAX"});
}

TEST(ParserExpressionErrors, ArrayNamedAOpensAnUntilInQueries)
{
    // In a query "A[" starts A[ p U q ], so an array named A cannot be indexed there.
    RecordingBuilder builder;
    // The query parse fails with -1 at the closing bracket.
    EXPECT_EQ(Mavo::parseQueryText("A[1] > 0", builder, ""), -1);
    ASSERT_EQ(builder.errors.size(), 1u);
    // rfind from position 0 matches only at the start, so this checks that the message begins with
    // the expected text and ignores what follows.
    EXPECT_EQ(builder.errors[0].rfind("$syntax_error: $unexpected ']'", 0), 0u) << builder.errors[0];
}

} // namespace
