/*
 * Checks the ExpressionAnalyser's value ranges and its analysis of read, written and possible
 * places. The operator rules of applyOperator are tested for soundness against a reference model
 * of the machine's 32-bit arithmetic, over every small range, over word-end samples and over shift
 * counts past 31, and then against a table of exact expected ranges. Fixture tests declare globals
 * through Model so each identifier has a laid-out entry and cell, then ask getRange,
 * getDeclaredRange, collectReads, collectWrites, collectPossibleIndex, uniqueLocation and
 * resolveSymbol about built expressions. Refused types and expression kinds are checked by
 * exception type and message text.
 */
#include "SymbolTestModel.h"

#include "base/Exceptions.h"
#include "compiler/Symbol.h"
#include "compiler/ValueRangeAnalysis.h"
#include "model/Declarations.h"
#include "model/Statement.h"
#include "model/TypeException.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace Mavo;
using namespace testmodel;

namespace {

constexpr int32_t minInt = std::numeric_limits<int32_t>::min();
constexpr int32_t maxInt = std::numeric_limits<int32_t>::max();

// What the byte-code machine computes: 32-bit wrapping arithmetic; division by zero and
// negative shift counts fail (no value); shift counts act modulo 32.
std::optional<int32_t> machine(int32_t a, int32_t op, int32_t b)
{
    // Unsigned copies let +, - and * wrap modulo 2^32 without signed overflow.
    const auto ua = static_cast<uint32_t>(a);
    const auto ub = static_cast<uint32_t>(b);
    switch (op) {
    case PLUS: return static_cast<int32_t>(ua + ub);
    case MINUS: return static_cast<int32_t>(ua - ub);
    case MULT: return static_cast<int32_t>(ua * ub);
    case DIV:
        if (b == 0) return std::nullopt;
        // minInt / -1 overflows in C++, so the wrapped result is given directly: minInt, and
        // remainder 0.
        return a == minInt && b == -1 ? minInt : a / b;
    case MOD:
        if (b == 0) return std::nullopt;
        return a == minInt && b == -1 ? 0 : a % b;
    case BIT_AND: return a & b;
    case BIT_OR: return a | b;
    case BIT_XOR: return a ^ b;
    case BIT_LSHIFT:
        if (b < 0) return std::nullopt;
        // A count of 33 acts as 1; shifting the unsigned copy keeps left shifts of negative values
        // defined.
        return static_cast<int32_t>(ua << (b % 32));
    case BIT_RSHIFT:
        if (b < 0) return std::nullopt;
        // The table below expects right shifts of negatives to keep the sign: [-16,-1] >> [1,3]
        // gives [-8,-1].
        return a >> (b % 32);
    // Logical and comparison operators give only 0 or 1.
    case AND: return a != 0 && b != 0;
    case OR: return a != 0 || b != 0;
    case MINIMUM: return std::min(a, b);
    case MAXIMUM: return std::max(a, b);
    case LT: return a < b;
    case LE: return a <= b;
    case EQ: return a == b;
    case NEQ: return a != b;
    case GE: return a >= b;
    case GT: return a > b;
    // An operator without a model gives no value, so expectSound checks nothing for it.
    default: return std::nullopt;
    }
}

// The operators whose range rules are checked against the model above.
const std::vector<int32_t> rangeOperators{PLUS, MINUS, MULT, DIV, MOD, BIT_AND, BIT_OR, BIT_XOR, BIT_LSHIFT, BIT_RSHIFT,
                                          AND, OR, MINIMUM, MAXIMUM, LT, LE, EQ, NEQ, GE, GT};

// Every value that op gives on the sampled operand values lies in the computed range.
void expectSound(const bounds_t& left, int32_t op, const bounds_t& right, const std::vector<int32_t>& leftValues,
                 const std::vector<int32_t>& rightValues)
{
    // Values where the model fails, such as division by zero, are skipped; the first value outside
    // the range is reported and the rest of the pair is not tried.
    const bounds_t range = ExpressionAnalyser::applyOperator(left, op, right);
    for (int32_t a : leftValues) {
        for (int32_t b : rightValues) {
            const std::optional<int32_t> value = machine(a, op, b);
            if (value && !range.contains(*value)) {
                ADD_FAILURE() << "op " << op << " on [" << left.lower << "," << left.upper << "] and [" << right.lower
                              << "," << right.upper << "] gives [" << range.lower << "," << range.upper
                              << "], but " << a << " op " << b << " = " << *value;
                return;
            }
        }
    }
}

std::vector<int32_t> valuesOf(const bounds_t& range)
{
    std::vector<int32_t> values;
    // A 64-bit counter keeps the increment past maxInt from overflowing when a range ends at the
    // top of the word.
    for (int64_t v = range.lower; v <= range.upper; ++v) {
        values.push_back(static_cast<int32_t>(v));
    }
    return values;
}

// Every non-empty range with both bounds in lowest..highest; for -6..6 that is 13 × 14 / 2 = 91
// ranges.
std::vector<bounds_t> rangesWithin(int32_t lowest, int32_t highest)
{
    std::vector<bounds_t> ranges;
    for (int32_t lower = lowest; lower <= highest; ++lower) {
        for (int32_t upper = lower; upper <= highest; ++upper) {
            ranges.emplace_back(lower, upper);
        }
    }
    return ranges;
}

TEST(ValueRangeRules, EveryOperatorHoldsEveryValueOfSmallOperandRanges)
{
    const std::vector<bounds_t> ranges = rangesWithin(-6, 6);
    // 20 operators × 91 × 91 range pairs, each tried on all their values.
    for (int32_t op : rangeOperators) {
        for (const bounds_t& left : ranges) {
            const std::vector<int32_t> leftValues = valuesOf(left);
            for (const bounds_t& right : ranges) {
                expectSound(left, op, right, leftValues, valuesOf(right));
            }
        }
    }
}

TEST(ValueRangeRules, ShiftsHoldEveryValueForCountsBeyondTheWordSize)
{
    const std::vector<bounds_t> values = rangesWithin(-5, 5);
    // Counts from -3 to 40 include negative counts, which the model refuses, and counts 32 to 40,
    // which wrap.
    const std::vector<bounds_t> counts = rangesWithin(-3, 40);
    for (int32_t op : {BIT_LSHIFT, BIT_RSHIFT}) {
        for (const bounds_t& left : values) {
            const std::vector<int32_t> leftValues = valuesOf(left);
            for (const bounds_t& right : counts) {
                expectSound(left, op, right, leftValues, valuesOf(right));
            }
        }
    }
}

TEST(ValueRangeRules, OperatorsNearTheEndsOfTheWordHoldTheWrappedValues)
{
    // Bounds near both ends of the word and near shift limits, giving 91 ranges; only samples
    // inside a range are tried, not all its values.
    const std::vector<int32_t> samples{minInt, minInt + 1, -65536, -3, -1, 0, 1, 2, 31, 32, 65535, maxInt - 1, maxInt};
    std::vector<bounds_t> ranges;
    for (int32_t lower : samples) {
        for (int32_t upper : samples) {
            if (lower <= upper) {
                ranges.emplace_back(lower, upper);
            }
        }
    }
    auto samplesIn = [&](const bounds_t& range) {
        std::vector<int32_t> inside;
        for (int32_t v : samples) {
            if (range.contains(v)) {
                inside.push_back(v);
            }
        }
        return inside;
    };
    for (int32_t op : rangeOperators) {
        for (const bounds_t& left : ranges) {
            for (const bounds_t& right : ranges) {
                expectSound(left, op, right, samplesIn(left), samplesIn(right));
            }
        }
    }
}

struct RuleCase {
    const char* name;
    bounds_t left;
    int32_t op;
    bounds_t right;
    bounds_t expected;
};

class ValueRangeRuleTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ValueRangeRuleTable, GivesTheExpectedRange)
{
    const RuleCase& c = GetParam();
    // Bounds must match exactly, not just contain the possible values.
    EXPECT_EQ(ExpressionAnalyser::applyOperator(c.left, c.op, c.right), c.expected) << c.name;
}

