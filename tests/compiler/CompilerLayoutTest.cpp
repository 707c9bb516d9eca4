/*
 * Checks how declarations are laid out as runtime variables by compiling whole models through
 * CompiledSystem and reading the system back. Layout cases compare whole lines of the printed
 * variable listing, and they also check the hasClocks flag. Other tests look at the channel table,
 * clock flags, reference parameters, errors raised during compileSystem, and the lists where a
 * spawned dynamic instance files its variables. ChannelTable is reached through static members, so
 * its content comes from the most recent compilation.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "CompiledSystem.h"
#include "compiler/CompileError.h"
#include "model/Template.h"
#include "runtime/ConcreteState.h"
#include "runtime/Process.h"
#include "runtime/Variable.h"

namespace {

const char* const oneProcess = "\nprocess P() { state A; init A; }\nsystem P;\n";

// The leading newline lets every line, the first one included, be found as newline, line, newline.
std::string variableLines(const System& system)
{
    std::ostringstream out;
    out << "\n";
    system.printAllVariables(out);
    return out.str();
}

// One parameterised case: the declarations placed before a single process, the listing lines that
// must appear, and the expected hasClocks flag.
struct LayoutCase {
    const char* declarations;
    std::vector<const char*> lines; // each a whole line of the variable listing
    bool hasClocks;
};

class LayoutRules : public ::testing::TestWithParam<LayoutCase> {};

} // namespace

// Index 0 is the reference clock; the process's own constant and location follow the globals.
TEST_P(LayoutRules, EachDeclarationKindBecomesItsRuntimeVariables)
{
    const LayoutCase& c = GetParam();
    CompiledSystem model(std::string(c.declarations) + oneProcess);
    const std::string listing = variableLines(model.system());
    for (const char* line : c.lines) {
        EXPECT_NE(listing.find(std::string("\n") + line + "\n"), std::string::npos)
            << "missing line " << line << " in\n"
            << listing;
    }
    EXPECT_EQ(model.system().hasClocks, c.hasClocks) << listing;
}

// An empty model still lists index 0 as the reference clock. The first declared variable takes
// index 1, and an int without a range gets the range -32768 to 32767.
INSTANTIATE_TEST_SUITE_P(
    Declarations, LayoutRules,
    ::testing::Values(
        LayoutCase{"", {"0:clock:0:t(0)"}, false},
        LayoutCase{"clock x;", {"1:clock:1:x"}, true},
        LayoutCase{"int[0,3] n = 2;", {"1:var:0:3:2:0:n"}, true},
        LayoutCase{"int n;", {"1:var:-32768:32767:0:0:n"}, true},
        LayoutCase{"const int k = 4; int[0,k] n = k;", {"1:const:4", "2:var:0:4:4:0:n"}, true},
        LayoutCase{"bool b = true;", {"1:var:0:1:1:0:b"}, true},
        LayoutCase{"meta bool m = true;", {"1:var:0:1:1:0:m"}, true},
        LayoutCase{"meta int[0,5] m = 3;", {"1:sys_meta:0:5:m"}, false},
        LayoutCase{"double d = 1.5;", {"1:fpvar:1.5:0:d"}, true},
        LayoutCase{"const double d = 2.5;", {"const:2.5"}, false},
        LayoutCase{"meta double d = 2.5;", {"1:sys_meta_fpvar:2.5:d"}, false},
        LayoutCase{"chan c[3];", {"1:const:1", "2:const:2", "3:const:3"}, false},
        LayoutCase{"const bool b[3] = {true, false, true};", {"1:const:1", "2:const:0", "3:const:1"}, false},
        LayoutCase{"bool b[40];", {"1:var:0:1:0:0:b[0]", "32:var:0:1:0:0:b[31]", "33:var:0:1:0:1:b[32]",
                                   "40:var:0:1:0:1:b[39]"},
                   true},
        // A boolean array counts as packed even when its elements are meta.
        LayoutCase{"meta bool m[2] = {true, false};", {"1:sys_meta:0:1:m[0]", "2:sys_meta:0:1:m[1]"}, true},
        LayoutCase{"struct { int[0,1] a; bool f; } s[2];",
                   {"1:var:0:1:0:0:s[0].a", "2:var:0:1:0:1:s[0].f", "3:var:0:1:0:2:s[1].a", "4:var:0:1:0:3:s[1].f"},
                   true},
        LayoutCase{"int f() { return 1; }", {}, false}));

TEST(Layout, ChannelArraysAreNumberedConsecutivelyUnderTheirElementNames)
{
    CompiledSystem model(std::string("chan a; urgent chan c[3];") + oneProcess);
    // Four entries cover one plain channel and three array elements: a is channel 1, and c[0] to
    // c[2] follow as 2 to 4.
    ASSERT_EQ(ChannelTable::channels.size(), 4u);
    for (int32_t i = 0; i < 3; ++i) {
        const ChannelRecord& record = ChannelTable::channel(i + 2);
        EXPECT_EQ(record.name, "c[" + std::to_string(i) + "]");
        // Every element of the urgent array is urgent, while the plain channel a is not.
        EXPECT_EQ(record.urgent, 1);
    }
    EXPECT_EQ(ChannelTable::channel(1).urgent, 0);
}

TEST(Layout, AHybridClockIsMarkedAndAClockWithAStartValueMakesGuardsFloating)
{
    // Only the clock declared hybrid is marked. Without a start value floatGuards stays false, and
    // a clock given 2.5 sets it.
    CompiledSystem plain(std::string("hybrid clock h; clock x;") + oneProcess);
    EXPECT_TRUE(plain.system().findVariable("h")->hybrid);
    EXPECT_FALSE(plain.system().findVariable("x")->hybrid);
    EXPECT_FALSE(plain.system().floatGuards);
    CompiledSystem started(std::string("clock x = 2.5;") + oneProcess);
    EXPECT_TRUE(started.system().floatGuards);
}

TEST(Layout, AReferenceParameterIsOneConstantHoldingItsReferentsIndex)
{
    CompiledSystem model(R"(
int[0,9] g = 3;
process P(int[0,9] &r, int[0,9] v) { state A; init A; }
Q = P(g, 4);
system Q;
)");
    System& system = model.system();
    const uint64_t g = system.findVariable("g")->globalIndex;
    // The process constant, then r, then v.
    const std::string listing = variableLines(system);
    const Variable* processConstant = system.variableAt(g + 1);
    ASSERT_NE(processConstant, nullptr);
    const Variable* reference = system.variableAt(g + 2);
    ASSERT_NE(reference, nullptr);
    // r's value is g's global index, not g's value 3.
    EXPECT_EQ(reference->getValue(nullptr), static_cast<int32_t>(g)) << listing;
    EXPECT_NE(system.findVariable("Q.v"), nullptr) << listing;
    // Each parameter keeps the text of its argument next to its name, in declaration order.
    EXPECT_EQ(system.processes[0]->parameterTexts,
              (std::vector<std::pair<std::string, std::string>>{{"g", "r"}, {"4", "v"}}));
}

namespace {

// One error case: the declarations, the expected message key, and the text at which the error's
// range must begin.
struct LayoutErrorCase {
    const char* declarations;
    const char* message;
    const char* at; // the text the error's range begins with
};

class LayoutErrors : public ::testing::TestWithParam<LayoutErrorCase> {};

} // namespace

TEST_P(LayoutErrors, AreCompileErrorsAtTheTypeOrTheInitialiser)
{
    const LayoutErrorCase& c = GetParam();
    const std::string text = std::string(c.declarations) + oneProcess;
    // The channel table is static, so it is cleared before this compilation done by hand.
    ChannelTable::clear();
    Mavo::TimedAutomataSystem document;
    // The model is only loaded here, so the CompileError from compileSystem can be caught below;
    // loadTextModel is expected to return 1.
    ASSERT_EQ(Mavo::loadTextModel(text.c_str(), document, true), 1);
    base::ObjectRef<Compiler> compiler(new Compiler(&document));
    try {
        compiler->compileSystem();
        FAIL() << "no error";
    } catch (const CompileError& e) {
        EXPECT_STREQ(e.what(), c.message);
        // The document turns the position into a place in the text.
        document.recordError({e.start, e.end}, e.what(), "");
        const Mavo::diag_entry_t& entry = document.errorList().back();
        // The entry's start position, adjusted by its line position and offset, gives a character
        // index into text. The text at that index must begin with the expected words, such as 11
        // for the initialiser out of range.
        EXPECT_EQ(text.substr(static_cast<size_t>(entry.startPos - entry.start.position + entry.start.offset),
                              std::string(c.at).size()),
                  c.at);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, LayoutErrors,
    ::testing::Values(LayoutErrorCase{"int[0,10] n = 11;", "$Initial_value_out_of_range", "11"},
                      // The type is checked before the value it would refuse.
                      LayoutErrorCase{"int[5,3] n = 11;", "$Upper_bound_must_be_larger_than_lower_bound", "int"}));

TEST(Layout, ADynamicTemplateFilesItsVariablesInTheProcessLists)
{
    CompiledSystem model(R"(
dynamic T(int a);
process T(int a) { clock y; int v; double d; bool f; bool p[3]; meta bool m[2]; state A; init A; }
process P() { clock z; int w; state S; init S; trans S -> S { assign spawn T(1); }; }
system P;
)");
    System& system = model.system();
    // The fixed process P keeps its clock z in its clock list, while its own-variable and
    // parameter lists stay empty.
    Process& fixed = *system.processes[0];
    EXPECT_EQ(fixed.clockVariables.size(), 1u);
    EXPECT_TRUE(fixed.ownVariables.empty());
    EXPECT_TRUE(fixed.parameterVariables.empty());

    std::unique_ptr<ConcreteState> state(system.createInitialConcreteState());
    // Spawning with index 0 and the argument list {2} adds one dynamic process, whose variables
    // are named with the prefix T(2).
    model.compiler().spawnDynamicInstance(0, {2}, state.get(), noSourceRange);
    ASSERT_EQ(system.dynamicProcesses.size(), 1u);
    Process& instance = *system.dynamicProcesses[0];
    auto names = [](const std::vector<Variable*>& list) {
        std::vector<std::string> result;
        for (const Variable* v : list) {
            result.push_back(v->getName());
        }
        return result;
    };
    EXPECT_EQ(names(instance.parameterVariables), std::vector<std::string>{"T(2).a"});
    // Integers, bools, array elements and meta elements go into ownVariables in declaration order,
    // while the double and the clock have lists of their own.
    EXPECT_EQ(names(instance.ownVariables),
              (std::vector<std::string>{"T(2).v", "T(2).f", "T(2).p[0]", "T(2).p[1]", "T(2).p[2]", "T(2).m[0]",
                                        "T(2).m[1]"}));
    EXPECT_EQ(names(instance.doubleVariables), std::vector<std::string>{"T(2).d"});
    ASSERT_EQ(instance.clockVariables.size(), 1u);
    EXPECT_EQ(instance.clockVariables[0]->getName(), "T(2).y");
    // The meta array lies where its entry says, among the instance's variables.
    const Variable* first = instance.ownVariables[5];
    // ownVariables[5], the sixth entry, is m[0], and as an instance cell it lies at or above
    // System::dynamicIndexBase.
    EXPECT_GE(first->globalIndex, System::dynamicIndexBase);
    ASSERT_NE(instance.symbolEntry, nullptr);
    const Symbol* entry = nullptr;
    for (const Symbol* child = instance.symbolEntry->firstChild.get(); child; child = child->nextSibling.get()) {
        if (child->name == "m") {
            entry = child;
        }
    }
    ASSERT_NE(entry, nullptr);
    // The template's symbol entry for m, offset into this instance, points at m[0], and its size
    // covers both elements.
    EXPECT_EQ(entry->absoluteOffset(), first->globalIndex);
    EXPECT_EQ(entry->size, 2u);
}
