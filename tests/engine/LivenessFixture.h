/*
 * Builds a small compiled model and runs either the liveness checker or the leads-to checker over
 * it from its initial state, answering whether the checker's sink found a witness. The constructor
 * fills the filter registry. configure sends a stage the fixed run keys, then the job. drive
 * connects the checker, feeds it the initial state recorded in the trace store, and disconnects it
 * even when put throws. witness, eventually and leadsTo each build a fresh job and checker before
 * driving. pair and locationAt read the sink and the trace store, so they need a run first.
 */
#pragma once
// Liveness and leads-to runs over a small compiled model, configured with the keys a
// run sends, in the model checker's order; the registry holds the liveness stages the
// model checker would pick for the model.

#include "CompiledSystem.h"
#include "TestJob.h"

#include "engine/BlockingSuccessorFilter.h"
#include "engine/DeadlockExpr.h"
#include "engine/FilterConfiguration.h"
#include "engine/JobProgressFilter.h"
#include "engine/LeadsToChecker.h"
#include "engine/ListFactories.h"
#include "engine/LivenessChecker.h"
#include "engine/ReachabilityFilter.h"
#include "engine/ResultSinks.h"
#include "engine/LivenessTransitionFilter.h"
#include "engine/TraceStore.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/SymbolicState.h"
#include "storage/CSS.h"
#include "storage/ConfigurationKeys.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace enginetest {

class LivenessFixture {
public:
    // With priorities in the model, COPY is aliased to PRIORITY and both liveness entries get
    // priority-aware factories. Otherwise the registry keeps its own entries for them.
    // analyseProcesses runs before the system pointer goes into the registry's context.
    explicit LivenessFixture(const std::string& text, int32_t representation = 1) : model(text)
    {
        System& system = model.system();
        system.analyseProcesses();
        registry.context.system = &system;
        registry.context.representation = representation;
        registry.context.traceKind = 1;
        registry.set(filters::PASSED_WAITING_LIST, createPassedWaitingList);
        registry.set(filters::PASSED_LIST, createPassedList);
        registry.set(filters::PROGRESS, [](FilterConfiguration&) -> pipeline::Connectable* {
            return new JobProgressFilter<SymbolicState>;
        });
        if (system.usesPriorities) {
            registry.alias(filters::COPY, filters::PRIORITY);
            registry.set(filters::SUCCESSOR_LIVENESS, createBlockingSuccessorFilter);
            registry.set(filters::TRANSITION_LIVENESS, createLivenessTransitionsWithPriorities);
        }
        // Created once per fixture, so every run of this fixture records into the same trace
        // store.
        traces = new MemoryTraceStore;
    }

    System& system() { return model.system(); }
    MemoryTraceStore& traceStore() { return *traces; }
    FilterConfiguration& configuration() { return registry; }

    // The DeadlockExpr is made on the first call and handed to every later compilation, so all
    // predicates of one fixture share it.
    ExpressionRef predicate(const std::string& text)
    {
        if (!deadlockPredicate)
            deadlockPredicate = new DeadlockExpr(registry, &model.system());
        return model.compiler().compilePredicate(model.parse(text), deadlockPredicate);
    }

    // The keys every run sends, then the job and the run's own keys.
    void configure(pipeline::Connectable& stage, TestJob& job)
    {
        System& system = model.system();
        // A new colour state set is made on every call and replaces, in `store`, the one from an
        // earlier run.
        store = new storage::CSS(&system, true);
        bool reduce = true;
        // The bools and ints below are locals, so the pointers sent with them stay valid only
        // until configure returns.
        stage.setProperty(storage::VERIFIER_REDUCE, &reduce);
        stage.setProperty(storage::VERIFIER_COLOR_STATE_SET, store.get());
        bool reuse = true;
        stage.setProperty(storage::VERIFIER_REUSE, &reuse);
        stage.setProperty(storage::VERIFIER_SYSTEM, &system);
        stage.setProperty(storage::VERIFIER_TRACESTORE, traces.get());
        // The job fills the member `info` before its address is sent, and that address outlives
        // this call.
        job.acceptOnExpressions(info);
        stage.setProperty(storage::VERIFIER_EXPRESSION_INFO, &info);
        bool silent = true;
        stage.setProperty(storage::VERIFIER_SILENT, &silent);
        bool reuseKeys = true;
        stage.setProperty(storage::VERIFIER_REUSE_KEYS, &reuseKeys);
        stage.setProperty(storage::VERIFIER_PRUNING, nullptr);
        int32_t passedSize = 20;
        stage.setProperty(storage::VERIFIER_PASSEDSIZE, &passedSize);
        int32_t space = 1;
        stage.setProperty(storage::VERIFIER_SPACEOPT, &space);
        bool lu = false;
        stage.setProperty(storage::VERIFIER_EXTRAPOLATE_LU, &lu);
        // The job is sent after every other key.
        stage.setProperty(storage::VERIFIER_JOB, &job);
    }

