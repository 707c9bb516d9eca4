/*
 * Tests how ScalarsetInfoBuilder collects data per scalarset type. Variables added outside any
 * scope go to a record's values. Variables, clocks and locations added between pushElement(v) and
 * popElement go to element v of every open scalarset scope. The fixture drives the builder by hand
 * in the nesting order enterScope, pushElement, add calls, popElement, leaveScope, then reads the
 * records from getScalarsets. The last two tests compile whole models and inspect the records the
 * compiler built. Records compare raw Variable pointers, while the fixture's ObjectRef vector
 * holds the variables for the length of each test.
 */
#include "CompiledSystem.h"
#include "SymbolTestModel.h"

#include "compiler/ScalarsetInfoBuilder.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Mavo;
using namespace testmodel;

namespace {

// Makes a scalarset type: a range from 0 to size - 1 over the scalar basic type, wrapped in a
// label carrying the name. For example, size 3 gives the range 0..2. Each call builds new type
// objects, so two calls with one name test matching by name rather than by identity.
type_t scalarset(const std::string& name, int32_t size)
{
    const type_t range = type_t::makeRange(type_t::makeBasic(TYPE_SCALAR), num(0), num(size - 1), at);
    return type_t::makeLabel(range, name, at);
}

class ScalarsetInfoBuilderTest : public ::testing::Test {
protected:
    // Creates a fresh meta variable, stores it in the fixture's vector so it outlives the call,
    // and returns the raw pointer that the builder records.
    Variable* variable(const std::string& name)
    {
        variables.emplace_back(new SystemMetaVariable(0, 0, 10, name));
        return variables.back().get();
    }