// Worked rules from the table: a zero divisor is replaced by 1 and -1, so [-7,9] / 0 gives [-9,9];
// or with [0,0] raises the upper bound to the next power of two minus one, so 4 and 5 both give 7;
// a sum or quotient that may leave the word gives the whole word.
INSTANTIATE_TEST_SUITE_P(
    Rules, ValueRangeRuleTable,
    ::testing::Values(
        RuleCase{"sum", {1, 2}, PLUS, {10, 20}, {11, 22}},
        RuleCase{"difference", {1, 2}, MINUS, {10, 20}, {-19, -8}},
        RuleCase{"product of mixed signs", {-2, 3}, MULT, {-5, 4}, {-15, 12}},
        RuleCase{"quotient by a zero divisor uses 1 and -1", {-7, 9}, DIV, {0, 0}, {-9, 9}},
        RuleCase{"quotient by a divisor range across zero", {10, 20}, DIV, {-2, 5}, {-20, 20}},
        RuleCase{"quotient by a positive divisor", {10, 20}, DIV, {2, 5}, {2, 10}},
        RuleCase{"remainder of a range", {-10, 10}, MOD, {3, 3}, {-3, 3}},
        RuleCase{"remainder of single values", {7, 7}, MOD, {3, 3}, {1, 1}},
        RuleCase{"remainder keeps the sign of the dividend", {-7, -7}, MOD, {3, 3}, {-1, -1}},
        RuleCase{"or with zero keeps a power-of-two bound", {0, 4}, BIT_OR, {0, 0}, {0, 7}},
        RuleCase{"or of [0,5] with zero", {0, 5}, BIT_OR, {0, 0}, {0, 7}},
        RuleCase{"and with a non-negative mask", {-100, 100}, BIT_AND, {0, 6}, {0, 6}},
        RuleCase{"and of negatives stays negative", {-8, -1}, BIT_AND, {-4, -1}, {-8, -1}},
        RuleCase{"xor of opposite signs is negative", {-4, -1}, BIT_XOR, {0, 3}, {-4, -1}},
        RuleCase{"left shift of a negative value", {-3, 2}, BIT_LSHIFT, {0, 2}, {-12, 8}},
        RuleCase{"right shift of a negative value", {-16, -1}, BIT_RSHIFT, {1, 3}, {-8, -1}},
        RuleCase{"shift count beyond 31 wraps", {1, 1}, BIT_LSHIFT, {32, 33}, {1, 2}},
        RuleCase{"sum beyond the word wraps to anything", {maxInt - 1, maxInt}, PLUS, {0, 2}, {minInt, maxInt}},
        RuleCase{"quotient of the least value by -1 wraps", {minInt, minInt}, DIV, {-1, -1}, {minInt, maxInt}},
        RuleCase{"logical and surely true", {1, 5}, AND, {-3, -1}, {1, 1}},
        RuleCase{"logical and surely false", {0, 0}, AND, {0, 9}, {0, 0}},
        RuleCase{"logical or surely true", {0, 4}, OR, {2, 3}, {1, 1}},
        RuleCase{"logical or surely false", {0, 0}, OR, {0, 0}, {0, 0}},
        RuleCase{"minimum", {1, 9}, MINIMUM, {3, 4}, {1, 4}},
        RuleCase{"maximum", {1, 9}, MAXIMUM, {3, 4}, {3, 9}},
        RuleCase{"less surely true", {0, 2}, LT, {3, 4}, {1, 1}},
        RuleCase{"less either way", {0, 3}, LT, {3, 4}, {0, 1}},
        RuleCase{"greater or equal surely false", {0, 2}, GE, {3, 4}, {0, 0}},
        RuleCase{"equal single values", {4, 4}, EQ, {4, 4}, {1, 1}},
        RuleCase{"equal disjoint ranges", {0, 1}, EQ, {2, 3}, {0, 0}},
        RuleCase{"not equal disjoint ranges", {0, 1}, NEQ, {2, 3}, {1, 1}},
        RuleCase{"not equal overlapping ranges", {0, 2}, NEQ, {2, 3}, {0, 1}}));