    // Drives one run from the initial state; answers the witness, if any.
    template <typename Checker>
    bool drive(Checker& checker, TestJob& job, bool sendExpression)
    {
        // A new sink for each run, bound to this checker. isFound and getPair read it after the
        // run.
        sink = std::make_unique<TraceStopSink>(&checker);
        checker.setSink(sink.get());
        configure(checker, job);
        // Only liveness runs send expression 0 as the condition. A leads-to run takes its two
        // expressions from the job alone.
        if (sendExpression) {
            ExpressionRef condition = job.getExpression(0);
            checker.setProperty(storage::VERIFIER_EXPRESSION, condition.get());
        }
        checker.connect();
        SymbolicState* initial = model.system().createInitialState();
        // The initial state is recorded in the trace store with an empty transition and -1, and
        // the returned index is kept in storeIndex, so traces found later start from this entry.
        initial->storeIndex = traces->put(emptyTransition(), -1);
        storage::Successor item{initial, emptyTransition(), nullptr};
        // Rethrows after disconnecting, so the checker is disconnected on both the normal and the
        // throwing path.
        try {
            checker.put(&item);
        } catch (...) {
            checker.disconnect();
            throw;
        }
        checker.disconnect();
        return sink->isFound();
    }

    // Some maximal run keeps the predicate true throughout (E[] p).
    bool witness(const std::string& p)
    {
        // The job holds one expression, the compiled p. A new LivenessChecker is built for every
        // call.
        job = std::make_unique<TestJob>();
        job->addExpression(Mavo::expression_t(), predicate(p));
        liveness = std::make_unique<LivenessChecker>(registry);
        return drive(*liveness, *job, true);
    }

    bool always(const std::string& p) { return witness(p); }                      // E[] p
    // A<> p fails exactly when some maximal run keeps !p true throughout. For example,
    // eventually("P.B") answers the negation of witness("!(P.B)").
    bool eventually(const std::string& p) { return !witness("!(" + p + ")"); } // A<> p

    // p --> q: no reached p-state starts a run that avoids q for ever.
    bool leadsTo(const std::string& p, const std::string& q)
    {
        job = std::make_unique<TestJob>();
        job->addExpression(Mavo::expression_t(), predicate(p));
        job->addExpression(Mavo::expression_t(), predicate("!(" + q + ")"));
        // Expression 0 is p and expression 1 is !q. The reachability stage comes from the
        // registry's REACHABILITY entry and is owned by `reachability`.
        reachability.reset(dynamic_cast<ReachabilityFilter*>(registry.create(filters::REACHABILITY)));
        leads = std::make_unique<LeadsToChecker>(reachability.get(), registry);
        // A found witness is a p-state that starts a run keeping !q for ever, which refutes p -->
        // q. Hence the negation.
        return !drive(*leads, *job, false);
    }

    // Reads the sink of the latest drive. Before any run, `sink` is empty.
    std::pair<int32_t, int32_t> pair() const { return sink->getPair(); }
    // The location of process 0 after the transitions of the trace, from `from`.
    static std::string follow(Trace& trace, Location* from, Process* process)
    {
        // Walks each trace step, and within it the null-terminated edge array. Each edge of the
        // process moves the location to that edge's target, so the last such edge wins. If the
        // process never moves, the name of `from` is returned.
        Location* location = from;
        for (trace.reset(); !trace.atEnd(); trace.next())
            for (Edge* const* edge = trace.current(); *edge != nullptr; ++edge)
                if ((*edge)->process == process)
                    location = (*edge)->target;
        return location->name;
    }

    // The location of process 0 in the state of the trace entry.
    std::string locationAt(int32_t index)
    {
        // The initial state is built only to read process 0's starting location, and is recycled
        // before the trace is followed.
        SymbolicState* initial = model.system().createInitialState();
        Location* start = initial->getLocation(0);
        initial->recycle();
        TraceRef trace = traces->getTrace(index);
        return follow(*trace, start, model.system().processes[0]);
    }

    CompiledSystem model;
    FilterConfiguration registry;
    ExtrapolationInfo info;
    base::ObjectRef<storage::CSS> store;
    base::ObjectRef<MemoryTraceStore> traces;
    ExpressionRef deadlockPredicate;
    std::unique_ptr<TestJob> job;
    std::unique_ptr<TraceStopSink> sink;
    std::unique_ptr<LivenessChecker> liveness;
    std::unique_ptr<LeadsToChecker> leads;
    std::unique_ptr<ReachabilityFilter> reachability;
};

} // namespace enginetest
