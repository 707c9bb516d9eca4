// The random run: steps (delay and transition) per second on the small two-process
// model that every statistical benchmark uses, with the heap allocations per step once
// the run is under way; the witness trace's append operations; one delay-window
// evaluation of a three-constraint invariant.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "CountedAllocations.h"
#include "SmcModels.h"
#include "base/RandomGenerator.h"
#include "runtime/ConcreteState.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "smc/CSDecorator.h"
#include "smc/ConcreteDelay.h"
#include "smc/ConcreteTrans.h"
#include "smc/records/CompactConcreteTrace.h"

namespace {

using benchmodels::allocations;
using benchmodels::LoadedModel;

const std::string& modelPath = benchmodels::twoProcessModel;

// Back to the initial state without allocating: the vectors keep their room.
void restart(ConcreteState& state, const ConcreteState& initial) {
    state.copyFrom(initial);
    const ClockValuation& from = initial.getValuation();
    std::copy(from.values(), from.values() + from.count(), state.getValuation().values());
}

// Accepts every state and returns true for each, so the random-run benchmark times only the delay
// and transition stages and nothing behind them.
class NullSink : public pipeline::Sink<ConcreteState> {
public:
    bool put(ConcreteState*) override { return true; }
};

// Counts delay puts per second on one random run at a time, with a time bound of 10. It restarts
// from the initial state once the bound clock passes 10 or the error flag is set. addTime here is
// paired with removeTime at the end.
void BM_RandomRunSteps(benchmark::State& st) {
    LoadedModel model(modelPath, true);
    System& system = *model.system;
    system.addTime();
    base::RandomGenerator::setSeed(1);
    NullSink query;
    benchmodels::RunStages stages(system, &query);
    ConcreteDelay& delay = stages.delay;
    const bool& error = stages.error;
    delay.timeBound = 10;
    stages.trans.connect();
    std::unique_ptr<ConcreteState> initial(system.createInitialConcreteState());
    ConcreteState state(*initial);

    // One whole run first, so that every scratch list has its room.
    for (int k = 0; k < 100 && boundClockValue(nullptr, state) <= 10; ++k)
        delay.put(&state);
    // The warm-up run is discarded: state and per-run data of the delay stage go back to their
    // start before timing begins.
    restart(state, *initial);
    delay.resetRun();

    const uint64_t allocationsBefore = allocations.load();
    int64_t steps = 0;
    int64_t runs = 0;
    for (auto _ : st) {
        // Tested before each put, so a state already past the bound or in error is never stepped
        // again.
        if (boundClockValue(nullptr, state) > 10 || error) {
            restart(state, *initial);
            delay.resetRun();
            // Only completed runs are counted; the partial run left when the loop stops is not.
            ++runs;
        }
        benchmark::DoNotOptimize(delay.put(&state));
        ++steps;
    }
    const uint64_t allocated = allocations.load() - allocationsBefore;
    st.SetItemsProcessed(steps);
    // Both ratios clamp the divisor to at least 1 against zero. For example, 4000 allocations over
    // 20000 steps give 0.2 allocs/step, and 20000 steps over 200 restarts give 100 steps/run.
    st.counters["allocs/step"] = static_cast<double>(allocated) / static_cast<double>(std::max<int64_t>(steps, 1));
    st.counters["steps/run"] = static_cast<double>(steps) / static_cast<double>(std::max<int64_t>(runs, 1));
    system.removeTime();
}
BENCHMARK(BM_RandomRunSteps);

// Equal delays join (a count raised); alternating ones append an entry each.
void BM_TraceAddDelay(benchmark::State& st) {
    // With join set, every delay is 0.5. Without it, even k gives 0.5 and odd k gives 0.25, so no
    // two neighbours are equal.
    const bool join = st.range(0) != 0;
    LoadedModel model(modelPath, true);
    std::unique_ptr<ConcreteState> initial(model.system->createInitialConcreteState());
    auto trace = std::make_unique<CompactConcreteTrace>(*initial);
    uint64_t k = 0;
    for (auto _ : st) {
        trace->addDelay(join || (k & 1) == 0 ? 0.5 : 0.25);
        // Only the alternating case grows the trace by one entry per call, so only it starts a
        // fresh trace every 60000 calls, outside the timed part.
        if (++k % 60000 == 0 && !join) {
            // Stay within the reserved room, as an ordinary run does.
            st.PauseTiming();
            trace = std::make_unique<CompactConcreteTrace>(*initial);
            st.ResumeTiming();
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(k));
}
BENCHMARK(BM_TraceAddDelay)->Arg(1)->Arg(0)->ArgName("join");

void BM_TraceAddTransition(benchmark::State& st) {
    const bool join = st.range(0) != 0;
    LoadedModel model(modelPath, true);
    std::unique_ptr<ConcreteState> initial(model.system->createInitialConcreteState());
    const Process& sender = *model.system->processes[0];
    // Each list holds one edge of the first process followed by nullptr; joining repeats the first
    // list, alternating switches between the two.
    Edge* first[] = {sender.edges[0].get(), nullptr};
    Edge* second[] = {sender.edges[1].get(), nullptr};
    auto trace = std::make_unique<CompactConcreteTrace>(*initial);
    uint64_t k = 0;
    for (auto _ : st) {
        trace->addTransition(join || (k & 1) == 0 ? first : second);
        if (++k % 60000 == 0 && !join) {
            st.PauseTiming();
            trace = std::make_unique<CompactConcreteTrace>(*initial);
            st.ResumeTiming();
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(k));
}
BENCHMARK(BM_TraceAddTransition)->Arg(1)->Arg(0)->ArgName("join");

void BM_CSDecoratorInvariant(benchmark::State& st) {
    LoadedModel model(R"(
clock x, y;
process P() {
  state A { x <= 5 && y <= 7 && x - y <= 3 };
  init A;
}
system P;
)",
                      false);
    std::unique_ptr<ConcreteState> state(model.system->createInitialConcreteState());
    // Valuation indices 1 and 2 are set to 1.25 and 0.5. The rates array holds three entries, for
    // indices 0 to 2.
    state->getValuation()[1] = 1.25;
    state->getValuation()[2] = 0.5;
    const double rates[] = {1.0, 1.0, 2.0};
    Expression* invariant = model.system->processes[0]->locations[0]->invariant.get();
    for (auto _ : st) {
        // The window is built inside the loop, so its construction is timed along with the
        // evaluation; reading upper keeps its result from being optimised away.
        CSDecorator window(state.get(), rates);
        benchmark::DoNotOptimize(invariant->evaluate(&window));
        benchmark::DoNotOptimize(window.upper);
    }
}
BENCHMARK(BM_CSDecoratorInvariant);

} // namespace
