#pragma once
// The states of the liveness search's current path. A new state that matches a
// state on the path (same discrete part, intersecting zones) and whose zones along
// the path admit an infinite run closes a cycle: the pair (start, close) of trace
// numbers is sent instead of pushing the state.

#include "base/ChainedHashTable.h"
#include "base/Object.h"
#include "pipeline/Filter.h"
#include "runtime/Expression.h"
#include "runtime/System.h"
#include "storage/DiscreteHasher.h"
#include "storage/LivenessPassedLists.h"
#include "storage/Successor.h"
#include "zones/Federation.h"

#include <cstdint>
#include <utility>
#include <vector>

class SymbolicState;

namespace liveness {

using Witness = std::pair<int32_t, int32_t>;

// An urgent or committed location, or an enabled urgent synchronisation: time may
// not pass.
bool isUrgent(SymbolicState* state);
// The zone becomes its past, judged on the state: clocks stopped there stay.
void past(dbm::fed_t& zone, SymbolicState* state);

} // namespace liveness

class DFSStack : public pipeline::AbstractFilter<storage::Successor, liveness::Witness> {
public:
    // Finished states are added to the list (not owned; may be null).
    explicit DFSStack(storage::PassedList* passedList);
    ~DFSStack() override;

    // "verifier:SYSTEM" is kept.
    void setProperty(const char* key, void* value) override;
    // Takes the state over: pushes it, or sends a cycle's pair and keeps it aside
    // until the stack is emptied. Always true.
    bool put(storage::Successor* item) override;

    bool empty() const { return top == nullptr; }
    SymbolicState* topState() const { return top != nullptr ? top->state : nullptr; }
    // The top state's exploration is finished: it goes to the passed list, then to
    // its pool.
    void pop();
    // Every state back to its pool, without the passed list; states that closed a
    // cycle go back too.
    void clear();
    // States that closed a cycle, back to the pool.
    void releaseClosing();
    bool isClosing(SymbolicState* state) const;
    // Lets go of a state of the stack's (the top entry's or one that closed a cycle)
    // without giving it back: another stage already did.
    void forget(SymbolicState* state);

private:
    struct Entry : base::ChainedHashTable::Node {
        SymbolicState* state;
        Edge* const* transition;
        ExpressionRef blocking;
        Entry* below;
    };
    struct PathStep {
        Edge* const* transition;
        Expression* blocking;
        SymbolicState* state;
        dbm::fed_t zone;
    };

    bool findCycle(Entry* start, storage::Successor* item);
    // The valuations of the source step from which the target step's transition
    // leads into the target step's zone (after its past unless urgent).
    void stepBack(const PathStep& target, SymbolicState* source, dbm::fed_t& out);
    void unlinkTop();

    base::ChainedHashTable table;
    Entry* top = nullptr;
    base::ObjectRef<System> system;
    storage::PassedList* passedList;
    std::vector<SymbolicState*> closing;
    storage::DiscreteHasher hasher;
};
