// The state operations of the successor path: states from the pool, copies, inclusion
// of states with equal discrete parts, a guard on the zone and the delay, at zone
// dimensions 5 and 10.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/ClockExpr.h"
#include "runtime/Constraint.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"

namespace {

// Builds a small System and times the symbolic-state steps on zones of dimension 5 and 10. The
// System has dim - 1 clocks besides the reference clock, four integers in 0..100, and two
// processes with one location each. The steps are taking a state from the system and recycling it,
// copying a state, comparing two states that differ only in their zone, evaluating a guard of one
// to four clock constraints, and delaying. Model::make gives each benchmark the same constrained
// starting zone. Benchmarks that change the zone restore it from a saved copy at the top of every
// iteration.
ExpressionRef constant(int32_t value) { return ExpressionRef(new Constant(value)); }

// numbered("x", 3) gives "x3"; it names the clocks, the variables and the processes.
std::string numbered(const char* prefix, int64_t n) {
    std::string name(prefix);
    name += std::to_string(n);
    return name;
}

// dim - 1 clocks, four integers, two processes in one location each.
struct Model {
    explicit Model(int64_t dim) {
        // The reference clock is added before the loop, so the clocks number dim in all: dim 5
        // gives t(0) and x1 to x4.
        system.addClock("t(0)", 0.0, false);
        for (int64_t k = 1; k < dim; ++k)
            system.addClock(numbered("x", k), 0.0, false);
        for (int k = 0; k < 4; ++k)
            system.addStateVariable(numbered("v", k), 0, 100, 0, false);
        system.reserveLocations(2);
        for (int32_t p = 0; p < 2; ++p) {
            auto* process = new Process(1, numbered("P", p));
            system.addProcess(process, false);
            // Each process gets one location, created with its process number p and index 0, and
            // that location is also its initial location.
            process->setLocation(0, system.locations.create(p, 0, "l", false, false, false));
            process->initialLocation = process->locations[0];
        }
    }

    // Clocks 0 <= x_k - x_1 <= 3 and x_1 <= 10, as a zone after some transitions.
    SymbolicState* make() {
        SymbolicState* state = system.newSymbolicState();
        for (uint32_t p = 0; p < 2; ++p)
            state->setLocation(p, system.processes[p]->initialLocation);
        state->zone.setAllClocksNonNegative();
        const uint32_t dim = state->zone.dimension();
        state->zone.constrain(1, 0, dbm::rawBound(10, false));
        // For dim 5 this runs for k = 2, 3 and 4, keeping each of them within 3 above x1.
        for (uint32_t k = 2; k < dim; ++k) {
            state->zone.constrain(k, 1, dbm::rawBound(3, false));
            state->zone.constrain(1, k, dbm::rawBound(0, false));
        }
        return state;
    }

    System system;
};

void newAndRecycle(benchmark::State& run) {
    Model model(run.range(0));
    // One fully constrained state is taken and returned before timing, so the timed loop does not
    // start from a system that has never handed out a state.
    model.make()->recycle();
    for (auto _ : run) {
        SymbolicState* state = model.system.newSymbolicState();
        // The pointer is passed to DoNotOptimize so the take-and-return pair stays in the measured
        // code.
        benchmark::DoNotOptimize(state);
        state->recycle();
    }
}
BENCHMARK(newAndRecycle)->Arg(5)->Arg(10);

void copyAndRecycle(benchmark::State& run) {
    Model model(run.range(0));
    SymbolicState* state = model.make();
    for (auto _ : run) {
        SymbolicState* copy = state->copy();
        benchmark::DoNotOptimize(copy);
        copy->recycle();
    }
    state->recycle();
}
BENCHMARK(copyAndRecycle)->Arg(5)->Arg(10);

void relationOfEqualDiscreteParts(benchmark::State& run) {
    Model model(run.range(0));
    SymbolicState* a = model.make();
    SymbolicState* b = model.make();
    // Only b gets the tighter x1 <= 8 against a's 10, so the two states share locations and
    // variables and differ in the zone alone.
    b->zone.constrain(1, 0, dbm::rawBound(8, false));
    for (auto _ : run)
        benchmark::DoNotOptimize(a->relation(*b));
    a->recycle();
    b->recycle();
}
BENCHMARK(relationOfEqualDiscreteParts)->Arg(5)->Arg(10);

// A guard of n constant constraints x_k <= 6 + k applied to a fresh copy of the zone.
void guardOnZone(benchmark::State& run) {
    Model model(run.range(0));
    const int64_t count = run.range(1);
    ExpressionRef guard;
    for (int64_t n = 0; n < count; ++n) {
        // The clock cycles over 1 to dim - 1: at dim 5 with four constraints, n = 0..3 picks x1 to
        // x4 with bounds 6 to 9.
        const int32_t clock = static_cast<int32_t>(1 + n % (run.range(0) - 1));
        const int32_t bound = 6 + static_cast<int32_t>(n);
        // The arguments give clock index clock against clock 0, a non-strict constant bound, that
        // clock as the only candidate on the left, the interval [bound, bound] and no reads.
        const Constraint constraint(constant(clock), constant(0), constant(bound), false,
                                    {static_cast<uint32_t>(clock)}, {}, {bound, bound}, {});
        guard = makeClockConjunction(guard, ExpressionRef(new ClockExpr(constraint)));
    }
    SymbolicState* state = model.make();
    const dbm::fed_t zone = state->zone;
    for (auto _ : run) {
        // Evaluating the guard may narrow the zone, so it is reset first; the fed_t assignment is
        // part of the measured time.
        state->zone = zone;
        benchmark::DoNotOptimize(guard->evaluate(state));
    }
    state->recycle();
}
BENCHMARK(guardOnZone)->ArgsProduct({{5, 10}, {1, 2, 3, 4}});

void delay(benchmark::State& run) {
    Model model(run.range(0));
    SymbolicState* state = model.make();
    const dbm::fed_t zone = state->zone;
    for (auto _ : run) {
        // Without this reset each delay would start from the zone the previous iteration left
        // behind.
        state->zone = zone;
        state->delay();
        benchmark::DoNotOptimize(state->zone.getBody());
    }
    state->recycle();
}
BENCHMARK(delay)->Arg(5)->Arg(10);

} // namespace
