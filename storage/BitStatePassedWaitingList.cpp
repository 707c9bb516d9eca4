/*
 * Bit-state passed/waiting list over the shared state store. put stores each zone of a new state
 * in the store under this list's colour, with the held flag set, and pushes an Element for it into
 * the order. get pops Elements and skips those whose node lost the colour or whose bit is already
 * set. read decodes the current node into a state. finish sets the bit unless told to drop it,
 * then takes the node out of the store and frees it. While an Element is queued the held flag
 * keeps the store from freeing its node, so this list frees it.
 */
#include "storage/BitStatePassedWaitingList.h"

#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"
#include "storage/DiscreteHasher.h"

namespace storage {

namespace {

uint32_t colourOf(const CSSNode* node)
{
    return node->colour & CSS::colourMask;
}

// An element that the order gave back and that is not explored.
void letGo(CSSNode* node)
{
    // A node that still has a colour is in the store: clearing the held flag lets a later removal
    // free it. Colour 0 means the store already removed it and kept the memory because it was
    // held, so it is freed here.
    if (colourOf(node) != 0)
        node->colour &= ~CSS::heldFlag;
    else
        CSS::freeNode(node);
}

} // namespace

CSSBitStateHashingPassedWaitingList::~CSSBitStateHashingPassedWaitingList()
{
    clear();
}

bool CSSBitStateHashingPassedWaitingList::put(Successor* item)
{
    SymbolicState* state = item->state;
    try {
        // The bound counts only when it was set below noCostBound; a state whose cost reaches it
        // is pruned.
        if (costFunction != nullptr && costBound <= noCostBound - 1 && costFunction(state) >= costBound) {
            state->recycle();
            return false;
        }
        const StateKey key = discreteKey(state);
        // All three colour sets are this list's own colour, so only this list's waiting nodes are
        // related with the state.
        if (store->isCovered(key, state->zone, &colours, &colours, &colours)) {
            state->recycle();
            return false;
        }
        const uint32_t h = hasher.hash(state);
        // Detached so the zones walked below belong to this state alone.
        state->zone.detach();
        const bool withState = order->usesState();
        for (const dbm::DbmListNode* zone = state->zone.head(); zone != nullptr; zone = zone->next) {
            const uint32_t hashed = zoneHash(zone->zone, h);
            CSSNode* node = CSS::allocateNode(0);
            try {
                store->store(key, zone->zone, colour, node);
            } catch (...) {
                CSS::freeNode(node);
                throw;
            }
            // The bit is the top n bits of the zone's hash. Example: with n 27 the hash is shifted
            // right by 5, giving a bit in [0, 2^27).
            const Element element{hashed >> (32 - n), state->storeHint, state->storeIndex, node};
            SymbolicState* copy = nullptr;
            try {
                if (withState) {
                    // Orders that use the state get a copy whose zone is only this one zone.
                    copy = state->cloneDiscrete();
                    copy->zone.setDbm(zone->zone);
                }
                order->push(copy, element);
            } catch (...) {
                if (copy)
                    copy->recycle();
                // Not queued, so nothing would let it go: it leaves the store now.
                node->colour &= ~CSS::heldFlag;
                store->remove(node);
                throw;
            }
            if (copy)
                copy->recycle();
        }
        // With no zones left, nothing was queued.
        if (state->zone.isEmpty()) {
            state->recycle();
            return false;
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    if (sink)
        sink->put(item);
    else
        state->recycle();
    return true;
}

bool CSSBitStateHashingPassedWaitingList::get(SymbolicStateReference** out)
{
    if (order == nullptr)
        return false;
    Element element;
    while (order->pop(element)) {
        // An empty table, before connect, sets no bits and so rejects nothing.
        if (colourOf(element.node) == colour && (table.empty() || !bitSet(element.bit))) {
            current = element;
            *out = this;
            return true;
        }
        // Explored under these hash bits, taken over by another colour, or removed.
        letGo(element.node);
    }
    return false;
}

int32_t CSSBitStateHashingPassedWaitingList::read(SymbolicState* state)
{
    store->read(current.node, state);
    state->storeHint = current.mark;
    state->storeIndex = current.trace;
    return static_cast<int32_t>(current.mark);
}

void CSSBitStateHashingPassedWaitingList::finish(bool drop)
{
    // Example: bit 70 sets bit 6 of word 2.
    if (!drop && !table.empty())
        table[current.bit >> 5] |= 1u << (current.bit & 31);
    CSSNode* node = current.node;
    current.node = nullptr;
    // Held, so the store keeps its memory for us to free.
    if (colourOf(node) != 0)
        store->remove(node);
    CSS::freeNode(node);
}

int64_t CSSBitStateHashingPassedWaitingList::size() const
{
    // Each colour's count is kept by the store; without a store the size is 0.
    return store ? store->counters()[colour] : 0;
}

void CSSBitStateHashingPassedWaitingList::clear()
{
    // Popping first clears the held flags of queued nodes, so the recolouring to 0 below frees
    // them instead of leaving them to no holder.
    if (order != nullptr) {
        Element element;
        while (order->pop(element))
            letGo(element.node);
    }
    if (store && !colours.empty())
        store->recolourAll(&colours, 0);
    std::fill(table.begin(), table.end(), 0u);
    costBound = noCostBound;
}

void CSSBitStateHashingPassedWaitingList::connect()
{
    CompoundPassedWaitingList::connect();
    if (table.empty())
        table.assign(std::size_t(1) << (n - 5), 0u);
}

void CSSBitStateHashingPassedWaitingList::setProperty(const char* key, void* value)
{
    // Passed on first, so an order made here sees only the keys that come later.
    CompoundPassedWaitingList::setProperty(key, value);
    if (key == VERIFIER_COLOR_STATE_SET) {
        // Queued nodes belong to the old store or order, so they are let go before either is
        // replaced.
        if (store && order)
            clear();
        store = static_cast<CSS*>(value);
        colour = store ? store->newColour() : 0;
        colours.clear();
        if (colour != 0)
            colours.insert(colour);
    } else if (key == VERIFIER_STATE_ORDER) {
        // A null value asks for kind -1.
        const int32_t kind = value ? *static_cast<const int32_t*>(value) : -1;
        if (store && order)
            clear();
        order = stages.add(makeStateOrder<Element>(kind));
    } else if (key == VERIFIER_MINCOST) {
        costBound = *static_cast<const int32_t*>(value);
    } else if (key == VERIFIER_PRUNING) {
        costFunction = stateFunctionOf(value);
    } else if (key == VERIFIER_PASSEDSIZE) {
        // Kept within the table sizes that the top-bits shift and memory allow.
        int32_t exponent = *static_cast<const int32_t*>(value);
        if (exponent < smallestExponent)
            exponent = smallestExponent;
        if (exponent > largestExponent)
            exponent = largestExponent;
        if (exponent != n) {
            // The table is rebuilt at the new size by the next connect.
            table.clear();
            table.shrink_to_fit();
            n = exponent;
        }
    } else if (key == VERIFIER_STATISTICS) {
        setCollector(static_cast<StatisticsCollector*>(value));
        registerStatistic(1, "Passed/Waiting set", "Load", "states");
    }
}

int32_t CSSBitStateHashingPassedWaitingList::getStatistic(int32_t id)
{
    if (id != 1)
        unknownStatistic();
    return static_cast<int32_t>(size());
}

PassedWaitingList* createBitStateHashingPassedWaitingList()
{
    return new CSSBitStateHashingPassedWaitingList;
}

} // namespace storage
