/*
 * Checks which identifiers and expressions count as computable at compile time.
 * CompileTimeComputableValues collects such identifiers by walking the document. The checker's
 * computableAtCompileTime judges an expression by everything it reads. The type-checking walk
 * reports each array size that fails this test, at the size expression itself. Every case declares
 * only what it needs through the CheckerFixture helpers (global, function, prefixed, record and
 * the rest), and then walks or queries.
 */
#include "TypeCheckerFixture.h"

#include "frontend/CompileTimeComputableValues.h"

namespace korvan_test {
namespace {

class ComputableValues : public CheckerFixture {};

TEST_F(ComputableValues, ConstantsOfTheDeclarationsAreComputableAndVariablesAreNot)
{
    // A const int with a literal initialiser, and likewise the const double below, goes into the
    // set.
    const identifier_t constant = global("N", prefixed(basic(TYPE_INT), TYPE_CONST), num(5));
    const identifier_t constantDouble = global("D", prefixed(basic(TYPE_DOUBLE), TYPE_CONST), real(2.5));
    // Giving the variable the initialiser 5 does not make it computable, because only the const
    // prefix counts.
    const identifier_t variable = global("n", intRange(-5, 5), num(5));
    // A record counts only when every field is const: r qualifies, and m's plain int field b keeps
    // m out.
    const identifier_t constRecord = global(
        "r", record({prefixed(basic(TYPE_INT), TYPE_CONST), prefixed(basic(TYPE_BOOL), TYPE_CONST)}, {"a", "b"}));
    const identifier_t mixedRecord =
        global("m", record({prefixed(basic(TYPE_INT), TYPE_CONST), basic(TYPE_INT)}, {"a", "b"}));

    CompileTimeComputableValues values;
    doc.walk(values);
    EXPECT_TRUE(values.contains(constant));
    EXPECT_TRUE(values.contains(constantDouble));
    EXPECT_FALSE(values.contains(variable));
    EXPECT_TRUE(values.contains(constRecord));
    EXPECT_FALSE(values.contains(mixedRecord));
}

TEST_F(ComputableValues, OnlyConstantValueParametersOfTemplatesThatAreNotDoublesAreComputable)
{
    // Of the template's parameters, only K qualifies, a const int passed by value. References
    // (even a reference to const), a const double and a plain range parameter are all left out.
    const scope_t parameters = scope_t::makeRoot();
    const identifier_t k = parameters.declare("K", prefixed(basic(TYPE_INT), TYPE_CONST));
    const identifier_t r = parameters.declare("r", prefixed(intRange(0, 3), TYPE_REF));
    const identifier_t c = parameters.declare("c", prefixed(prefixed(basic(TYPE_INT), TYPE_CONST), TYPE_REF));
    const identifier_t d = parameters.declare("d", prefixed(basic(TYPE_DOUBLE), TYPE_CONST));
    const identifier_t p = parameters.declare("p", intRange(0, 3));
    // The template must be declared in the document for the walk to visit its parameter scope.
    doc.declareTemplate("T", parameters, true, "", "");

    CompileTimeComputableValues values;
    doc.walk(values);
    EXPECT_TRUE(values.contains(k));
    EXPECT_FALSE(values.contains(r));
    EXPECT_FALSE(values.contains(c));
    EXPECT_FALSE(values.contains(d));
    EXPECT_FALSE(values.contains(p));
}

TEST_F(ComputableValues, AnExpressionIsComputableWhenEverythingItReadsIs)
{
    const identifier_t n = global("N", prefixed(basic(TYPE_INT), TYPE_CONST), num(5));
    const identifier_t v = global("v", intRange(0, 9));
    function_rec_t& pure = function("pure", basic(TYPE_INT), {basic(TYPE_INT)});
    function_rec_t& impure = function("impure", basic(TYPE_INT), {basic(TYPE_INT)});
    // Putting v in impure's read set marks impure as a function that reads a variable. pure's read
    // set stays empty, so only the arguments decide whether a call to pure is computable.
    impure.readSet.insert(v);
    const auto call = [&](function_rec_t& f, const expression_t& argument) {
        return list(FUNCALL, {id(f.symbol), argument});
    };

    // Each row carries a label, which the loop streams after the expectation so a failure names
    // its case.
    struct row_t {
        const char* what;
        expression_t e;
        bool computable;
    } rows[] = {
        {"literal", num(3), true},
        {"empty", expression_t(), true},
        {"constant plus literal", bin(PLUS, id(n), num(1)), true},
        {"variable", id(v), false},
        {"random draw", un(RANDOM_F, num(3)), false},
        {"call of a function reading only its parameter", call(pure, id(n)), true},
        {"call with a variable argument", call(pure, id(v)), false},
        {"call of a function reading a variable", call(impure, id(n)), false},
    };
    // The empty expression counts as computable. A random draw does not, even though its argument
    // is a literal.
    for (const row_t& row : rows) {
        EXPECT_EQ(checker().computableAtCompileTime(row.e), row.computable) << row.what;
    }
}

TEST_F(ComputableValues, ArraySizesMustBeComputable)
{
    const identifier_t n = global("N", prefixed(basic(TYPE_INT), TYPE_CONST), num(5));
    const identifier_t v = global("v", intRange(0, 9), num(5));
    const expression_t fixedSize = bin(MINUS, id(n), num(1));
    const expression_t variableSize = bin(MINUS, id(v), num(1));
    // nextRange gives each array type its own source range, so the error position can be checked.
    global("a", type_t::makeArray(basic(TYPE_INT), rangeOver(basic(TYPE_INT), num(0), fixedSize), nextRange()));
    global("b", type_t::makeArray(basic(TYPE_INT), rangeOver(basic(TYPE_INT), num(0), variableSize), nextRange()));
    // Both sizes are checked, but only b's size reads a variable, so exactly one error is
    // expected, placed at variableSize.
    walk();
    EXPECT_EQ(errors(), Messages{"$Must_be_computable_at_compile_time"});
    EXPECT_EQ(errorAt(variableSize), "$Must_be_computable_at_compile_time");
}

TEST_F(ComputableValues, ConstantsOfFunctionBodiesAreNotComputable)
{
    function_rec_t& f = function("f", basic(TYPE_VOID), {});
    // The function's own frame is a child of the global scope, and M is declared in it.
    const scope_t frame = doc.globalDeclarations().scope.makeChild();
    f.body = std::make_unique<BlockStatement>(frame);
    const identifier_t m =
        doc.addVariableToFunction(f, frame, prefixed(basic(TYPE_INT), TYPE_CONST), "M", num(3)).symbol;
    // M is const with a literal initialiser, yet a size that reads it is refused like a variable,
    // because it belongs to a function body.
    const expression_t size = bin(MINUS, id(m), num(1));
    doc.addVariableToFunction(f, frame, type_t::makeArray(basic(TYPE_INT), rangeOver(basic(TYPE_INT), num(0), size),
                                                          nextRange()),
                              "a", expression_t());
    walk();
    EXPECT_EQ(errors(), Messages{"$Must_be_computable_at_compile_time"});
    EXPECT_EQ(errorAt(size), "$Must_be_computable_at_compile_time");
}

} // namespace
} // namespace korvan_test
