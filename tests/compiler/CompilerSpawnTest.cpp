/*
 * Checks how dynamic instances of the template T are spawned into concrete states, using a fixture
 * that compiles a model whose process P spawns T(3) on each step. SetUp builds a new
 * CompiledSystem for each test, so dynamicProcesses starts empty. The tests cover a first spawn, a
 * spawn reached through an update, exit followed by reuse, and spawns shared across several
 * states. They read the results back through the process objects, the state's location table and
 * its per-template instance record. A spawn with no concrete state must throw.
 */
#include <gtest/gtest.h>

#include <memory>

#include "CompiledSystem.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/Variable.h"

namespace {

// T has one parameter, one int, one double and one clock, and its single edge adds a to both v and
// total. After spawning T(4) and stepping once, v is 7 + 4 = 11 and total is 0 + 4 = 4.
const char* const spawning = R"(
int total;
dynamic T(int a);
process T(int a) {
  clock y;
  int v = 7;
  double d = 1.5;
  state A, B;
  init A;
  trans A -> B { assign v = v + a, total = total + a; };
}
process P() {
  state S;
  init S;
  trans S -> S { assign spawn T(3); };
}
system P;
)";

class SpawnTest : public ::testing::Test {
protected:
    void SetUp() override { model = std::make_unique<CompiledSystem>(spawning); }

    System& system() { return model->system(); }
    Compiler& compiler() { return model->compiler(); }
    std::unique_ptr<ConcreteState> initial() { return std::unique_ptr<ConcreteState>(system().createInitialConcreteState()); }
    // The tests read the resulting record back at getInstances()->at(0), the same 0 passed here.
    // noSourceRange gives any error no source position.
    void spawn(PublicState* state, int32_t argument) { compiler().spawnDynamicInstance(0, {argument}, state, noSourceRange); }
    // The one edge of the instance, run on the state.
    void step(ConcreteState& state, Process& process)
    {
        // executeUpdates walks the path until the nullptr, so the array must end with it.
        Edge* const path[] = {process.edges.at(0).get(), nullptr};
        system().executeUpdates(&state, path);
    }
    static int32_t value(Variable* variable, PublicState& state) { return variable->getValue(&state); }

    // Replaced by SetUp before every test, so no spawned object carries over between tests.
    std::unique_ptr<CompiledSystem> model;
};

} // namespace

TEST_F(SpawnTest, TheFirstSpawnCompilesAnInstanceAtItsInitialLocationWithItsValues)
{
    auto state = initial();
    ASSERT_TRUE(system().dynamicProcesses.empty());
    spawn(state.get(), 4);
    ASSERT_EQ(system().dynamicProcesses.size(), 1u);
    Process& instance = *system().dynamicProcesses[0];
    EXPECT_EQ(instance.name, "T(4)");
    EXPECT_EQ(instance.templateName, "T");
    EXPECT_EQ(instance.priority, -1);
    // Index 1 follows the static process P at index 0, and the state's location table and record
    // slots are indexed by it.
    EXPECT_EQ(instance.index, 1);
    ASSERT_EQ(instance.parameterVariables.size(), 1u);
    ASSERT_EQ(instance.ownVariables.size(), 1u);
    ASSERT_EQ(instance.doubleVariables.size(), 1u);
    ASSERT_EQ(instance.clockVariables.size(), 1u);
    EXPECT_EQ(value(instance.parameterVariables[0], *state), 4);
    EXPECT_EQ(value(instance.ownVariables[0], *state), 7);
    EXPECT_DOUBLE_EQ(instance.doubleVariables[0]->getDoubleValue(state.get()), 1.5);
    EXPECT_EQ(state->getLocation(static_cast<uint32_t>(instance.index)), instance.initialLocation);
    const DynamicTemplateRecord& record = state->getInstances()->at(0);
    EXPECT_EQ(record.activeCount, 1u);
    // The slot list holds the live instance's process index, which is 1 here.
    EXPECT_EQ(record.slots, std::vector<int32_t>{1});

    // The update computes v = 7 + 4 = 11 and total = 0 + 4 = 4.
    step(*state, instance);
    EXPECT_EQ(value(instance.ownVariables[0], *state), 11);
    EXPECT_EQ(system().findVariable("total")->getValue(state.get()), 4);
}

