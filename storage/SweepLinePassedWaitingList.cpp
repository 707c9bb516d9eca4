/*
 * Sweep-line passed-waiting lists: states are sorted into layers by their progress vector, each
 * layer having a persistent and a transient colour and its own order cloned from a prototype. put
 * finds or makes the layer for a successor's progress and stores its uncovered zones, persistent
 * when the layer is behind the sweep line and transient otherwise. get drains the current layer's
 * order, then forgets its transient entries and moves on, erasing layers with no persistent
 * entries left except the bottom one. When the sweep runs off the last layer it starts again from
 * the first.
 */
#include "storage/SweepLinePassedWaitingList.h"

#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"
#include "storage/ProgressExpression.h"

namespace storage {

namespace {

uint32_t colourOf(const CSSNode* node)
{
    return node->colour & CSS::colourMask;
}

// An entry that an order gave back and that is not used.
void letGo(CSSNode* node)
{
    if (colourOf(node) != 0)
        node->colour &= ~CSS::heldFlag;
    else
        CSS::freeNode(node);
}

// Any non-null value switches randomising on.
int randomiseOn = 1;

} // namespace

CSSSweepLinePassedWaitingList::~CSSSweepLinePassedWaitingList()
{
    // Every queued entry is let go and every layer's entries recoloured to 0.
    releaseLayers();
}

bool CSSSweepLinePassedWaitingList::pruned(SymbolicState* state) const
{
    // Same rule as the exact list: a state whose cost reaches a real bound is pruned.
    return pruningFunction != nullptr && costBound <= noCostBound - 1 && pruningFunction(state) >= costBound;
}

std::vector<int32_t> CSSSweepLinePassedWaitingList::progressOf(SymbolicState* state) const
{
    std::vector<int32_t> progress;
    // One component per measure in configuration order; a guarded measure gives noProgress where
    // its guard is false.
    progress.reserve(progressMeasures.size());
    for (const ExpressionRef& measure : progressMeasures)
        progress.push_back(measure->evaluate(state));
    return progress;
}

CSSSweepLinePassedWaitingList::LayerIterator
CSSSweepLinePassedWaitingList::insertLayer(LayerIterator before, std::vector<int32_t> progress)
{
    Layer layer;
    layer.progress = std::move(progress);
    // Colours are handed out in increasing order: the persistent one is the smaller.
    layer.persistentColour = store->newColour();
    layer.transientColour = store->newColour();
    layer.colours = {layer.persistentColour, layer.transientColour};
    // Without a prototype the layer has no order. The priority function and randomise flag set
    // since the last state order reach each new layer's order.
    if (prototypeOrder) {
        layer.order.reset(prototypeOrder->clone());
        if (priorityFunction != nullptr)
            layer.order->setProperty(VERIFIER_PRIORITYFUNCTION, priorityFunction);
        if (randomise)
            layer.order->setProperty(VERIFIER_RANDOMISE, &randomiseOn);
    }
    // The order is connected only once it sits inside the stored layer, after the move.
    LayerIterator made = layers.insert(before, std::move(layer));
    if (made->order)
        made->order->connect();
    return made;
}

CSSSweepLinePassedWaitingList::LayerIterator CSSSweepLinePassedWaitingList::findLayer(SymbolicState* state)
{
    std::vector<int32_t> v = progressOf(state);
    LayerIterator position;
    // Example with layers (0),(2),(5) and current at (2): for v=(3) the walk skips (2), stops at
    // (5), and since (5) differs from (3) a layer (3) is inserted before it.
    if (isAtLeast(v, current->progress)) {
        position = current;
        while (position != layers.end() && !isAtLeast(position->progress, v))
            ++position;
    } else if (current == layers.begin()) {
        // Below the bottom layer while the sweep stands there: the bottom layer takes
        // it, so the state is stored and explored in this sweep.
        return current;
    } else {
        // The bottom layer is skipped, so a state behind the line goes into an existing layer or a
        // new one placed at the latest just before current.
        position = std::next(layers.begin());
        while (position != current && !isAtLeast(position->progress, v))
            ++position;
    }
    // An exact progress match reuses that layer.
    if (position != layers.end() && !differs(position->progress, v))
        return position;
    return insertLayer(position, std::move(v));
}

CSSSweepLinePassedWaitingList::key_t* CSSSweepLinePassedWaitingList::storeEntry(const StateKey& key,
                                                                                const dbm::DbmRef& zone,
                                                                                uint32_t colour,
                                                                                SymbolicState* state)
{
    CSSNode* node = CSS::allocateNode(sizeof(key_t));
    try {
        store->store(key, zone, colour, node);
    } catch (...) {
        CSS::freeNode(node);
        throw;
    }
    key_t* made = keyOf(node);
    made->trace = state->storeIndex;
    made->mark = static_cast<int32_t>(state->storeHint);
    return made;
}

void CSSSweepLinePassedWaitingList::pushEntry(Layer& layer, SymbolicState* state, key_t* made)
{
    try {
        layer.order->push(state, made);
    } catch (...) {
        // Not queued, so nothing would let it go: it leaves the store now.
        CSSNode* node = nodeOf(made);
        node->colour &= ~CSS::heldFlag;
        store->remove(node);
        throw;
    }
}

void CSSSweepLinePassedWaitingList::forward(Successor* item)
{
    if (sink)
        sink->put(item);
    else
        item->state->recycle();
}

bool CSSSweepLinePassedWaitingList::put(Successor* item)
{
    SymbolicState* state = item->state;
    try {
        if (pruned(state)) {
            state->recycle();
            return false;
        }
        // A sweep that ran off the end starts again from the first layer.
        if (current == layers.end())
            current = layers.begin();
        LayerIterator layer = findLayer(state);
        // A layer whose progress is not at least current's lies behind the sweep line, so its new
        // entries must outlive this sweep.
        bool behind = !isAtLeast(layer->progress, current->progress);
        const StateKey key = discreteKey(state);
        const int32_t cost = SymbolicState::getCost(*state);
        // Only entries of the target layer are compared; the same discrete state in another layer
        // does not cover.
        CSS::Position position = store->find(key, &layer->colours);
        while (position.node != nullptr) {
            CSSNode* node = position.node;
            // The position moves on first because the node may be removed below.
            store->next(position);
            switch (store->relateAndEliminate(state->zone, cost, node)) {
            case 1:
                // Whatever replaces a persistent entry becomes persistent too.
                behind = behind || colourOf(node) == layer->persistentColour;
                store->remove(node);
                break;
            case 2:
                state->recycle();
                return false;
            default:
                break;
            }
        }
        if (state->zone.isEmpty()) {
            state->recycle();
            return false;
        }
        const uint32_t colour = behind ? layer->persistentColour : layer->transientColour;
        state->zone.detach();
        // As in the exact list, a copy of the state is made only for an order that looks at it.
        const bool withState = layer->order->usesState();
        for (const dbm::DbmListNode* zone = state->zone.head(); zone != nullptr; zone = zone->next) {
            key_t* made = storeEntry(key, zone->zone, colour, state);
            SymbolicState* copy = nullptr;
            try {
                if (withState) {
                    copy = state->cloneDiscrete();
                    copy->zone.setDbm(zone->zone);
                }
            } catch (...) {
                if (copy)
                    copy->recycle();
                // The entry is not queued yet, so it is unheld and removed here before rethrowing.
                nodeOf(made)->colour &= ~CSS::heldFlag;
                store->remove(nodeOf(made));
                throw;
            }
            try {
                // On failure pushEntry has already removed the entry; copy is null when the order
                // takes no state.
                pushEntry(*layer, copy, made);
            } catch (...) {
                if (copy)
                    copy->recycle();
                throw;
            }
            if (copy)
                copy->recycle();
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    forward(item);
    return true;
}

bool CHSweepLinePassedWaitingList::put(Successor* item)
{
    SymbolicState* state = item->state;
    try {
        if (pruned(state)) {
            state->recycle();
            return false;
        }
        // The hull is formed first, so every comparison below works on one zone.
        state->zone.makeConvexHull();
        if (current == layers.end())
            current = layers.begin();
        LayerIterator layer = findLayer(state);
        bool behind = !isAtLeast(layer->progress, current->progress);
        const StateKey key = discreteKey(state);
        const int32_t cost = SymbolicState::getCost(*state);
        CSS::Position position = store->find(key, &layer->colours);
        while (position.node != nullptr) {
            CSSNode* node = position.node;
            store->next(position);
            switch (store->relateAndEliminate(state->zone, cost, node)) {
            case 2:
                state->recycle();
                return false;
            case 0:
                // On 0 the stored zone joins the hull; on 0, 1 or any answer but 2 the stored
                // entry leaves and the single new entry takes its place.
                store->mergeHull(state->zone, node);
                [[fallthrough]];
            default:
                behind = behind || colourOf(node) == layer->persistentColour;
                store->remove(node);
                break;
            }
        }
        if (state->zone.isEmpty()) {
            state->recycle();
            return false;
        }
        const uint32_t colour = behind ? layer->persistentColour : layer->transientColour;
        key_t* made = storeEntry(key, state->zone.head()->zone, colour, state);
        // The state itself is queued with the one hull entry.
        pushEntry(*layer, state, made);
    } catch (...) {
        state->recycle();
        throw;
    }
    forward(item);
    return true;
}

bool CSSSweepLinePassedWaitingList::nextFromSweep(SymbolicStateReference** out)
{
    while (current != layers.end()) {
        key_t* taken;
        while (current->order && current->order->pop(taken)) {
            CSSNode* node = nodeOf(taken);
            // Popped entries recoloured to 0 by an earlier release are freed at once.
            if (colourOf(node) != 0) {
                entry = taken;
                *out = this;
                return true;
            }
            CSS::freeNode(node);
        }
        // The layer is behind the sweep line now: its ordinary states go.
        const CSS::colour_set_t transient{current->transientColour};
        store->recolourAll(&transient, 0);
        // The bottom layer and any layer still holding persistent entries are kept; others are
        // released, and erase hands back the next layer.
        if (current == layers.begin() || store->counters()[current->persistentColour] != 0) {
            ++current;
        } else {
            releaseLayer(*current);
            current = layers.erase(current);
        }
    }
    return false;
}

bool CSSSweepLinePassedWaitingList::get(SymbolicStateReference** out)
{
    if (nextFromSweep(out))
        return true;
    // A new sweep visits the persistent states added behind the line.
    current = layers.begin();
    return nextFromSweep(out);
}

int32_t CSSSweepLinePassedWaitingList::read(SymbolicState* state)
{
    store->read(nodeOf(entry), state);
    state->storeHint = static_cast<uint32_t>(entry->mark);
    state->storeIndex = entry->trace;
    return entry->trace;
}

void CSSSweepLinePassedWaitingList::finish(bool drop)
{
    CSSNode* node = nodeOf(entry);
    entry = nullptr;
    // With drop only a transient entry of the current layer is removed; without it the entry keeps
    // its colour, since these lists have no separate passed colour.
    if (drop && current != layers.end() && colourOf(node) == current->transientColour)
        store->remove(node);
    letGo(node);
}

int64_t CSSSweepLinePassedWaitingList::size() const
{
    int64_t waiting = 0;
    // Counts the entries queued in every layer's order.
    for (const Layer& layer : layers)
        if (layer.order)
            waiting += layer.order->size();
    return waiting;
}

void CSSSweepLinePassedWaitingList::releaseLayer(Layer& layer)
{
    if (layer.order) {
        key_t* taken;
        // Draining lets each queued entry go before both colours are recoloured to 0 and the order
        // is dropped.
        while (layer.order->pop(taken))
            letGo(nodeOf(taken));
    }
    if (store)
        store->recolourAll(&layer.colours, 0);
    layer.order.reset();
}

void CSSSweepLinePassedWaitingList::releaseLayers()
{
    for (Layer& layer : layers)
        releaseLayer(layer);
    layers.clear();
    // With current at the end, the next put starts the sweep from the first layer again.
    current = layers.end();
}

void CSSSweepLinePassedWaitingList::clear()
{
    releaseLayers();
    if (store)
        current = insertLayer(layers.end(), std::vector<int32_t>(progressMeasures.size(), noProgress));
    costBound = noCostBound;
}

void CSSSweepLinePassedWaitingList::connect()
{
    // insertLayer connects the bottom layer's order.
    clear();
}

void CSSSweepLinePassedWaitingList::disconnect()
{
    // After clear only the fresh bottom layer is left, and its order is then disconnected.
    clear();
    for (Layer& layer : layers)
        if (layer.order)
            layer.order->disconnect();
}

void CSSSweepLinePassedWaitingList::setProperty(const char* key, void* value)
{
    // Every key is first passed to the prototype and every layer's order, before this list handles
    // it.
    if (prototypeOrder)
        prototypeOrder->setProperty(key, value);
    for (Layer& layer : layers)
        if (layer.order)
            layer.order->setProperty(key, value);

    if (key == VERIFIER_SYSTEM) {
        progressMeasures.clear();
        if (auto* system = static_cast<System*>(value)) {
            for (const auto& [guard, measure] : system->progressMeasures) {
                // A guarded measure is wrapped so it yields noProgress where its guard is false.
                if (guard)
                    progressMeasures.emplace_back(new ProgressExpression(guard, measure));
                else
                    progressMeasures.push_back(measure);
            }
        }
    } else if (key == VERIFIER_COLOR_STATE_SET) {
        // Layers hold colours and held entries of the old store: they leave it first.
        const bool hadLayers = !layers.empty();
        // Layers hold colours and held entries of the old store, so they leave it before the store
        // changes.
        releaseLayers();
        store = static_cast<CSS*>(value);
        // A fresh bottom layer in the new store is made only if there were layers; otherwise the
        // next connect makes it.
        if (hadLayers)
            clear();
    } else if (key == VERIFIER_STATE_ORDER) {
        const int32_t kind = value ? *static_cast<const int32_t*>(value) : -1;
        prototypeOrder.reset(makeStateOrder<key_t*>(kind));
        // A new order kind drops the priority function and randomising, so these must be set after
        // it.
        priorityFunction = nullptr;
        randomise = false;
    } else if (key == VERIFIER_PRIORITYFUNCTION) {
        priorityFunction = value;
    } else if (key == VERIFIER_RANDOMISE) {
        randomise = value != nullptr;
    } else if (key == VERIFIER_STATISTICS) {
        setCollector(static_cast<StatisticsCollector*>(value));
        registerStatistic(1, "Passed/Waiting set", "Size", "states");
        registerStatistic(2, "Passed/Waiting set", "Load", "states");
    } else if (key == VERIFIER_MINCOST) {
        // Unlike the exact list, a new bound arms no purge here.
        costBound = *static_cast<const int32_t*>(value);
    } else if (key == VERIFIER_PRUNING) {
        pruningFunction = stateFunctionOf(value);
    }
}

int32_t CSSSweepLinePassedWaitingList::getStatistic(int32_t id)
{
    switch (id) {
    case 1: {
        // Stored states are both colours of every layer, summed in 64 bits and cut to 32.
        int64_t stored = 0;
        if (store)
            for (const Layer& layer : layers)
                stored += int64_t(store->counters()[layer.transientColour]) + store->counters()[layer.persistentColour];
        return static_cast<int32_t>(stored);
    }
    case 2:
        return static_cast<int32_t>(size());
    default:
        unknownStatistic();
    }
}

PassedWaitingList* createCSSSweepLinePassedWaitingList()
{
    return new CSSSweepLinePassedWaitingList;
}

PassedWaitingList* createCHSweepLinePassedWaitingList()
{
    return new CHSweepLinePassedWaitingList;
}

} // namespace storage
