/*
 * Tests how checkExpression types expressions: arithmetic, clock comparisons, conjunctions,
 * assignments, subscripts, inline if, comma, calls, quantifiers, builtins, dynamic constructs and
 * query forms. The fixture declares the same globals for every test. outcome() turns one check
 * into a single string: the type text on a clean success, otherwise "passed:" or "failed:"
 * followed by the messages joined with "|". Most rows compare that string; others inspect messages
 * at particular nodes with errorAt or warningAt, or call checkAssignmentExpression and
 * enterTemplate directly.
 */
#include "TypeCheckerFixture.h"

#include <functional>

namespace korvan_test {
namespace {

// The constructor declares ranges i and j from 0 to 9, bool b, double d, clocks x and y, cost c,
// const N = 3, an int array a of size 3, and a scalar s, so every test starts from the same
// globals.
class TypeCheckerExpressions : public CheckerFixture {
public:
    TypeCheckerExpressions()
    {
        i = global("i", intRange(0, 9));
        j = global("j", intRange(0, 9));
        b = global("b", basic(TYPE_BOOL));
        d = global("d", basic(TYPE_DOUBLE));
        x = global("x", basic(TYPE_CLOCK));
        y = global("y", basic(TYPE_CLOCK));
        c = global("c", basic(TYPE_COST));
        // N is const with initialiser 3, which makes it a computable constant but not an
        // assignable left-hand side.
        n = global("N", prefixed(basic(TYPE_INT), TYPE_CONST), num(3));
        a = global("a", arrayOf(basic(TYPE_INT), 3));
        // The scalar type is kept as a member so tests can size arrays by it and compare labels.
        scalar = type_t::makeLabel(rangeOver(basic(TYPE_SCALAR), num(0), num(2)), "#scalarset0", nextRange());
        s = global("s", scalar);
    }

    // Checks a fresh expression and answers its type text, or the messages it caused.
    std::string outcome(const expression_t& e)
    {
        // Only errors are cleared here, not warnings.
        doc.errors.clear();
        const bool fine = checker().checkExpression(e);
        const Messages found = errors();
        // Any recorded message hides the type text, even when the check succeeds: "i += 1.5"
        // returns true with a message and gives "passed:$Increment...".
        if (!fine || !found.empty()) {
            std::string text;
            for (const std::string& message : found) {
                // Messages are joined with "|" in the order they were recorded.
                text += text.empty() ? message : "|" + message;
            }
            return (fine ? "passed:" : "failed:") + text;
        }
        // Only a clean check reaches typeText, so an expected "int" also proves no message was
        // recorded.
        return typeText(e);
    }

