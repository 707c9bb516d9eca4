/*
 * Compiles Fischer's mutual-exclusion model and a small channel model through CompiledSystem. For
 * Fischer, it checks that the template becomes one process per value of its id parameter, each
 * with its locations, edges and clock. It also checks that guards and updates run on the initial
 * concrete state. The channel test checks how sends, receives and silent edges map to sets of
 * channel numbers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "CompiledSystem.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/Variable.h"

namespace {

const char* const fischer = R"(
const int N = 2;
typedef int[1,N] id_t;
int id;
process P(const id_t pid) {
  clock x;
  const int k = 2;
  state A, req { x <= k }, wait, cs;
  init A;
  trans A -> req { guard id == 0; assign x = 0; },
        req -> wait { guard x <= k; assign x = 0, id = pid; },
        wait -> req { guard id == 0; assign x = 0; },
        wait -> cs { guard x > k && id == pid; },
        cs -> A { assign id = 0; };
}
system P;
)";

// Returns the first edge whose source and target names match. If none does, it records a non-fatal
// failure and returns nullptr, so callers check the result before use.
Edge* edgeFrom(Process& process, const std::string& source, const std::string& target)
{
    for (const EdgeRef& edge : process.edges) {
        if (edge->source->name == source && edge->target->name == target) {
            return edge.get();
        }
    }
    ADD_FAILURE() << "no edge " << source << " -> " << target << " in " << process.name;
    return nullptr;
}

} // namespace

TEST(CompiledSystemTest, FischerBecomesOneProcessPerIdentifierWithItsLocationsAndEdges)
{
    CompiledSystem model(fischer);
    System& system = model.system();
    ASSERT_EQ(system.processes.size(), 2u);
    EXPECT_EQ(system.processes[0]->name, "P(1)");
    EXPECT_EQ(system.processes[1]->name, "P(2)");
    EXPECT_EQ(system.processes[1]->templateName, "P");
    EXPECT_EQ(system.locations.size(), 8u);
    EXPECT_TRUE(system.hasClocks);
    for (Process* process : system.processes) {
        ASSERT_EQ(process->locations.size(), 4u);
        ASSERT_NE(process->initialLocation, nullptr);
        EXPECT_EQ(process->initialLocation->name, "A");
        EXPECT_EQ(process->edges.size(), 5u);
        EXPECT_EQ(process->clockVariables.size(), 1u);
    }
    EXPECT_NE(system.findVariable("P(1).x"), nullptr);
    EXPECT_NE(system.findVariable("P(2).x"), nullptr);
    EXPECT_EQ(system.processes[0]->parameterTexts,
              (std::vector<std::pair<std::string, std::string>>{{"1", "pid"}}));
}

TEST(CompiledSystemTest, FischerGuardsAndUpdatesRunOnTheInitialState)
{
    CompiledSystem model(fischer);
    System& system = model.system();
    std::unique_ptr<ConcreteState> state(system.createInitialConcreteState());
    Process& first = *system.processes[0];
    Edge* request = edgeFrom(first, "A", "req");
    Edge* enter = edgeFrom(first, "wait", "cs");
    Edge* take = edgeFrom(first, "req", "wait");
    ASSERT_TRUE(request && enter && take);
    // Initially id is 0, so A -> req is enabled, while wait -> cs fails its id == pid part.
    EXPECT_TRUE(request->checkIntegerGuard(state.get()));
    EXPECT_FALSE(enter->checkIntegerGuard(state.get()));
    Edge* const path[] = {take, nullptr};
    // req -> wait sets id to pid, which is 1 for the first process, and that disables the id == 0
    // guard in both processes.
    system.executeUpdates(state.get(), path);
    EXPECT_EQ(system.findVariable("id")->getValue(state.get()), 1);
    EXPECT_FALSE(request->checkIntegerGuard(state.get()));
    Edge* other = edgeFrom(*system.processes[1], "A", "req");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->checkIntegerGuard(state.get()));
}

TEST(CompiledSystemTest, BroadcastChannelsAndSynchronisationSets)
{
    CompiledSystem model(R"(
broadcast chan go;
chan c[3];
int[0,2] i;
process S() {
  state A, B;
  init A;
  trans A -> B { sync go!; }, B -> A { sync c[i]!; }, B -> B { };
}
process R() {
  state A, B;
  init A;
  trans A -> B { sync go?; }, B -> A { sync c[1]?; };
}
system S, R;
)");
    System& system = model.system();
    // Four channel entries: go at 1 and c[0..2] at 2 to 4, as c[1] is checked at 3.
    ASSERT_EQ(ChannelTable::channels.size(), 4u);
    EXPECT_EQ(ChannelTable::channel(1).name, "go");
    EXPECT_EQ(ChannelTable::channel(1).broadcast, 1);
    EXPECT_EQ(ChannelTable::channel(3).name, "c[1]");
    Process& sender = *system.processes[0];
    Process& receiver = *system.processes[1];
    EXPECT_EQ(edgeFrom(sender, "A", "B")->channels, (std::set<int32_t>{1}));
    // With i ranging over [0, 2], the send c[i]! may use any of the three array channels, so its
    // set is {2, 3, 4}.
    EXPECT_EQ(edgeFrom(sender, "B", "A")->channels, (std::set<int32_t>{2, 3, 4}));
    Edge* silent = edgeFrom(sender, "B", "B");
    EXPECT_TRUE(silent->channels.empty());
    EXPECT_EQ(silent->syncText, "tau");
    // Receives are stored as negated channel numbers: go? becomes -1 and c[1]? becomes -3.
    EXPECT_EQ(edgeFrom(receiver, "A", "B")->channels, (std::set<int32_t>{-1}));
    EXPECT_EQ(edgeFrom(receiver, "B", "A")->channels, (std::set<int32_t>{-3}));
    EXPECT_FALSE(system.usesPriorities);
    EXPECT_TRUE(system.hasClocks); // the integer i
}
