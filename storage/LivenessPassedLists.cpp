/*
 * Three passed lists that filter successors before handing them to sink. The CSS list drops a
 * state whose zone is already covered by entries of its own colour in a shared colour-state set.
 * The CH list keeps a single convex-hull entry per discrete key, merging successors into it. The
 * bit-state list sets one bit per hashed zone and strips zones whose bit is already set. put
 * filters and forwards; add records explored states. A state that is filtered out, or whose
 * filtering throws, is recycled. setProperty must attach a store or size a table before filtering
 * does anything.
 */
#include "storage/LivenessPassedLists.h"

#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"

#include <algorithm>
#include <vector>

namespace storage {

namespace {

// An eliminate set that accepts no stored entry: stored entries never have colour 0
// (the empty set would accept every colour).
const CSS::colour_set_t& noColours()
{
    static const CSS::colour_set_t none{0};
    return none;
}

} // namespace

CSSPassedList::~CSSPassedList()
{
    clear();
}

void CSSPassedList::setProperty(const char* key, void* value)
{
    if (key != VERIFIER_COLOR_STATE_SET || value == nullptr)
        return;
    // The old store's entries are recoloured first; the new store then hands out a fresh colour
    // for this list.
    clear();
    store = static_cast<CSS*>(value);
    colour = store->newColour();
    colours = {colour};
}

bool CSSPassedList::put(Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState* state = item->state;
    if (store) {
        bool covered;
        try {
            // With the no-colour eliminate set, the coverage check removes no stored entry.
            covered = store->isCovered(discreteKey(state), state->zone, &noColours(), &colours, &colours);
        } catch (...) {
            state->recycle();
            throw;
        }
        if (covered) {
            state->recycle();
            return false;
        }
    }
    return sink->put(item);
}

void CSSPassedList::clear()
{
    if (store)
        store->recolourAll(&colours, 0);
}

void CSSPassedList::storeZone(const StateKey& key, const dbm::DbmRef& zone)
{
    // The node is allocated before the store call so that it can be freed if storing throws.
    CSSNode* node = CSS::allocateNode(0);
    try {
        store->store(key, zone, colour, node);
    } catch (...) {
        CSS::freeNode(node);
        throw;
    }
    // No waiting order refers to a passed entry: the store may free it on removal.
    node->colour &= ~CSS::heldFlag;
}

void CSSPassedList::add(SymbolicState* state)
{
    if (!store)
        return;
    const StateKey key = discreteKey(state);
    // A state already covered adds nothing; otherwise each zone in its list is stored separately
    // under the same key.
    if (store->isCovered(key, state->zone, &colours, &colours, &colours))
        return;
    for (const dbm::DbmListNode* zone = state->zone.head(); zone != nullptr; zone = zone->next)
        storeZone(key, zone->zone);
}

bool CHPassedList::put(Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState* state = item->state;
    if (store) {
        try {
            const StateKey key = discreteKey(state);
            CSS::Position position = store->find(key, &colours);
            if (position.node != nullptr) {
                const uint32_t answer =
                    store->relateAndEliminate(state->zone, SymbolicState::getCost(*state), position.node);
                // Answer 2 drops the successor. With answer 0 the stored hull is merged into the
                // successor's zone before it is forwarded.
                if (answer == 2) {
                    state->recycle();
                    return false;
                }
                if (answer == 0)
                    store->mergeHull(state->zone, position.node);
            }
        } catch (...) {
            state->recycle();
            throw;
        }
    }
    return sink->put(item);
}

void CHPassedList::add(SymbolicState* state)
{
    if (!store)
        return;
    // Collapsed to its convex hull so the key gets a single zone; an empty hull stores nothing.
    state->zone.makeConvexHull();
    if (state->zone.isEmpty())
        return;
    const StateKey key = discreteKey(state);
    CSS::Position position = store->find(key, &colours);
    if (position.node != nullptr) {
        const uint32_t answer = store->relateAndEliminate(state->zone, SymbolicState::getCost(*state), position.node);
        if (answer == 2)
            return;
        if (answer == 0)
            store->mergeHull(state->zone, position.node);
        // The found entry is removed and replaced by the possibly merged hull.
        store->remove(position.node);
    }
    storeZone(key, state->zone.head()->zone);
}

void BitStatePassedList::connect()
{
    // The table has 2^(n-5) words, that is 2^n bits; n = 20 gives 32768 words. It is built on
    // demand, and again after a size change.
    if (table.empty())
        table.assign(std::size_t{1} << (n - 5), 0u);
}

void BitStatePassedList::setProperty(const char* key, void* value)
{
    if (key != VERIFIER_PASSEDSIZE || value == nullptr)
        return;
    // Kept within the table sizes that the top-bits shift and memory allow.
    int32_t exponent = *static_cast<const int32_t*>(value);
    if (exponent < smallestExponent)
        exponent = smallestExponent;
    if (exponent > largestExponent)
        exponent = largestExponent;
    // A new size drops the table; until connect rebuilds it, put and add do nothing.
    if (exponent != n) {
        table.clear();
        table.shrink_to_fit();
        n = exponent;
    }
}

uint32_t BitStatePassedList::bitOf(SymbolicState* state, const dbm::DbmRef& zone)
{
    const uint32_t hashed = zoneHash(zone, hasher.hash(state));
    // The top n bits of the hash index the table. n = 20 shifts by 12; n = 32 is special-cased
    // because shifting a 32-bit value by 32 is undefined.
    return n == 32 ? hashed : hashed >> (32 - n);
}

bool BitStatePassedList::put(Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState* state = item->state;
    if (!table.empty()) {
        try {
            // Zones already seen are only collected during the walk; they are removed from the
            // list after it ends.
            std::vector<dbm::DbmRef> seen;
            for (const dbm::DbmListNode* zone = state->zone.head(); zone != nullptr; zone = zone->next)
                if (bitSet(bitOf(state, zone->zone)))
                    seen.push_back(zone->zone);
            if (!seen.empty()) {
                state->zone.detach();
                for (const dbm::DbmRef& zone : seen)
                    state->zone.removeHandle(zone);
            }
        } catch (...) {
            state->recycle();
            throw;
        }
        // When every zone was already seen, the state is dropped.
        if (state->zone.isEmpty()) {
            state->recycle();
            return false;
        }
    }
    return sink->put(item);
}

void BitStatePassedList::add(SymbolicState* state)
{
    if (table.empty())
        return;
    for (const dbm::DbmListNode* zone = state->zone.head(); zone != nullptr; zone = zone->next) {
        const uint32_t bit = bitOf(state, zone->zone);
        // Word bit >> 5, bit bit & 31: bit 70 sets bit 6 of word 2.
        table[bit >> 5] |= 1u << (bit & 31);
    }
}

void BitStatePassedList::clear()
{
    // Zeroes the bits but keeps the table's size.
    std::fill(table.begin(), table.end(), 0u);
}

PassedList* createCSSPassedList() { return new CSSPassedList; }
PassedList* createCHPassedList() { return new CHPassedList; }
PassedList* createBitStatePassedList() { return new BitStatePassedList; }

} // namespace storage
