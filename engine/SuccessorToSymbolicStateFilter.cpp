/*
 * Passes each successor's state on by itself; a null item stops here and is answered true.
 */
#include "engine/SuccessorToSymbolicStateFilter.h"

#include "runtime/SymbolicState.h"

bool SuccessorToSymbolicStateFilter::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    return sink->put(item->state);
}