class ValueRangeAnalysisTest : public ::testing::Test {
protected:
    Model model;
    // All fixture tests ask the analyser held by the model, whose scope is the model's root entry.
    ExpressionAnalyser& analyser() { return *model.analyser; }
};

TEST_F(ValueRangeAnalysisTest, RangesOfDeclaredTypes)
{
    // A plain int takes -32768..32767, and bool and location 0..1; const, ref and array take the
    // range of the type they wrap or contain.
    EXPECT_EQ(analyser().getRange(intType()), bounds_t(-32768, 32767));
    EXPECT_EQ(analyser().getRange(boolType()), bounds_t(0, 1));
    EXPECT_EQ(analyser().getRange(type_t::makeBasic(TYPE_LOCATION)), bounds_t(0, 1));
    EXPECT_EQ(analyser().getRange(constOf(ranged(2, 7))), bounds_t(2, 7));
    EXPECT_EQ(analyser().getRange(arrayOf(ranged(-1, 1), 4)), bounds_t(-1, 1));
    EXPECT_EQ(analyser().getRange(refOf(ranged(0, 3))), bounds_t(0, 3));
}

TEST_F(ValueRangeAnalysisTest, TypeWithoutRangeIsRefusedWithItsText)
{
    try {
        analyser().getRange(type_t::makeBasic(TYPE_CLOCK));
        FAIL() << "a clock has no range";
    } catch (const UndefinedRangeException& e) {
        // The message ends with the text of the refused type.
        EXPECT_STREQ(e.what(), "ExpressionAnalyser::getRange(type_t): (clock)");
    }
}

TEST_F(ValueRangeAnalysisTest, NegationFollowsTheTruthOfItsOperand)
{
    const identifier_t zero = model.declare("zero", ranged(0, 0));
    const identifier_t positive = model.declare("positive", ranged(1, 5));
    const identifier_t either = model.declare("either", ranged(0, 5));
    // A range of only zero makes the negation surely 1, a range without zero makes it surely 0,
    // and a range with both gives 0..1.
    EXPECT_EQ(analyser().getRange(un(NOT, id(zero))), bounds_t(1, 1));
    EXPECT_EQ(analyser().getRange(un(NOT, id(positive))), bounds_t(0, 0));
    EXPECT_EQ(analyser().getRange(un(NOT, id(either))), bounds_t(0, 1));
}

TEST_F(ValueRangeAnalysisTest, ConditionalTakesTheBranchesItMayChoose)
{
    const identifier_t c = model.declare("c", ranged(0, 1));
    // A condition that may be 0 or 1 takes both branches; a constant condition takes only the
    // branch it selects.
    EXPECT_EQ(analyser().getRange(cond(id(c), num(5), num(7))), bounds_t(5, 7));
    EXPECT_EQ(analyser().getRange(cond(num(0), num(5), num(7))), bounds_t(7, 7));
    EXPECT_EQ(analyser().getRange(cond(num(3), num(5), num(7))), bounds_t(5, 5));
}

