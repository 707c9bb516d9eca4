/*
 * Checks the source text written back from the model: function heads and bodies, variable
 * declarations, the sections of a declaration block, template parameters, locations, edges,
 * regions and channel priorities. The fixture builds each function in a TimedAutomataSystem's
 * global declarations and gives it a body block whose frame holds its parameters ahead of any
 * locals, so parameter(f, i) can fetch the i-th by position. Each test compares the exact string,
 * spaces, tabs and separators included.
 */
#include "model/Statement.h"
#include "model/TimedAutomataSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Mavo;

// Every node built here shares this range, and it never appears in an expected text.
constexpr source_range_t at{2, 4};

type_t basic(node_kind_t kind) { return type_t::makeBasic(kind, at); }
expression_t num(int32_t value) { return expression_t::makeInt(value, at); }
expression_t id(const identifier_t& symbol) { return expression_t::makeIdentifier(symbol, at); }
type_t constant(const type_t& type) { return type_t::makePrefixed(type, TYPE_CONST, at); }

// An array declared with n elements: its size is the range 0 to n - 1.
type_t arrayOf(const type_t& element, int32_t n)
{
    // The upper bound stays the expression n - 1 rather than a folded number, yet VariableTexts
    // expects the declaration to show the count n again, as in int a[5].
    const expression_t upper = expression_t::makeBinary(MINUS, num(n), num(1), at, basic(TYPE_INT));
    return type_t::makeArray(element, type_t::makeRange(basic(TYPE_INT), num(0), upper, at), at);
}

class DocumentTextTest : public ::testing::Test {
protected:
    // A function of the global declarations whose body frame holds its parameters.
    function_rec_t& function(const std::string& name, const type_t& result, const std::vector<type_t>& parameterTypes,
                             const std::vector<std::string>& parameterNames)
    {
        // declareFunction sets this to the new record through its last argument.
        function_rec_t* record = nullptr;
        doc.declareFunction(doc.globalDeclarations(),
                            type_t::makeFunction(result, parameterTypes, parameterNames, at), name, record);
        // The body scope is a child of the global scope, so lookups from the body reach global
        // names.
        record->body = std::make_unique<BlockStatement>(doc.globalDeclarations().scope.makeChild());
        // Parameters go in first and in order, which parameter() relies on when it indexes the
        // frame.
        for (std::size_t i = 0; i < parameterNames.size(); ++i) {
            record->body->frame.declare(parameterNames[i], parameterTypes[i]);
        }
        return *record;
    }

    identifier_t parameter(const function_rec_t& f, uint32_t i) const { return f.body->frame.symbolAt(i); }

    type_t intType = basic(TYPE_INT);
    TimedAutomataSystem doc;
};

TEST_F(DocumentTextTest, FunctionText)
{
    function_rec_t& f = function("f", intType, {intType}, {"x"});
    // y is a local of the body frame, so it is written inside the braces ahead of the statements.
    const variable_rec_t& y = doc.addVariableToFunction(f, f.body->frame, intType, "y", {});
    f.body->push(new ReturnStatement(expression_t::makeBinary(PLUS, id(parameter(f, 0)), id(y.symbol), at, intType)));
    // Locals are indented with four spaces and statements with a tab.
    EXPECT_EQ(f.sourceText(), "int f(int x)\n{\n    int y;\n\treturn x + y;\n}");
}

TEST_F(DocumentTextTest, FunctionHeads)
{
    function_rec_t& none = function("tick", basic(TYPE_VOID), {}, {});
    EXPECT_EQ(none.sourceText(), "void tick()\n{\n}");

    const type_t small = type_t::makeRange(intType, num(0), num(3), at);
    function_rec_t& two = function("pick", small, {intType, basic(TYPE_BOOL)}, {"a", "b"});
    EXPECT_EQ(two.sourceText(), "int[0,3] pick(int a, bool b)\n{\n}");

    // A parameter without a name is left out, and the head keeps its parenthesis.
    function_rec_t& unnamed = function("odd", intType, {intType}, {""});
    EXPECT_EQ(unnamed.sourceText(), "int odd()\n{\n}");
}

