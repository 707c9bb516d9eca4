/*
 * Runs the state's validate hook on each successor, then forwards it unchanged to the sink.
 */
#include "engine/CanonizeZoneFilter.h"

#include "runtime/SymbolicState.h"

bool CanonizeZoneFilter::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState::validate(*item->state);
    return sink->put(item);
}

pipeline::Connectable* createCanonizeZoneFilter(FilterConfiguration&) { return new CanonizeZoneFilter; }
