#pragma once
// Sweep-line passed-waiting lists, for models that declare progress measures. Every
// state goes into the layer of its progress vector (the values of the measures);
// layers are explored one after another, and the states of a layer that the sweep
// has passed are forgotten, so memory holds only the states near the sweep line. A
// state that lands behind the line is kept persistently and explored by a later
// sweep. States are compared only within one layer.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "runtime/Expression.h"
#include "storage/PassedWaitingList.h"

namespace storage {

class CSSSweepLinePassedWaitingList : public PassedWaitingList,
                                      public AbstractStatisticsProvider,
                                      public SymbolicStateReference {
public:
    // The list's part of a stored entry, placed right behind the store's node.
    struct key_t {
        int32_t trace;
        int32_t mark;
    };
    struct Layer {
        std::vector<int32_t> progress;
        std::unique_ptr<StateOrder<key_t*>> order;
        uint32_t transientColour = 0;
        uint32_t persistentColour = 0;
        // Lookups in the layer see these two colours only.
        CSS::colour_set_t colours;
    };

    CSSSweepLinePassedWaitingList() = default;
    ~CSSSweepLinePassedWaitingList() override;

    // The list's life is its owner's, not its holders' as a reference.
    void destroy() override {}

    bool put(Successor* item) override;
    // Restarts the sweep from the first layer once when it runs off the end.
    bool get(SymbolicStateReference** out) override;
    int64_t size() const override;
    int32_t read(SymbolicState* state) override;
    void finish(bool drop) override;
    // No stored state space can be enumerated.
    pipeline::Source<SymbolicStateReference*>* enumerate() override { return nullptr; }
    // Forgets every layer and starts again with the bottom layer alone.
    void clear() override;
    void connect() override;
    void disconnect() override;
    void setProperty(const char* key, void* value) override;
    int32_t getStatistic(int32_t id) override;

    std::size_t layerCount() const { return layers.size(); }

protected:
    using LayerIterator = std::list<Layer>::iterator;

    static CSSNode* nodeOf(key_t* key)
    {
        return reinterpret_cast<CSSNode*>(reinterpret_cast<char*>(key) - sizeof(CSSNode));
    }
    static key_t* keyOf(CSSNode* node)
    {
        return reinterpret_cast<key_t*>(reinterpret_cast<char*>(node) + sizeof(CSSNode));
    }

    bool pruned(SymbolicState* state) const;
    std::vector<int32_t> progressOf(SymbolicState* state) const;
    LayerIterator findLayer(SymbolicState* state);
    LayerIterator insertLayer(LayerIterator before, std::vector<int32_t> progress);
    key_t* storeEntry(const StateKey& key, const dbm::DbmRef& zone, uint32_t colour, SymbolicState* state);
    void pushEntry(Layer& layer, SymbolicState* state, key_t* entry);
    bool nextFromSweep(SymbolicStateReference** out);
    // Empties the layer's order and removes its entries from the store.
    void releaseLayer(Layer& layer);
    void releaseLayers();
    void forward(Successor* item);

    key_t* entry = nullptr;
    std::unique_ptr<StateOrder<key_t*>> prototypeOrder;
    // What the prototype order was told, for each clone of it.
    void* priorityFunction = nullptr;
    bool randomise = false;
    base::ObjectRef<CSS> store;
    std::vector<ExpressionRef> progressMeasures;
    std::list<Layer> layers;
    LayerIterator current = layers.end();
    int32_t costBound = noCostBound;
    StateFunction pruningFunction = nullptr;
};

// One zone per discrete state and layer: the convex hull of all that reached it.
class CHSweepLinePassedWaitingList : public CSSSweepLinePassedWaitingList {
public:
    bool put(Successor* item) override;
};

PassedWaitingList* createCSSSweepLinePassedWaitingList();
PassedWaitingList* createCHSweepLinePassedWaitingList();

} // namespace storage
