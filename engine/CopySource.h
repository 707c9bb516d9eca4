#pragma once
// A pair of stages that lets an inner chain work on a copy of a state while the items
// that leave it carry the state that was given: CopySource remembers each state put
// into it and passes a copy on; RestoreSource, at the end of the inner chain, gives
// each item's computed state back to the pool and puts the remembered state in its
// place.

#include "engine/Transition.h"
#include "pipeline/Filter.h"

class SymbolicState;

class CopySource : public pipeline::AbstractFilter<SymbolicState, SymbolicState> {
public:
    // Remembers the state (which stays the caller's) and passes a copy on; answers the
    // downstream's answer.
    bool put(SymbolicState* state) override;

    SymbolicState* remembered() const { return last; }

private:
    SymbolicState* last = nullptr;
};

class RestoreSource : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    explicit RestoreSource(const CopySource& source) : source(source) {}

    // A null item is swallowed (true). Otherwise the item's state goes back to its pool
    // and the remembered state takes its place; answers the downstream's answer.
    bool put(storage::Successor* item) override;

private:
    const CopySource& source;
};
