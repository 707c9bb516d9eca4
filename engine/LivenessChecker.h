#pragma once
// The depth-first search behind E[] p, A<> p and leads-to: looks for a maximal run on
// which the predicate of "verifier:EXPRESSION" holds throughout. The first witness
// found (a cycle, a deadlock or unbounded time) leaves as a pair of trace numbers.
//
// A new state flows: successor computation, trace store, delay restricted to the
// predicate, extrapolation; then the passed list drops it when a finished state
// covers it; otherwise the search stack reports a cycle or pushes it, the detectors
// test it, and its enabled transitions go on the waiting stack.

#include "engine/DFSStack.h"
#include "engine/FilterConfiguration.h"
#include "engine/JobProgressFilter.h"
#include "engine/LivenessDelayFilters.h"
#include "engine/LivenessDetectors.h"
#include "engine/SuccessorToSymbolicStateFilter.h"
#include "pipeline/CompoundFilter.h"
#include "pipeline/While.h"
#include "storage/LivenessPassedLists.h"
#include "storage/Successor.h"
#include "storage/WaitingStack.h"

class LivenessChecker : public pipeline::CompoundFilter<storage::Successor, liveness::Witness> {
public:
    using SuccessorStage = pipeline::Filter<storage::Successor, storage::Successor>;
    using ExpandingStage = pipeline::Filter<SymbolicState, storage::Successor>;

    // The registry must outlive the checker. Stages it does not make are left out.
    explicit LivenessChecker(FilterConfiguration& configuration);

    void setProperty(const char* key, void* value) override;
    // Wires the chain by the flags in force, then connects every stage.
    void connect() override;
    // Empties both stacks and the passed list.
    void disconnect() override;
    // One whole search from the item's state, which it takes over (its trace number
    // set). Always true. Evaluation errors pass out; disconnect empties the stacks.
    bool put(storage::Successor* item) override;

private:
    // The state stage's entry: an evaluation error of the transitions leaves with the
    // state already back in its pool, so the search stack lets go of it.
    bool expand(storage::Successor* item);

    bool silent = true;
    bool stop = false;
    bool traced = false;
    storage::WaitingStack* waiting = nullptr;
    DFSStack* searchStack = nullptr;
    storage::PassedList* passedList = nullptr;
    ExpandingStage* transition = nullptr;
    SuccessorToSymbolicStateFilter* stateStage = nullptr;
    pipeline::Sink<storage::Successor>* expansion = nullptr;
    SuccessorStage* successor = nullptr;
    SuccessorStage* traceStore = nullptr;
    SuccessorStage* extrapolation = nullptr;
    pipeline::Sink<storage::Successor>* entry = nullptr;
    JobProgressFilter<storage::Successor>* progress = nullptr;
    DeadlockDetector* deadlock = nullptr;
    UnboundednessDetector* unbounded = nullptr;
    pipeline::While<storage::Successor>* fanOut = nullptr;
    SuccessorStage* selectedDelay = nullptr;
    RestrictedDelayFilter* restrictedDelay = nullptr;
    ConvexDelayFilter* convexDelay = nullptr;
};

// The registry's factory of "passed-list", by the state representation of the
// registry's context: 0 or 1 exact, 2 bit-state hashing, 3 convex hull. Throws Bug
// "Representation not supported" for any other representation.
pipeline::Connectable* createPassedList(FilterConfiguration& registry);
