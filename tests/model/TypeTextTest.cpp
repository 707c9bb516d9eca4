/*
 * Checks the two renderings of a type. text() gives a parenthesised tree with bounds quoted as
 * expression text, and declarationText() gives a source-like declaration. A table runs both on
 * each case, with SCOPED_TRACE naming the failing row. Some kinds appear as type(...) text rather
 * than a name. Further tests cover process and instance parameter lists, how array sizes are
 * written back from the index range, stream output of types, symbols and scopes, and the error
 * raised for a bound with no text.
 */
#include "model/Expression.h"
#include "model/Symbols.h"
#include "model/Type.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Mavo;

// Shared source range for every built node; it never shows in the expected texts.
constexpr source_range_t at{7, 30};

// One table row: a label for SCOPED_TRACE, the type, and its expected text() and declarationText()
// outputs.
struct type_case_t {
    const char* what;
    type_t type;
    std::string tree;
    std::string declaration;
};

type_t basic(node_kind_t kind) { return type_t::makeBasic(kind, at); }
expression_t num(int32_t v) { return expression_t::makeInt(v, at); }

// A range with literal bounds, which declarationText writes back as int[lower,upper].
type_t range(int32_t lower, int32_t upper) { return type_t::makeRange(basic(TYPE_INT), num(lower), num(upper), at); }

// An array declared with n elements: its size is the range 0 to n - 1.
type_t arrayOf(const type_t& element, int32_t n)
{
    // The upper bound stays the unfolded expression n - 1, which declarationText recognises as a
    // count. For example, n = 5 gives the tree bound "5 - 1" and the declaration int[5].
    const expression_t upper = expression_t::makeBinary(MINUS, num(n), num(1), at, basic(TYPE_INT));
    return type_t::makeArray(element, type_t::makeRange(basic(TYPE_INT), num(0), upper, at), at);
}