TEST_F(ValueRangeAnalysisTest, OperatorExpressionsUseTheDeclaredRangesOfTheirOperands)
{
    const identifier_t x = model.declare("x", ranged(0, 4));
    const identifier_t y = model.declare("y", ranged(0, 0));
    const identifier_t z = model.declare("z", ranged(-10, 10));
    // [0,4] | 0 gives [0,7], and dividing by y, whose range is just 0, divides by 1 and -1 to give
    // [-10,10].
    EXPECT_EQ(analyser().getRange(bin(BIT_OR, id(x), num(0))), bounds_t(0, 7));
    EXPECT_EQ(analyser().getRange(bin(DIV, id(z), id(y))), bounds_t(-10, 10));
    EXPECT_EQ(analyser().getRange(bin(MOD, id(z), num(3))), bounds_t(-3, 3));
    EXPECT_EQ(analyser().getRange(un(UNARY_MINUS, id(x))), bounds_t(-4, 0));
    // A comma expression has the range of its right operand.
    EXPECT_EQ(analyser().getRange(bin(COMMA, id(z), id(x))), bounds_t(0, 4));
    // A post-increment yields the old value, so the declared range stays [0,4].
    EXPECT_EQ(analyser().getRange(un(POST_INCREMENT, id(x))), bounds_t(0, 4));
    // Pre-increment gives [1,5] clipped to the declared [0,4], so [1,4]; pre-decrement gives
    // [-1,3] clipped to [0,3].
    EXPECT_EQ(analyser().getRange(un(PRE_INCREMENT, id(x))), bounds_t(1, 4));
    EXPECT_EQ(analyser().getRange(un(PRE_DECREMENT, id(x))), bounds_t(0, 3));
    // An assignment cannot leave the declared range of its target.
    EXPECT_EQ(analyser().getRange(bin(ASSIGN, id(x), id(z))), bounds_t(0, 4));
    // x += 3 gives [3,7], clipped to x's declared [0,4], so [3,4].
    EXPECT_EQ(analyser().getRange(bin(ASSIGN_PLUS, id(x), num(3))), bounds_t(3, 4));
}

TEST_F(ValueRangeAnalysisTest, UnaryAndConditionalFormsHoldEveryValueOfSmallRanges)
{
    for (const bounds_t& range : rangesWithin(-6, 6)) {
        // Each range declares fresh x and y in the same model; lookups go by identifier, so the
        // earlier same-named globals do not interfere.
        const identifier_t x = model.declare("x", ranged(range.lower, range.upper));
        const identifier_t y = model.declare("y", ranged(-2, 3));
        const bounds_t negated = analyser().getRange(un(UNARY_MINUS, id(x)));
        const bounds_t notted = analyser().getRange(un(NOT, id(x)));
        const bounds_t chosen = analyser().getRange(cond(id(x), num(5), id(y)));
        for (int32_t v : valuesOf(range)) {
            EXPECT_TRUE(negated.contains(-v)) << "-" << v;
            EXPECT_TRUE(notted.contains(v == 0 ? 1 : 0)) << "!" << v;
            for (int32_t w = -2; w <= 3; ++w) {
                EXPECT_TRUE(chosen.contains(v != 0 ? 5 : w)) << v << " ? 5 : " << w;
            }
        }
    }
}

TEST_F(ValueRangeAnalysisTest, UnknownOperatorOfABinaryRangeIsRefused)
{
    const identifier_t x = model.declare("x", ranged(0, 4));
    // XOR has no range rule, whether asked through rangeOfBinary or through getRange.
    EXPECT_THROW(analyser().rangeOfBinary(id(x), XOR, num(1)), UndefinedRangeException);
    EXPECT_THROW(analyser().getRange(bin(XOR, id(x), num(1))), UndefinedRangeException);
    try {
        analyser().rangeOfBinary(id(x), RATE, num(1));
        FAIL();
    } catch (const UndefinedRangeException& e) {
        // The message gives the text of both operands, without the operator.
        EXPECT_STREQ(e.what(), "rangeOfBinary: x 1");
    }
}

TEST_F(ValueRangeAnalysisTest, SumAddsTheRangesOfTheBodyForEveryValue)
{
    // i is declared only in the scope, with no entry or cell, as the bound variable of the sums.
    const identifier_t i = model.globals.declare("i", ranged(1, 3));
    // The body i takes 1, 2 and 3, and adding them gives exactly 6.
    EXPECT_EQ(analyser().getRange(bin(SUM, id(i), id(i))), bounds_t(6, 6));

    const identifier_t x = model.declare("x", ranged(0, 2));
    // x * i adds [0,2] × 1, 2 and 3 in turn: [0,2] + [0,4] + [0,6] = [0,12].
    EXPECT_EQ(analyser().getRange(bin(SUM, id(i), bin(MULT, id(x), id(i)))), bounds_t(0, 12));

    // A bound variable with range 3..1 has no values, so the sum has the empty range.
    const identifier_t none = model.globals.declare("none", ranged(3, 1));
    EXPECT_EQ(analyser().getRange(bin(SUM, id(none), id(none))), bounds_t::makeEmpty());

    // A sum that leaves the word wraps at run time.
    const identifier_t big = model.declare("big", ranged(0, maxInt));
    // Adding [0,maxInt] three times may leave the word, so the result is the whole word.
    EXPECT_EQ(analyser().getRange(bin(SUM, id(i), id(big))), bounds_t(minInt, maxInt));
}

