#pragma once
// The successors of one expanded state, released in another order once the expansion
// is over: shuffled (random depth first) or by cost with random tie-breaks (random
// optimal depth first). The search registers the stage as an observer of its
// expansion, so `after` runs once after the last successor of the state.

#include "pipeline/Filter.h"
#include "pipeline/ObservableFilter.h"
#include "runtime/Expression.h"
#include "storage/Successor.h"
#include "storage/WaitingOrder.h"

#include <cstdint>
#include <vector>

class SymbolicState;

class SortingFilter : public pipeline::AbstractFilter<storage::Successor, storage::Successor>,
                      public pipeline::ObservableFilter<SymbolicState>::Observer {
protected:
    // A buffered successor: its transition interned and a reference of its own on
    // the blocking condition.
    struct Item {
        SymbolicState* state;
        Edge* const* transition;
        ExpressionRef blocking;
    };

    static Item keep(const storage::Successor& item);
    // Passes the item on; the state goes downstream with it.
    void release(Item& item);
    // States still buffered when the stage goes (a run ended by an exception) return
    // to their pool.
    static void recycle(Item& item);
};

class RandomSortingFilter : public SortingFilter {
public:
    ~RandomSortingFilter() override;
    // Buffers the item; answers 1.
    bool put(storage::Successor* item) override;
    // Shuffles with the C library's generator (no draw for fewer than two items),
    // passes every item on and answers 1.
    bool after(bool result) override;

private:
    std::vector<Item> buffer;
};

class CostSortingFilter : public SortingFilter {
public:
    ~CostSortingFilter() override;
    // "verifier:PRUNING": the cost function; other keys are ignored.
    void setProperty(const char* key, void* value) override;
    // Buffers the item with its cost and a tie-break drawn from the C library's
    // generator; answers 1.
    bool put(storage::Successor* item) override;
    // Passes the items on, highest cost first, and answers the expansion's result.
    bool after(bool result) override;

private:
    struct Entry {
        int32_t cost;
        int32_t tieBreak;
        Item item;
    };

    std::vector<Entry> buffer;
    storage::StateFunction costFunction = nullptr;
};

template <typename Registry>
pipeline::Connectable* createRandomSortingFilter(Registry&)
{
    return new RandomSortingFilter;
}

template <typename Registry>
pipeline::Connectable* createCostSortingFilter(Registry&)
{
    return new CostSortingFilter;
}
