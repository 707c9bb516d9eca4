/*
 * Implements the hold-back with the interned empty transition as the sign that no transition is
 * held.
 */
#include "engine/LazyCopyFilter.h"

#include "runtime/EdgeVector.h"
#include "runtime/SymbolicState.h"

LazyCopyFilter::LazyCopyFilter() : pending(emptyTransition()) {}

bool LazyCopyFilter::put(storage::Successor* item)
{
    if (item == nullptr) {
        sink->put(nullptr);
        return true;
    }
    // Example: transitions a, b, c, then the closing item. a is held; b sends a clone with a; c
    // sends a clone with b; the closing item sends the state with c and the end marker, making two
    // clones for three transitions.
    if (item->transition != nullptr && item->transition[0] != nullptr) {
        if (pending[0] != nullptr) {
            storage::Successor copy{item->state->clone(), pending, nullptr};
            sink->put(&copy);
        }
        pending = EdgeVector::intern(item->transition);
        return true;
    }
    if (pending[0] == nullptr) {
        item->state->recycle();
        return true;
    }
    storage::Successor last{item->state, pending, nullptr};
    pending = emptyTransition();
    sink->put(&last);
    sink->put(nullptr);
    return true;
}

pipeline::Connectable* createLazyCopyFilter(FilterConfiguration&) { return new LazyCopyFilter; }
