#pragma once
// A reachability search over a small compiled model: the chain comes from the
// registry and is configured with the keys a run sends, in the order the model
// checker sends them, so a test sees the search as a query would.

#include "CompiledSystem.h"
#include "TestJob.h"

#include "engine/DeadlockExpr.h"
#include "engine/FilterConfiguration.h"
#include "engine/JobProgressFilter.h"
#include "engine/ListFactories.h"
#include "engine/ReachabilityFilter.h"
#include "engine/ResultSinks.h"
#include "engine/TraceStore.h"
#include "frontend/PropertyBuilder.h"
#include "runtime/EdgeVector.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/SymbolicState.h"
#include "storage/CSS.h"
#include "storage/ConfigurationKeys.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace enginetest {

struct SearchOptions {
    int32_t representation = 1;
    int32_t searchOrder = 0;
    int32_t spaceLevel = 1;
    bool trace = false;
    bool silent = true;
};

class SearchFixture {
public:
    explicit SearchFixture(const std::string& model, const SearchOptions& options = SearchOptions())
        : model(model), options(options)
    {
        System& system = this->model.system();
        // What the model checker's preparation does to a freshly compiled System.
        system.analyseProcesses();
        registry.context.system = &system;
        registry.context.representation = options.representation;
        registry.context.searchOrder = options.searchOrder;
        registry.context.traceKind = options.trace ? 1 : 0;
        registry.set(filters::PASSED_WAITING_LIST, createPassedWaitingList);
        registry.set(filters::PROGRESS, [](FilterConfiguration&) -> pipeline::Connectable* {
            return new JobProgressFilter<SymbolicState>;
        });
        if (system.usesPriorities)
            registry.alias(filters::COPY, filters::PRIORITY);
        if (options.trace)
            traces = new MemoryTraceStore;
        search.reset(dynamic_cast<ReachabilityFilter*>(registry.create(filters::REACHABILITY)));
        configure();
    }

    ~SearchFixture()
    {
        sink.reset();
        search.reset();
    }

    System& system() { return model.system(); }
    CompiledSystem& compiled() { return model; }
    FilterConfiguration& configuration() { return registry; }
    ReachabilityFilter& filter() { return *search; }
    MemoryTraceStore* traceStore() { return traces.get(); }

    // The broadcast that prepares a chain for runs: a fresh stored-state set.
    void configure()
    {
        System& system = model.system();
        store = new storage::CSS(&system, options.representation == 1);
        bool reduce = options.representation == 1;
        send(storage::VERIFIER_REDUCE, &reduce);
        send(storage::VERIFIER_COLOR_STATE_SET, store.get());
        bool reuse = true;
        send(storage::VERIFIER_REUSE, &reuse);
        send(storage::VERIFIER_SYSTEM, &system);
        send(storage::VERIFIER_TRACESTORE, traces.get());
        send(storage::VERIFIER_EXPRESSION_INFO, &info);
        bool silent = options.silent;
        send(storage::VERIFIER_SILENT, &silent);
        bool reuseKeys = options.searchOrder == 0;
        send(storage::VERIFIER_REUSE_KEYS, &reuseKeys);
        send(storage::VERIFIER_PRUNING, nullptr);
        int32_t passedSize = 20;
        send(storage::VERIFIER_PASSEDSIZE, &passedSize);
        int32_t space = options.spaceLevel;
        send(storage::VERIFIER_SPACEOPT, &space);
        bool lu = false;
        send(storage::VERIFIER_EXTRAPOLATE_LU, &lu);
    }

    void send(const char* key, void* value) { search->setProperty(key, value); }

    // The deadlock predicate of this model's queries, made once.
    const ExpressionRef& deadlock()
    {
        if (!deadlockPredicate)
            deadlockPredicate = new DeadlockExpr(registry, &model.system());
        return deadlockPredicate;
    }

    ExpressionRef predicate(const std::string& text)
    {
        return model.compiler().compilePredicate(model.parse(text), deadlock());
    }

    // A query text ("E<> p", "A[] p") as the front end's query parser records it.
    PropertyEntry parseQuery(const std::string& query)
    {
        PropertyBuilder properties(model.document());
        properties.parse(query.c_str());
        if (properties.getProperties().size() != 1 || !model.document().errorList().empty()) {
            ADD_FAILURE() << "query not parsed: " << query;
            throw std::runtime_error("query not parsed: " + query);
        }
        return properties.getProperties().front();
    }

    // The state predicate of an "E<> p" query, where the deadlock predicate may stand.
    ExpressionRef queryPredicate(const std::string& query)
    {
        return model.compiler().compilePredicate(parseQuery(query).formula[0], deadlock());
    }

    // A job of the kind whose first expression is the predicate of `text`.
    std::unique_ptr<TestJob> job(const std::string& text, PropertyKind kind = QUERY_EF)
    {
        PropertyEntry property;
        property.kind = kind;
        auto made = std::make_unique<TestJob>(property);
        made->addExpression(Mavo::expression_t(), predicate(text));
        return made;
    }

    // One run as the model checker makes it; answers whether a goal was kept.
    bool run(AbstractJob& query, SupInfBound* bounds = nullptr)
    {
        sink = std::make_unique<StopSink>(search.get());
        search->setSink(sink.get());
        send(storage::VERIFIER_JOB, &query);
        send(storage::VERIFIER_SUP_FEEDBACK, bounds);
        ExpressionRef condition = query.getExpression(0);
        send(storage::VERIFIER_EXPRESSION, condition.get());
        if (options.trace && options.representation == 3)
            send(storage::VERIFIER_CHECKTRACE, nullptr);
        // The clocks the query reads stay active, as the model checker's bound
        // information keeps them.
        query.acceptOnExpressions(info);
        send(storage::VERIFIER_EXPRESSION_INFO, &info);
        search->connect();
        SymbolicState* initial = model.system().createInitialState();
        initial->storeIndex = traces ? traces->put(nullptr, -1) : -1;
        storage::Successor item{initial, emptyTransition(), nullptr};
        try {
            search->put(&item);
        } catch (...) {
            search->disconnect();
            throw;
        }
        search->disconnect();
        return sink->getState() != nullptr;
    }

    // The verdict of an "E<> p" or "A[] p" query, checked as the model checker does:
    // A[] p is refuted by reaching a state where p does not hold.
    bool holds(const std::string& query)
    {
        const PropertyEntry entry = parseQuery(query);
        ExpressionRef goal = model.compiler().compilePredicate(entry.formula[0], deadlock());
        const bool invariant = entry.kind == QUERY_AG;
        if (invariant)
            goal = goal->negate();
        PropertyEntry property;
        property.kind = QUERY_EF;
        lastJob = std::make_unique<TestJob>(property);
        lastJob->addExpression(entry.formula, goal);
        const bool reached = run(*lastJob);
        return invariant ? !reached : reached;
    }

    bool reach(const std::string& text)
    {
        lastJob = job(text);
        return run(*lastJob);
    }

    // The goal kept by the last run, null when none.
    SymbolicState* goal() const { return sink ? sink->getState() : nullptr; }
    // States in the stored-state set, passed and waiting.
    std::size_t stored() const { return store->size(); }

private:
    CompiledSystem model;
    SearchOptions options;
    ExtrapolationInfo info;
    FilterConfiguration registry;
    base::ObjectRef<storage::CSS> store;
    base::ObjectRef<MemoryTraceStore> traces;
    ExpressionRef deadlockPredicate;
    std::unique_ptr<ReachabilityFilter> search;
    std::unique_ptr<StopSink> sink;
    std::unique_ptr<TestJob> lastJob;
};

} // namespace enginetest
