// The translator over compiled models: process names as the compilation writes them,
// and template copies whose functions compute what the originals compute.

#include "ScenarioTestSupport.h"

#include "compiler/Compiler.h"
#include "model/NodeKind.h"
#include "runtime/ChannelTable.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/Variable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Mavo;
using namespace scenario_test;

namespace {

// ChannelTable is a static table, so it is cleared before every compilation; otherwise channels
// registered by an earlier compile in the same test binary would carry over into this one.
base::ObjectRef<System> compile(Compiler& compiler)
{
    ChannelTable::clear();
    return compiler.compileSystem();
}

// Breaks the cycle of progress-measure code, Program and System on the way out.
struct CompiledRuntime {
    // The Compiler is built over the document and the system is compiled at once, so the document
    // must outlive this object and reflect whatever state the test wants compiled at this point.
    explicit CompiledRuntime(TimedAutomataSystem& document) : compiler(new Compiler(&document))
    {
        system = compile(*compiler);
    }
    ~CompiledRuntime()
    {
        // The reference is checked first because compileSystem may leave it empty, and only a live
        // System has progress measures to drop.
        if (system) {
            system->progressMeasures.clear();
        }
    }
    base::ObjectRef<Compiler> compiler;
    base::ObjectRef<System> system;
};

// Lists the static processes in runtime index order, so tests can see both which instances exist
// and the order the compilation put them in.
std::vector<std::string> runtimeNames(System& system)
{
    std::vector<std::string> names;
    for (uint64_t i = 0; i < system.staticProcessCount(); ++i) {
        names.push_back(system.processAt(i)->name);
    }
    return names;
}

TEST(ScenarioCompiledModel, ProcessSetMembersBecomeInstancesOfTheirValues)
{
    // P's two constant parameters have single-value ranges, so the chart line "P(1,-2)" picks one
    // concrete instance whose edge copies a and b into the global array seen.
    ScenarioModel model(nta("int[-5,5] seen[2];",
                            automaton("P", "const int[1,1] a, const int[-2,-2] b", "", {"A", "B"},
                                      {{"A", "B", label("assignment", "seen[0] = a, seen[1] = b")}}) +
                                automaton("Q", "", "", {"A"}, {}) +
                                chart("S", "", "", {{"i1", "P(1,-2)"}, {"i2", "Q"}}, ""),
                            "system P, Q;"));
    CompiledRuntime before(model.document);
    // The compiled name prints -2 as an unsigned 32-bit number: 2^32 - 2 = 4294967294.
    EXPECT_EQ(runtimeNames(*before.system), (std::vector<std::string>{"P(1,4294967294)", "Q"}));
    Translator translator(model.document, *before.compiler, before.system.get(), model.instance("S"));
    // After prepare, the chart line no longer names the set member "P(1,-2)" but a new process
    // whose name drops the parentheses and joins the values with an underscore; Q now comes first
    // in the process list.
    translator.prepare();
    EXPECT_EQ(processNames(model.document), (std::vector<std::string>{"Q", "P1_4294967294"}));
    EXPECT_EQ(model.templateNamed("S").instanceLines.front().symbol.name(), "P1_4294967294");

    // The composed document compiles, and the new instance carries the values.
    CompiledRuntime after(model.document);
    EXPECT_EQ(runtimeNames(*after.system), (std::vector<std::string>{"Q", "P1_4294967294"}));
    // Evaluating the new process's only update in the initial state shows that a and b were bound
    // to 1 and -2 and not left free.
    std::unique_ptr<ConcreteState> state(after.system->createInitialConcreteState());
    Process* member = after.system->findProcess("P1_4294967294");
    ASSERT_NE(member, nullptr);
    ASSERT_EQ(member->edges.size(), 1u);
    member->edges[0]->update->evaluate(state.get());
    EXPECT_EQ(after.system->findVariable("seen[0]")->getValue(state.get()), 1);
    EXPECT_EQ(after.system->findVariable("seen[1]")->getValue(state.get()), -2);
}

TEST(ScenarioCompiledModel, ChartLineBoundToANegativeValueNamesItsProcess)
{
    // The chart parameter k is bound to -1 by S1 = S(-1), so the line "P(k)" only gets a value
    // once the instance's arguments are applied.
    ScenarioModel model(nta("", automaton("P", "const int[-2,0] id", "", {"A"}, {}) +
                                    chart("S", "const int k", "", {{"i1", "P(k)"}}, ""),
                            "S1 = S(-1);\nsystem P;"));
    CompiledRuntime before(model.document);
    Translator translator(model.document, *before.compiler, before.system.get(), model.instance("S1"));
    // checkInstanceLines resolves the line without throwing, and the stored name shows -1 as 2^32
    // - 1 = 4294967295.
    EXPECT_NO_THROW(translator.checkInstanceLines());
    EXPECT_EQ(model.templateNamed("S").instanceLines.front().symbol.name(), "P(4294967295)");
}

// One function per form whose printed text would not read back with the same meaning;
// the edge of each process writes the results into its row of res.
const char* const functionForms = R"(
typedef struct { int p; bool q; } pair_t;
void bump(int &r) { r = r + 1; }
int byReference(int v) { int t = v; bump(t); bump(t); return t; }
int sumOf(int a[3]) { return a[0] + a[1] * 10 + a[2] * 100; }
int byArray() { int a[3] = {1, 2, 3}; return sumOf(a); }
int boundedArray() { int[0,9] b[2] = {3, 4}; b[1] = b[1] + 1; return b[0] * 10 + b[1]; }
int record(pair_t s) { return s.q ? s.p : -s.p; }
int byRecord() { pair_t s = {5, false}; return record(s); }
int nested() { int m[3][4]; m[2][3] = 7; m[0][1] = 2; return m[2][3] * 10 + m[0][1]; }
int blockLocals() {
    int s = 0;
    for (i : int[0,2]) { int t = 1; s = s + t; t = 5; }
    return s;
}
int inPlaceRange() { int s = 0; for (i : int[1,3]) { s = s * 10 + i; } return s; }
int withLocalBlock() {
    int s = 0;
    if (s == 0) { int t = 4; s = t; } else { int t = 6; s = t; }
    return s;
}
)";

