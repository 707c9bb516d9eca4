#include "engine/TraceStoreFilter.h"

#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"

void TraceStoreFilter::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_TRACESTORE)
        store = static_cast<TraceStore*>(value);
}

bool TraceStoreFilter::put(storage::Successor* item)
{
    // The store key may carry null (no trace asked for): then there is nothing to record.
    if (!store)
        return sink->put(item);
    SymbolicState* state = item->state;
    state->storeIndex = store->put(item->transition, state->storeIndex);
    if (sink->put(item))
        return true;
    store->popLast();
    return false;
}