TEST_F(DocumentTextTest, LocalsOfNestedBlocksAreWrittenAtTheTop)
{
    function_rec_t& f = function("count", basic(TYPE_VOID), {}, {});
    // n lives in the body frame and step in the loop's nested frame, yet both are added through f.
    const variable_rec_t& n = doc.addVariableToFunction(f, f.body->frame, intType, "n", num(0));
    auto* loopBody = new BlockStatement(f.body->frame.makeChild());
    const variable_rec_t& step = doc.addVariableToFunction(f, loopBody->frame, intType, "step", num(2));
    loopBody->push(new ExprStatement(
        expression_t::makeBinary(ASSIGN_PLUS, id(n.symbol), id(step.symbol), at, intType)));
    f.body->push(new WhileStatement(
        expression_t::makeBinary(LT, id(n.symbol), num(10), at, basic(TYPE_BOOL)), loopBody));
    // Both locals come out at the top, in the order they were added, and the loop body keeps only
    // its statement, one tab deeper.
    EXPECT_EQ(f.sourceText(),
              "void count()\n{\n    int n = 0;\n    int step = 2;\n\twhile(n < 10)\n\t{\n\t\tn += step;\n\t}\n}");
}

TEST_F(DocumentTextTest, VariableTexts)
{
    declarations_t& globals = doc.globalDeclarations();
    struct Case {
        const char* name;
        type_t type;
        expression_t initialiser;
        std::string expected;
    };
    // Each row holds a name, a type, an optional initialiser and the expected text; an empty
    // initialiser leaves out the " = " part. A range type is written before the name, an array
    // size after it.
    const std::vector<Case> cases = {
        {"x", intType, num(5), "int x = 5"},
        {"plain", intType, {}, "int plain"},
        {"small", type_t::makeRange(intType, num(0), num(3), at), {}, "int[0,3] small"},
        {"a", arrayOf(intType, 5), {}, "int a[5]"},
        {"ca", constant(arrayOf(intType, 5)), {}, "const int ca[5]"},
        {"N", constant(intType), num(4), "const int N = 4"},
        {"go", type_t::makePrefixed(basic(TYPE_CHANNEL), TYPE_URGENT, at), {}, "urgent chan go"},
        // An array type given by name has no bracket to put the name before.
        {"named", type_t::makeLabel(arrayOf(intType, 2), "Pair", at), {}, "Pair named"},
    };
    for (const Case& row : cases) {
        const variable_rec_t& variable = doc.addVariable(globals, row.type, row.name, row.initialiser);
        EXPECT_EQ(variable.sourceText(), row.expected) << row.name;
    }
}

TEST_F(DocumentTextTest, SectionsOfADeclarationBlock)
{
    declarations_t& globals = doc.globalDeclarations();
    // Only the document's clock so far: the first variable, which the flag skips.
    EXPECT_EQ(globals.constantsText(), "// constants\n");
    EXPECT_EQ(globals.variablesText(true), "");
    EXPECT_EQ(globals.variablesText(false), "// variables\nclock t(0);\n");
    // Typedefs and functions write nothing at all when there are none, not even a header.
    EXPECT_EQ(globals.typedefsText(), "");
    EXPECT_EQ(globals.functionsText(), "");

    doc.addVariable(globals, constant(intType), "N", num(5));
    doc.addVariable(globals, intType, "x", num(1));
    // The typedefs go straight into the scope rather than through doc, and still show up in
    // typedefsText in declaration order.
    globals.scope.declare("T", type_t::makeTypedef("T", type_t::makeRange(intType, num(0), num(3), at), at));
    globals.scope.declare("U", type_t::makeTypedef("U", basic(TYPE_BOOL), at));
    function("f", basic(TYPE_VOID), {}, {});

    const std::string constants = "// constants\nconst int N = 5;\n";
    const std::string typedefs = "// type definitions\ntypedef int[0,3] T;\ntypedef bool U;\n";
    const std::string variables = "// variables\nint x = 1;\n";
    // Each function is followed by a blank line.
    const std::string functions = "// functions\nvoid f()\n{\n}\n\n";
    EXPECT_EQ(globals.constantsText(), constants);
    EXPECT_EQ(globals.typedefsText(), typedefs);
    EXPECT_EQ(globals.variablesText(true), variables);
    EXPECT_EQ(globals.variablesText(false), "// variables\nclock t(0);\nint x = 1;\n");
    EXPECT_EQ(globals.functionsText(), functions);
    // text(true) joins the four sections in this order, with one newline between each pair.
    EXPECT_EQ(globals.text(true), constants + "\n" + typedefs + "\n" + variables + "\n" + functions);

    const declarations_t empty;
    // An empty block gives only the three separating newlines.
    EXPECT_EQ(empty.text(false), "\n\n\n");
}

