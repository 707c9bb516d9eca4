#pragma once
// Finds, transition by transition, the valuations of a symbolic state from which
// that transition can be taken, with the engine's own stages: the deadlock predicate
// and the liveness checker's deadlock detection build on it.

#include "engine/FilterConfiguration.h"
#include "pipeline/CompoundFilter.h"
#include "runtime/EdgeVector.h"
#include "runtime/System.h"
#include "storage/Successor.h"
#include "zones/Federation.h"

#include <deque>

class SymbolicState;

class DeadlockHelper : public pipeline::CompoundFilter<SymbolicState, dbm::fed_t> {
public:
    // Takes "transition-filter", "copy-filter" and "successor-filter" from the
    // registry; a missing one, or one of another kind, is a Bug.
    explicit DeadlockHelper(FilterConfiguration& configuration);

    // Every key reaches the inner stages; "verifier:SYSTEM" is also kept.
    void setProperty(const char* key, void* value) override;

    // For each transition enabled in the state, sends the valuations of the state
    // from which it leads to a target within the invariants, widened by their past
    // unless the state cannot let time pass. Transitions whose guards have no clock
    // constraint go first. The state stays the caller's and keeps its zone. Answers
    // false when the sink asked to stop.
    bool put(SymbolicState* state) override;

private:
    bool fileTransition(storage::Successor* item);
    bool sendPredecessors(storage::Successor* item);

    base::ObjectRef<System> system;
    pipeline::Filter<storage::Successor, storage::Successor>* copyStage = nullptr;
    pipeline::Filter<SymbolicState, storage::Successor>* transitionStage = nullptr;
    SymbolicState* current = nullptr; // not owned
    std::deque<Edge* const*> transitions; // interned
    bool stop = false;
};
