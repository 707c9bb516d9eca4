/*
 * Turns a transition and its source state into the successor in place: guards first, then the
 * recorder copy, the process moves, the updates and the store mark, before the sink gets the item.
 * A failed guard, or an error before the hand-over, recycles the state.
 */
#include "engine/SuccessorFilter.h"

#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"

void SuccessorFilter::setProperty(const char* key, void* value)
{
    // A null level pointer leaves the level as it was, 1 unless set.
    if (key == storage::VERIFIER_SPACEOPT && value != nullptr)
        level = *static_cast<const int32_t*>(value);
    else if (key == storage::VERIFIER_RECORD_SOURCE)
        recorder = static_cast<SymbolicState*>(value);
}

bool SuccessorFilter::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    if (!applyGuards(item))
        return false;
    return updateAndForward(item);
}

bool SuccessorFilter::applyGuards(storage::Successor* item)
{
    SymbolicState* state = item->state;
    bool holds = true;
    try {
        // A null transition or an empty array has no guard to check, so it holds.
        for (Edge* const* edge = item->transition; holds && edge != nullptr && *edge != nullptr; ++edge)
            holds = (*edge)->checkGuard(state);
    } catch (...) {
        state->recycle();
        throw;
    }
    if (!holds)
        state->recycle();
    return holds;
}

uint32_t SuccessorFilter::storeMark(int32_t level, const SymbolicState& successor, const storage::Successor& item)
{
    switch (level) {
    case 0:
        return 1;
    // Example: at level 1 a committed successor that is not at a loop entry gets 0 and is dropped;
    // a successor with no committed location gets 1.
    case 1:
        if (!successor.hasCommittedLocation())
            return 1;
        return successor.noneAtLoopEntry(item.transition) ? 0 : 1;
    // Negative levels also land here.
    default:
        // Level 3 keeps the loop entries as level 2 does: were every successor dropped,
        // a search over a cyclic state space would find its states new for ever.
        return successor.noneAtLoopEntry(item.transition) ? 0 : 1;
    }
}

bool SuccessorFilter::updateAndForward(storage::Successor* item)
{
    SymbolicState* state = item->state;
    try {
        if (recorder != nullptr) {
            state->copyTo(*recorder);
            recorder->zone = state->zone;
        }
        // Replaced so that the loop below and executeUpdates always get an array that ends in
        // null.
        if (item->transition == nullptr)
            item->transition = emptyTransition();
        for (Edge* const* edge = item->transition; *edge != nullptr; ++edge)
            state->setLocation(static_cast<uint32_t>((*edge)->process->index), (*edge)->target);
        state->getSystem()->executeUpdates(state, item->transition);
        state->storeHint = storeMark(level, *state, *item);
    } catch (...) {
        state->recycle();
        throw;
    }
    // Outside the try: once the sink has the item, the state is downstream's, so an exception from
    // the sink must not recycle it here.
    return sink->put(item);
}

pipeline::Connectable* createSuccessorFilter(FilterConfiguration&) { return new SuccessorFilter; }