TEST_F(DocumentTextTest, AutomatonTexts)
{
    // Template parameters come from a plain root scope and are written in declaration order,
    // joined by ", "; with none the text is empty.
    scope_t parameters = scope_t::makeRoot();
    parameters.declare("id", type_t::makeRange(intType, num(0), num(2), at));
    parameters.declare("go", basic(TYPE_CHANNEL));
    template_rec_t& p = doc.declareTemplate("P", parameters, true, "", "");
    EXPECT_EQ(p.parameterText(), "int[0,2] id, chan go");
    EXPECT_EQ(doc.declareTemplate("Q", scope_t::makeRoot(), true, "", "").parameterText(), "");

    const variable_rec_t& x = doc.addVariable(p.declarations, basic(TYPE_CLOCK), "x", {});
    const expression_t invariant = expression_t::makeBinary(LE, id(x.symbol), num(5), at, basic(TYPE_INVARIANT));
    const location_rec_t& a = p.declareLocation("a", {}, {});
    const location_rec_t& b = p.declareLocation("b", invariant, {});
    // A location without an invariant still writes the comma.
    EXPECT_EQ(a.text(), "LOCATION (a, )");
    EXPECT_EQ(b.text(), "LOCATION (b, x <= 5)");

    // appendEdge returns the stored edge, so the guard, sync and assignment set on it afterwards
    // show in its text.
    edge_rec_t& edge = p.appendEdge(a.symbol, b.symbol, true, "");
    edge.guard = expression_t::makeBinary(GE, id(x.symbol), num(1), at, basic(TYPE_GUARD));
    // Direction 1 on the channel parameter is written as go!.
    edge.sync = expression_t::makeSync(id(parameters.symbolAt(1)), 1, at);
    edge.assignment = expression_t::makeBinary(ASSIGN, id(x.symbol), num(0), at, basic(TYPE_CLOCK));
    // The edge names its source and target by their own texts, then lists guard, sync and
    // assignment on a tab-indented line.
    EXPECT_EQ(edge.text(), "EDGE (LOCATION (a, ) LOCATION (b, x <= 5))\n\tx >= 1, go!, x = 0");

    const branchpoint_rec_t& branch = p.declareBranchpoint("choice");
    // A branchpoint source is written as BRANCHPOINT (choice), and an empty guard, sync and
    // assignment still leave both separators.
    EXPECT_EQ(p.appendEdge(branch.symbol, a.symbol, true, "").text(),
              "EDGE (BRANCHPOINT (choice) LOCATION (a, ))\n\t, , ");
}

TEST_F(DocumentTextTest, RegionAndPriorityTexts)
{
    const variable_rec_t& x = doc.addVariable(doc.globalDeclarations(), intType, "x", {});
    const variable_rec_t& a = doc.addVariable(doc.globalDeclarations(), basic(TYPE_CHANNEL), "a", {});
    const variable_rec_t& b = doc.addVariable(doc.globalDeclarations(), basic(TYPE_CHANNEL), "b", {});

    lsc_region_t region;
    region.make();
    region.message.number = 0;
    region.message.label = expression_t::makeSync(id(a.symbol), 1, at);
    region.condition.number = 0;
    region.condition.hot = true;
    region.condition.label = expression_t::makeBinary(GT, id(x.symbol), num(1), at, basic(TYPE_BOOL));
    region.update.number = 0;
    region.update.label = expression_t::makeBinary(ASSIGN, id(x.symbol), num(0), at, intType);
    // With number 0 each part is shown after its prefix, and a hot condition gets HOT.
    EXPECT_EQ(region.text(), "s(m:a! c: HOT x > 1 u:x = 0)");
    // A number of -1 drops the message and update parts, and a condition that is not hot loses
    // HOT.
    region.message.number = -1;
    region.update.number = -1;
    region.condition.hot = false;
    EXPECT_EQ(region.text(), "s(c:x > 1)");

    // openChanPriority starts a new priority line, and each extend call appends one expression
    // after the given separator.
    doc.openChanPriority(id(a.symbol));
    doc.extendChanPriority(',', id(b.symbol));
    doc.extendChanPriority('<', id(x.symbol));
    // An empty head expression is written as default.
    doc.openChanPriority({});
    doc.extendChanPriority('<', id(a.symbol));
    const std::list<chan_priority_rec_t>& priorities = doc.chanPriorityListConst();
    EXPECT_EQ(priorities.front().text(), "chan priority a, b < x");
    EXPECT_EQ(priorities.back().text(), "chan priority default < a");
}

} // namespace
