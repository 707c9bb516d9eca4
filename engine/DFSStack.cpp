/*
 * Keeps the liveness search's path as a linked stack whose entries are also indexed by discrete
 * hash. put either pushes the successor or, when a same-hash state on the path with the same
 * discrete part and an intersecting zone passes findCycle, parks it in the closing list and emits
 * the pair of store indices. Entries leave only through pop, clear and forget, and only pop feeds
 * the passed list.
 */
#include "engine/DFSStack.h"

#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"

#include <algorithm>

namespace liveness {

bool isUrgent(SymbolicState* state)
{
    return state->hasUrgentLocation() || state->hasUrgentSync(nullptr);
}

void past(dbm::fed_t& zone, SymbolicState* state)
{
    System* system = state->getSystem();
    if (system->hasClockRates) {
        // One bit per clock rounded up to whole words, twice, plus one word: 40 clocks give 2
        // words each and a buffer of 5.
        const std::size_t words = (system->clockCount() + 31) / 32;
        std::vector<uint32_t> sets(2 * words + 1, 0u);
        if (system->getClockRates(state, sets.data())) {
            zone.delayBackwardsWithStoppedClocks(sets.data());
            return;
        }
    }
    // Without rates, or when they cannot be read, every clock runs backwards.
    zone.delayBackwards();
}

} // namespace liveness

DFSStack::DFSStack(storage::PassedList* passedList) : passedList(passedList) {}

DFSStack::~DFSStack()
{
    clear();
}

void DFSStack::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_SYSTEM)
        system = static_cast<System*>(value);
}

bool DFSStack::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState* state = item->state;
    const uint32_t hash = hasher.hash(state);
    bool cycle = false;
    try {
        for (base::ChainedHashTable::Node* node = table.bucket(table.bucketOf(hash)); node != nullptr;
             node = node->next) {
            auto* entry = static_cast<Entry*>(node);
            if (entry->hash == hash && entry->state->equalDiscrete(*state) && entry->state->zone.intersects(state->zone)
                && findCycle(entry, item)) {
                cycle = true;
                liveness::Witness pair{entry->state->storeIndex, state->storeIndex};
                // Kept until the stack is emptied: the waiting stack may still refer to it.
                closing.push_back(state);
                if (sink != nullptr)
                    sink->put(&pair);
                break;
            }
        }
    } catch (...) {
        // Once the state is in the closing list it is not recycled here; clear or releaseClosing
        // gives it back.
        if (!cycle)
            state->recycle();
        throw;
    }
    if (cycle)
        return true;
    Entry* entry = new Entry;
    entry->next = nullptr;
    entry->hash = hash;
    entry->state = state;
    // A null transition becomes the shared empty transition.
    entry->transition = item->transition != nullptr ? EdgeVector::intern(item->transition).get() : emptyTransition();
    entry->blocking = item->blocking;
    entry->below = top;
    top = entry;
    table.insert(entry);
    return true;
}

void DFSStack::stepBack(const PathStep& target, SymbolicState* source, dbm::fed_t& out)
{
    out = target.zone;
    if (!liveness::isUrgent(target.state))
        liveness::past(out, target.state);
    source->getSystem()->predecessorZone(source, target.transition, out, target.blocking);
}

bool DFSStack::findCycle(Entry* start, storage::Successor* item)
{
    SymbolicState* state = item->state;
    // A new zone that covers the start's whole zone answers true without walking the path.
    if (start->state->zone.isSubsetOf(state->zone))
        return true;
    dbm::fed_t z0 = state->zone;
    z0.intersectWith(start->state->zone);
    if (z0.isEmpty())
        return false;
    // The last step of the path first; each step's zone is what of its state can
    // still reach the next step on the cycle.
    std::vector<PathStep> steps;
    steps.push_back(PathStep{item->transition, item->blocking, state, z0});
    // Walks from the top down to, but not including, the start entry; steps[0] holds the new
    // state, which stands in the start's place when the loop wraps around.
    for (Entry* entry = top; entry != start; entry = entry->below) {
        dbm::fed_t zone;
        stepBack(steps.back(), entry->state, zone);
        zone.intersectWith(entry->state->zone);
        steps.push_back(PathStep{entry->transition, entry->blocking.get(), entry->state, zone});
    }
    // Each pass narrows a zone with integer bounds or ends the test, so it ends.
    std::size_t k = steps.size() - 1;
    std::size_t m = 0;
    dbm::fed_t zone;
    for (;;) {
        stepBack(steps[k], steps[m].state, zone);
        // A zone already inside what reaches the next step is stable and answers true; a zone
        // narrowed to empty means no run keeps going.
        if (steps[m].zone.isSubsetOf(zone))
            return true;
        steps[m].zone.intersectWith(zone);
        if (steps[m].zone.isEmpty())
            return false;
        if (m == steps.size() - 1) {
            k = m;
            m = 0;
        } else {
            k = m;
            ++m;
        }
    }
}

void DFSStack::unlinkTop()
{
    Entry* entry = top;
    top = entry->below;
    table.remove(entry);
    delete entry;
}

void DFSStack::pop()
{
    if (top == nullptr)
        return;
    // The state is read before unlinkTop deletes the entry that holds it.
    SymbolicState* state = top->state;
    try {
        if (passedList != nullptr)
            passedList->add(state);
    } catch (...) {
        // Even when adding fails, the entry is removed and its state recycled before rethrowing.
        unlinkTop();
        state->recycle();
        throw;
    }
    unlinkTop();
    state->recycle();
}

void DFSStack::clear()
{
    while (top != nullptr) {
        SymbolicState* state = top->state;
        unlinkTop();
        state->recycle();
    }
    releaseClosing();
}

void DFSStack::releaseClosing()
{
    for (SymbolicState* state : closing)
        state->recycle();
    closing.clear();
}

bool DFSStack::isClosing(SymbolicState* state) const
{
    return std::find(closing.begin(), closing.end(), state) != closing.end();
}

void DFSStack::forget(SymbolicState* state)
{
    // Only the closing list and the top entry are searched; any other state is left alone, and
    // nothing is recycled.
    auto found = std::find(closing.begin(), closing.end(), state);
    if (found != closing.end())
        closing.erase(found);
    else if (top != nullptr && top->state == state)
        unlinkTop();
}
