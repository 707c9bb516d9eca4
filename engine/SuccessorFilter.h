#pragma once
// The successor computation: applies a transition's guards to a private copy of its
// source state, moves the processes that take part to their targets, runs the
// updates and marks whether the search is to keep the successor. Invariants and the
// passing of time are left to the delay stage behind it.

#include <cstdint>

#include "pipeline/Filter.h"
#include "storage/Successor.h"

class FilterConfiguration;
class SymbolicState;

namespace pipeline {
class Connectable;
}

class SuccessorFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor> {
public:
    // "verifier:SPACEOPT" (pointer to the level, copied) and "verifier:RECORD_SOURCE"
    // (the recorder state, not owned); other keys are ignored.
    void setProperty(const char* key, void* value) override;
    // Null (the end of a source state's transitions) answers true. Otherwise the item's
    // state is forwarded as the successor, or recycled with the answer false when a
    // guard fails; it is recycled as well when an evaluation error leaves.
    bool put(storage::Successor* item) override;

    // The store mark of a successor whose processes have taken the transition. A
    // successor marked 0 is dropped by the passed-waiting list after expansion: at
    // levels 2 and 3 every state outside a loop entry, at level 1 only the committed
    // ones.
    static uint32_t storeMark(int32_t level, const SymbolicState& successor, const storage::Successor& item);

protected:
    // Guards of every edge in order; false, with the state recycled, at the first that
    // fails. The state is recycled too when a guard cannot be evaluated.
    static bool applyGuards(storage::Successor* item);
    // Records the source, moves the processes, runs the updates, marks the state and
    // passes the item on. The state goes back to its pool when an error leaves before
    // it was passed on.
    bool updateAndForward(storage::Successor* item);

    SymbolicState* recorder = nullptr;
    int32_t level = 1;
};

pipeline::Connectable* createSuccessorFilter(FilterConfiguration& registry);
