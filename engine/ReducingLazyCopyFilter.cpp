/*
 * Gives each announced transition a successor of its own. When the next transition arrives, the
 * previously held one is sent with a copy of the arriving state. The closing item's state goes
 * with the last transition, and every send is followed by an end marker.
 */
#include "engine/ReducingLazyCopyFilter.h"

#include "runtime/EdgeVector.h"
#include "runtime/SymbolicState.h"

ReducingLazyCopyFilter::ReducingLazyCopyFilter() : pending(emptyTransition()) {}

bool ReducingLazyCopyFilter::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    if (item->transition != nullptr && item->transition[0] != nullptr) {
        if (pending[0] != nullptr) {
            storage::Successor copy{item->state->copy(), pending, nullptr};
            sink->put(&copy);
        }
        pending = EdgeVector::intern(item->transition);
        sink->put(nullptr);
        return true;
    }
    // No transition was announced, so the closing state is not needed.
    if (pending[0] == nullptr) {
        item->state->recycle();
        return true;
    }
    SymbolicState::validate(*item->state);
    storage::Successor last{item->state, pending, nullptr};
    pending = emptyTransition();
    sink->put(&last);
    sink->put(nullptr);
    return true;
}
