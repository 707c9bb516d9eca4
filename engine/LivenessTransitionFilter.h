#pragma once
// The transition stage of the liveness searches for models with priorities or
// guarded broadcast receivers. Those decide per valuation which transitions a state
// has, so the inner chain (enumeration, priorities, the broadcast successor
// computation) runs on a copy of the state, and the transitions that survive leave
// carrying the given state itself with their blocking conditions. The end marker of
// the batch does not leave.

#include "engine/Transition.h"
#include "pipeline/CompoundFilter.h"

class CopySource;
class FilterConfiguration;
class RestoreSource;
class SymbolicState;

namespace pipeline {
class Connectable;
}

class SpecialLivenessTransitionFilter : public pipeline::CompoundFilter<SymbolicState, storage::Successor> {
public:
    // The enumeration is the registry's "transition-filter".
    SpecialLivenessTransitionFilter(bool priorities, bool broadcast, FilterConfiguration& registry);

    // Links the inner stages in chain order, the last to this stage's sink, then
    // connects them.
    void connect() override;
    // The state stays the caller's; the items that leave carry it.
    bool put(SymbolicState* state) override;

private:
    CopySource* copySource;
    pipeline::Filter<SymbolicState, storage::Successor>* transitions;
    pipeline::Filter<storage::Successor, storage::Successor>* priorities = nullptr;
    pipeline::Filter<storage::Successor, storage::Successor>* copies = nullptr;
    pipeline::Filter<storage::Successor, storage::Successor>* successors = nullptr;
    RestoreSource* restore;
};

// The three variants the model checker chooses from.
pipeline::Connectable* createLivenessTransitionsWithPrioritiesAndBroadcast(FilterConfiguration& registry);
pipeline::Connectable* createLivenessTransitionsWithPriorities(FilterConfiguration& registry);
pipeline::Connectable* createLivenessTransitionsWithBroadcast(FilterConfiguration& registry);
