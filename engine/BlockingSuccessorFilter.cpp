/*
 * Drops successors whose blocking condition evaluates to zero at the source, recycling their
 * state, and hands the rest to the plain successor computation.
 */
#include "engine/BlockingSuccessorFilter.h"

#include "runtime/Expression.h"
#include "runtime/SymbolicState.h"

bool BlockingSuccessorFilter::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    if (item->blocking != nullptr) {
        SymbolicState* state = item->state;
        bool allowed;
        try {
            // A throwing condition still returns the state to its pool before rethrowing.
            allowed = item->blocking->evaluate(state) != 0;
        } catch (...) {
            state->recycle();
            throw;
        }
        if (!allowed) {
            state->recycle();
            return false;
        }
    }
    return SuccessorFilter::put(item);
}

pipeline::Connectable* createBlockingSuccessorFilter(FilterConfiguration&) { return new BlockingSuccessorFilter; }
