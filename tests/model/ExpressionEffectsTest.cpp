/*
 * Checks how expressions report the symbols they read and write. The fixture declares int symbols
 * a, c, x, y, z, w and r in one root scope, and callOfF builds a call to a function f whose record
 * writes w and reads r, so the effects of a call can be traced back to those sets. Writes follow
 * assignment and increment targets, arrays under element access, the called function's write set
 * and reference arguments. Reads take every identifier, and on request an empty identifier marks a
 * random draw.
 */
#include "model/Declarations.h"
#include "model/Expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Mavo;

constexpr source_range_t at{1, 2};

class EffectsTest : public ::testing::Test {
protected:
    EffectsTest()
    {
        // The names are declared once here; the tests reach them again through sym() by lookup.
        for (const char* name : {"a", "c", "x", "y", "z", "w", "r"}) {
            symbols.push_back(scope.declare(name, intType));
        }
    }

    identifier_t sym(const std::string& name) const
    {
        identifier_t found;
        scope.lookup(name, found);
        return found;
    }
    expression_t id(const std::string& name) const { return expression_t::makeIdentifier(sym(name), at); }
    expression_t num(int32_t value) const { return expression_t::makeInt(value, at); }
    expression_t bin(node_kind_t kind, const expression_t& l, const expression_t& r) const
    {
        return expression_t::makeBinary(kind, l, r, at, intType);
    }
    expression_t unary(node_kind_t kind, const expression_t& sub) const
    {
        return expression_t::makeUnary(kind, sub, at, intType);
    }

    // A function f with one parameter of the given type, writing w and reading r.
    expression_t callOfF(const type_t& parameter, const expression_t& argument)
    {
        f.writeSet = {sym("w")};
        f.readSet = {sym("r")};
        // f is declared again on each call with the given parameter type and linked to this
        // record, which is where calls find its read and write sets.
        f.symbol = scope.declare("f", type_t::makeFunction(intType, {parameter}, {"p"}, at), &f);
        return expression_t::makeList(FUNCALL, {expression_t::makeIdentifier(f.symbol, at), argument}, at, intType);
    }

    symbol_set_t writes(const expression_t& expr) const
    {
        symbol_set_t result;
        expr.gatherWrites(result);
        return result;
    }
    symbol_set_t reads(const expression_t& expr, bool markRandom) const
    {
        symbol_set_t result;
        expr.gatherReads(result, markRandom);
        return result;
    }

    type_t intType = type_t::makeBasic(TYPE_INT);
    scope_t scope = scope_t::makeRoot();
    std::vector<identifier_t> symbols;
    function_rec_t f;
};

TEST_F(EffectsTest, WritesOfAssignmentsAndIncrements)
{
    // (c ? y : z) = 1 may write either branch, never the condition.
    const expression_t choice = expression_t::makeTernary(INLINE_IF, id("c"), id("y"), id("z"), at, intType);
    EXPECT_EQ(writes(bin(ASSIGN, choice, num(1))), (symbol_set_t{sym("y"), sym("z")}));

    EXPECT_EQ(writes(unary(POST_INCREMENT, id("x"))), (symbol_set_t{sym("x")}));
    EXPECT_EQ(writes(unary(PRE_DECREMENT, id("x"))), (symbol_set_t{sym("x")}));
    // An element write names the array, not its index.
    const expression_t element = expression_t::makeBinary(ARRAY_ELEMENT, id("a"), id("y"), at, intType);
    EXPECT_EQ(writes(bin(ASSIGN_PLUS, element, num(2))), (symbol_set_t{sym("a")}));
    // Nested assignments count at every depth.
    EXPECT_EQ(writes(bin(ASSIGN, id("x"), bin(ASSIGN, id("y"), num(1)))), (symbol_set_t{sym("x"), sym("y")}));
    // Reading operators write nothing, and neither does an empty expression.
    EXPECT_TRUE(writes(bin(PLUS, id("x"), num(1))).empty());
    EXPECT_TRUE(writes(expression_t()).empty());
}

TEST_F(EffectsTest, ReadsNameEveryIdentifierAssignmentTargetsIncluded)
{
    // The assignment target x counts as read, next to y.
    EXPECT_EQ(reads(bin(ASSIGN, id("x"), bin(PLUS, id("y"), num(1))), false), (symbol_set_t{sym("x"), sym("y")}));
    EXPECT_TRUE(reads(num(3), true).empty());
    EXPECT_TRUE(reads(expression_t(), true).empty());
}

