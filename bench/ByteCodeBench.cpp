// The byte-code machine on integer guards: the cost of one evaluation and the rate of
// instructions, to be set against the guard evaluation of the engine's hot path.
#include "compiler/Program.h"
#include "runtime/DiscreteState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Just the discrete part: guards here read no clocks.
class GuardState : public DiscreteState {
public:
    using DiscreteState::DiscreteState;
    // Every clock operation succeeds and changes nothing, and each clock reads as 0, so a timed
    // evaluation costs only the discrete byte code.
    bool constrainAll(const dbm::DbmConstraint*, uint64_t) override { return true; }
    bool constrainDouble(uint32_t, uint32_t, double, bool) override { return true; }
    bool constrain(uint32_t, uint32_t, int32_t) override { return true; }
    void resetClock(uint32_t, int32_t) override {}
    void copyClock(uint32_t, uint32_t) override {}
    void setClockValue(uint32_t, double, Mavo::source_range_t) override {}
    void getClockValue(uint32_t, double& value, Mavo::source_range_t) override { value = 0; }
};

// x < 10 && y == 3 && z[i] != 0 over an array z, as the compiler emits it.
void BM_IntegerGuard(benchmark::State& state)
{
    base::ObjectRef<System> system{new System()};
    // Each variable's global index becomes the operand that Lid reads and Push passes as an
    // address; x, y, i and z[0] are created in that order, before the other three elements of z.
    const auto x = static_cast<int32_t>(system->addStateVariable("x", 0, 100, 0, false)->globalIndex);
    const auto y = static_cast<int32_t>(system->addStateVariable("y", 0, 100, 0, false)->globalIndex);
    const auto i = static_cast<int32_t>(system->addStateVariable("i", 0, 3, 0, false)->globalIndex);
    const auto z = static_cast<int32_t>(system->addStateVariable("z[0]", 0, 1, 0, false)->globalIndex);
    for (int k = 1; k < 4; ++k)
        system->addStateVariable("z[k]", 0, 1, 0, false);
    base::ObjectRef<Program> program{new Program(system.get())};
    // The expression made below starts at this address, so it must be taken before the first emit.
    const uint32_t start = program->currentAddress();
    // Postfix order: both operands go on the stack before the comparison that takes them, and And
    // joins the two results.
    program->emit(noSourceRange, Opcode::Lid, {x});
    program->emit(noSourceRange, Opcode::Push, {10});
    program->emit(noSourceRange, Opcode::Less);
    program->emit(noSourceRange, Opcode::Lid, {y});
    program->emit(noSourceRange, Opcode::Push, {3});
    program->emit(noSourceRange, Opcode::Equal);
    program->emit(noSourceRange, Opcode::And);
    // Push rather than Lid: the base index of z goes on the stack as it is, and Array combines it
    // with i, loaded next, before Load reads the element.
    program->emit(noSourceRange, Opcode::Push, {z});
    program->emit(noSourceRange, Opcode::Lid, {i});
    program->emit(noSourceRange, Opcode::Array, {4, 1, 0});
    program->emit(noSourceRange, Opcode::Load);
    program->emit(noSourceRange, Opcode::Push, {0});
    program->emit(noSourceRange, Opcode::Equal);
    // The != comparison is emitted as Equal followed by Not.
    program->emit(noSourceRange, Opcode::Not);
    program->emit(noSourceRange, Opcode::And);
    // Halt ends the evaluation, leaving the guard's value on the stack.
    program->emit(noSourceRange, Opcode::Halt);
    const auto guard = program->makeExpression(start, {}, {});

    GuardState on(system.get());
    // In creation order this gives x = 4, y = 3, i = 2 and z = {0, 0, 1, 0}, so the guard holds: 4
    // < 10, 3 == 3, and z[2] = 1 != 0.
    on.getIntValues() = {4, 3, 2, 0, 0, 1, 0};
    int64_t evaluations = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(guard->evaluate(&on));
        ++evaluations;
    }
    // The code has no jumps, so each evaluation runs all 16 emitted instructions once, from the
    // first Lid through Halt.
    const int64_t instructions = 16;
    // kIsRate divides the total by the measured time, turning an instruction count into
    // instructions per second.
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(evaluations * instructions), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(evaluations);
}
BENCHMARK(BM_IntegerGuard);

// A loop inside one run: y := 0; while (y < n) y := y + 1, about 9 instructions a turn.
void BM_IntegerLoop(benchmark::State& state)
{
    base::ObjectRef<System> system{new System()};
    const auto y = static_cast<int32_t>(system->addStateVariable("y", 0, 1 << 30, 0, false)->globalIndex);
    base::ObjectRef<Program> program{new Program(system.get())};
    const auto n = static_cast<int32_t>(state.range(0));
    const uint32_t start = program->currentAddress();
    // Each execution begins here and resets y to 0, so every benchmark iteration runs the full n
    // turns of the loop.
    program->emit(noSourceRange, Opcode::StoreIPop, {y, 0});
    const uint32_t loop = program->currentAddress();
    program->emit(noSourceRange, Opcode::Lid, {y});
    program->emit(noSourceRange, Opcode::Push, {n});
    program->emit(noSourceRange, Opcode::Less);
    // The exit jump's target is not known until the loop body is emitted, so two slots are kept
    // free here and filled at the end.
    const uint32_t exit = program->reserve(noSourceRange, 2);
    // Push y, Push 1, Increment, Pop add one to y and drop what Increment leaves on the stack.
    program->emit(noSourceRange, Opcode::Push, {y});
    program->emit(noSourceRange, Opcode::Push, {1});
    program->emit(noSourceRange, Opcode::Increment);
    program->emit(noSourceRange, Opcode::Pop);
    program->emit(noSourceRange, Opcode::Jump, {static_cast<int32_t>(loop)});
    const uint32_t done = program->currentAddress();
    program->emit(noSourceRange, Opcode::Halt);
    // With done now known, the reserved slots become JumpIfZero done, which leaves the loop once y
    // < n is false.
    program->patchOpcode(exit, Opcode::JumpIfZero);
    program->patch(exit + 1, static_cast<int32_t>(done));

    GuardState on(system.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(program->execute(&on, start));
    // The 9 are Lid, Push, Less, JumpIfZero, Push, Push, Increment, Pop and Jump. For n = 1000
    // that counts 9000 instructions per iteration; the opening store, the final test and Halt are
    // not counted.
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n * 9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IntegerLoop)->Arg(1000);

} // namespace
