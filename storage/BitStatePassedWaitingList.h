#pragma once
// Bit-state hashing: waiting states are stored exactly in the shared store, so a new
// state is still related with them by zone inclusion; an explored state keeps only
// one bit in a table of 2^n bits, chosen by a hash of its discrete part and zone. A
// waiting state whose bit is set is not explored, so states whose bits coincide are
// lost: an under-approximation.

#include <cstdint>
#include <vector>

#include "storage/DiscreteHasher.h"
#include "storage/PassedWaitingList.h"

namespace storage {

class CSSBitStateHashingPassedWaitingList : public CompoundPassedWaitingList,
                                            public AbstractStatisticsProvider,
                                            public SymbolicStateReference {
public:
    // The waiting item, copied by value into the order.
    struct Element {
        uint32_t bit;   // index of the state's bit in the table
        uint32_t mark;  // the state's store mark
        int32_t trace;  // the state's trace number, restored by read like the other lists do
        CSSNode* node;  // the waiting node, without list fields
    };

    static constexpr int32_t smallestExponent = 5;
    static constexpr int32_t largestExponent = 32;

    CSSBitStateHashingPassedWaitingList() = default;
    ~CSSBitStateHashingPassedWaitingList() override;

    // The list's life is its owner's, not its holders' as a reference.
    void destroy() override {}

    bool put(Successor* item) override;
    bool get(SymbolicStateReference** out) override;
    // The waiting nodes in the store.
    int64_t size() const override;
    // Answers the mark.
    int32_t read(SymbolicState* state) override;
    void finish(bool drop) override;
    // No state space to enumerate.
    pipeline::Source<SymbolicStateReference*>* enumerate() override { return nullptr; }
    void clear() override;
    void connect() override;
    void setProperty(const char* key, void* value) override;
    int32_t getStatistic(int32_t id) override;

    int32_t exponent() const { return n; }

private:
    bool bitSet(uint32_t bit) const { return (table[bit >> 5] >> (bit & 31)) & 1u; }

    base::ObjectRef<CSS> store;
    int32_t n = 27;
    std::vector<uint32_t> table; // 2^(n-5) words once connected
    StateOrder<Element>* order = nullptr; // owned through the inner stages
    Element current{};
    int32_t costBound = noCostBound;
    StateFunction costFunction = nullptr;
    uint32_t colour = 0;
    CSS::colour_set_t colours;
    DiscreteHasher hasher;
};

PassedWaitingList* createBitStateHashingPassedWaitingList();

} // namespace storage
