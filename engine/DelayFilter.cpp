/*
 * Lets time pass in each successor's zone unless an active process is urgent, then keeps it only
 * where the active processes' invariants hold. The set of active processes comes through
 * setProperty before any put.
 */
#include "engine/DelayFilter.h"

#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"

void DelayFilter::setProperty(const char* key, void* value)
{
    // Keys match by pointer identity with the shared constant, not by string content.
    if (key == storage::VERIFIER_ACTIVEPROC)
        activeProcesses = static_cast<const uint8_t*>(value);
}

bool DelayFilter::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState* state = item->state;
    bool holds;
    try {
        // Urgency is decided on the state as it was entered, the invariants on the
        // delayed zone.
        if (!state->hasUrgentLocationIn(activeProcesses) && !state->hasUrgentSync(activeProcesses))
            state->delay();
        holds = state->getSystem()->checkInvariants(state, activeProcesses, nullptr);
    } catch (...) {
        state->recycle();
        throw;
    }
    if (!holds) {
        state->recycle();
        return false;
    }
    return sink->put(item);
}

pipeline::Connectable* createDelayFilter(FilterConfiguration&) { return new DelayFilter; }