TEST_F(ValueRangeAnalysisTest, CallHasTheRangeOfItsReturnType)
{
    const identifier_t f = model.globals.declare("f", type_t::makeFunction(ranged(2, 9), {}, {}, at));
    // A call takes the range of the function's declared return type.
    EXPECT_EQ(analyser().getRange(call(f, {}, ranged(2, 9))), bounds_t(2, 9));
}

TEST_F(ValueRangeAnalysisTest, ExpressionWithoutRangeIsRefusedWithItsText)
{
    const identifier_t x = model.declare("x", ranged(0, 4));
    try {
        analyser().getRange(bin(RATE, id(x), num(1)));
        FAIL();
    } catch (const UndefinedRangeException& e) {
        // The message starts with "getRange: " followed by the expression's text.
        EXPECT_EQ(std::string(e.what()).rfind("getRange: ", 0), 0u) << e.what();
    }
}

TEST_F(ValueRangeAnalysisTest, ConstantsHaveTheRangeOfTheirValues)
{
    const identifier_t n = model.declare("N", constOf(intType()));
    // The static value is keyed by the constant's absolute cell.
    model.compiler.staticCells[model.cellOf(n)] = 5;
    EXPECT_EQ(analyser().getDeclaredRange(id(n)), bounds_t(5, 5));

    const identifier_t table = model.declare("table", constOf(arrayOf(intType(), 4)));
    const int32_t base = model.cellOf(table);
    const int32_t values[] = {40, -3, 12, 7};
    for (int32_t k = 0; k < 4; ++k) {
        // The four array values sit at the table's base cell and the three cells after it.
        model.compiler.staticCells[base + k] = values[k];
    }
    const identifier_t i = model.declare("i", ranged(1, 2));
    // With i in 1..2 the element can be -3 or 12, so the range spans both; a constant index 0
    // gives just 40.
    EXPECT_EQ(analyser().getDeclaredRange(element(id(table), id(i))), bounds_t(-3, 12));
    EXPECT_EQ(analyser().getRange(element(id(table), num(0))), bounds_t(40, 40));
}

TEST_F(ValueRangeAnalysisTest, ConstantWithoutStaticValueIsAnInternalError)
{
    const identifier_t n = model.declare("N", constOf(intType()));
    try {
        // N is const but staticCells has nothing at its cell, which is reported as a Bug.
        analyser().getDeclaredRange(id(n));
        FAIL();
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Problem in getDeclaredRange(). Please report this.");
    }
}

TEST_F(ValueRangeAnalysisTest, ParametersTakeTheRangeOfWhatTheyAreBoundTo)
{
    const identifier_t g = model.declare("g", ranged(3, 8));
    // The process entry and its parameters are built by hand under the root, so each parameter
    // needs its identifier and flags set here.
    Symbol* process = model.root->addChild("P", type_t::makeBasic(TYPE_PROCESS));
    const scope_t parameters = model.globals.makeChild();

    const identifier_t byValue = parameters.declare("v", intType());
    Symbol* v = process->addSymbol("v", intType(), nullptr);
    v->identifier = byValue;
    v->isParameter = 1;
    v->binding = num(4);

    const identifier_t byReference = parameters.declare("r", refOf(intType()));
    Symbol* r = process->addSymbol("r", refOf(intType()), nullptr);
    r->identifier = byReference;
    r->isParameter = 1;
    r->binding = id(g);

    const identifier_t unbound = parameters.declare("u", refOf(ranged(0, 2)));
    Symbol* u = process->addSymbol("u", refOf(ranged(0, 2)), nullptr);
    u->identifier = unbound;
    u->isParameter = 1;

    // Lookups now start at P, from where g is still reached at the root.
    analyser().setScope(process);
    // A by-value parameter takes the range of its argument 4; a bound reference takes g's declared
    // [3,8]; an unbound one falls back to its own type, [0,2].
    EXPECT_EQ(analyser().getDeclaredRange(id(byValue)), bounds_t(4, 4));
    EXPECT_EQ(analyser().getDeclaredRange(id(byReference)), bounds_t(3, 8));
    EXPECT_EQ(analyser().getDeclaredRange(id(unbound)), bounds_t(0, 2));

    // A bound reference denotes the places of its argument.
    possible_index_set_t indexes;
    analyser().collectPossibleIndex(id(byReference), indexes);
    // The bound reference's only possible place is g's entry at g's cell.
    EXPECT_EQ(indexes, possible_index_set_t({{model.entryOf(g), model.cellOf(g)}}));
}

