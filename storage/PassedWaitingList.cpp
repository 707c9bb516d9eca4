/*
 * Implements the exact and the convex-hull passed-waiting lists over the shared store. put drops
 * pruned or covered successors, stores each remaining zone as a held entry of the waiting colour,
 * queues it in the order and then forwards the successor. get pops entries until one still has the
 * waiting colour; read decodes it and finish recolours it passed or removes it. An entry
 * recoloured to 0 has left every colour and is freed only when its holder lets it go, which the
 * held flag tracks.
 */
#include "storage/PassedWaitingList.h"

#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"

namespace storage {

namespace {

// colourMask strips flag bits such as heldFlag from the stored colour field.
uint32_t colourOf(const CSSNode* node)
{
    return node->colour & CSS::colourMask;
}

} // namespace

CSSPassedWaitingList::~CSSPassedWaitingList()
{
    clear();
}

// Pruning needs a cost function and a bound below noCostBound; with bound 10, a state of cost 10
// is already pruned.
bool CSSPassedWaitingList::pruned(SymbolicState* state) const
{
    return costFunction != nullptr && costBound <= noCostBound - 1 && costFunction(state) >= costBound;
}

// An entry that still has a colour only loses its held flag and stays stored; one recoloured to 0
// by clear or purge belongs to nobody else and is freed here.
void CSSPassedWaitingList::letGo(CSSNode* node)
{
    if (colourOf(node) != 0)
        node->colour &= ~CSS::heldFlag;
    else
        CSS::freeNode(node);
}

CSSPassedWaitingList::key_t* CSSPassedWaitingList::storeEntry(const StateKey& key, const dbm::DbmRef& zone,
                                                              uint32_t colour, int32_t trace, int32_t mark)
{
    // The node gets room for key_t right behind it, which is where keyOf and nodeOf expect it.
    CSSNode* node = CSS::allocateNode(sizeof(key_t));
    try {
        store->store(key, zone, colour, node);
    } catch (...) {
        // A failed store leaves the node outside the store, so only this function can free it.
        CSS::freeNode(node);
        throw;
    }
    key_t* entry = keyOf(node);
    entry->trace = trace;
    entry->mark = mark;
    return entry;
}

void CSSPassedWaitingList::pushEntry(SymbolicState* state, key_t* entry)
{
    try {
        order->push(state, entry);
    } catch (...) {
        discard(entry);
        throw;
    }
}

void CSSPassedWaitingList::discard(key_t* entry)
{
    // Not queued, so nothing would ever let it go: it leaves the store now.
    CSSNode* node = nodeOf(entry);
    node->colour &= ~CSS::heldFlag;
    store->remove(node);
}

void CSSPassedWaitingList::forward(Successor* item)
{
    if (sink)
        sink->put(item);
    else
        item->state->recycle();
}

bool CSSPassedWaitingList::put(Successor* item)
{
    SymbolicState* state = item->state;
    try {
        if (pruned(state)) {
            state->recycle();
            return false;
        }
        const StateKey key = discreteKey(state);
        // The covering entries may be passed or waiting ones of this list alone; a covered
        // successor is recycled and not forwarded.
        if (store->isCovered(key, state->zone, &colours, &colours, &colours)) {
            state->recycle();
            return false;
        }
        state->zone.detach();
        // Queue and stack never look at the state, so only a priority order gets a copy.
        const bool withState = order->usesState();
        // One entry and one push per zone of the federation: a state whose zone is a union of
        // three DBMs yields three queued entries.
        for (const dbm::DbmListNode* zone = state->zone.head(); zone != nullptr; zone = zone->next) {
            key_t* entry = storeEntry(key, zone->zone, waitingColour, state->storeIndex,
                                      static_cast<int32_t>(state->storeHint));
            if (!withState) {
                pushEntry(nullptr, entry);
                continue;
            }
            SymbolicState* copy = nullptr;
            try {
                copy = state->cloneDiscrete();
                copy->zone.setDbm(zone->zone);
            } catch (...) {
                // copy is still null when cloneDiscrete threw, and set when setDbm threw.
                if (copy)
                    copy->recycle();
                discard(entry);
                throw;
            }
            try {
                pushEntry(copy, entry);
            } catch (...) {
                // A failing pushEntry has already taken the entry out of the store, so only the
                // copy is left to recycle.
                copy->recycle();
                throw;
            }
            copy->recycle();
        }
        // A state with no zone left is recycled and not forwarded.
        if (state->zone.isEmpty()) {
            state->recycle();
            return false;
        }
    } catch (...) {
        // put owns the state, so any failure above recycles it once here before rethrowing.
        state->recycle();
        throw;
    }
    // The successor is forwarded only after all its zones are stored and queued.
    forward(item);
    return true;
}

bool CSSPassedWaitingList::get(SymbolicStateReference** out)
{
    // Setting a bound arms countdown at 1000; purge runs on the get that finds it at 0 (the
    // 1001st), after which countdown stays -1 until the next bound.
    if (countdown >= 0 && countdown-- == 0)
        purge();
    // Without a configured order nothing can be waiting.
    if (order == nullptr)
        return false;
    key_t* entry;
    while (order->pop(entry)) {
        CSSNode* node = nodeOf(entry);
        // Entries that have lost the waiting colour (passed, removed or purged) are let go and
        // skipped.
        if (colourOf(node) == waitingColour) {
            // The list is itself the reference; current stays set until finish.
            current = entry;
            *out = this;
            return true;
        }
        letGo(node);
    }
    return false;
}

void CSSPassedWaitingList::purge()
{
    // A purge needs a cost function, a real bound and a system to make the scratch state.
    if (costFunction == nullptr || costBound > noCostBound - 1 || system == nullptr)
        return;
    SymbolicState* scratch = system->newSymbolicState();
    try {
        // The walk covers every colour of the store, not only this list's two.
        CSS::Position position = store->firstInColours(&CSS::allColours());
        while (position.node != nullptr) {
            CSSNode* node = position.node;
            // The position moves on before the node may be recoloured to 0 below.
            store->nextInColours(position);
            store->read(node, scratch);
            if (costFunction(scratch) >= costBound)
                store->setColour(node, 0);
        }
    } catch (...) {
        scratch->recycle();
        throw;
    }
    scratch->recycle();
}

int32_t CSSPassedWaitingList::read(SymbolicState* state)
{
    store->read(nodeOf(current), state);
    // The read state carries its store mark and trace number again, so successors put back later
    // keep them.
    state->storeHint = static_cast<uint32_t>(current->mark);
    state->storeIndex = current->trace;
    return current->trace;
}

void CSSPassedWaitingList::finish(bool drop)
{
    CSSNode* node = nodeOf(current);
    current = nullptr;
    // An entry purged to 0 while handed out is neither removed nor recoloured, only let go.
    if (colourOf(node) != 0) {
        if (drop) {
            store->remove(node);
        } else {
            // Passed entries keep no meta variables.
            store->releaseMetas(node);
            store->setColour(node, passedColour);
        }
    }
    letGo(node);
}

int64_t CSSPassedWaitingList::size() const
{
    return store ? store->counters()[waitingColour] : 0;
}

int64_t CSSPassedWaitingList::storedSize() const
{
    if (!store)
        return 0;
    // The two counters are summed in 64 bits.
    return int64_t(store->counters()[passedColour]) + store->counters()[waitingColour];
}

pipeline::Source<SymbolicStateReference*>* CSSPassedWaitingList::enumerate()
{
    // The walk keeps its own copy of the colour set; the caller owns the returned source.
    return new Enum(store.get(), colours);
}

void CSSPassedWaitingList::clear()
{
    if (order != nullptr) {
        key_t* entry;
        // Draining the order first lets every queued entry go before the store recolours them.
        while (order->pop(entry))
            letGo(nodeOf(entry));
    }
    // An empty colour set would mean every colour.
    if (store && !colours.empty())
        store->recolourAll(&colours, 0);
    current = nullptr;
    countdown = -1;
    // Clearing also drops the cost bound and any pending purge.
    costBound = noCostBound;
}

void CSSPassedWaitingList::setProperty(const char* key, void* value)
{
    // Keys are compared as pointers, so the caller must pass these very constants.
    if (key == VERIFIER_COLOR_STATE_SET) {
        if (store && order)
            clear();
        store = static_cast<CSS*>(value);
        if (store) {
            // Each new store hands out two fresh colours, passed first and waiting second.
            passedColour = store->newColour();
            waitingColour = store->newColour();
            colours = {passedColour, waitingColour};
        } else {
            passedColour = waitingColour = 0;
            colours.clear();
        }
    } else if (key == VERIFIER_STATE_ORDER) {
        // The sender's int may be a temporary.
        const int32_t kind = value ? *static_cast<const int32_t*>(value) : -1;
        if (store && order)
            clear();
        // The order joins the inner stages, so later properties reach it through the base call at
        // the end.
        order = stages.add(makeStateOrder<key_t*>(kind));
    } else if (key == VERIFIER_MINCOST) {
        costBound = *static_cast<const int32_t*>(value);
        if (costBound <= noCostBound - 1)
            countdown = countdownReset;
    } else if (key == VERIFIER_PRUNING) {
        costFunction = stateFunctionOf(value);
    } else if (key == VERIFIER_SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == VERIFIER_STATISTICS) {
        setCollector(static_cast<StatisticsCollector*>(value));
        registerStatistic(1, "Passed/Waiting set", "Size", "states");
        registerStatistic(2, "Passed/Waiting set", "Load", "states");
    }
    // Every key, handled here or not, also goes to the inner stages.
    CompoundPassedWaitingList::setProperty(key, value);
}

int32_t CSSPassedWaitingList::getStatistic(int32_t id)
{
    // Id 1 is passed plus waiting, id 2 waiting alone, both cut to 32 bits.
    switch (id) {
    case 1:
        return static_cast<int32_t>(storedSize());
    case 2:
        return static_cast<int32_t>(size());
    default:
        unknownStatistic();
    }
}

// position is built from the member copy of the colours, which is declared before it and so
// already constructed.
CSSPassedWaitingList::Enum::Enum(CSS* store, const CSS::colour_set_t& colours)
    : store(store), colours(colours), position{&this->colours, nullptr}
{
    if (store)
        position = store->firstInColours(&this->colours);
}

bool CSSPassedWaitingList::Enum::get(SymbolicStateReference** out)
{
    if (position.node == nullptr)
        return false;
    // The walk moves on before handing the entry out, so finish has nothing to do.
    current = keyOf(position.node);
    store->nextInColours(position);
    *out = this;
    return true;
}

int32_t CSSPassedWaitingList::Enum::read(SymbolicState* state)
{
    store->read(nodeOf(current), state);
    state->storeHint = static_cast<uint32_t>(current->mark);
    state->storeIndex = current->trace;
    return current->trace;
}

bool CHPassedWaitingList::put(Successor* item)
{
    SymbolicState* state = item->state;
    try {
        const StateKey key = discreteKey(state);
        // The lookup uses the discrete key alone, so it can run before the hull is formed.
        CSS::Position found = store->find(key, &colours);
        state->zone.makeConvexHull();
        if (found.node != nullptr) {
            // On 2 the successor is dropped; on 1 the stored entry just leaves; on any other
            // answer its zone is first merged into the new hull, so the one new entry replaces it.
            switch (store->relateAndEliminate(state->zone, SymbolicState::getCost(*state), found.node)) {
            case 2:
                state->recycle();
                return false;
            case 1:
                store->remove(found.node);
                break;
            default:
                store->mergeHull(state->zone, found.node);
                store->remove(found.node);
                break;
            }
        }
        if (state->zone.isEmpty()) {
            state->recycle();
            return false;
        }
        // After makeConvexHull the zone is a single DBM, so the head zone is the whole state.
        key_t* entry = storeEntry(key, state->zone.head()->zone, waitingColour, state->storeIndex,
                                  static_cast<int32_t>(state->storeHint));
        // The state is always handed to the order, whatever its kind.
        pushEntry(state, entry);
    } catch (...) {
        state->recycle();
        throw;
    }
    forward(item);
    return true;
}

// Swaps the stored entry of the state's discrete part for the state's own zones, keeping the old
// colour; without a stored entry nothing happens.
void CHPassedWaitingList::replace(SymbolicState* state)
{
    const StateKey key = discreteKey(state);
    CSS::Position found = store->find(key, &colours);
    if (found.node == nullptr)
        return;
    const uint32_t colour = colourOf(found.node);
    store->remove(found.node);
    key_t* last = nullptr;
    for (const dbm::DbmListNode* zone = state->zone.head(); zone != nullptr; zone = zone->next) {
        // Only the last entry is queued; the others must not stay held, or nothing
        // would free them once the store lets them go.
        if (last)
            nodeOf(last)->colour &= ~CSS::heldFlag;
        last = storeEntry(key, zone->zone, colour, state->storeIndex, static_cast<int32_t>(state->storeHint));
    }
    if (last) {
        // read copies this mark into storeHint, so the state read back from the queued entry has
        // storeHint 1.
        last->mark = 1;
        pushEntry(state, last);
    }
}

void CHPassedWaitingList::remove(SymbolicState* state)
{
    CSS::Position found = store->find(discreteKey(state), &colours);
    if (found.node != nullptr)
        store->remove(found.node);
}

PassedWaitingList* createCSSPassedWaitingList()
{
    return new CSSPassedWaitingList;
}

PassedWaitingList* createCHPassedWaitingList()
{
    return new CHPassedWaitingList;
}

} // namespace storage
