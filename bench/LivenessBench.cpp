// Liveness and leads-to queries on the generated models: expanded items per second
// (each expansion feeds the search stack one successor), the growth of the resident
// memory during the search, and the passed list's put and add per second.
//
// The models come from bench/models/generate.py (python3 must be on the path).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GeneratedModels.h"
#include "base/ProcessFigures.h"
#include "compiler/Compiler.h"
#include "engine/AbstractJob.h"
#include "engine/DeadlockExpr.h"
#include "engine/FilterConfiguration.h"
#include "engine/JobProgressFilter.h"
#include "engine/LeadsToChecker.h"
#include "engine/ListFactories.h"
#include "engine/LivenessChecker.h"
#include "engine/ReachabilityFilter.h"
#include "engine/ResultSinks.h"
#include "engine/LivenessTransitionFilter.h"
#include "engine/BlockingSuccessorFilter.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/EdgeVector.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/CSS.h"
#include "storage/ConfigurationKeys.h"
#include "storage/LivenessPassedLists.h"
#include "storage/Successor.h"

namespace {

using benchmodels::BenchJob;
using benchmodels::generate;

// Loads and compiles one generated model and fills a filter registry, so that each benchmark only
// has to build a checker from the registry and hand it to run.
class Model {
public:
    explicit Model(const std::string& text)
    {
        // The channel table is static and each benchmark builds its own Model, so it is emptied
        // before every load.
        ChannelTable::clear();
        // A load counts as failed on a nonzero return or on any entry in the document's error
        // list.
        if (Mavo::loadXmlModel(text.c_str(), document, true) != 0 || !document.errorList().empty())
            throw std::runtime_error("the model does not load");
        compiler = new Compiler(&document);
        system = compiler->compileSystem();
        system->analyseProcesses();
        // The registry's context points at the compiled system; representation 1 is the default,
        // which passedList overrides with its argument.
        registry.context.system = system.get();
        registry.context.representation = 1;
        registry.set(filters::PASSED_WAITING_LIST, createPassedWaitingList);
        registry.set(filters::PASSED_LIST, createPassedList);
        // Progress goes through JobProgressFilter, which lets the job count expansions.
        registry.set(filters::PROGRESS, [](FilterConfiguration&) -> pipeline::Connectable* {
            return new JobProgressFilter<SymbolicState>;
        });
        // Only models that use priorities get the blocking successor filter and the priority-aware
        // liveness transitions.
        if (system->usesPriorities) {
            registry.set(filters::SUCCESSOR_LIVENESS, createBlockingSuccessorFilter);
            registry.set(filters::TRANSITION_LIVENESS, createLivenessTransitionsWithPriorities);
        }
        // Handed to every predicate compilation below, together with the model document.
        deadlock = new DeadlockExpr(registry, system.get());
    }

    // The edge vector set is static as well, so it is emptied when the model goes away.
    ~Model() { EdgeVectorSet::clear(); }

    ExpressionRef predicate(const std::string& text)
    {
        return compiler->compilePredicate(Mavo::parseExpression(text.c_str(), document, true), deadlock);
    }

    // One run; answers whether a witness was found.
    bool run(pipeline::Filter<storage::Successor, std::pair<int32_t, int32_t>>& checker, BenchJob& job,
             Expression* livenessPredicate)
    {
        // A fresh state store each run, so no run finds states stored by an earlier one.
        base::ObjectRef<storage::CSS> store(new storage::CSS(system.get(), true));
        TraceStopSink sink(&checker);
        checker.setSink(&sink);
        // The checker gets these by address, so they must outlive the search; they do, since
        // disconnect happens before the function returns.
        bool silent = false;
        int32_t level = 1;
        int32_t passedSize = 27;
        checker.setProperty(storage::VERIFIER_COLOR_STATE_SET, store.get());
        checker.setProperty(storage::VERIFIER_SYSTEM, system.get());
        checker.setProperty(storage::VERIFIER_TRACESTORE, nullptr);
        checker.setProperty(storage::VERIFIER_EXPRESSION_INFO, &info);
        checker.setProperty(storage::VERIFIER_SILENT, &silent);
        checker.setProperty(storage::VERIFIER_PASSEDSIZE, &passedSize);
        checker.setProperty(storage::VERIFIER_SPACEOPT, &level);
        checker.setProperty(storage::VERIFIER_JOB, &job);
        // Only the liveness checker takes a predicate; leadsTo passes null and gives its two
        // predicates to the job instead.
        if (livenessPredicate != nullptr)
            checker.setProperty(storage::VERIFIER_EXPRESSION, livenessPredicate);
        checker.connect();
        storage::Successor initial{system->createInitialState(), emptyTransition(), nullptr};
        // The initial state is marked as not yet stored, index -1, before it enters the pipeline.
        initial.state->storeIndex = -1;
        checker.put(&initial);
        checker.disconnect();
        // The sink's answer is read only after disconnect, once the search has finished.
        return sink.isFound();
    }

