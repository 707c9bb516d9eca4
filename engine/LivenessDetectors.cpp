/*
 * DeadlockDetector clones the state, lets the clone delay within its invariants, and hands it to
 * DeadlockHelper. The helper's enabled federations are subtracted from a working copy of the
 * original zone. What is left is tested against the points that can leave the zone by delaying,
 * and anything remaining is a deadlock. UnboundednessDetector reports any non-urgent state whose
 * zone is unbounded.
 */
#include "engine/LivenessDetectors.h"

#include "pipeline/FunctionToSinkAdapter.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"

DeadlockDetector::DeadlockDetector(FilterConfiguration& configuration)
    : helper(filters.add(new DeadlockHelper(configuration)))
{
    auto* adapter = filters.add(pipeline::makeSinkAdapter<dbm::fed_t>(
        [this](dbm::fed_t* enabled) { return subtractEnabled(enabled); }));
    // Every enabled federation the helper sends is subtracted from the working zone.
    helper->setSink(adapter);
}

bool DeadlockDetector::subtractEnabled(dbm::fed_t* enabled)
{
    working.subtract(*enabled);
    // Answers false once nothing of the zone is left uncovered.
    return !working.isEmpty();
}

bool DeadlockDetector::isDeadlocked(SymbolicState* state)
{
    SymbolicState* moved = state->clone();
    const bool urgent = liveness::isUrgent(moved);
    try {
        if (!urgent) {
            moved->delay();
            moved->getSystem()->checkInvariants(moved, nullptr, nullptr);
        }
    } catch (...) {
        moved->recycle();
        throw;
    }
    // The undelayed zone is what has to be covered by enabled transitions or by delay.
    working = state->zone;
    try {
        helper->put(moved);
    } catch (...) {
        // Working is reset on failure so no stale federation outlives the call.
        working = dbm::fed_t();
        moved->recycle();
        throw;
    }
    bool deadlocked = false;
    if (!working.isEmpty()) {
        // What is reached only by letting time pass beyond the zone, and whence.
        moved->zone.subtract(state->zone);
        if (!urgent)
            liveness::past(moved->zone, moved);
        working.subtract(moved->zone);
        deadlocked = !working.isEmpty();
    }
    working = dbm::fed_t();
    moved->recycle();
    return deadlocked;
}

bool DeadlockDetector::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    if (isDeadlocked(item->state)) {
        // The same trace number twice marks a witness that ends in this one state.
        liveness::Witness pair{item->state->storeIndex, item->state->storeIndex};
        if (sink != nullptr)
            sink->put(&pair);
    }
    return true;
}

void UnboundednessDetector::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_SYSTEM)
        system = static_cast<System*>(value);
}

bool UnboundednessDetector::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState* state = item->state;
    if (!liveness::isUrgent(state) && state->zone.isUnbounded()) {
        liveness::Witness pair{state->storeIndex, state->storeIndex};
        if (sink != nullptr)
            sink->put(&pair);
    }
    return true;
}
