// Whole reachability searches to exhaustion (a goal that is never met) on the
// generated models, for each state representation: explored and stored states per
// second, the stored count and the growth of the resident memory during the search.
// Also the deadlock predicate's evaluations per second and the replay of a long trace.
//
// The models come from bench/models/generate.py (python3 must be on the path).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ExhaustiveSearch.h"
#include "base/ProcessFigures.h"
#include "compiler/Compiler.h"
#include "engine/AbstractJob.h"
#include "engine/DeadlockExpr.h"
#include "engine/FilterConfiguration.h"
#include "engine/JobProgressFilter.h"
#include "engine/ListFactories.h"
#include "engine/ReachabilityFilter.h"
#include "engine/ResultSinks.h"
#include "engine/Trace.h"
#include "engine/TraceRebuilding.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "storage/CSS.h"
#include "storage/ConfigurationKeys.h"
#include "storage/Successor.h"

namespace {

using benchmodels::BenchJob;
using benchmodels::generate;

using Model = benchmodels::SearchModel;

// Builds the model once for the representation in range(0) and reads the resident memory before
// any search, so peakGrowthKiB counts only what the searches add. The job is shared by every run,
// so its explored count covers all runs, while stored keeps the figure of the last run only.
void exhaust(benchmark::State& state, const std::string& arguments)
{
    const int32_t representation = static_cast<int32_t>(state.range(0));
    Model model(generate(arguments), true, {representation});
    base::ProcessUsage before;
    before.read();
    BenchJob job;
    std::size_t stored = 0;
    for (auto _ : state)
        stored = model.search(job);
    // Refreshes the peak once more after the last run, so growth up to the very end is included.
    job.peak.updatePeaks();
    const double runs = static_cast<double>(state.iterations());
    state.counters["explored/s"] = benchmark::Counter(static_cast<double>(job.explored), benchmark::Counter::kIsRate);
    // Stored is one run's figure, so it is multiplied by the runs to match the total time the rate
    // counter divides by: 2 runs of 10^6 states in 4 s give 5·10^5 per second.
    state.counters["stored/s"] = benchmark::Counter(static_cast<double>(stored) * runs, benchmark::Counter::kIsRate);
    state.counters["stored"] = static_cast<double>(stored);
    // Falls back to 0 when the peak is not above the earlier reading, instead of subtracting a
    // larger value from a smaller one.
    state.counters["peakGrowthKiB"] =
        static_cast<double>(job.peak.residentMemory > before.residentMemory
                                ? job.peak.residentMemory - before.residentMemory
                                : 0);
}

// One case per representation 0 to 3, each run exactly once and reported in milliseconds.
#define EXHAUST(name, arguments)                                                                                \
    BENCHMARK_CAPTURE(exhaust, name, std::string(arguments))                                                    \
        ->DenseRange(0, 3)                                                                                      \
        ->ArgName("representation")                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                         \
        ->Iterations(1)

EXHAUST(fischer6, "fischer 6");
EXHAUST(fischer8, "fischer 8");
EXHAUST(fischer10, "fischer 10");
EXHAUST(csmacd8, "csmacd 8");
EXHAUST(csmacd10, "csmacd 10");
EXHAUST(csmacd12, "csmacd 12");
EXHAUST(traingate4, "traingate 4");
EXHAUST(traingate5, "traingate 5");
EXHAUST(fddi10, "fddi 10");
EXHAUST(fddi20, "fddi 20");

// The distance-guided order against breadth-first search: states stored until the
// goal is found, and the time to find it (the distance analysis at connect included).
Variable* guidingDistance = nullptr;

// A plain function, so it can be handed to the filter as its priority function; it reads the
// distance variable of the state, and gives 0 while no distance variable is set.
int32_t guidingPriority(SymbolicState* state)
{
    return guidingDistance != nullptr ? guidingDistance->getValue(state) : 0;
}

// range(0) 1 picks search order 5 with the distance variable and the priority function; 0 picks
// order 0 without them, both with representation 1.
void untilGoal(benchmark::State& state, const std::string& arguments, const std::string& goalText)
{
    const bool byDistance = state.range(0) == 1;
    Model model(generate(arguments), true, {1});
    model.registry.context.searchOrder = byDistance ? 5 : 0;
    if (byDistance) {
        // The variable is added before it is looked up; if the lookup finds nothing,
        // guidingPriority gives 0 for every state.
        model.system->addDistVariable();
        guidingDistance = model.system->findVariable("#dist");
    }
    // The goal is parsed against the loaded document and compiled once, outside the timed runs,
    // and each run reuses it.
    const Mavo::expression_t parsed = Mavo::parseExpression(goalText.c_str(), model.document, true);
    if (parsed.isNull())
        throw std::runtime_error("the goal does not parse: " + goalText);
    ExpressionRef goal = model.compiler->compilePredicate(parsed, ExpressionRef());
    PropertyEntry property;
    property.kind = QUERY_EF;
    BenchJob job;
    std::size_t stored = 0;
    bool found = false;
    for (auto _ : state) {
        // A new filter and a new store each run, so every search starts with nothing passed.
        std::unique_ptr<ReachabilityFilter> filter(
            dynamic_cast<ReachabilityFilter*>(model.registry.create(filters::REACHABILITY)));
        base::ObjectRef<storage::CSS> store(new storage::CSS(model.system.get(), true));
        // The filter is given pointers to these locals; they stay alive through connect, put and
        // disconnect, which all happen inside this loop body.
        bool silent = true;
        int32_t level = 1;
        int32_t passedSize = 27;
        filter->setProperty(storage::VERIFIER_COLOR_STATE_SET, store.get());
        filter->setProperty(storage::VERIFIER_SYSTEM, model.system.get());
        filter->setProperty(storage::VERIFIER_TRACESTORE, nullptr);
        filter->setProperty(storage::VERIFIER_SILENT, &silent);
        filter->setProperty(storage::VERIFIER_PASSEDSIZE, &passedSize);
        filter->setProperty(storage::VERIFIER_SPACEOPT, &level);
        // Only the distance search gets the priority function and a null target order.
        if (byDistance) {
            filter->setProperty(storage::VERIFIER_PRIORITYFUNCTION, storage::keyValueOf(&guidingPriority));
            filter->setProperty(storage::VERIFIER_TARGET_ORDER, nullptr);
        }
        // The sink is built with the filter and holds the goal state if one is met; found is read
        // from it after the search.
        StopSink sink(filter.get());
        filter->setSink(&sink);
        filter->setProperty(storage::VERIFIER_JOB, &job);
        filter->setProperty(storage::VERIFIER_EXPRESSION, goal.get());
        // The goal fills the expression info before the info is handed to the filter and before
        // connect.
        goal->accept(model.info);
        filter->setProperty(storage::VERIFIER_EXPRESSION_INFO, &model.info);
        // Connects only after every property and the sink are set.
        filter->connect();
        storage::Successor initial{model.system->createInitialState(), emptyTransition(), nullptr};
        // Starts with storeIndex -1, the same as the states the passed-waiting bench builds before
        // putting them in a list.
        initial.state->storeIndex = -1;
        filter->put(&initial);
        // The search happens between put and disconnect, so the sink and the store are read only
        // after both.
        filter->disconnect();
        found = sink.getState() != nullptr;
        stored = store->size();
    }
    // Cleared because the variable belongs to the model, which is destroyed when this function
    // returns.
    guidingDistance = nullptr;
    state.counters["stored"] = static_cast<double>(stored);
    state.counters["found"] = found ? 1 : 0;
}

#define UNTIL_GOAL(name, arguments, goal)                                                                       \
    BENCHMARK_CAPTURE(untilGoal, name, std::string(arguments), std::string(goal))                               \
        ->DenseRange(0, 1)                                                                                      \
        ->ArgName("byDistance")                                                                                 \
        ->Unit(benchmark::kMillisecond)                                                                         \
        ->Iterations(1)

UNTIL_GOAL(fischer10, "fischer 10", "P10.cs");
UNTIL_GOAL(csmacd12, "csmacd 12", "S1.Transm && S12.Transm");

// The first states a search meets, on which the deadlock predicate is evaluated.
class Collect : public pipeline::Sink<storage::Successor> {
public:
    // Keeps a copy of each successor and recycles the original; once 2000 are kept it asks the
    // filter upstream to stop. Returns false for every item.
    bool put(storage::Successor* item) override
    {
        if (item == nullptr)
            return false;
        states.push_back(item->state->copy());
        item->state->recycle();
        if (states.size() == 2000) {
            bool stop = true;
            upstream->setProperty(storage::VERIFIER_STOP, &stop);
        }
        return false;
    }
    // Must be set before the search starts, since put uses it to reach the filter.
    pipeline::Connectable* upstream = nullptr;
    std::vector<SymbolicState*> states;
};

// Gathers states with one search first, then times only the deadlock predicate on copies of them.
void deadlockEvaluations(benchmark::State& state, const std::string& arguments)
{
    Model model(generate(arguments), true, {1});
    Collect collect;
    {
        std::unique_ptr<ReachabilityFilter> filter(
            dynamic_cast<ReachabilityFilter*>(model.registry.create(filters::REACHABILITY)));
        base::ObjectRef<storage::CSS> store(new storage::CSS(model.system.get(), true));
        int32_t level = 1;
        BenchJob job;
        filter->setProperty(storage::VERIFIER_COLOR_STATE_SET, store.get());
        filter->setProperty(storage::VERIFIER_SYSTEM, model.system.get());
        filter->setProperty(storage::VERIFIER_EXPRESSION_INFO, &model.info);
        filter->setProperty(storage::VERIFIER_SPACEOPT, &level);
        filter->setProperty(storage::VERIFIER_JOB, &job);
        // A constant 1 as the filter's expression, for every state.
        ExpressionRef always(new Constant(1));
        filter->setProperty(storage::VERIFIER_EXPRESSION, always.get());
        filter->setSink(&collect);
        collect.upstream = filter.get();
        filter->connect();
        storage::Successor initial{model.system->createInitialState(), emptyTransition(), nullptr};
        filter->put(&initial);
        filter->disconnect();
    }
    ExpressionRef deadlock(new DeadlockExpr(model.registry, model.system.get()));
    std::size_t i = 0;
    for (auto _ : state) {
        // Cycles through the kept states and evaluates a fresh copy, recycled afterwards, so the
        // kept states are left as they were for later iterations.
        SymbolicState* probe = collect.states[i++ % collect.states.size()]->copy();
        benchmark::DoNotOptimize(deadlock->evaluate(probe));
        probe->recycle();
    }
    state.SetItemsProcessed(state.iterations());
    // The copies belong to Collect, so they are recycled here once timing is done.
    for (SymbolicState* kept : collect.states)
        kept->recycle();
}

BENCHMARK_CAPTURE(deadlockEvaluations, fischer6, std::string("fischer 6"));
BENCHMARK_CAPTURE(deadlockEvaluations, csmacd8, std::string("csmacd 8"));

// A trace of 10^4 steps of one edge, replayed from the initial state.
void replayLongTrace(benchmark::State& state)
{
    // One process with a single self-loop that resets x and adds 1 to i; the range of i leaves
    // room for the 10^4 steps.
    const char* const counter = R"(
int[0,20000] i;
process P() {
    clock x;
    state A { x <= 1 };
    init A;
    trans A -> A { guard x >= 1; assign x := 0, i := i + 1; };
}
system P;
)";
    Model model(counter, false, {1});
    // A null-terminated array of the one edge, interned so that every step of the trace points at
    // the same vector.
    Edge* const edges[] = {model.system->processes[0]->getEdges().front().get(), nullptr};
    Edge* const* step = EdgeVector::intern(edges);
    TraceRef trace(new MTSTrace(std::vector<Edge* const*>(10000, step)));
    SymbolicState* initial = model.system->createInitialState();
    {
        const PathRef last = generateTrace(model.registry, initial, *trace, nullptr);
        if (!last || last->state->getIntValues().at(0) != 10000) {
            state.SkipWithError("the trace did not replay to its end");
            initial->recycle();
            return;
        }
    }
    // Each iteration replays the whole trace from the same initial state, so items count 10^4
    // steps per iteration.
    for (auto _ : state) {
        PathRef last = generateTrace(model.registry, initial, *trace, nullptr);
        if (!last)
            state.SkipWithError("the trace did not replay");
    }
    initial->recycle();
    state.SetItemsProcessed(state.iterations() * 10000);
}

BENCHMARK(replayLongTrace)->Unit(benchmark::kMillisecond);

} // namespace