TEST(ScenarioCompiledModel, CopiedFunctionsComputeWhatTheOriginalsCompute)
{
    // Each call is paired with the value it must yield, for example byReference(3) bumps 3 twice
    // to 5, byArray gives 1 + 2*10 + 3*100 = 321, boundedArray 3*10 + (4+1) = 35, byRecord -5
    // since q is false, nested 7*10 + 2 = 72, blockLocals adds a fresh t = 1 three times to get 3,
    // and inPlaceRange builds 1, 12, 123.
    const std::vector<std::pair<std::string, int32_t>> forms = {
        {"byReference(3)", 5}, {"byArray()", 321}, {"boundedArray()", 35}, {"byRecord()", -5},
        {"nested()", 72},      {"blockLocals()", 3}, {"inPlaceRange()", 123}, {"withLocalBlock()", 4},
    };
    std::string update;
    // Builds a single assignment label such as "res[id][0] = byReference(3), res[id][1] =
    // byArray()", so one edge writes every result into the row selected by id.
    for (std::size_t k = 0; k < forms.size(); ++k) {
        update += (k == 0 ? "" : ", ") + std::string("res[id][") + std::to_string(k) + "] = " + forms[k].first;
    }
    std::string escaped;
    // The declarations go into XML text, so "&" (from the reference parameter) and "<" are escaped
    // before being embedded.
    for (const char c : std::string(functionForms)) {
        escaped += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
    }
    // res has rows 0 to 2, so the ids 1 and 2 index it directly and the two processes write into
    // different rows.
    ScenarioModel model(nta("int[-1000,1000] res[3][" + std::to_string(forms.size()) + "];",
                            automaton("T", "const int[1,2] id", escaped, {"A", "B"},
                                      {{"A", "B", label("assignment", update)}}) +
                                chart("S", "", "", {{"i1", "P1"}}, ""),
                            "P1 = T(1); P2 = T(2);\nsystem P1, P2;"));
    CompiledRuntime before(model.document);
    Translator translator(model.document, *before.compiler, before.system.get(), model.instance("S"));
    translator.prepare();
    // prepare gives the chart's process P1 its own template copy, named after the process; the
    // first process must now point at that copy, and it must carry as many functions as T.
    const template_rec_t& copy = model.templateNamed("P1Template");
    ASSERT_EQ(model.document.processList().front().templateRecord, &copy);
    ASSERT_EQ(copy.declarations.functions.size(), model.templateNamed("T").declarations.functions.size());

    CompiledRuntime after(model.document);
    std::unique_ptr<ConcreteState> state(after.system->createInitialConcreteState());
    // Both edges are evaluated in the same state: P1 runs the copied functions and writes row 1,
    // while P2 still uses T and writes row 2.
    for (const char* name : {"P1", "P2"}) {
        Process* process = after.system->findProcess(name);
        ASSERT_NE(process, nullptr) << name;
        ASSERT_EQ(process->edges.size(), 1u);
        process->edges[0]->update->evaluate(state.get());
    }
    for (std::size_t k = 0; k < forms.size(); ++k) {
        SCOPED_TRACE(forms[k].first);
        // Builds the column tail, for example "][3]", so the lookups read "res[2][3]" and
        // "res[1][3]".
        const std::string column = "][" + std::to_string(k) + "]";
        EXPECT_EQ(after.system->findVariable("res[2" + column)->getValue(state.get()), forms[k].second);
        EXPECT_EQ(after.system->findVariable("res[1" + column)->getValue(state.get()), forms[k].second);
    }
}