TEST_F(SpawnTest, ASpawnFromAnUpdateRunsThroughTheByteCode)
{
    auto state = initial();
    // P's self-loop runs the spawn inside its compiled update, so each execution adds an instance;
    // neither exits, so the second run makes a second object.
    Edge* const path[] = {system().processes[0]->edges.at(0).get(), nullptr};
    system().executeUpdates(state.get(), path);
    system().executeUpdates(state.get(), path);
    ASSERT_EQ(system().dynamicProcesses.size(), 2u);
    EXPECT_EQ(system().dynamicProcesses[1]->name, "T(3)");
    EXPECT_EQ(state->getInstances()->at(0).activeCount, 2u);
}

TEST_F(SpawnTest, ASpawnAfterAnExitReusesTheProcessObject)
{
    auto state = initial();
    spawn(state.get(), 1);
    Process* first = system().dynamicProcesses[0];
    // Recorded before the exit so the respawn can be shown to emit no new code.
    const size_t code = model->program().codeSize();
    compiler().exitInstance(*state, first->index);
    EXPECT_EQ(state->getInstances()->at(0).activeCount, 0u);
    // The exited object is reused: the count of objects stays 1, the parameter takes the new
    // argument 5 and the location is reset to the initial one.
    spawn(state.get(), 5);
    ASSERT_EQ(system().dynamicProcesses.size(), 1u);
    EXPECT_EQ(model->program().codeSize(), code);
    EXPECT_EQ(state->getInstances()->at(0).activeCount, 1u);
    EXPECT_EQ(value(first->parameterVariables[0], *state), 5);
    EXPECT_EQ(state->getLocation(static_cast<uint32_t>(first->index)), first->initialLocation);
}

TEST_F(SpawnTest, EverySlotOfALiveInstanceExistsWhateverOrderObjectsAreMadeAndReused)
{
    // A state made before any object exists, then two objects made through another state.
    auto early = initial();
    auto other = initial();
    spawn(other.get(), 1);
    // Object 0 is not in early's record, yet a second object is made rather than reusing it, and
    // early must still hold every cell of that new object.
    spawn(early.get(), 2); // a new object above the one idle in no record of this state
    ASSERT_EQ(system().dynamicProcesses.size(), 2u);
    Process& second = *system().dynamicProcesses[1];
    EXPECT_EQ(value(second.ownVariables[0], *early), 7);
    EXPECT_EQ(value(second.parameterVariables[0], *early), 2);
    EXPECT_DOUBLE_EQ(second.doubleVariables[0]->getDoubleValue(early.get()), 1.5);
    const auto* clock = second.clockVariables[0];
    // The valuation must be long enough to hold the new instance's clock.
    EXPECT_GT(early->getValuation().count(), static_cast<size_t>(clock->clock));
    step(*early, second);
    // The step computes v = 7 + 2 = 9, using the argument given to this spawn.
    EXPECT_EQ(value(second.ownVariables[0], *early), 9);

    // In a fresh state both objects are idle; an exit leaves them in another order.
    auto fresh = initial();
    spawn(fresh.get(), 1);
    spawn(fresh.get(), 1);
    Process& made = *system().dynamicProcesses[0];
    // Exiting object 0 leaves only the other object live, so the next spawn reuses object 0 and
    // appends its index after second's in the slot list.
    compiler().exitInstance(*fresh, made.index);
    spawn(fresh.get(), 8);
    ASSERT_EQ(system().dynamicProcesses.size(), 2u);
    const DynamicTemplateRecord& record = fresh->getInstances()->at(0);
    EXPECT_EQ(record.activeCount, 2u);
    EXPECT_EQ(record.slots, (std::vector<int32_t>{second.index, made.index}));
    EXPECT_EQ(made.instanceNumber, 1);
    EXPECT_EQ(value(made.parameterVariables[0], *fresh), 8);
    EXPECT_EQ(value(second.parameterVariables[0], *fresh), 1);
}

TEST_F(SpawnTest, ASpawnWithoutAConcreteStateIsAnEvaluationErrorAtItsRange)
{
    // The exception must report the packed start and end, 12 and 20.
    const uint64_t range = packRange(12, 20);
    try {
        compiler().spawnDynamicInstance(0, {1}, nullptr, range);
        FAIL() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Can not get concrete or process state for SMC");
        EXPECT_EQ(e.start, 12);
        EXPECT_EQ(e.end, 20);
    }
    // A symbolic state is refused too, and neither failed call leaves a process behind.
    std::unique_ptr<SymbolicState> symbolic(system().createInitialState());
    EXPECT_THROW(compiler().spawnDynamicInstance(0, {1}, symbolic.get(), range), CannotEvaluateExpression);
    EXPECT_TRUE(system().dynamicProcesses.empty());
}