TEST(TypeTextTest, TreeAndDeclarationTexts)
{
    const type_t small = range(0, 3);
    const type_t record = type_t::makeRecord({basic(TYPE_INT), basic(TYPE_BOOL)}, {"a", "b"}, at);
    const type_t function =
        type_t::makeFunction(basic(TYPE_INT), {basic(TYPE_INT), basic(TYPE_BOOL)}, {"p", "q"}, at);
    const type_t urgentChan = type_t::makePrefixed(basic(TYPE_CHANNEL), TYPE_URGENT, at);

    // Bounds of exactly -32768 and 32767 are declared as plain int, while only the upper bound at
    // that limit keeps the brackets. A bound carrier prints its quoted expression in the tree and
    // nothing as a declaration. Nested array sizes are written inner first, so two arrays of three
    // bools read bool[3][2]. An empty child prints as unknown.
    const std::vector<type_case_t> cases = {
        {"empty handle", type_t(), "unknown", "unknown"},
        {"plain int", basic(TYPE_INT), "(int)", "int"},
        {"bounded int", range(0, 5), "(range (int) \"0\" \"5\")", "int[0,5]"},
        {"16-bit range", range(-32768, 32767), "(range (int) \"-32768\" \"32767\")", "int"},
        {"upper bound only at the limit", range(0, 32767), "(range (int) \"0\" \"32767\")", "int[0,32767]"},
        {"const int", type_t::makePrefixed(basic(TYPE_INT), TYPE_CONST, at), "(const (int))", "const int"},
        {"record", record, "(struct a:(int) b:(bool))", "struct a:int b:bool"},
        {"label", type_t::makeLabel(small, "T", at), "(label T:(range (int) \"0\" \"3\"))", "T"},
        {"typedef", type_t::makeTypedef("small", small, at), "(def small:(range (int) \"0\" \"3\"))",
         "typedef int[0,3] small"},
        {"hybrid clock", type_t::makePrefixed(basic(TYPE_CLOCK), TYPE_HYBRID, at), "(type(188) (clock))",
         "type(188) clock"},
        {"meta int", type_t::makePrefixed(basic(TYPE_INT), TYPE_META, at), "(type(193) (int))", "type(193) int"},
        {"bound carrier", small.childType(1), "\"0\"", ""},
        {"urgent channel", urgentChan, "(urgent (channel))", "urgent chan"},
        {"urgent broadcast channel", type_t::makePrefixed(urgentChan, TYPE_BROADCAST, at),
         "(broadcast (urgent (channel)))", "broadcast urgent chan"},
        {"function", function, "(function (int) p:(int) q:(bool))", "function int p:int q:bool"},
        {"array of five ints", arrayOf(basic(TYPE_INT), 5), "(array (int) (range (int) \"0\" \"5 - 1\"))", "int[5]"},
        {"array of arrays", arrayOf(arrayOf(basic(TYPE_BOOL), 3), 2),
         "(array (array (bool) (range (int) \"0\" \"3 - 1\")) (range (int) \"0\" \"2 - 1\"))", "bool[3][2]"},
        {"array of bounded ints", arrayOf(small, 4), "(array (range (int) \"0\" \"3\") (range (int) \"0\" \"4 - 1\"))",
         "int[0,3][4]"},
        {"const array", type_t::makePrefixed(arrayOf(basic(TYPE_INT), 2), TYPE_CONST, at),
         "(const (array (int) (range (int) \"0\" \"2 - 1\")))", "const int[2]"},
        {"ref", type_t::makePrefixed(basic(TYPE_INT), TYPE_REF, at), "(ref (int))", "ref int"},
        {"committed location", type_t::makePrefixed(basic(TYPE_LOCATION), TYPE_COMMITTED, at),
         "(committed (location))", "committed type(165)"},
        {"fraction", basic(TYPE_FRACTION), "(fraction)", "type(16)"},
        {"rate", basic(TYPE_RATE), "(rate)", "rate"},
        {"branchpoint", basic(TYPE_BRANCHPOINT), "(branchpoint)", "type(174)"},
        {"instance line", basic(TYPE_INSTANCE_LINE), "(instance line)", "type(177)"},
        {"TIgraph", basic(TYPE_TIGRAPH), "(TIgraph)", "type(176)"},
        {"invariant with rate", basic(TYPE_INVARIANT_WITH_RATE), "(type(169))", "type(169)"},
        {"numeric", basic(TYPE_NUMERIC), "(type(175))", "type(175)"},
        {"process variable", basic(TYPE_PROCESS_VAR), "(PROCESSVAR)", "type(213)"},
        {"dynamic sum", basic(TYPE_DYNAMIC_SUM), "(type(214))", "type(214)"},
        {"unknown node", basic(TYPE_UNKNOWN), "(unknown)", "unknown"},
        {"scalar", basic(TYPE_SCALAR), "(scalar)", "scalar"},
        {"double, clock, void", type_t::makeRecord({basic(TYPE_DOUBLE), basic(TYPE_CLOCK), basic(TYPE_VOID)}, {"", "", ""}, at),
         "(struct (double) (clock) (void))", "struct double clock void"},
        {"guard kinds", type_t::makeRecord({basic(TYPE_INVARIANT), basic(TYPE_GUARD), basic(TYPE_CONSTRAINT),
                                            basic(TYPE_FORMULA), basic(TYPE_DIFF), basic(TYPE_COST)},
                                           {"", "", "", "", "", ""}, at),
         "(struct (invariant) (guard) (constraint) (formula) (diff) (cost))",
         "struct invariant guard constraint formula diff cost"},
        {"scenario kinds", type_t::makeRecord({basic(TYPE_MESSAGE), basic(TYPE_CONDITION), basic(TYPE_UPDATE)},
                                              {"m", "c", "u"}, at),
         "(struct m:(message) c:(condition) u:(update))", "struct m:type(178) c:type(179) u:type(180)"},
        {"node with an empty child", type_t::makeNode(TYPE_RECORD, at, 1), "(struct unknown)", "struct unknown"},
    };
    // Both texts are checked for every row, and a failure reports that row's label.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.type.text(), row.tree);
        EXPECT_EQ(row.type.declarationText(), row.declaration);
    }
}

TEST(TypeTextTest, ProcessesAndInstancesListTheirSymbols)
{
    scope_t parameters = scope_t::makeRoot();
    // Instance, process and LSC instance types list each parameter as name:type in declaration
    // order, using each parameter type's tree or declaration text.
    parameters.declare("id", range(0, 2));
    parameters.declare("go", basic(TYPE_CHANNEL));
    const type_t instance = type_t::makeInstance(parameters, at);
    EXPECT_EQ(instance.text(), "(instance id:(range (int) \"0\" \"2\") go:(channel))");
    EXPECT_EQ(instance.declarationText(), "instance id:int[0,2] go:chan");
    EXPECT_EQ(type_t::makeProcess(parameters, at).declarationText(), "process id:int[0,2] go:chan");
    EXPECT_EQ(type_t::makeLscInstance(parameters, at).text(), "(LSC instance id:(range (int) \"0\" \"2\") go:(channel))");
    EXPECT_EQ(type_t::makeLscInstance(parameters, at).declarationText(), "type(195) id:int[0,2] go:chan");
    // A process set built from the instance prints the same parameter list.
    EXPECT_EQ(type_t::makeProcessSet(instance, at).text(), "(type(191) id:(range (int) \"0\" \"2\") go:(channel))");
}