TEST_F(EffectsTest, RandomDrawsAreMarkedOnlyAtTheNodeAsked)
{
    // The default identifier is the mark for a random draw.
    const identifier_t draw;
    const expression_t random = unary(RANDOM_F, num(5));
    EXPECT_EQ(reads(random, true), (symbol_set_t{draw}));
    EXPECT_TRUE(reads(random, false).empty());
    // Under PLUS the random call sits below the node asked, so no mark is added.
    EXPECT_TRUE(reads(bin(PLUS, num(1), random), true).empty());

    // Every random builtin, whatever its arguments, adds the one empty symbol.
    const expression_t normal = bin(RANDOM_NORMAL_F, id("x"), num(2));
    // The mark sits beside the ordinary reads of the arguments, here x.
    EXPECT_EQ(reads(normal, true), (symbol_set_t{draw, sym("x")}));
    const expression_t triangular =
        expression_t::makeTernary(RANDOM_TRI_F, num(0), num(1), num(2), at, intType);
    EXPECT_EQ(reads(triangular, true), (symbol_set_t{draw}));
    // SQRT_F is a builtin that is not random, so it adds no mark.
    EXPECT_TRUE(reads(unary(SQRT_F, num(2)), true).empty());
}

TEST_F(EffectsTest, CallsCountWithTheirFunctionsSets)
{
    const expression_t call = callOfF(intType, id("x"));
    // A call reads the function symbol itself, its argument and f's readSet.
    EXPECT_EQ(reads(call, false), (symbol_set_t{f.symbol, sym("x"), sym("r")}));
    // Its writes are f's writeSet only, because a value parameter does not make its argument count
    // as written.
    EXPECT_EQ(writes(call), (symbol_set_t{sym("w")}));
}

TEST_F(EffectsTest, ReferenceArgumentsMayBeWritten)
{
    struct Case {
        const char* what;
        type_t parameter;
        symbol_set_t expected;
    };
    const type_t reference = type_t::makePrefixed(intType, TYPE_REF);
    const type_t constReference = type_t::makePrefixed(type_t::makePrefixed(intType, TYPE_CONST), TYPE_REF);
    // Only a reference to a non-const int makes the argument y count as written; the const
    // reference and the value parameter leave only f's w.
    const std::vector<Case> cases = {
        {"reference", reference, {sym("y"), sym("w")}},
        {"constant reference", constReference, {sym("w")}},
        {"value", intType, {sym("w")}},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(writes(callOfF(row.parameter, id("y"))), row.expected) << row.what;
    }
    // More arguments than parameters: the extra ones are not looked at as references.
    f.symbol = scope.declare("f", type_t::makeFunction(intType, {reference}, {"p"}, at), &f);
    // x is passed to the reference parameter p and so counts as written, while the extra y has no
    // parameter to match.
    const expression_t extra = expression_t::makeList(
        FUNCALL, {expression_t::makeIdentifier(f.symbol, at), id("x"), id("y")}, at, intType);
    EXPECT_EQ(writes(extra), (symbol_set_t{sym("x"), sym("w")}));
}

TEST_F(EffectsTest, AnyOfQuestions)
{
    const expression_t assignment = bin(ASSIGN, id("x"), id("y"));
    EXPECT_TRUE(assignment.writesAnything());
    EXPECT_FALSE(bin(PLUS, id("x"), id("y")).writesAnything());
    EXPECT_FALSE(expression_t().writesAnything());
    // writesAnyOf is true when any symbol of the set is written; y is only read here.
    EXPECT_TRUE(assignment.writesAnyOf({sym("x"), sym("z")}));
    EXPECT_FALSE(assignment.writesAnyOf({sym("y")}));
    EXPECT_TRUE(assignment.readsAnyOf({sym("y")}));
    EXPECT_FALSE(assignment.readsAnyOf({sym("z")}));
    // A call writes what its function writes.
    EXPECT_TRUE(callOfF(intType, num(1)).writesAnything());
    // f's writeSet is read when the question is asked, so after clearing it a new call to f writes
    // nothing.
    f.writeSet.clear();
    EXPECT_FALSE(expression_t::makeList(FUNCALL, {expression_t::makeIdentifier(f.symbol, at), num(1)}, at, intType)
                     .writesAnything());
    // The random mark is not part of readsAnyOf.
    EXPECT_FALSE(unary(RANDOM_F, num(1)).readsAnyOf({identifier_t()}));
}

} // namespace
