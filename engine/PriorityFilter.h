#pragma once
// Channel and process priorities: a transition is allowed only at valuations where no
// transition that takes priority over it is enabled. Collects the transitions of one
// source state, then hands every surviving one on with a state of its own, restricted
// where clocks decide, and the blocking condition under which it is allowed. Takes the
// copy stage's place in the successor chains of a model with priorities.

#include <cstdint>
#include <vector>

#include "engine/Transition.h"
#include "pipeline/Filter.h"
#include "runtime/Expression.h"

class Edge;
class FilterConfiguration;
class SymbolicState;
class System;

namespace pipeline {
class Connectable;
}

class PriorityFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    // "verifier:SYSTEM": pairwise resolution unless the System's channel priorities
    // are totally ordered; every other key is ignored.
    void setProperty(const char* key, void* value) override;
    // A transition is interned and queued; the closing item resolves the batch, hands
    // the survivors on and ends the batch with a null item. Answers true.
    bool put(storage::Successor* item) override;

private:
    // A queued transition with what the relation reads of it, taken on arrival.
    struct Pending {
        Edge* const* transition;
        uint32_t channel;  // absolute synchronisation value of the first edge
        uint32_t level;    // highest process priority taking part (the sender's alone for a broadcast)
        bool broadcast;
        ExpressionRef disabledCondition;  // made when first needed
        bool survives = false;
    };

    // Interns the item's transition and notes what the relation reads of it.
    void queue(const storage::Successor* item);
    // a takes priority over b.
    bool takesPriority(const Pending& a, const Pending& b) const;
    // Where r is not enabled: the disjunction of its guards' negations (the sender's
    // alone for a broadcast).
    static ExpressionRef disabled(Pending& r);
    // Places every transition before the ones it takes priority over.
    void sortByPriority();
    void resolve(SymbolicState* source);
    void pairwiseDiscrete(SymbolicState* source);
    void pairwiseWithClocks(SymbolicState* source);
    void groupedDiscrete(SymbolicState* source);
    void groupedWithClocks(SymbolicState* source);
    // Passes (state, transition, blocking) on; the state belongs downstream from then.
    void emit(SymbolicState* state, Edge* const* transition, Expression* blocking);

    std::vector<Pending> pending;
    bool pairwise = true;
    // The batch's source state, so that a batch left without its closing item (an
    // error upstream) is not mixed into the next one.
    SymbolicState* batchSource = nullptr;
    // Channel-priority matrix of the System of the batch; empty when it has none.
    const std::vector<uint32_t>* matrix = nullptr;
    uint32_t matrixDimension = 0;
};

pipeline::Connectable* createPriorityFilter(FilterConfiguration& registry);