TEST(ScenarioCompiledModel, CopiedFunctionsCallTheCopiesOfTheirSiblings)
{
    ScenarioModel model(nta("", automaton("T", "const int[1,2] id", "int g() { return 1; } int f() { return g(); }",
                                          {"A"}, {}) +
                                    chart("S", "", "", {{"i1", "P1"}}, ""),
                            "P1 = T(1); P2 = T(2);\nsystem P1, P2;"));
    // No compiled system is passed here because only copyTemplate is exercised, not prepare.
    Translator translator(model.document, *model.compiler, nullptr, model.instance("S"));
    template_rec_t& source = model.templateNamed("T");
    const template_rec_t& copy = translator.copyTemplate(source, "P1");
    ASSERT_EQ(copy.declarations.functions.size(), 2u);
    const function_rec_t& g = copy.declarations.functions.front();
    const function_rec_t& f = copy.declarations.functions.back();
    // The copied g gets a new symbol, while f's body prints the same text as the original's.
    EXPECT_NE(g.symbol, source.declarations.functions.front().symbol);
    EXPECT_EQ(f.body->text(""), source.declarations.functions.back().body->text(""));
    // Same text is not enough: the call inside f's return must resolve to the copied g's symbol,
    // not to the original g.
    const auto* statement = dynamic_cast<const ReturnStatement*>(f.body->statements.front().get());
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(statement->value[0].symbol(), g.symbol);
}

TEST(ScenarioCompiledModel, CopiesKeepTheEdgesThroughBranchpoints)
{
    // The edge from A enters the branchpoint X, and two probability-weighted edges leave it for B
    // and C.
    ScenarioModel model(nta("int n;",
                            automaton("T", "const int[1,2] id", "", {"A", "B", "C"},
                                      {{"A", "X", label("assignment", "n = id")},
                                       {"X", "B", label("probability", "1")},
                                       {"X", "C", label("probability", "2")}},
                                      "<branchpoint id=\"T_X\"/>") +
                                chart("S", "", "", {{"i1", "P1"}}, ""),
                            "P1 = T(1); P2 = T(2);\nsystem P1, P2;"));
    CompiledRuntime before(model.document);
    Translator translator(model.document, *before.compiler, before.system.get(), model.instance("S"));
    translator.prepare();
    EXPECT_FALSE(model.document.anyErrors());
    const template_rec_t& copy = model.templateNamed("P1Template");
    // The copy's branchpoint edges must point at the copy's own branchpoint record, not at the one
    // in T.
    ASSERT_EQ(copy.branchpoints.size(), 1u);
    ASSERT_EQ(copy.edges.size(), 3u);
    EXPECT_EQ(copy.edges[0].targetBranchpoint, &copy.branchpoints.front());
    EXPECT_EQ(copy.edges[1].sourceBranchpoint, &copy.branchpoints.front());

    CompiledRuntime after(model.document);
    // After compilation the copy and the original T instance must end up with the same edge count,
    // two for each.
    EXPECT_EQ(after.system->findProcess("P1")->edges.size(), after.system->findProcess("P2")->edges.size());
    EXPECT_EQ(after.system->findProcess("P1")->edges.size(), 2u);
}

} // namespace
