#pragma once
// Passed-waiting lists: the stage at the end of the successor chain. Every successor
// is put into the list, which stores the zones that are new, queues them and passes
// the state on at once, so goals are seen when a state is stored. The search takes
// the next waiting state out through the source side as a reference, reads it into
// a pooled state and finishes the reference, which makes the entry passed.

#include <cstdint>

#include "base/Object.h"
#include "pipeline/Buffer.h"
#include "pipeline/ConnectableCollection.h"
#include "pipeline/AbstractStatisticsProvider.h"
#include "pipeline/Generator.h"
#include "storage/CSS.h"
#include "storage/Successor.h"
#include "storage/WaitingOrder.h"

class SymbolicState;
class System;

namespace storage {

// A state kept in a store, handed out by a list's source side.
class SymbolicStateReference : public base::Object {
public:
    // Decodes the state into `state` (a pooled state) with its mark and trace
    // number; answers the trace number (the bit-state list answers the mark).
    virtual int32_t read(SymbolicState* state) = 0;
    // Ends the use of the state; must follow every successful get. Without drop the
    // entry becomes passed; with drop it is forgotten.
    virtual void finish(bool drop) = 0;
};

class PassedWaitingList : public pipeline::Generator<Successor>,
                          public pipeline::Buffer<Successor, SymbolicStateReference*> {
public:
    // Not owned: the downstream stage belongs to the chain.
    void setSink(pipeline::Sink<Successor>* downstream) override { sink = downstream; }

    // A new source over the stored states, owned by the caller; null when the list
    // keeps no enumerable state space.
    virtual pipeline::Source<SymbolicStateReference*>* enumerate() = 0;
    // Forgets every waiting and passed state of this list.
    virtual void clear() = 0;
    // Passed plus waiting states; Buffer::size counts the waiting ones alone.
    virtual int64_t storedSize() const { return 0; }
    // Revising stored states: only the convex-hull list acts on these.
    virtual void replace(SymbolicState* state) { (void)state; }
    virtual void remove(SymbolicState* state) { (void)state; }

protected:
    pipeline::Sink<Successor>* sink = nullptr;
};

// A list whose waiting orders are inner stages: configuration reaches them.
class CompoundPassedWaitingList : public PassedWaitingList {
public:
    void connect() override { stages.connect(); }
    void disconnect() override { stages.disconnect(); }
    void setProperty(const char* key, void* value) override { stages.setProperty(key, value); }

protected:
    pipeline::ConnectableCollection stages;
};

// The cost bound that means no bound.
inline constexpr int32_t noCostBound = 0x3fffffff;

// Exact inclusion checking of zones per discrete state. Entries live in the shared
// store under the list's two colours (passed, waiting); the waiting order holds
// pointers to the list's part of an entry. The list is itself the reference that its
// source side hands out.
class CSSPassedWaitingList : public CompoundPassedWaitingList,
                             public AbstractStatisticsProvider,
                             public SymbolicStateReference {
public:
    // The list's part of a stored entry, placed right behind the store's node.
    struct key_t {
        int32_t trace; // the state's trace number, -1 when none
        int32_t mark;  // the state's store mark
    };
    class Enum;

    CSSPassedWaitingList() = default;
    ~CSSPassedWaitingList() override;

    // The list's life is its owner's, not its holders' as a reference.
    void destroy() override {}

    // Takes over the successor's state: stores its new zones and passes it on (true),
    // or recycles it when it is covered or pruned (false).
    bool put(Successor* item) override;
    bool get(SymbolicStateReference** out) override;
    int64_t size() const override;
    int64_t storedSize() const override;
    int32_t read(SymbolicState* state) override;
    void finish(bool drop) override;
    pipeline::Source<SymbolicStateReference*>* enumerate() override;
    void clear() override;
    void setProperty(const char* key, void* value) override;
    int32_t getStatistic(int32_t id) override;

    static CSSNode* nodeOf(key_t* key)
    {
        return reinterpret_cast<CSSNode*>(reinterpret_cast<char*>(key) - sizeof(CSSNode));
    }
    static key_t* keyOf(CSSNode* node)
    {
        return reinterpret_cast<key_t*>(reinterpret_cast<char*>(node) + sizeof(CSSNode));
    }

protected:
    // A new held entry of the zone under the colour, carrying the state's numbers.
    key_t* storeEntry(const StateKey& key, const dbm::DbmRef& zone, uint32_t colour, int32_t trace,
                      int32_t mark);
    // Queues the entry; on failure the entry leaves the store and is freed.
    void pushEntry(SymbolicState* state, key_t* entry);
    // Takes a held entry that no order holds out of the store and frees it.
    void discard(key_t* entry);
    // Gives an entry back that an order handed out and that is not used.
    static void letGo(CSSNode* node);
    bool pruned(SymbolicState* state) const;
    void purge();
    // Passes the stored successor on, or recycles its state when nothing follows.
    void forward(Successor* item);

    base::ObjectRef<CSS> store;
    StateOrder<key_t*>* order = nullptr; // owned through the inner stages
    key_t* current = nullptr;
    CSS::colour_set_t colours;
    uint32_t passedColour = 0;
    uint32_t waitingColour = 0;
    System* system = nullptr;
    StateFunction costFunction = nullptr;
    int32_t countdown = -1;
    int32_t costBound = noCostBound;
    static constexpr int32_t countdownReset = 1000;
};

// A walk over the states a list has stored, passed and waiting, in table order.
// finish leaves the stored state as it is.
class CSSPassedWaitingList::Enum : public pipeline::Source<SymbolicStateReference*>,
                                   public SymbolicStateReference {
public:
    Enum(CSS* store, const CSS::colour_set_t& colours);
    Enum(const Enum&) = delete;
    Enum& operator=(const Enum&) = delete;

    bool get(SymbolicStateReference** out) override;
    int32_t read(SymbolicState* state) override;
    void finish(bool) override {}

private:
    CSS* store; // not counted: the list that made the walk holds it
    CSS::colour_set_t colours;
    CSS::Position position;
    key_t* current = nullptr;
};

// One convex hull per discrete state: an over-approximation. Every merge is queued
// and explored again.
class CHPassedWaitingList : public CSSPassedWaitingList {
public:
    bool put(Successor* item) override;
    void replace(SymbolicState* state) override;
    void remove(SymbolicState* state) override;
};

PassedWaitingList* createCSSPassedWaitingList();
PassedWaitingList* createCHPassedWaitingList();

} // namespace storage
