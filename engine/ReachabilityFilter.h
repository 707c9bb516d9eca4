#pragma once
// A whole symbolic reachability search. Given the initial state, it expands waiting
// states through an inner chain taken from the registry by name into its
// passed-waiting list, which stores what is new, queues it and hands it at once to
// the query stage: a goal is recognised when it is stored. The search ends when the
// result sink stops it or nothing is left waiting.

#include "engine/FilterConfiguration.h"
#include "engine/ReachabilitySupInf.h"
#include "engine/TraceStore.h"
#include "pipeline/CompoundFilter.h"
#include "pipeline/ObservableFilter.h"
#include "runtime/Expression.h"
#include "runtime/System.h"
#include "storage/PassedWaitingList.h"
#include "storage/Successor.h"

class AbstractJob;
class SymbolicState;

class ReachabilityFilter : public pipeline::CompoundFilter<storage::Successor, storage::Successor> {
public:
    using SuccessorStage = pipeline::Filter<storage::Successor, storage::Successor>;
    using ExpandingStage = pipeline::Filter<SymbolicState, storage::Successor>;
    using StateStage = pipeline::Filter<SymbolicState, SymbolicState>;

    // Creates the inner stages from the registry, which must outlive the filter.
    explicit ReachabilityFilter(FilterConfiguration& configuration);

    // Wires the chain by the flags in force, then connects every inner stage.
    void connect() override;
    // Acts on the keys of the search, then passes every key to the inner stages.
    void setProperty(const char* key, void* value) override;
    // Runs the search from the initial successor, whose state it takes over.
    // Answers true. Exceptions of the inner stages pass out after the walk over the
    // kept states has been released.
    bool put(storage::Successor* initial) override;

private:
    // Under convex-hull storage a goal may lie only in a hull: replays its trace and,
    // when that fails, splits the hulls along it, withdraws the goal and lets the
    // search go on.
    void checkTrace();
    void dumpReachedState(SymbolicState* state) const;

    storage::PassedWaitingList* passedWaitingList = nullptr;
    base::ObjectRef<System> system;
    bool silent = true;
    bool sup = false;
    bool inf = false;
    pipeline::Sink<SymbolicState>* head = nullptr;
    pipeline::Sink<storage::Successor>* initialEntry = nullptr;
    bool stop = false;
    StateStage* progress = nullptr;
    SuccessorStage* successor = nullptr;
    SuccessorStage* traceStoreStage = nullptr;
    SuccessorStage* delay = nullptr;
    SuccessorStage* query = nullptr;
    SuccessorStage* extrapolation = nullptr;
    SuccessorStage* copy = nullptr;
    SuccessorStage* canonize = nullptr;
    ReachabilitySup* supStage = nullptr;
    ReachabilityInf* infStage = nullptr;
    ExpandingStage* expansion = nullptr;
    ExpandingStage* transition = nullptr;
    pipeline::ObservableFilter<SymbolicState>* observableHead = nullptr;
    SuccessorStage* symmetry = nullptr;
    SuccessorStage* distance = nullptr;
    bool hasTraceStore = false;
    bool targetOrder = false;
    AbstractJob* job = nullptr;
    SuccessorStage* sorting = nullptr;
    bool checkTraceOn = false;
    SymbolicState* reachedState = nullptr; // kept by the result sink
    TraceStore* traceStore = nullptr;
    FilterConfiguration& configuration;
    ExpressionRef queryExpression;
};

// The registry's factory of "reachability-filter".
pipeline::Connectable* createReachabilityFilter(FilterConfiguration& configuration);