TEST(TypeTextTest, BoundsAreWrittenAsExpressions)
{
    scope_t scope = scope_t::makeRoot();
    const identifier_t n = scope.declare("N", basic(TYPE_INT));
    const expression_t upper =
        expression_t::makeBinary(MINUS, expression_t::makeIdentifier(n, at), num(1), at, basic(TYPE_INT));
    const type_t bounded = type_t::makeRange(basic(TYPE_INT), num(0), upper, at);
    // An identifier bound prints as its name, so the upper bound reads N - 1.
    EXPECT_EQ(bounded.text(), "(range (int) \"0\" \"N - 1\")");
    EXPECT_EQ(bounded.declarationText(), "int[0,N - 1]");
    // An array sized by N elements writes N.
    EXPECT_EQ(type_t::makeArray(basic(TYPE_CLOCK), bounded, at).declarationText(), "clock[N]");
    // A negated bound keeps reading back as a negation.
    const expression_t negative = expression_t::makeUnary(UNARY_MINUS, num(-2), at, basic(TYPE_INT));
    EXPECT_EQ(type_t::makeRange(basic(TYPE_INT), negative, num(2), at).declarationText(), "int[-(-2),2]");
}

TEST(TypeTextTest, ArraysSizedByATypeWriteThatType)
{
    // A typedef name or a scalarset name of a range that is not counted from a number.
    const type_t named = type_t::makeLabel(range(0, 4), "R", at);
    // A labelled index type is written by its name. An unlabelled range that does not start at 0
    // with an n - 1 upper bound is written in full inside the brackets.
    EXPECT_EQ(type_t::makeArray(basic(TYPE_INT), named, at).declarationText(), "int[R]");
    EXPECT_EQ(type_t::makeArray(basic(TYPE_INT), range(1, 4), at).declarationText(), "int[int[1,4]]");
    // A scalarset of n elements is counted like an array size.
    const expression_t upper = expression_t::makeBinary(MINUS, num(3), num(1), at, basic(TYPE_INT));
    // Here the label name is not written: the range under it runs from 0 to 3 - 1, so the size 3
    // takes its place, unlike R above, whose upper bound is a plain number.
    const type_t scalarset = type_t::makeLabel(type_t::makeRange(basic(TYPE_SCALAR), num(0), upper, at), "S", at);
    EXPECT_EQ(type_t::makeArray(basic(TYPE_BOOL), scalarset, at).declarationText(), "bool[3]");
}

TEST(TypeTextTest, StreamsOfTypesSymbolsAndScopes)
{
    scope_t scope = scope_t::makeRoot();
    const identifier_t x = scope.declare("x", basic(TYPE_INT));
    scope.declare("b", type_t::makePrefixed(basic(TYPE_BOOL), TYPE_CONST, at));
    scope.declare("u", type_t());

    std::ostringstream type;
    // Streaming a type writes the same tree text as text().
    type << range(1, 2);
    EXPECT_EQ(type.str(), "(range (int) \"1\" \"2\")");

    std::ostringstream symbol;
    // A symbol streams as its type's tree text, a space, then its name.
    symbol << x;
    EXPECT_EQ(symbol.str(), "(int) x");

    std::ostringstream all;
    // A scope streams its symbols in declaration order inside braces, separated by a comma and a
    // space. A symbol with an empty type shows unknown.
    all << scope;
    EXPECT_EQ(all.str(), "{(int) x, (const (bool)) b, unknown u}");

    std::ostringstream empty;
    empty << scope_t::makeRoot();
    EXPECT_EQ(empty.str(), "{}");
}

TEST(TypeTextTest, BoundWithoutTextFailsTheTreeText)
{
    // A bare PMAX node is expected to have no text form, so writing this bound must make text()
    // throw runtime_error with that message; the ADD_FAILURE line is reached only if nothing is
    // thrown.
    const expression_t strange = expression_t::makeNode(PMAX, at);
    const type_t bounded = type_t::makeRange(basic(TYPE_INT), num(0), strange, at);
    try {
        (void)bounded.text();
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Strange expression");
    }
}

} // namespace
