/*
 * Each RestoreSource put uses the state last given to CopySource, so the inner chain must finish a
 * state's items before the next state enters.
 */
#include "engine/CopySource.h"

#include "runtime/SymbolicState.h"

bool CopySource::put(SymbolicState* state)
{
    last = state;
    return sink->put(state->clone());
}

bool RestoreSource::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    item->state->recycle();
    item->state = source.remembered();
    return sink->put(item);
}
