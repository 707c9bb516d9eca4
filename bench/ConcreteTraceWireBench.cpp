// The concrete trace section of a long witness run: how many lines per second the
// server writes when it replays a run of 10^5 steps for the front end.

#include "engine/ModelChecker.h"
#include "engine/VerifierOptions.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "server/GuiConcreteTraceSerializer.h"
#include "smc/records/CompactConcreteTrace.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>

namespace {

// Discards what is written and counts the lines.
class LineCounter : public std::streambuf {
public:
    int64_t lines = 0;

protected:
    // No put area is ever set, so every single character written arrives here. Returning anything
    // but eof reports success.
    int overflow(int c) override
    {
        if (c == '\n')
            ++lines;
        return c == traits_type::eof() ? 0 : c;
    }
    // Block writes are scanned for newlines and reported as written in full.
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i)
            if (s[i] == '\n')
                ++lines;
        return n;
    }
};

// Each location allows at most one time unit and each edge needs x >= 1 and resets x, so the
// process switches location after exactly one time unit, every time.
const char* const loop = R"(
clock x;
process P() {
  state A { x <= 1 }, B { x <= 1 };
  init A;
  trans A -> B { guard x >= 1; assign x = 0; }, B -> A { guard x >= 1; assign x = 0; };
}
system P;
)";

void writeLongWitness(benchmark::State& state)
{
    // The channel table is global, so it is cleared before the model is loaded.
    ChannelTable::clear();
    Mavo::TimedAutomataSystem document;
    if (Mavo::loadTextModel(loop, document, true) != 1 || document.anyErrors())
        throw std::runtime_error("benchmark model not loaded");
    VerifierOptions options;
    base::ObjectRef<ModelChecker> checker(new ModelChecker(&document, options));
    checker->initialise();
    System& system = *checker->getSystem();
    std::unique_ptr<ConcreteState> initial(system.createInitialConcreteState());
    CompactConcreteTrace trace(*initial);
    const std::vector<EdgeRef>& edges = system.processes[0]->getEdges();
    // Each transition is a null-terminated array holding a single edge.
    Edge* aToB[] = {edges[0].get(), nullptr};
    Edge* bToA[] = {edges[1].get(), nullptr};
    const int64_t steps = state.range(0);
    // Each turn adds one delay and one transition, so 100000 steps give 50000 of each, alternating
    // A -> B and B -> A.
    for (int64_t k = 0; k < steps / 2; ++k) {
        trace.addDelay(1.0);
        trace.addTransition(k % 2 == 0 ? aToB : bToA);
    }

    LineCounter counter;
    std::ostream out(&counter);
    for (auto _ : state)
        writeConcreteTrace(out, system, trace);
    // The counter keeps counting across iterations, so items processed is the total number of
    // lines written by all replays.
    state.SetItemsProcessed(counter.lines);
    checker = nullptr;
}

} // namespace

BENCHMARK(writeLongWitness)->Arg(100000)->Unit(benchmark::kMillisecond);