    identifier_t i, j, b, d, x, y, c, n, a, s;
    type_t scalar;
};

// A bool operand is promoted to int. A clock plus or minus an int stays a clock, and a clock minus
// a clock is "diff", while x + y and 1 - x fall back to double. A diff plus 1 stays a diff. A
// modulo with a double and arithmetic on a scalar are refused.
TEST_F(TypeCheckerExpressions, ArithmeticOfIntegersDoublesAndClocks)
{
    struct row_t {
        const char* what;
        expression_t e;
        std::string expected;
    } rows[] = {
        {"1 + true", bin(PLUS, num(1), boolean(true)), "int"},
        {"1 + 2.5", bin(PLUS, num(1), real(2.5)), "double"},
        {"x + 1", bin(PLUS, id(x), num(1)), "clock"},
        {"1 + x", bin(PLUS, num(1), id(x)), "clock"},
        {"x + 1.5", bin(PLUS, id(x), real(1.5)), "double"},
        {"x - y", bin(MINUS, id(x), id(y)), "diff"},
        {"x + y", bin(PLUS, id(x), id(y)), "double"},
        {"x - 1", bin(MINUS, id(x), num(1)), "clock"},
        {"1 - x", bin(MINUS, num(1), id(x)), "double"},
        {"x - y + 1", bin(PLUS, bin(MINUS, id(x), id(y)), num(1)), "diff"},
        {"i * d", bin(MULT, id(i), id(d)), "double"},
        {"i % j", bin(MOD, id(i), id(j)), "int"},
        {"i % d", bin(MOD, id(i), id(d)), "failed:$Type_error"},
        {"i << b", bin(BIT_LSHIFT, id(i), id(b)), "int"},
        {"-d", un(UNARY_MINUS, id(d)), "double"},
        {"-b", un(UNARY_MINUS, id(b)), "int"},
        {"i <? d", bin(MINIMUM, id(i), id(d)), "double"},
        {"s + 1", bin(PLUS, id(s), num(1)), "failed:$Type_error"},
    };
    for (const row_t& row : rows) {
        EXPECT_EQ(outcome(row.e), row.expected) << row.what;
    }
}

// Ordering comparisons of a clock with a number or a clock give "invariant". Equality with an int
// or a clock gives "guard", but with a double gives plain "bool". x != 5 gives "constraint", but x
// != y gives "bool". Rate equations of a clock and of a cost share the result shown as type(169),
// while the rate of an int is refused.
TEST_F(TypeCheckerExpressions, ComparisonsOfClocksGiveClockConditions)
{
    const auto rate = [this](const identifier_t& clock) { return un(RATE, id(clock)); };
    struct row_t {
        const char* what;
        expression_t e;
        std::string expected;
    } rows[] = {
        {"x < 5", bin(LT, id(x), num(5)), "invariant"},
        {"x >= 5", bin(GE, id(x), num(5)), "invariant"},
        {"5 < x", bin(LT, num(5), id(x)), "invariant"},
        {"x < 2.5", bin(LT, id(x), real(2.5)), "invariant"},
        {"x - y < 3", bin(LT, bin(MINUS, id(x), id(y)), num(3)), "invariant"},
        {"x < y", bin(LT, id(x), id(y)), "invariant"},
        {"x == 5", bin(EQ, id(x), num(5)), "guard"},
        {"x == y", bin(EQ, id(x), id(y)), "guard"},
        {"x == 2.5", bin(EQ, id(x), real(2.5)), "bool"},
        {"x != 5", bin(NEQ, id(x), num(5)), "constraint"},
        {"x != y", bin(NEQ, id(x), id(y)), "bool"},
        {"i < j", bin(LT, id(i), id(j)), "bool"},
        {"d <= i", bin(LE, id(d), id(i)), "bool"},
        {"i == b", bin(EQ, id(i), id(b)), "bool"},
        {"s == s", bin(EQ, id(s), id(s)), "bool"},
        {"x' == 2", bin(EQ, rate(x), num(2)), "type(169)"},
        {"c' == 2", bin(EQ, rate(c), num(2)), "type(169)"},
        {"i' == 2", bin(EQ, rate(i), num(2)), "failed:$Type_error"},
        {"1 : 2", bin(FRACTION, num(1), num(2)), "fraction"},
    };
    for (const row_t& row : rows) {
        EXPECT_EQ(outcome(row.e), row.expected) << row.what;
    }
}

TEST_F(TypeCheckerExpressions, ConjunctionsAndDisjunctionsClimbTheLadderOfConditions)
{
    // EF wraps an operand so it has the formula type.
    const auto formula = [this](const expression_t& e) { return un(EF, e); };
    struct row_t {
        const char* what;
        expression_t e;
        std::string expected;
    } rows[] = {
        {"b && i", bin(AND, id(b), id(i)), "bool"},
        {"x < 5 && b", bin(AND, bin(LT, id(x), num(5)), id(b)), "invariant"},
        {"x' == 2 && x <= 5", bin(AND, bin(EQ, un(RATE, id(x)), num(2)), bin(LE, id(x), num(5))), "type(169)"},
        {"x == 5 && x < 3", bin(AND, bin(EQ, id(x), num(5)), bin(LT, id(x), num(3))), "guard"},
        {"x != 5 && b", bin(AND, bin(NEQ, id(x), num(5)), id(b)), "constraint"},
        {"E<> b && E<> b", bin(AND, formula(id(b)), formula(id(b))), "formula"},
        {"x < 5 || b", bin(OR, bin(LT, id(x), num(5)), id(b)), "invariant"},
        {"x < 5 || y < 3", bin(OR, bin(LT, id(x), num(5)), bin(LT, id(y), num(3))), "constraint"},
        {"E<> b || E<> b", bin(OR, formula(id(b)), formula(id(b))), "failed:$Type_error"},
        {"b xor x < 5", bin(XOR, id(b), bin(LT, id(x), num(5))), "failed:$Type_error"},
        {"!b", un(NOT, id(b)), "bool"},
        {"!(x < 5)", un(NOT, bin(LT, id(x), num(5))), "constraint"},
        {"!(E<> b)", un(NOT, formula(id(b))), "failed:$Type_error"},
    };
    for (const row_t& row : rows) {
        EXPECT_EQ(outcome(row.e), row.expected) << row.what;
    }
}

// Only the modulo gets $Type_error; the comparison and the conjunction above it add nothing, and
// the tree's type stays the empty type_t.
TEST_F(TypeCheckerExpressions, AnIllTypedOperandIsReportedOnceAndItsAncestorsStaySilent)
{
    const expression_t bad = bin(MOD, id(d), num(2));
    const expression_t tree = bin(AND, bin(LT, bad, num(3)), id(b));
    EXPECT_FALSE(checker().checkExpression(tree));
    EXPECT_EQ(errors(), Messages{"$Type_error"});
    EXPECT_EQ(errorAt(bad), "$Type_error");
    EXPECT_EQ(tree.type(), type_t());

    // Both ill-typed siblings are reported.
    doc.errors.clear();
    // Both bad operands are reported, and the sum above them adds nothing, so the count is two.
    EXPECT_FALSE(checker().checkExpression(bin(PLUS, bin(MOD, id(d), num(2)), bin(MOD, id(x), num(2)))));
    EXPECT_EQ(errors().size(), 2u);
}

// An empty expression is accepted with no messages.
TEST_F(TypeCheckerExpressions, AnEmptyExpressionPassesUntyped)
{
    EXPECT_TRUE(checker().checkExpression(expression_t()));
    EXPECT_TRUE(errors().empty());
}

// "passed:" rows return true despite their message. For example, N += 1 only reports, while N = 1
// fails. *= on a double fails, and ++ on a bool needs an integer.
TEST_F(TypeCheckerExpressions, Assignments)
{
    struct row_t {
        const char* what;
        expression_t e;
        std::string expected;
    } rows[] = {
        {"i = 1", assign(ASSIGN, id(i), num(1)), "range"},
        {"d = 1", assign(ASSIGN, id(d), num(1)), "double"},
        {"x = 0", assign(ASSIGN, id(x), num(0)), "clock"},
        {"i = 1.5", assign(ASSIGN, id(i), real(1.5)), "failed:$Incompatible_types"},
        {"N = 1", assign(ASSIGN, id(n), num(1)), "failed:$Left_hand_side_value_expected"},
        {"i += 1.5", assign(ASSIGN_PLUS, id(i), real(1.5)),
         "passed:$Increment_operator_can_only_be_used_for_integers_and_cost_variables"},
        {"c += 2", assign(ASSIGN_PLUS, id(c), num(2)), "cost"},
        {"N += 1", assign(ASSIGN_PLUS, id(n), num(1)), "passed:$Left_hand_side_value_expected"},
        {"i *= 2", assign(ASSIGN_MULT, id(i), num(2)), "range"},
        {"d *= 2", assign(ASSIGN_MULT, id(d), num(2)),
         "failed:$Non-integer_types_must_use_regular_assignment_operator"},
        {"i++", un(POST_INCREMENT, id(i)), "int"},
        {"N++", un(POST_INCREMENT, id(n)), "failed:$Left_hand_side_value_expected"},
        {"b++", un(PRE_INCREMENT, id(b)), "failed:$Integer_expected"},
        {"a[1] = 2", assign(ASSIGN, element(id(a), num(1)), num(2)), "int"},
    };
    for (const row_t& row : rows) {
        EXPECT_EQ(outcome(row.e), row.expected) << row.what;
    }
}

// The increment message sits on the assignment node, the check still succeeds, and the result is
// typed int.
TEST_F(TypeCheckerExpressions, IncrementOfADoubleIsReportedAndStillTyped)
{
    const expression_t e = assign(ASSIGN_PLUS, id(i), real(1.5));
    EXPECT_TRUE(checker().checkExpression(e));
    EXPECT_EQ(errorAt(e), "$Increment_operator_can_only_be_used_for_integers_and_cost_variables");
    EXPECT_TRUE(e.type().isKind(TYPE_INT));
}

// A bool index fits an int-sized array. An array sized by a scalar set needs that same label, so a
// different label ("#scalarset1") is refused. Subscripting a non-array is refused.
TEST_F(TypeCheckerExpressions, ArraySubscripts)
{
    const identifier_t bySet = global("m", type_t::makeArray(basic(TYPE_INT), scalar, nextRange()));
    const type_t other = type_t::makeLabel(rangeOver(basic(TYPE_SCALAR), num(0), num(2)), "#scalarset1", nextRange());
    const identifier_t t = global("t", other);

    EXPECT_EQ(outcome(element(id(a), boolean(true))), "int");
    EXPECT_EQ(outcome(element(id(bySet), id(s))), "int");
    EXPECT_EQ(outcome(element(id(bySet), id(t))), "failed:$Incompatible_type");
    EXPECT_EQ(outcome(element(id(i), num(0))), "failed:$Array_expected");

    // A scalar on an int-sized array is reported, and the element is typed all the same.
    const expression_t index = id(s);
    const expression_t e = element(id(a), index);
    // The check succeeds with the message on the index, and the element is still typed int.
    EXPECT_EQ(outcome(e), "passed:$Incompatible_type");
    EXPECT_EQ(errorAt(index), "$Incompatible_type");
    EXPECT_TRUE(e.type().isKind(TYPE_INT));
}

// A bool condition gives the branches' range type. A double condition is refused, and range and
// clock branches are incompatible.
TEST_F(TypeCheckerExpressions, InlineIfAndComma)
{
    EXPECT_EQ(outcome(tern(INLINE_IF, id(b), id(i), num(2))), "range");
    EXPECT_EQ(outcome(tern(INLINE_IF, id(d), id(i), num(2))), "failed:$First_argument_of_inline_if_must_be_an_integer");
    EXPECT_EQ(outcome(tern(INLINE_IF, id(b), id(i), id(x))), "failed:$Incompatible_arguments_to_inline_if");

    const expression_t unused = id(j);
    // An unused read on the left of a comma gets a warning, not an error, and the comma takes the
    // type of its right operand.
    const expression_t comma = bin(COMMA, unused, assign(ASSIGN, id(i), num(1)));
    EXPECT_EQ(outcome(comma), "range");
    EXPECT_EQ(warningAt(unused), "$Expression_does_not_have_any_effect");

    const identifier_t ch = global("ch", basic(TYPE_CHANNEL));
    const expression_t channel = id(ch);
    // A channel on the left is refused, with the message attached to the channel.
    EXPECT_EQ(outcome(bin(COMMA, channel, id(i))), "failed:$Incompatible_type_for_comma_expression");
    EXPECT_EQ(errorAt(channel), "$Incompatible_type_for_comma_expression");
}

// f takes a channel and a ref to a range from 0 to 9. Passing an urgent channel and a constant
// gives exactly two messages, one on each argument, so checking goes on past the first bad
// argument.
TEST_F(TypeCheckerExpressions, CallsCheckEveryArgumentAndKeepTheirType)
{
    function_rec_t& f = function("f", basic(TYPE_BOOL), {basic(TYPE_CHANNEL), prefixed(intRange(0, 9), TYPE_REF)});
    const identifier_t urgent = global("u", prefixed(basic(TYPE_CHANNEL), TYPE_URGENT));
    const expression_t channel = id(urgent);
    const expression_t constant = num(1);
    const expression_t call = expression_t::makeList(FUNCALL, {id(f.symbol), channel, constant}, nextRange(),
                                                     basic(TYPE_BOOL));
    EXPECT_FALSE(checker().checkExpression(call));
    EXPECT_EQ(errorAt(channel), "$Incompatible_argument");
    EXPECT_EQ(errorAt(constant), "$Incompatible_argument");
    EXPECT_EQ(errors().size(), 2u);
}

TEST_F(TypeCheckerExpressions, QuantifiersNeedConditionsOrNumbersAndNoSideEffects)
{
    // Declares a const v from 0 to 3 in a child of the global scope and builds the node kind(v,
    // body).
    const auto quantified = [this](node_kind_t kind, const std::function<expression_t(const identifier_t&)>& body) {
        const scope_t frame = doc.globalDeclarations().scope.makeChild();
        const identifier_t v = frame.declare("v", prefixed(intRange(0, 3), TYPE_CONST));
        return bin(kind, id(v), body(v));
    };
    // A FORALL over an int body gives bool, over a clock comparison gives invariant, EXISTS gives
    // constraint, and a SUM with a double gives double.
    EXPECT_EQ(outcome(quantified(FORALL, [this](const identifier_t& v) { return bin(PLUS, id(v), num(1)); })), "bool");
    EXPECT_EQ(outcome(quantified(FORALL, [this](const identifier_t& v) { return bin(LT, id(x), id(v)); })),
              "invariant");
    EXPECT_EQ(outcome(quantified(EXISTS, [this](const identifier_t& v) { return bin(LT, id(x), id(v)); })),
              "constraint");
    EXPECT_EQ(outcome(quantified(SUM, [this](const identifier_t& v) { return bin(MULT, id(v), id(d)); })), "double");

    const expression_t body = real(1.5);
    const expression_t forall = quantified(FORALL, [&](const identifier_t&) { return body; });
    // A double body gets $Boolean_expected on itself, then $Type_error on the quantifier.
    EXPECT_EQ(outcome(forall), "failed:$Boolean_expected|$Type_error");
    EXPECT_EQ(errorAt(body), "$Boolean_expected");
    EXPECT_EQ(errorAt(forall), "$Type_error");

    // A SUM over a clock condition needs a number, and it also fails the quantifier. A side effect
    // inside EXISTS is only reported, so the check still passes.
    EXPECT_EQ(outcome(quantified(SUM, [this](const identifier_t&) { return bin(LT, id(x), num(1)); })),
              "failed:$Number_expected|$Type_error");
    EXPECT_EQ(outcome(quantified(EXISTS, [this](const identifier_t& v) { return assign(ASSIGN, id(i), id(v)); })),
              "passed:$Expression_must_be_side-effect_free");
}

// Each row gives the result of one builtin: abs of a bool gives int, isnan of an int gives bool,
// sqrt of a clock gives double, fint gives int, and ldexp needs an integer exponent. A scalar is
// refused wherever a number is needed.
TEST_F(TypeCheckerExpressions, BuiltinFunctions)
{
    struct row_t {
        const char* what;
        expression_t e;
        std::string expected;
    } rows[] = {
        {"fpclassify(2.5)", un(FPCLASSIFY_F, real(2.5)), "failed:$Integer_expected"},
        {"abs(b)", un(ABS_F, id(b)), "int"},
        {"isnan(1)", un(ISNAN_F, num(1)), "bool"},
        {"sqrt(x)", un(SQRT_F, id(x)), "double"},
        {"sqrt(s)", un(SQRT_F, id(s)), "failed:$Number_expected"},
        {"pow(2, 0.5)", bin(POW_F, num(2), real(0.5)), "double"},
        {"fint(2.5)", un(FINT_F, real(2.5)), "int"},
        {"ldexp(1.5, 2)", bin(LDEXP_F, real(1.5), num(2)), "double"},
        {"ldexp(1.5, 2.5)", bin(LDEXP_F, real(1.5), real(2.5)), "failed:$Integer_expected"},
        {"fma(1, 2, s)", tern(FMA_F, num(1), num(2), id(s)), "failed:$Number_expected"},
    };
    for (const row_t& row : rows) {
        EXPECT_EQ(outcome(row.e), row.expected) << row.what;
    }
    // The last argument is looked at first and only the first failure is reported.
    const expression_t last = id(s);
    EXPECT_EQ(outcome(bin(FMOD_F, id(s), last)), "failed:$Number_expected");
    EXPECT_EQ(errorAt(last), "$Number_expected");
}

// Exit is refused both before any template is entered and inside template P. Once the checker has
// entered a dynamic template, exit is typed int; enterTemplate changes state that later checks
// see.
TEST_F(TypeCheckerExpressions, ExitOutsideADynamicTemplateIsRefused)
{
    EXPECT_EQ(outcome(expression_t::makeExit(nextRange())),
              "failed:Exit can only be used in templates declared as dynamic");
    template_rec_t& plain = doc.declareTemplate("P", scope_t::makeRoot(), true, "", "");
    checker().enterTemplate(plain);
    EXPECT_EQ(outcome(expression_t::makeExit(nextRange())),
              "failed:Exit can only be used in templates declared as dynamic");
    template_rec_t& dynamic = doc.declareDynamicTemplate("D", scope_t::makeRoot());
    checker().enterTemplate(dynamic);
    EXPECT_EQ(outcome(expression_t::makeExit(nextRange())), "int");
}

// D has two int parameters from 0 to 3. Too few arguments, a non-dynamic template and a double for
// an int parameter are each refused. Spawning an undefined template is refused until isDefined is
// set, after which the spawn is typed int.
TEST_F(TypeCheckerExpressions, SpawnAndNumberOfInstances)
{
    const scope_t parameters = scope_t::makeRoot();
    parameters.declare("p", intRange(0, 3));
    parameters.declare("q", intRange(0, 3));
    template_rec_t& dynamic = doc.declareDynamicTemplate("D", parameters);
    template_rec_t& plain = doc.declareTemplate("P", scope_t::makeRoot(), true, "", "");
    // The template's symbol becomes the first element of the SPAWN list, followed by the
    // arguments.
    const auto spawn = [this](const template_rec_t& templ, std::vector<expression_t> arguments) {
        arguments.insert(arguments.begin(), id(templ.symbol));
        return list(SPAWN, arguments);
    };
    EXPECT_EQ(outcome(spawn(dynamic, {num(1)})), "failed:Wrong number of arguments");
    EXPECT_EQ(outcome(spawn(plain, {})), "failed:Appears as an attempt to spawn a non-dynamic template");
    EXPECT_EQ(outcome(spawn(dynamic, {num(1), real(0.5)})), "failed:$Incompatible_argument");
    EXPECT_EQ(outcome(spawn(dynamic, {num(1), num(2)})), "failed:Template is only declared - not defined");
    dynamic.isDefined = true;
    EXPECT_EQ(outcome(spawn(dynamic, {num(1), num(2)})), "int");

    EXPECT_EQ(outcome(un(NUMOF, id(dynamic.symbol))), "int");

    // Spawning is an effect, though it writes no variable.
    doc.warnings.clear();
    // checkAssignmentExpression accepts the spawn and gives no "no effect" warning.
    EXPECT_TRUE(checker().checkAssignmentExpression(spawn(dynamic, {num(1), num(2)})));
    EXPECT_TRUE(warnings().empty());
    // NUMOF is only accepted for a dynamic template.
    EXPECT_EQ(outcome(un(NUMOF, id(plain.symbol))), "failed:Not a dynamic template");
}

TEST_F(TypeCheckerExpressions, ProbabilityQueriesCheckEveryOperand)
{
    const auto query = [this](node_kind_t kind, std::vector<expression_t> operands) {
        return list(kind, operands);
    };
    // Run count, bound variable, bound, path predicate, probability.
    EXPECT_EQ(outcome(query(PROB_TEST_DIAMOND, {num(-1), num(1), num(10), id(b), real(0.5)})), "formula");
    // A clock as the bound variable and the const N as the bound are both accepted.
    EXPECT_EQ(outcome(query(PROB_ESTIMATE_DIAMOND, {num(-1), id(x), id(n), id(b), num(1)})), "formula");

    const expression_t badBound = id(i);
    const expression_t badProbability = num(1);
    // Both bad operands are reported in one check, each at its own operand: a non-constant bound,
    // then an integer where the probability needs a floating point number.
    EXPECT_EQ(outcome(query(PROB_TEST_BOX, {num(-1), num(1), badBound, id(b), badProbability})),
              "failed:$Must_be_computable_at_compile_time|Floating point number expected as probability bound");
    EXPECT_EQ(errorAt(badBound), "$Must_be_computable_at_compile_time");
    EXPECT_EQ(errorAt(badProbability), "Floating point number expected as probability bound");

    const expression_t runs = num(100);
    // An explicit run count such as 100 is refused for this query form.
    EXPECT_EQ(outcome(query(PROB_TEST_BOX, {runs, num(1), num(10), id(b), real(0.5)})),
              "failed:Explicit number of runs is not supported here");
    // Three operands fail here, giving three messages in the recorded order.
    EXPECT_EQ(outcome(query(PROB_ESTIMATE_DIAMOND, {num(-1), id(i), num(10), assign(ASSIGN, id(i), num(1)), id(d)})),
              "failed:$Clock_expected|$Property_must_be_side-effect_free|$Boolean_expected");
    // The condition that must hold until the goal is a query predicate as well.
    const expression_t writingCondition = assign(ASSIGN, id(i), num(1));
    EXPECT_EQ(outcome(query(PROB_ESTIMATE_DIAMOND, {num(-1), num(1), num(10), id(b), writingCondition})),
              "failed:$Property_must_be_side-effect_free");
    EXPECT_EQ(errorAt(writingCondition), "$Property_must_be_side-effect_free");
}

TEST_F(TypeCheckerExpressions, SimulateQueries)
{
    // A simulate query takes a run count followed by further operands; a run count of 1 is
    // accepted, and the query is typed "formula".
    EXPECT_EQ(outcome(list(SIMULATE, {num(1), num(1), num(10), id(i), id(x)})), "formula");
    const expression_t zero = num(0);
    // A run count of 0 is refused, and the message is attached to that count.
    EXPECT_EQ(outcome(list(SIMULATE, {zero, num(1), num(10), id(i)})), "failed:$Invalid_run_count");
    EXPECT_EQ(errorAt(zero), "$Invalid_run_count");
    const identifier_t ch = global("ch", basic(TYPE_CHANNEL));
    // Two channel operands give a single message.
    EXPECT_EQ(outcome(list(SIMULATE, {num(1), num(1), num(10), id(ch), id(ch)})),
              "failed:$Integer_or_clock_expected");
    // The filtered form takes one more operand; the messages of the failing row appear in the
    // recorded order.
    EXPECT_EQ(outcome(list(SIMULATE_FILTERED, {num(2), num(1), num(10), id(i), id(b), num(1)})), "formula");
    EXPECT_EQ(outcome(list(SIMULATE_FILTERED, {num(2), num(1), num(10), id(i), id(d), id(n)})),
              "failed:$Boolean_expected|$Integer_expected");
}

TEST_F(TypeCheckerExpressions, ExpectationAndComparisonQueries)
{
    // An aggregation value of 1 is accepted and 2 is refused with the "bad aggregation operator
    // value" message; a variable in that slot gives the "expression" variant instead.
    EXPECT_EQ(outcome(list(EXPECTATION, {num(10), num(1), num(5), num(1), bin(PLUS, id(i), id(d))})), "formula");
    EXPECT_EQ(outcome(list(EXPECTATION, {num(10), num(1), num(5), num(2), id(i)})),
              "failed:Bug: bad aggregation operator value");
    EXPECT_EQ(outcome(list(EXPECTATION, {id(n), num(1), num(5), id(i), id(i)})),
              "failed:$Integer_expected|Bug: bad aggregation operator expression");
    // The second row puts variables where constants or booleans are expected and lists every
    // message recorded, in order.
    EXPECT_EQ(outcome(list(PROB_COMPARE, {num(1), num(10), num(126), id(b), id(x), num(5), num(125), id(b)})),
              "formula");
    EXPECT_EQ(outcome(list(PROB_COMPARE, {num(1), num(10), id(i), id(b), id(x), id(i), num(125), id(d)})),
              "failed:Bug: bad path quantifier|$Must_be_computable_at_compile_time|$Boolean_expected");
}

TEST_F(TypeCheckerExpressions, PathFormulasAndSupremumQueries)
{
    // EF of a clock condition and leads-to with a formula on the right both give "formula", while
    // AG of a double is refused.
    EXPECT_EQ(outcome(un(EF, bin(LT, id(x), num(3)))), "formula");
    EXPECT_EQ(outcome(bin(LEADS_TO, id(b), un(EF, id(b)))), "formula");
    EXPECT_EQ(outcome(un(AG, id(d))), "failed:$Type_error");
    // A supremum over a list of a clock and an int gives "formula". A side effect in the list is
    // refused, a double in an infimum's list is a type error, and a double condition needs a
    // boolean.
    EXPECT_EQ(outcome(bin(SUPREMUM, id(b), list(LIST, {id(x), id(i)}))), "formula");
    const expression_t written = assign(ASSIGN, id(i), num(1));
    EXPECT_EQ(outcome(bin(SUPREMUM, id(b), list(LIST, {written}))), "failed:$Expression_must_be_side-effect_free");
    EXPECT_EQ(outcome(bin(INFIMUM, id(b), list(LIST, {id(d)}))), "failed:$Type_error");
    EXPECT_EQ(outcome(bin(INFIMUM, id(d), list(LIST, {id(x)}))), "failed:$Boolean_expected");
}

// A comparison is accepted for its effect but warns that it has none.
TEST_F(TypeCheckerExpressions, AnExpressionForItsEffectWarnsWhenItChangesNothing)
{
    const expression_t comparison = bin(EQ, id(i), num(1));
    EXPECT_TRUE(checker().checkAssignmentExpression(comparison));
    EXPECT_EQ(warningAt(comparison), "$Expression_does_not_have_any_effect");

    doc.warnings.clear();
    const expression_t read = id(j);
    // Only the trailing read warns, so exactly one warning is recorded, at that read.
    EXPECT_TRUE(checker().checkAssignmentExpression(bin(COMMA, assign(ASSIGN, id(i), num(1)), read)));
    EXPECT_EQ(warnings(), Messages{"$Expression_does_not_have_any_effect"});
    EXPECT_EQ(warningAt(read), "$Expression_does_not_have_any_effect");

    doc.warnings.clear();
    EXPECT_TRUE(checker().checkAssignmentExpression(num(1))); // an edge without an update
    // A bare constant and a real assignment are both accepted without any warning.
    EXPECT_TRUE(checker().checkAssignmentExpression(assign(ASSIGN, id(i), num(1))));
    EXPECT_TRUE(warnings().empty());

    const identifier_t ch = global("ch2", basic(TYPE_CHANNEL));
    const expression_t channel = id(ch);
    // A channel is not an assignment expression; the check fails with the error attached to it.
    EXPECT_FALSE(checker().checkAssignmentExpression(channel));
    EXPECT_EQ(errorAt(channel), "$Invalid_assignment_expression");
}

// Constructing a TypeChecker on the document checks the stored before-update at once, so the
// modulo of a double is reported without any further call.
TEST_F(TypeCheckerExpressions, TheSystemsUpdatesAreCheckedOnConstruction)
{
    const expression_t before = bin(MOD, id(d), num(2));
    doc.storeBeforeUpdate(before);
    TypeChecker fresh(&doc, false);
    EXPECT_EQ(errorAt(before), "$Type_error");
}

} // namespace
} // namespace korvan_test
