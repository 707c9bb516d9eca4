/*
 * Loads a model from text or XML, compiles it to a System and fills a filter registry with the
 * chosen representation, search order and stages, letting the benchmarks run the checker's
 * reachability search without the checker. The constructor does all loading and compiling once;
 * each call to search then builds a fresh reachability filter and state store. It wires the
 * system, a goal that never holds, a sink that keeps nothing and the given job into the filter,
 * then puts in the initial state and disconnects. It answers the number of stored states, so every
 * search runs the whole state space and the answer measures its size.
 */
#pragma once
// What the exhaustive search benchmarks share: a compiled model with its filter
// registry, and one reachability search to exhaustion over a fresh chain and store.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "GeneratedModels.h"
#include "compiler/Compiler.h"
#include "engine/FilterConfiguration.h"
#include "engine/JobProgressFilter.h"
#include "engine/ListFactories.h"
#include "engine/ReachabilityFilter.h"
#include "frontend/ModelLoader.h"
#include "model/TimedAutomataSystem.h"
#include "runtime/ChannelTable.h"
#include "runtime/EdgeVector.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/CSS.h"
#include "storage/ConfigurationKeys.h"
#include "storage/Successor.h"

namespace benchmodels {

// Keeps nothing: a search to exhaustion never reaches it.
class NoGoal : public pipeline::Sink<storage::Successor> {
public:
    // Any state that reaches the sink is recycled and refused.
    bool put(storage::Successor* item) override
    {
        if (item != nullptr)
            item->state->recycle();
        return false;
    }
};

// The search set-up the checker uses; `lu` selects the lower/upper local
// extrapolation with the LU flag on, as exact searches run.
struct SearchSetup {
    int32_t representation = 0;
    int32_t order = 0;
    bool lu = false;
};

class SearchModel {
public:
    SearchModel(const std::string& text, bool xml, SearchSetup setup) : lu(setup.lu)
    {
        ChannelTable::clear();
        // The two loaders report success differently: the XML loader with 0 and the text loader
        // with 1, as the check below reads them.
        const int loaded = xml ? Mavo::loadXmlModel(text.c_str(), document, true)
                               : Mavo::loadTextModel(text.c_str(), document, true);
        if ((xml ? loaded != 0 : loaded != 1) || !document.errorList().empty())
            throw std::runtime_error("the model does not load");
        compiler = new Compiler(&document);
        system = compiler->compileSystem();
        system->analyseProcesses();
        registry.context.system = system.get();
        registry.context.representation = setup.representation;
        registry.context.searchOrder = setup.order;
        // With lu set, the extrapolation stage is replaced by the lower/upper local one.
        if (lu)
            registry.alias(filters::EXTRAPOLATION, filters::LU_LOCAL_EXTRAPOLATION);
        registry.set(filters::PASSED_WAITING_LIST, createPassedWaitingList);
        registry.set(filters::PROGRESS, [](FilterConfiguration&) -> pipeline::Connectable* {
            return new JobProgressFilter<SymbolicState>;
        });
        // Models with priorities get the priority stage in place of the copy stage.
        if (system->usesPriorities)
            registry.alias(filters::COPY, filters::PRIORITY);
    }

    // The edge vector set is global, so it is emptied when the model goes.
    ~SearchModel() { EdgeVectorSet::clear(); }

    SearchModel(const SearchModel&) = delete;
    SearchModel& operator=(const SearchModel&) = delete;

    // One search with a fresh chain and store; answers the stored count.
    std::size_t search(BenchJob& job)
    {
        std::unique_ptr<ReachabilityFilter> filter(
            dynamic_cast<ReachabilityFilter*>(registry.create(filters::REACHABILITY)));
        // A new store for each search, so counts from earlier runs do not add up; representation 1
        // is passed as the store's flag.
        base::ObjectRef<storage::CSS> store(new storage::CSS(system.get(), registry.context.representation == 1));
        // These locals are handed to the filter by address; they stay valid because the filter is
        // disconnected before the method returns.
        bool silent = false;
        bool extrapolateLu = true;
        int32_t level = 1;
        int32_t passedSize = 27;
        filter->setProperty(storage::VERIFIER_COLOR_STATE_SET, store.get());
        filter->setProperty(storage::VERIFIER_SYSTEM, system.get());
        filter->setProperty(storage::VERIFIER_TRACESTORE, nullptr);
        filter->setProperty(storage::VERIFIER_EXPRESSION_INFO, &info);
        if (lu)
            filter->setProperty(storage::VERIFIER_EXTRAPOLATE_LU, &extrapolateLu);
        filter->setProperty(storage::VERIFIER_SILENT, &silent);
        filter->setProperty(storage::VERIFIER_PASSEDSIZE, &passedSize);
        filter->setProperty(storage::VERIFIER_SPACEOPT, &level);
        NoGoal sink;
        filter->setSink(&sink);
        filter->setProperty(storage::VERIFIER_JOB, &job);
        // The goal is the constant 0, which never holds, so no state matches and the search goes
        // on until no new states remain.
        ExpressionRef never(new Constant(0));
        filter->setProperty(storage::VERIFIER_EXPRESSION, never.get());
        filter->connect();
        storage::Successor initial{system->createInitialState(), emptyTransition(), nullptr};
        initial.state->storeIndex = -1;
        filter->put(&initial);
        filter->disconnect();
        // The store size is read after disconnect, once the search has ended.
        return store->size();
    }

    Mavo::TimedAutomataSystem document;
    base::ObjectRef<Compiler> compiler;
    base::ObjectRef<System> system;
    FilterConfiguration registry;
    ExtrapolationInfo info;

private:
    bool lu;
};

} // namespace benchmodels
