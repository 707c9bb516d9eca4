/*
 * Tests what the compiler builds for processes from text models: locations with invariants and
 * flags, edges with their expressions, synchronisation texts and channel sets, branchpoint paths,
 * parameter and select expansion, and Gantt charts. Most tests compile through CompiledSystem.
 * Tests that expect errors load a document by hand and run a Compiler on it. The helpers find an
 * edge by the names of its locations, read a byte-code snippet's start address, and render an
 * edge's template-edge references with their select values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "CompiledSystem.h"
#include "compiler/CompileError.h"
#include "compiler/ProgramExpression.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/Variable.h"

namespace {

Edge* edgeBetween(Process& process, const std::string& source, const std::string& target, size_t skip = 0)
{
    for (const EdgeRef& edge : process.edges) {
        // skip counts down only on edges that match both names, so skip = n returns the (n+1)-th
        // match.
        if (edge->source->name == source && edge->target->name == target && skip-- == 0) {
            return edge.get();
        }
    }
    // ADD_FAILURE instead of FAIL lets the caller go on and check the returned null itself.
    ADD_FAILURE() << "no edge " << source << " -> " << target;
    return nullptr;
}

uint32_t startOf(const ExpressionRef& e)
{
    const auto* code = dynamic_cast<const ProgramExpression*>(e.get());
    EXPECT_NE(code, nullptr) << "not byte code";
    // Returns 0 for anything that is not byte code, after the expectation above has recorded a
    // failure.
    return code ? code->getStart() : 0;
}

std::vector<std::string> referencesOf(const Edge& edge)
{
    std::vector<std::string> result;
    for (const Edge::Reference& reference : edge.references) {
        // Renders as "templateEdge:" followed by each select value and a comma, for example
        // "2:4,".
        std::string text = std::to_string(reference.templateEdge) + ":";
        for (int32_t value : reference.selects) {
            text += std::to_string(value) + ",";
        }
        result.push_back(text);
    }
    return result;
}

// A has a clock invariant, B is urgent and C is committed. A -> B has guard, sync, assign and
// probability. B -> C and C -> A test double guards, and A -> A has an integer guard only.
const char* const automaton = R"(
clock x;
int[0,5] n;
double d;
chan c[3];
int[0,2] i;
process P() {
  state A { x <= 5 && n > 0 }, B, C;
  urgent B;
  commit C;
  init A;
  trans A -> B { guard n > 0 && x > 3; sync c[i]!; assign n = 1; probability n + 1; },
        B -> C { guard d < 1.5; },
        C -> A { guard x > d; sync c[1]?; },
        A -> A { guard n > 2; };
}
system P;
)";

} // namespace

TEST(Locations, InvariantsFlagsAndDefaults)
{
    CompiledSystem model(automaton);
    Process& p = *model.system().processes[0];
    Location& a = *p.locations[0];
    Location& b = *p.locations[1];
    Location& c = *p.locations[2];
    // Checked with find, since the stored text need only contain the invariant.
    EXPECT_NE(a.invariantText.find("x <= 5 && n > 0"), std::string::npos) << a.invariantText;
    EXPECT_FALSE(a.invariant->trivial);
    // A location without an invariant has empty text but still has an invariant expression, which
    // evaluates to 1. Its cost rate is 0 and it has no exp rate.
    EXPECT_EQ(b.invariantText, "");
    ASSERT_TRUE(b.invariant);
    EXPECT_EQ(b.invariant->evaluate(nullptr), 1);
    ASSERT_TRUE(b.costRate);
    EXPECT_EQ(b.costRate->evaluate(nullptr), 0);
    EXPECT_FALSE(b.expRate);
    EXPECT_TRUE(b.urgent);
    EXPECT_FALSE(b.committed);
    EXPECT_TRUE(c.committed);
    EXPECT_FALSE(a.urgent || a.committed);
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.processIndex, 0);
    EXPECT_EQ(c.localIndex, 2);
}

TEST(Edges, ExpressionsLieInTheProgramInTheOrderProbabilityGuardUpdateSync)
{
    CompiledSystem model(automaton);
    Process& p = *model.system().processes[0];
    Edge* e = edgeBetween(p, "A", "B");
    ASSERT_NE(e, nullptr);
    // The start addresses must rise in this order: probability, guard, update, sync.
    const uint32_t probability = startOf(e->probability);
    const uint32_t guard = startOf(e->integerGuard);
    const uint32_t update = startOf(e->update);
    const uint32_t sync = startOf(e->sync);
    EXPECT_LT(probability, guard);
    EXPECT_LT(guard, update);
    EXPECT_LT(update, sync);
    EXPECT_EQ(e->guardText, "n > 0 && x > 3");
    EXPECT_EQ(e->updateText, "n := 1");
    EXPECT_EQ(e->probabilityText, "n + 1");
    EXPECT_EQ(e->syncText, "c[i]!");
    // With i ranging over int[0,2], the sync c[i]! lists three channel ids.
    EXPECT_EQ(e->channels, (std::set<int32_t>{1, 2, 3}));
    // The clock part alone is the guard; the integer part is not in it.
    EXPECT_FALSE(e->guard->trivial);
    Edge* plain = edgeBetween(p, "A", "A");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->guard->trivial);
    EXPECT_EQ(plain->guard->evaluate(nullptr), 1);
    // An edge with no sync has the text "tau" and an empty channel set.
    EXPECT_EQ(plain->syncText, "tau");
    EXPECT_TRUE(plain->channels.empty());
}

TEST(Edges, FloatingPointGuardsServeAsBothGuardsAndMarkTheirSource)
{
    CompiledSystem model(automaton);
    System& system = model.system();
    Process& p = *system.processes[0];
    // The model has guards on the double d, so the system is flagged as having floating-point
    // guards.
    EXPECT_TRUE(system.floatGuards);
    Edge* noClock = edgeBetween(p, "B", "C");
    Edge* withClock = edgeBetween(p, "C", "A");
    ASSERT_TRUE(noClock && withClock);
    // B -> C has no clock, so its guard is the integer guard object itself. C -> A compares a
    // clock with a double and is marked as a floating clock guard.
    EXPECT_EQ(noClock->guard.get(), noClock->integerGuard.get());
    EXPECT_FALSE(noClock->guard->floatingClockGuard);
    EXPECT_TRUE(withClock->guard->floatingClockGuard);
    // Only the source locations of those two edges, B and C, get fpGuard.
    EXPECT_TRUE(p.locations[1]->fpGuard);
    EXPECT_TRUE(p.locations[2]->fpGuard);
    EXPECT_FALSE(p.locations[0]->fpGuard);
    EXPECT_EQ(withClock->channels, (std::set<int32_t>{-2}));
}

namespace {

// L -> b selects s from {0,1}. From b, one path goes to M and a select over t in {3,4} goes to N.
// M -> e leads into a branchpoint with no way out.
const char* const branching = R"(
int u1, u2, u3;
broadcast chan a;
process P() {
  state L, M, N;
  branchpoint b, e;
  init L;
  trans L -> b { select s : int[0,1]; sync a!; assign u1 = s; },
        b -> M { assign u2 = 1; probability 2; },
        b -> N { select t : int[3,4]; assign u3 = t; },
        M -> e { };
}
system P;
)";

} // namespace

TEST(Branchpoints, EachPathThroughABranchpointIsOneEdgeOfItsGroup)
{
    CompiledSystem model(branching);
    Process& p = *model.system().processes[0];
    // Two selections in, then one way to M and two to N; the edge into e leads nowhere.
    ASSERT_EQ(p.edges.size(), 6u);
    Edge* toM = edgeBetween(p, "L", "M");
    ASSERT_NE(toM, nullptr);
    EXPECT_EQ(toM->branchGroup, 1);
    EXPECT_EQ(toM->syncText, "a!");
    // The update of the edge into b, with s = 0, comes before the update of the branch.
    EXPECT_EQ(toM->updateText, "u1 := 0, u2 := 1");
    EXPECT_EQ(toM->probabilityText, "2");
    // The branch's template edge 1 is listed first, then the edge into b, template edge 0, with s
    // = 0.
    EXPECT_EQ(referencesOf(*toM), (std::vector<std::string>{"1:", "0:0,"}));
    // The fourth L -> N edge has t = 4 on template edge 2 and s = 1 on template edge 0.
    Edge* toN = edgeBetween(p, "L", "N", 3);
    ASSERT_NE(toN, nullptr);
    EXPECT_EQ(referencesOf(*toN), (std::vector<std::string>{"2:4,", "0:1,"}));
    for (const EdgeRef& edge : p.edges) {
        EXPECT_EQ(edge->branchGroup, 1);
    }
    EXPECT_TRUE(model.document().errorList().empty());
}

TEST(Branchpoints, SynchronisationsLeavingABranchpointAreRecordedAsErrors)
{
    // Empties the global channel table before the document is loaded by hand.
    ChannelTable::clear();
    Mavo::TimedAutomataSystem document;
    ASSERT_EQ(Mavo::loadTextModel(R"(
chan a, c;
process P() {
  state L, M;
  branchpoint b;
  init L;
  trans L -> b { sync a!; }, b -> M { sync c?; };
}
process Q() { state S; init S; trans S -> S { sync a?; }, S -> S { sync c!; }; }
system P, Q;
)",
                                  document, true),
              1);
    ASSERT_TRUE(document.errorList().empty());
    base::ObjectRef<Compiler> compiler(new Compiler(&document));
    // compileSystem does not throw here. Both faults are added to the document's error list
    // instead.
    base::ObjectRef<System> system = compiler->compileSystem();
    std::vector<std::string> messages;
    for (const auto& error : document.errorList()) {
        messages.push_back(error.message);
    }
    // One error for the send a! into the branchpoint, one for the receive c? out of it, in that
    // order.
    EXPECT_EQ(messages, (std::vector<std::string>{"$Branch_out_synchronization_is_not_allowed",
                                                  "$Receiving_synchronization_is_not_allowed"}));
    // Compilation went on: the incoming synchronisation stays.
    Edge* edge = edgeBetween(*system->processes[0], "L", "M");
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->syncText, "a!");
}

TEST(Processes, OpenParametersExpandInValueOrderWithSharedPriority)
{
    CompiledSystem model(R"(
int[0,3] s;
process P(const int[0,1] a, const int[0,2] b) {
  state A;
  init A;
  trans A -> A { select k : int[0,2]; guard k != a; assign s = k; };
}
process R(const int[-1,0] v) { state A; init A; }
system R < P;
)");
    System& system = model.system();
    std::vector<std::string> names;
    for (Process* process : system.processes) {
        names.push_back(process->name);
    }
    // The last parameter turns fastest. The name prints v = -1 as 4294967295, while parameterTexts
    // keeps "-1".
    EXPECT_EQ(names, (std::vector<std::string>{"R(4294967295)", "R(0)", "P(0,0)", "P(0,1)", "P(0,2)", "P(1,0)",
                                               "P(1,1)", "P(1,2)"}));
    EXPECT_EQ(system.processes[0]->parameterTexts,
              (std::vector<std::pair<std::string, std::string>>{{"-1", "v"}}));
    EXPECT_EQ(system.processes[5]->parameterTexts,
              (std::vector<std::pair<std::string, std::string>>{{"1", "a"}, {"0", "b"}}));
    // "R < P" gives every R instance a lower priority than all P instances, and the P instances
    // share one priority.
    const int32_t low = system.processes[0]->priority;
    const int32_t high = system.processes[2]->priority;
    EXPECT_LT(low, high);
    for (size_t i = 2; i < system.processes.size(); ++i) {
        EXPECT_EQ(system.processes[i]->priority, high);
    }
    // The select expansion: one edge per value, each naming its value.
    Process& p10 = *system.processes[5];
    ASSERT_EQ(p10.edges.size(), 3u);
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(referencesOf(*p10.edges[static_cast<size_t>(k)]),
                  std::vector<std::string>{"0:" + std::to_string(k) + ","});
        // Edges outside any branchpoint are in branch group 0.
        EXPECT_EQ(p10.edges[static_cast<size_t>(k)]->branchGroup, 0);
    }
    std::unique_ptr<ConcreteState> state(system.createInitialConcreteState());
    EXPECT_FALSE(p10.edges[1]->checkIntegerGuard(state.get())); // k == a == 1
    EXPECT_TRUE(p10.edges[2]->checkIntegerGuard(state.get()));
}

TEST(Processes, AnEmptyParameterRangeIsACompileError)
{
    // Empties the global channel table before the document is loaded by hand.
    ChannelTable::clear();
    Mavo::TimedAutomataSystem document;
    ASSERT_EQ(Mavo::loadTextModel("const int N = 0;\nprocess P(const int[1,N] v) { state A; init A; }\nsystem P;\n",
                                  document, true),
              1);
    base::ObjectRef<Compiler> compiler(new Compiler(&document));
    try {
        compiler->compileSystem();
        FAIL() << "no error";
    } catch (const CompileError& e) {
        // The range int[1,N] with N = 0 is empty, so compileSystem throws instead of creating no
        // processes.
        EXPECT_STREQ(e.what(), "$Upper_bound_must_be_larger_than_lower_bound");
    }
}

TEST(GanttCharts, ParametersAndSelectsExpandInOrderWithTheMappingCompiledFirst)
{
    // G expands over g in {-1, 0} into two charts. The range of H, int[1,0], is empty, so H
    // produces no chart.
    CompiledSystem model(R"(
int[0,3] n;
process P() { state A; init A; }
system P;
gantt {
  F : n > 0 -> 1;
  G(g : int[-1,0]) : n == g -> n + g, for (j : int[0,1], k : int[0,2]) n == j + k -> j;
  H(h : int[1,0]) : n > h -> 3;
}
)");
    const auto& charts = model.system().ganttCharts;
    ASSERT_EQ(charts.size(), 3u);
    EXPECT_EQ(charts[0].name, "F");
    EXPECT_EQ(charts[1].name, "G(-1)");
    EXPECT_EQ(charts[2].name, "G(0)");
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(charts[static_cast<size_t>(i)].number, i);
    }
    // Row 0 is G's own mapping. The for clause adds 2 * 3 = 6 more rows, one per (j, k).
    ASSERT_EQ(charts[1].rows.size(), 7u);
    // The first select variable turns fastest: (0,0), (1,0), (0,1), ...
    std::vector<int32_t> mappings;
    for (size_t r = 1; r < 7; ++r) {
        mappings.push_back(charts[1].rows[r].second->evaluate(nullptr));
    }
    // Each row's value is j, so with j turning fastest the values alternate 0, 1.
    EXPECT_EQ(mappings, (std::vector<int32_t>{0, 1, 0, 1, 0, 1}));
    // A row's value snippet starts before its condition snippet, so the mapping is compiled first.
    EXPECT_LT(startOf(charts[1].rows[0].second), startOf(charts[1].rows[0].first));
    std::unique_ptr<ConcreteState> state(model.system().createInitialConcreteState());
    // The initial state has n = 0, so n == g holds for G(0) but not for G(-1).
    EXPECT_EQ(charts[2].rows[0].first->evaluate(state.get()), 1); // n == 0 with g = 0
    EXPECT_EQ(charts[1].rows[0].first->evaluate(state.get()), 0); // n == -1
}