TEST_F(ValueRangeAnalysisTest, ReferenceThatIsNotAParameterIsNotImplemented)
{
    const identifier_t g = model.declare("g", intType());
    // The reference is declared as a global, not as a parameter, even though its entry is bound to
    // g.
    const identifier_t alias = model.globals.declare("alias", refOf(intType()));
    Symbol* entry = model.root->addSymbol("alias", refOf(intType()), nullptr);
    entry->identifier = alias;
    entry->binding = id(g);
    possible_index_set_t indexes;
    try {
        analyser().collectPossibleIndex(id(alias), indexes);
        FAIL();
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Not Implemented: collectPossibleIndex");
    }
}

TEST_F(ValueRangeAnalysisTest, ArrayElementDenotesOnlyIndexesInsideTheArray)
{
    const identifier_t b = model.declare("b", arrayOf(intType(), 4));
    // b occupies base..base+3; i in 2..9 can only name elements 2 and 3 inside the array, and j in
    // 5..9 names none.
    const identifier_t i = model.declare("i", ranged(2, 9));
    const identifier_t j = model.declare("j", ranged(5, 9));
    const int32_t base = model.cellOf(b);
    Symbol* cellEntry = model.entryOf(b)->firstChild.get();

    possible_index_set_t indexes;
    analyser().collectPossibleIndex(bin(ASSIGN, element(id(b), id(i)), num(1)), indexes);
    // Possible places are keyed by the array's single element entry with the absolute cell of each
    // index.
    EXPECT_EQ(indexes, possible_index_set_t({{cellEntry, base + 2}, {cellEntry, base + 3}}));
    // With two possible places there is no unique location, so an empty PossibleIndex is returned.
    EXPECT_EQ(analyser().uniqueLocation(element(id(b), id(i))), PossibleIndex{});

    cell_set_t writes;
    analyser().collectWrites(bin(ASSIGN, element(id(b), id(i)), num(1)), writes);
    EXPECT_TRUE(writes.empty()) << "two possible places: none is written for certain";

    analyser().collectWrites(bin(ASSIGN, element(id(b), num(3)), num(1)), writes);
    // A constant index names one place, so that cell counts as written: base + 3.
    EXPECT_EQ(writes, cell_set_t({base + 3}));

    indexes.clear();
    analyser().collectPossibleIndex(element(id(b), id(j)), indexes);
    EXPECT_TRUE(indexes.empty());
}

TEST_F(ValueRangeAnalysisTest, ArraysOfRecordsAndRecordFieldsDenoteTheirCells)
{
    // Each pair takes 3 cells: a takes one and b two.
    const type_t pair = type_t::makeRecord({intType(), arrayOf(intType(), 2)}, {"a", "b"}, at);
    const identifier_t before = model.declare("before", intType());
    const identifier_t pairs = model.declare("pairs", arrayOf(pair, 3));
    const identifier_t i = model.declare("i", ranged(1, 1));
    const int32_t base = model.cellOf(pairs);
    // Model hands out cells one after another, so pairs starts right after before.
    ASSERT_EQ(base, model.cellOf(before) + 1);

    // pairs[i].b[1] is the last cell of the second record: 3 cells per record.
    const expression_t place = element(field(element(id(pairs), id(i)), 1), num(1));
    const PossibleIndex unique = analyser().uniqueLocation(place);
    // pairs[1].b[1] sits at base + 3 × 1 for the second record, plus 1 past a, plus 1 within b:
    // base + 5.
    EXPECT_EQ(unique.cell, base + 3 + 2);
    ASSERT_NE(unique.symbol, nullptr);
    // The unique place's entry is b's element entry, whose parent is b.
    EXPECT_EQ(unique.symbol->parent->name, "b");

    cell_set_t reads;
    analyser().collectReads(bin(PLUS, field(element(id(pairs), id(i)), 1), num(0)), reads);
    // pairs[i].b with i fixed at 1 reads b's two cells, base + 4 and base + 5, and also the index
    // variable i.
    EXPECT_EQ(reads, cell_set_t({base + 4, base + 5, model.cellOf(i)}));
}

TEST_F(ValueRangeAnalysisTest, FieldOfAnUnresolvedRecordIsAnInvalidType)
{
    const type_t record = type_t::makeRecord({intType()}, {"a"}, at);
    // The record is declared in an unrelated root scope, so the analyser has no entry for it.
    const identifier_t stray = scope_t::makeRoot().declare("stray", record);
    try {
        analyser().resolveSymbol(field(id(stray), 0));
        FAIL();
    } catch (const TypeException& e) {
        EXPECT_STREQ(e.what(), "$Invalid_type stray.a");
    }
}