    FakeCompiler compiler;
    // Declared after compiler, so members are built in that order and the builder gets the address
    // of an already constructed FakeCompiler.
    ScalarsetInfoBuilder builder{&compiler};
    std::vector<base::ObjectRef<Variable>> variables;
};

// Trace for v = 2: cell2, clock 3 and location 20 all land in elements[2], while owner, added
// before any scope, is the record's only value.
TEST_F(ScalarsetInfoBuilderTest, ElementsCollectWhatIsDeclaredForTheirValue)
{
    EXPECT_TRUE(builder.isEmpty());
    const type_t id = scalarset("Id", 3);
    Variable* owner = variable("owner");
    // A reference to the scalarset still counts as the scalarset, so this creates the record that
    // the scope entered next then reuses.
    builder.addVariable(refOf(id), owner);
    std::vector<Variable*> cells;
    builder.enterScope(id);
    for (int64_t v = 0; v < 3; ++v) {
        builder.pushElement(v);
        cells.push_back(variable("cell" + std::to_string(v)));
        builder.addVariable(intType(), cells.back());
        builder.addClock(static_cast<int32_t>(v + 1));
        builder.addLocation(static_cast<int32_t>(v * 10));
        builder.popElement();
    }
    builder.leaveScope();
    ASSERT_FALSE(builder.isEmpty());
    ASSERT_EQ(builder.getScalarsets().size(), 1u);
    const ScalarsetRecord& record = builder.getScalarsets().front();
    EXPECT_EQ(record.size, 3u);
    EXPECT_EQ(record.values, std::vector<Variable*>{owner});
    ASSERT_EQ(record.elements.size(), 3u);
    for (size_t v = 0; v < 3; ++v) {
        EXPECT_EQ(record.elements[v].id, static_cast<int64_t>(v));
        EXPECT_EQ(record.elements[v].variables, std::vector<Variable*>{cells[v]});
        EXPECT_EQ(record.elements[v].clocks, std::vector<int32_t>{static_cast<int32_t>(v + 1)});
        EXPECT_EQ(record.elements[v].locations, std::vector<int32_t>{static_cast<int32_t>(v * 10)});
    }
}

// Each addClock goes to the element pushed for every open scalarset scope. The ordinary range
// scope between them adds nothing. For a = 1, b = 0, clock 10 goes to Outer element 1 and to Inner
// element 1 - 0 = 1.
TEST_F(ScalarsetInfoBuilderTest, NestedScopesCollectIntoEveryOpenScalarset)
{
    const type_t outer = scalarset("Outer", 2);
    const type_t inner = scalarset("Inner", 2);
    builder.enterScope(outer);
    for (int64_t a = 0; a < 2; ++a) {
        builder.pushElement(a);
        builder.enterScope(ranged(0, 1)); // an ordinary index records nothing of its own
        for (int64_t b = 0; b < 2; ++b) {
            builder.pushElement(b);
            builder.enterScope(inner);
            builder.pushElement(1 - b);
            builder.addClock(static_cast<int32_t>(10 * a + b));
            builder.popElement();
            builder.leaveScope();
            builder.popElement();
        }
        builder.leaveScope();
        builder.popElement();
    }
    builder.leaveScope();
    // Outer is entered first, so its record comes first; the ordinary range gives no record,
    // leaving exactly two.
    ASSERT_EQ(builder.getScalarsets().size(), 2u);
    const ScalarsetRecord& first = builder.getScalarsets().front();
    const ScalarsetRecord& second = builder.getScalarsets().back();
    EXPECT_EQ(first.elements[0].clocks, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(first.elements[1].clocks, (std::vector<int32_t>{10, 11}));
    // Inner value 1 - b: b = 0 went to element 1.
    EXPECT_EQ(second.elements[1].clocks, (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(second.elements[0].clocks, (std::vector<int32_t>{1, 11}));
}

// Equality is by label name, looking through reference, const and meta wrappers on either side,
// even nested ones. It does not look through other prefixes such as urgent, and it never matches a
// type that is not a scalarset.
TEST_F(ScalarsetInfoBuilderTest, ScalarsetsAreTheSameByName)
{
    const type_t a = scalarset("Id", 3);
    EXPECT_TRUE(ScalarsetInfoBuilder::sameScalarsetType(a, scalarset("Id", 3)));
    EXPECT_TRUE(ScalarsetInfoBuilder::sameScalarsetType(refOf(a), constOf(scalarset("Id", 3))));
    // Wrappers nest, on either side.
    const type_t meta = type_t::makePrefixed(constOf(scalarset("Id", 3)), TYPE_META, at);
    EXPECT_TRUE(ScalarsetInfoBuilder::sameScalarsetType(refOf(meta), a));
    EXPECT_TRUE(ScalarsetInfoBuilder::sameScalarsetType(a, refOf(meta)));
    EXPECT_FALSE(ScalarsetInfoBuilder::sameScalarsetType(meta, refOf(scalarset("Other", 3))));
    // Other prefixes are not looked through.
    EXPECT_FALSE(ScalarsetInfoBuilder::sameScalarsetType(type_t::makePrefixed(a, TYPE_URGENT, at), a));
    EXPECT_FALSE(ScalarsetInfoBuilder::sameScalarsetType(a, scalarset("Other", 3)));
    EXPECT_FALSE(ScalarsetInfoBuilder::sameScalarsetType(a, intType()));
    // One record per scalarset, however often it is met.
    builder.addVariable(a, variable("p"));
    builder.addVariable(scalarset("Id", 3), variable("q"));
    ASSERT_EQ(builder.getScalarsets().size(), 1u);
    EXPECT_EQ(builder.getScalarsets().front().values.size(), 2u);
}

// A scope over a plain range is no scalarset, so a variable added inside it leaves the builder
// empty.
TEST_F(ScalarsetInfoBuilderTest, OrdinaryScopesRecordNoScalarset)
{
    builder.enterScope(ranged(0, 3));
    builder.pushElement(2);
    builder.addVariable(intType(), variable("x"));
    builder.popElement();
    builder.leaveScope();
    EXPECT_TRUE(builder.isEmpty());
}

// Element 1 is never pushed, yet the printout still lists it with empty sets. Items inside braces
// are separated by commas with no spaces.
TEST_F(ScalarsetInfoBuilderTest, PrintsTheInformationOnStandardError)
{
    const type_t id = scalarset("Id", 2);
    builder.addVariable(id, variable("owner"));
    builder.enterScope(id);
    builder.pushElement(0);
    builder.addLocation(0);
    builder.addLocation(3);
    builder.addVariable(intType(), variable("a"));
    builder.addVariable(intType(), variable("b"));
    builder.addClock(1);
    builder.popElement();
    builder.leaveScope();
    ::testing::internal::CaptureStderr();
    builder.printScalarsetInfo();
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "*** Compiled Scalarset Info ***\n"
                    "Number of scalarsets = 1\n"
                    "0:\tsize =     2\n"
                    "  \ttype =     " + id.text() + "\n"
                    "  \tdata =     {owner}\n"
                    "  \telement data:\n"
                    "  \t\t0:  \tlocations: {0,3}\n"
                    "  \t\t\tvariables: {a,b}\n"
                    "  \t\t\tclocks:    {1}\n"
                    "  \t\t1:  \tlocations: {}\n"
                    "  \t\t\tvariables: {}\n"
                    "  \t\t\tclocks:    {}\n");
}

// The compiler's calls: a process parameter of scalarset type and, inside the
// process, arrays indexed by the scalarset and by an ordinary range.
TEST(ScalarsetInfoOfACompiledModel, CollectsFromAProcessParameterAndAnArrayIndex)
{
    // Id has size 3, so the single instantiation of P makes processes P(0) to P(2). Each instance
    // uses its parameter e to index the global clock array and w.
    CompiledSystem model(R"(
typedef scalar[3] Id;
clock c[Id];
Id owner;
process P(const Id e) {
    int w[Id];
    int u[2];
    clock y;
    state A, B { y <= 5 };
    init A;
    trans A -> B { guard c[e] >= 2; assign y = 0, owner = e, w[e] = 1; };
}
system P;
)");
    // The compiler reports scalarsets only when it saw a declaration of that type, unlike the
    // model at the end of this file.
    ASSERT_TRUE(model.compiler().hasScalarsets());
    const auto& records = model.compiler().getScalarsetInfo()->getScalarsets();
    ASSERT_EQ(records.size(), 1u);
    const ScalarsetRecord& record = records.front();
    EXPECT_EQ(record.size, 3u);
    auto names = [](const std::vector<Variable*>& variables) {
        std::vector<std::string> out;
        for (Variable* v : variables)
            out.push_back(v->getName());
        return out;
    };
    EXPECT_EQ(names(record.values), std::vector<std::string>{"owner"});
    const System& system = model.system();
    for (int32_t e = 0; e < 3; ++e) {
        const ScalarsetElement& element = record.elements[static_cast<size_t>(e)];
        const std::string self = "P(" + std::to_string(e) + ")";
        EXPECT_EQ(element.id, e);
        ASSERT_EQ(element.locations.size(), 1u);
        // An element's location entry is used as an index into system.processes, and it names the
        // instance whose parameter is e.
        EXPECT_EQ(system.processes[static_cast<size_t>(element.locations[0])]->name, self);
        // The global clock of the element and the process's own clock.
        ASSERT_EQ(element.clocks.size(), 2u);
        // Clock entries are indices that system.clockVariable resolves. The global c[e] comes
        // before the process's own clock y.
        EXPECT_EQ(system.clockVariable(static_cast<uint32_t>(element.clocks[0]))->getName(),
                  "c[" + std::to_string(e) + "]");
        EXPECT_EQ(system.clockVariable(static_cast<uint32_t>(element.clocks[1]))->getName(), self + ".y");
        // First the cells of every process's w indexed by the element (the inner
        // scope closes first), then everything of the element's own process, the
        // cells of both of its arrays.
        std::vector<std::string> expected;
        // For e = 1 the expected list is P(0).w[1], P(1).w[1], P(2).w[1], then P(1).w[0] to
        // P(1).w[2], then P(1).u[0] and P(1).u[1]: eight names.
        for (int32_t p = 0; p < 3; ++p)
            expected.push_back("P(" + std::to_string(p) + ").w[" + std::to_string(e) + "]");
        for (int32_t j = 0; j < 3; ++j)
            expected.push_back(self + ".w[" + std::to_string(j) + "]");
        for (int32_t j = 0; j < 2; ++j)
            expected.push_back(self + ".u[" + std::to_string(j) + "]");
        EXPECT_EQ(names(element.variables), expected) << e;
    }
}

// A ranged parameter and a plain int array are not scalarsets. hasScalarsets is false, yet
// getScalarsetInfo still returns an object, and that object is empty.
TEST(ScalarsetInfoOfACompiledModel, AModelWithoutScalarsetsHasNone)
{
    CompiledSystem model(R"(
int a[3];
process P(const int[0,1] i) { state A; init A; }
system P;
)");
    EXPECT_FALSE(model.compiler().hasScalarsets());
    EXPECT_TRUE(model.compiler().getScalarsetInfo()->isEmpty());
}

} // namespace
