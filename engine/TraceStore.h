#pragma once
// The records from which diagnostic traces are read back: for every successor that a
// search keeps, the transition taken and the entry of the state it came from. The
// entries form a tree of parent links; a state's trace number is its entry.

#include "base/Object.h"
#include "engine/Trace.h"

#include <cstdint>
#include <vector>

class Edge;

class TraceStore : public base::Object {
public:
    // Appends an entry and answers its index. The transition is not owned; a root
    // entry has no transition and parent -1.
    virtual int32_t put(Edge* const* transition, int32_t parent) = 0;
    // Removes the last entry.
    virtual void popLast() = 0;
    // The transitions from the root to the entry; a trace of nothing for index -1.
    virtual TraceRef getTrace(int32_t index) = 0;
    // The entry the given one was reached from; -1 for a root or an unknown entry.
    virtual int32_t parentOf(int32_t index) const
    {
        (void)index;
        return -1;
    }
};

using TraceStoreRef = base::ObjectRef<TraceStore>;

// Entries in memory, append-only apart from the last one, so indices stay valid for
// the life of the store: earlier runs on the same store keep theirs.
class MemoryTraceStore : public TraceStore {
public:
    // Parent links point back to earlier entries only, so every walk ends at a root;
    // any other parent is refused with a Bug.
    int32_t put(Edge* const* transition, int32_t parent) override;
    void popLast() override;
    TraceRef getTrace(int32_t index) override;
    int32_t parentOf(int32_t index) const override
    {
        return index >= 0 && index < size() ? entries[static_cast<std::size_t>(index)].parent : -1;
    }
    // The transitions leading from the state of entry `from` to that of entry `to`;
    // a trace of nothing when they are equal, `to` is -1 or either lies past the end.
    // A `from` that is not an ancestor of `to` is a Bug.
    TraceRef createTrace(int32_t from, int32_t to);

    int32_t size() const { return static_cast<int32_t>(entries.size()); }

private:
    struct Entry {
        Edge* const* transition;
        int32_t parent;
    };

    std::vector<Entry> entries;
};