TEST_F(ValueRangeAnalysisTest, ConditionalWritesOnlyWhatBothBranchesWrite)
{
    const identifier_t c = model.declare("c", boolType());
    const identifier_t x = model.declare("x", intType());
    const identifier_t y = model.declare("y", intType());

    cell_set_t same;
    // When both branches assign x, x counts as written.
    analyser().collectWrites(cond(id(c), bin(ASSIGN, id(x), num(1)), bin(ASSIGN, id(x), num(2))), same);
    EXPECT_EQ(same, cell_set_t({model.cellOf(x)}));

    cell_set_t different;
    // When the branches assign different cells, neither counts as written for certain.
    analyser().collectWrites(cond(id(c), bin(ASSIGN, id(x), num(1)), bin(ASSIGN, id(y), num(2))), different);
    EXPECT_TRUE(different.empty());

    // Possible places of a conditional lvalue are those of both branches.
    possible_index_set_t indexes;
    analyser().collectPossibleIndex(cond(id(c), id(x), id(y)), indexes);
    // The conditional names both x and y as possible places.
    EXPECT_EQ(indexes.size(), 2u);
}

TEST_F(ValueRangeAnalysisTest, CompoundAssignmentReadsTheRightSideAndWritesTheTarget)
{
    const identifier_t x = model.declare("x", intType());
    const identifier_t y = model.declare("y", intType());

    cell_set_t reads;
    cell_set_t writes;
    // x += y reads only y, as the test expects; the target x is written.
    analyser().collectReads(bin(ASSIGN_PLUS, id(x), id(y)), reads);
    analyser().collectWrites(bin(ASSIGN_PLUS, id(x), id(y)), writes);
    EXPECT_EQ(reads, cell_set_t({model.cellOf(y)}));
    EXPECT_EQ(writes, cell_set_t({model.cellOf(x)}));

    reads.clear();
    writes.clear();
    // An increment both reads and writes its operand.
    analyser().collectReads(un(POST_INCREMENT, id(x)), reads);
    analyser().collectWrites(un(POST_INCREMENT, id(x)), writes);
    EXPECT_EQ(reads, cell_set_t({model.cellOf(x)}));
    EXPECT_EQ(writes, cell_set_t({model.cellOf(x)}));
}

TEST_F(ValueRangeAnalysisTest, ShortCircuitOperatorsCountOnlyTheWritesOfTheirFirstOperand)
{
    const identifier_t x = model.declare("x", intType());
    const identifier_t y = model.declare("y", intType());
    cell_set_t writes;
    // The right operand of && may not run, so only x counts as written; with + both operands run
    // and both cells count.
    analyser().collectWrites(bin(AND, bin(ASSIGN, id(x), num(1)), bin(ASSIGN, id(y), num(1))), writes);
    EXPECT_EQ(writes, cell_set_t({model.cellOf(x)}));
    writes.clear();
    analyser().collectWrites(bin(PLUS, bin(ASSIGN, id(x), num(1)), bin(ASSIGN, id(y), num(1))), writes);
    EXPECT_EQ(writes, cell_set_t({model.cellOf(x), model.cellOf(y)}));
}

TEST_F(ValueRangeAnalysisTest, ArrayElementReadsItsIndexAndTheConditionOfAConditional)
{
    const identifier_t a = model.declare("a", arrayOf(intType(), 3));
    const identifier_t i = model.declare("i", ranged(0, 2));
    const identifier_t c = model.declare("c", boolType());
    const identifier_t x = model.declare("x", intType());
    cell_set_t reads;
    analyser().collectReads(bin(LT, element(id(a), id(i)), cond(id(c), id(x), num(0))), reads);
    const int32_t base = model.cellOf(a);
    // An element with a variable index reads every cell of the array plus the index; a conditional
    // reads its condition and its branches, and the constant 0 reads no cell.
    EXPECT_EQ(reads, cell_set_t({base, base + 1, base + 2, model.cellOf(i), model.cellOf(c), model.cellOf(x)}));
}

// A function declared in the globals: int f() { int local = 0; return local + g; }
class FunctionReadsTest : public ValueRangeAnalysisTest {
protected:
    // The body frame is a child of the globals, and its local hides the global also named local.
    void SetUp() override
    {
        g = model.declare("g", intType());
        // This global shares a name with the function's local, to check that reads follow the
        // identifier.
        hidden = model.declare("local", intType()); // a global the local hides
        function.symbol = model.globals.declare("f", type_t::makeFunction(intType(), {}, {}, at), &function);
        function.body = std::make_unique<BlockStatement>(model.globals.makeChild());
        local = function.body->frame.declare("local", intType());
    }

    Symbol* addFunctionEntry()
    {
        // addSymbol adds the function's return value and locals as children of the new entry.
        Symbol* entry = model.root->addSymbol("f", function.symbol.type(), &function);
        entry->identifier = function.symbol;
        uint32_t next = model.nextCell;
        // Each child is laid out after the cells already given to globals, so locals never share a
        // cell with them.
        for (Symbol* child = entry->firstChild.get(); child; child = child->nextSibling.get()) {
            next += layout(child, next);
        }
        // Later declarations then start after the function's cells.
        model.nextCell = next;
        return entry;
    }

