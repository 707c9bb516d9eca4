/*
 * Two delay stages that let time pass while keeping only what the search predicate allows. Each
 * stage tests the predicate on the arriving zone and, unless the state is urgent, delays it and
 * cuts the future back. forwardWithinInvariants then applies the invariants and either passes the
 * item on or recycles the state. Each path that throws first returns the state to its pool.
 */
#include "engine/LivenessDelayFilters.h"

#include "engine/DFSStack.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"

namespace {

// True with the zone restricted to the predicate; a predicate without a state
// (none sent) holds everywhere.
bool holds(Expression* predicate, SymbolicState* state)
{
    return predicate == nullptr || (predicate->evaluate(state) != 0 && !state->zone.isEmpty());
}

// Passes on a kept item whose invariants leave a zone; any other state goes back to
// the pool.
bool forwardWithinInvariants(pipeline::Sink<storage::Successor>* sink, storage::Successor* item, bool keep)
{
    SymbolicState* state = item->state;
    try {
        // With keep already false, the invariants are not evaluated at all.
        keep = keep && state->getSystem()->checkInvariants(state, nullptr, nullptr) && !state->zone.isEmpty();
    } catch (...) {
        state->recycle();
        throw;
    }
    if (!keep) {
        state->recycle();
        return false;
    }
    return sink->put(item);
}

} // namespace

void RestrictedDelayFilter::setProperty(const char* key, void* value)
{
    if (key != storage::VERIFIER_EXPRESSION)
        return;
    predicate = static_cast<Expression*>(value);
    // A null predicate leaves the negation empty, so put never subtracts anything.
    negation = predicate ? predicate->negate() : ExpressionRef();
}

bool RestrictedDelayFilter::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState* state = item->state;
    bool keep;
    try {
        keep = holds(predicate.get(), state);
        if (keep && !liveness::isUrgent(state)) {
            state->delay();
            // A copy is needed because each holds call narrows state->zone in place.
            const dbm::fed_t delayed = state->zone;
            dbm::fed_t kept(delayed.dimension());
            for (const dbm::DbmListNode* zone = delayed.head(); zone != nullptr; zone = zone->next) {
                state->zone.setDbm(zone->zone);
                // A zone where the predicate fails throughout contributes nothing.
                if (!holds(predicate.get(), state))
                    continue;
                dbm::fed_t part = state->zone;
                // The DBM is set again because the holds call above restricted it to the
                // predicate.
                state->zone.setDbm(zone->zone);
                // Example: predicate x<2 || x>4 on the delayed DBM x>=0 gives part x<2 ∪ x>4; the
                // failing part 2<=x<=4 delays to x>=2, so only x<2 is kept.
                if (negation && holds(negation.get(), state)) {
                    dbm::fed_t beyond = state->zone;
                    beyond.delay();
                    part.subtract(beyond);
                }
                kept.unionWith(part);
            }
            state->zone = kept;
            // When no DBM keeps anything, the state is recycled by the forwarding step.
            keep = !kept.isEmpty();
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    return forwardWithinInvariants(sink, item, keep);
}

void ConvexDelayFilter::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_EXPRESSION)
        predicate = static_cast<Expression*>(value);
}

bool ConvexDelayFilter::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState* state = item->state;
    bool keep;
    try {
        keep = holds(predicate.get(), state);
        if (keep && !liveness::isUrgent(state)) {
            state->delay();
            // A single test on the whole delayed zone, with no subtraction of what lies beyond
            // failing valuations.
            keep = holds(predicate.get(), state);
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    return forwardWithinInvariants(sink, item, keep);
}