    Mavo::TimedAutomataSystem document;
    base::ObjectRef<Compiler> compiler;
    base::ObjectRef<System> system;
    FilterConfiguration registry;
    ExtrapolationInfo info;
    ExpressionRef deadlock;
};

void report(benchmark::State& state, BenchJob& job, const base::ProcessUsage& before, bool found)
{
    // One last sample, since progress samples only every 4096 expansions and a short search may
    // never reach one.
    job.peak.updatePeaks();
    // job.explored is never reset, so the rate covers every iteration; with Iterations(1) that is
    // one search.
    state.counters["expanded/s"] = benchmark::Counter(static_cast<double>(job.explored), benchmark::Counter::kIsRate);
    state.counters["witness"] = found ? 1 : 0;
    // The difference is clamped at zero because the figures are unsigned and the peak can be below
    // the earlier reading.
    state.counters["peakGrowthKiB"] = static_cast<double>(
        job.peak.residentMemory > before.residentMemory ? job.peak.residentMemory - before.residentMemory : 0);
}

// p --> q as the model checker runs it: the liveness predicate is not q.
void leadsTo(benchmark::State& state, const std::string& arguments, const std::string& p, const std::string& q)
{
    Model model(generate(arguments));
    base::ProcessUsage before;
    before.read();
    BenchJob job;
    // The order matters: p first, then the negation of q, which the leads-to search uses as its
    // liveness predicate.
    job.addExpression(Mavo::expression_t(), model.predicate(p));
    job.addExpression(Mavo::expression_t(), model.predicate("!(" + q + ")"));
    bool found = false;
    for (auto _ : state) {
        std::unique_ptr<ReachabilityFilter> reachability(
            dynamic_cast<ReachabilityFilter*>(model.registry.create(filters::REACHABILITY)));
        LeadsToChecker checker(reachability.get(), model.registry);
        found = model.run(checker, job, nullptr);
    }
    report(state, job, before, found);
}

// A<> p: a search for a maximal run on which p never holds.
void eventually(benchmark::State& state, const std::string& arguments, const std::string& p)
{
    Model model(generate(arguments));
    base::ProcessUsage before;
    before.read();
    BenchJob job;
    ExpressionRef negation = model.predicate("!(" + p + ")");
    // The same negated predicate goes to the job and to the checker as the liveness predicate.
    job.addExpression(Mavo::expression_t(), negation);
    bool found = false;
    for (auto _ : state) {
        LivenessChecker checker(model.registry);
        found = model.run(checker, job, negation.get());
    }
    report(state, job, before, found);
}

// Every search runs exactly once and is reported in milliseconds, since a single run already takes
// that long.
BENCHMARK_CAPTURE(leadsTo, fischer4, std::string("fischer 4"), std::string("P1.req"), std::string("P1.wait"))
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(leadsTo, fischer5, std::string("fischer 5"), std::string("P1.req"), std::string("P1.wait"))
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(leadsTo, traingate3, std::string("traingate 3"), std::string("Train0.Appr"),
                  std::string("Train0.Cross"))
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(leadsTo, traingate4, std::string("traingate 4"), std::string("Train0.Appr"),
                  std::string("Train0.Cross"))
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(eventually, fischer5, std::string("fischer 5"), std::string("P1.cs"))
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(eventually, traingate4, std::string("traingate 4"), std::string("Train0.Cross"))
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// The passed list alone: states of the first model met, added and put again.
void passedList(benchmark::State& state)
{
    Model model(generate("fischer 4"));
    const int32_t representation = static_cast<int32_t>(state.range(0));
    // The representation, 1 to 3 from DenseRange, is set in the context before the list is created
    // so that the factory picks it up.
    model.registry.context.representation = representation;
    std::unique_ptr<pipeline::Connectable> made(createPassedList(model.registry));
    auto* list = dynamic_cast<storage::PassedList*>(made.get());
    base::ObjectRef<storage::CSS> store(new storage::CSS(model.system.get(), true));
    int32_t passedSize = 20;
    list->setProperty(storage::VERIFIER_COLOR_STATE_SET, store.get());
    list->setProperty(storage::VERIFIER_PASSEDSIZE, &passedSize);
    list->connect();
    // States that the list passes on end here and are recycled, so nothing accumulates across
    // iterations.
    class Drop : public pipeline::Sink<storage::Successor> {
    public:
        bool put(storage::Successor* item) override
        {
            item->state->recycle();
            return true;
        }
    } drop;
    list->setSink(&drop);
    // States that differ in the shared integer and in the first clock's lower bound.
    std::vector<SymbolicState*> states;
    // i % 5 and i / 5 are unique per i, so the 256 states are distinct; e.g. i = 12 gives integer
    // 2 and clock 1 at least 2.
    for (int32_t i = 0; i < 256; ++i) {
        SymbolicState* s = model.system->createInitialState();
        s->getIntValues()[0] = i % 5;
        // The zone is delayed first so that it has room above the raised lower bound.
        s->zone.delay();
        s->zone.constrain(0, 1, dbm::rawBound(-(i / 5), false));
        states.push_back(s);
    }
    uint64_t operations = 0;
    for (auto _ : state) {
        for (SymbolicState* s : states)
            list->add(s);
        for (SymbolicState* s : states) {
            // Copies are put, so whatever the list or the sink recycles is never one of the
            // originals, which are added again next iteration.
            storage::Successor item{s->copy(), emptyTransition(), nullptr};
            list->put(&item);
        }
        // Clearing makes every iteration start from an empty list.
        list->clear();
        // Each iteration makes 256 adds and 256 puts, 512 operations.
        operations += 2 * states.size();
    }
    state.counters["operations/s"] = benchmark::Counter(static_cast<double>(operations), benchmark::Counter::kIsRate);
    for (SymbolicState* s : states)
        s->recycle();
}

BENCHMARK(passedList)->DenseRange(1, 3)->ArgName("representation");

} // namespace