    identifier_t g;
    identifier_t hidden;
    identifier_t local;
    function_rec_t function;
};

TEST_F(FunctionReadsTest, CallReadsWhatTheBodyReadsInTheFunctionsOwnScope)
{
    function.body->push(new ReturnStatement(bin(PLUS, id(local), id(g))));
    Symbol* entry = addFunctionEntry();
    const identifier_t argument = model.declare("arg", intType());

    cell_set_t reads;
    analyser().collectReads(call(function.symbol, {id(argument)}, intType()), reads);
    Symbol* localEntry = entry->lookup(local);
    ASSERT_NE(localEntry, nullptr);
    // A call reads what the body reads, resolved in the function's own scope, and also what its
    // arguments read.
    EXPECT_EQ(reads, cell_set_t({model.cellOf(g), static_cast<int32_t>(localEntry->absoluteOffset()),
                                 model.cellOf(argument)}));
    // The hidden global is never read, since local resolves to the function's own entry.
    EXPECT_EQ(reads.count(model.cellOf(hidden)), 0u);

    cell_set_t bodyReads;
    // Reads of the body alone, without any argument.
    analyser().collectFunctionReads(entry, bodyReads);
    EXPECT_EQ(bodyReads, cell_set_t({model.cellOf(g), static_cast<int32_t>(localEntry->absoluteOffset())}));

    // A call writes nothing for certain.
    cell_set_t writes;
    analyser().collectWrites(call(function.symbol, {id(argument)}, intType()), writes);
    // A call counts no cell as written.
    EXPECT_TRUE(writes.empty());
}

TEST_F(FunctionReadsTest, RecursiveFunctionIsWalkedOnce)
{
    // The body calls f again, so walking the body reaches f a second time.
    function.body->push(new ReturnStatement(bin(PLUS, id(g), call(function.symbol, {}, intType()))));
    addFunctionEntry();
    cell_set_t reads;
    analyser().collectReads(call(function.symbol, {}, intType()), reads);
    // The walk ends, and the result holds only g.
    EXPECT_EQ(reads, cell_set_t({model.cellOf(g)}));
}

// Which of the three questions is expected to throw a Bug for this kind.
struct UnsupportedCase {
    const char* name;
    int32_t kind;
    bool inReads;
    bool inWrites;
    bool inPossibleIndex;
};

class UnsupportedKindsTest : public ::testing::TestWithParam<UnsupportedCase> {};

TEST_P(UnsupportedKindsTest, AreInternalErrorsNamingTheKind)
{
    const UnsupportedCase& c = GetParam();
    Model model;
    // The kind is cast in whatever it is, even TYPE_CLOCK, which is a type kind and not an
    // expression kind; the expected message gives its number.
    const expression_t expr = bin(static_cast<node_kind_t>(c.kind), num(1), num(2));
    const std::string message = "Expression not supported (" + std::to_string(c.kind) + ")";
    // Fails when a Bug is thrown but not expected or expected but not thrown, and checks the
    // message when one is thrown; other exceptions are not caught.
    auto expectBug = [&](auto&& question, bool raised, const char* which) {
        try {
            question();
            EXPECT_FALSE(raised) << c.name << ": " << which;
        } catch (const Bug& e) {
            EXPECT_TRUE(raised) << c.name << ": " << which;
            EXPECT_EQ(e.what(), message) << c.name << ": " << which;
        }
    };
    cell_set_t cells;
    possible_index_set_t indexes;
    expectBug([&] { model.analyser->collectReads(expr, cells); }, c.inReads, "reads");
    expectBug([&] { model.analyser->collectWrites(expr, cells); }, c.inWrites, "writes");
    expectBug([&] { model.analyser->collectPossibleIndex(expr, indexes); }, c.inPossibleIndex, "possible index");
}

// Each question refuses its own set of kinds: LIST is refused only when asking for writes, XOR
// only for possible places, and SPAWN by none of them.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnsupportedKindsTest,
    ::testing::Values(UnsupportedCase{"xor", XOR, false, false, true},
                      UnsupportedCase{"simulation", SIMULATION_LE, true, true, true},
                      UnsupportedCase{"reachability query", EF, true, true, false},
                      UnsupportedCase{"until", A_UNTIL, true, true, true},
                      UnsupportedCase{"list", LIST, false, true, false},
                      UnsupportedCase{"deadlock", DEADLOCK, true, true, false},
                      UnsupportedCase{"type kind", TYPE_CLOCK, true, true, true},
                      UnsupportedCase{"foreach", FOREACH_DYNAMIC, true, true, true},
                      UnsupportedCase{"spawn", SPAWN, false, false, false}));

TEST_F(ValueRangeAnalysisTest, EmptyExpressionReadsAndWritesNothing)
{
    cell_set_t cells;
    // A null expression reads and writes nothing and does not throw.
    analyser().collectReads(expression_t(), cells);
    analyser().collectWrites(expression_t(), cells);
    EXPECT_TRUE(cells.empty());
}

} // namespace
