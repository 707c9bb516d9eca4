#pragma once
// Passed lists of the liveness search: they remember the states whose depth-first
// exploration is finished and hold back successors that such a state covers. Unlike
// a passed-waiting list, put never stores: only add does, when a state leaves the
// search stack.

#include "base/Object.h"
#include "pipeline/Filter.h"
#include "storage/CSS.h"
#include "storage/DiscreteHasher.h"
#include "storage/Successor.h"

#include <cstdint>
#include <vector>

class SymbolicState;

namespace storage {

class PassedList : public pipeline::AbstractFilter<Successor, Successor> {
public:
    // Forgets every remembered state.
    virtual void clear() = 0;
    // Remembers the state; the state stays the caller's.
    virtual void add(SymbolicState* state) = 0;
};

// Exact inclusion checking in the run's shared store, under a colour of its own.
class CSSPassedList : public PassedList {
public:
    CSSPassedList() = default;
    ~CSSPassedList() override;

    // "verifier:COLOR_STATE_SET": forgets what the old store held and takes a new colour.
    void setProperty(const char* key, void* value) override;
    // Passes the successor on with the zones that no remembered state covers; a state
    // covered entirely goes back to its pool and the answer is false.
    bool put(Successor* item) override;
    void clear() override;
    void add(SymbolicState* state) override;

    uint32_t getColour() const { return colour; }

protected:
    // Stores one zone of the state as an entry of this list's colour.
    void storeZone(const StateKey& key, const dbm::DbmRef& zone);

    base::ObjectRef<CSS> store;
    CSS::colour_set_t colours;
    uint32_t colour = 0;
};

// One zone per discrete state: the convex hull of every state added.
class CHPassedList : public CSSPassedList {
public:
    bool put(Successor* item) override;
    void add(SymbolicState* state) override;
};

// Remembers one hash bit per zone in a table of 2^n bits: states whose bits collide
// with a finished state are held back although never explored.
class BitStatePassedList : public PassedList {
public:
    static constexpr int32_t smallestExponent = 5;
    static constexpr int32_t largestExponent = 32;

    void connect() override;
    // "verifier:PASSEDSIZE" (pointer to the exponent, clamped into 5..32); a new size
    // drops the table, which the next connect makes again.
    void setProperty(const char* key, void* value) override;
    bool put(Successor* item) override;
    void clear() override;
    void add(SymbolicState* state) override;

    int32_t exponent() const { return n; }
    bool hasTable() const { return !table.empty(); }
    // The bit of one zone of the state.
    uint32_t bitOf(SymbolicState* state, const dbm::DbmRef& zone);

private:
    bool bitSet(uint32_t bit) const { return (table[bit >> 5] >> (bit & 31)) & 1u; }

    int32_t n = 27;
    std::vector<uint32_t> table;
    DiscreteHasher hasher;
};

PassedList* createCSSPassedList();
PassedList* createCHPassedList();
PassedList* createBitStatePassedList();

} // namespace storage
