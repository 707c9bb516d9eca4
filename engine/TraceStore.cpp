/*
 * Keeps trace entries in a vector and reads traces back by walking parent links from an entry
 * toward the root, putting each transition in front so that the result runs forward in time.
 */
#include "engine/TraceStore.h"

#include "base/Exceptions.h"

#include <algorithm>
#include <deque>

int32_t MemoryTraceStore::put(Edge* const* transition, int32_t parent)
{
    const int32_t index = size();
    // A parent at or past the new entry would let a walk run out of the store or in a
    // circle.
    if (parent < -1 || parent >= index)
        throw Bug("Invalid parent in call to MemoryTraceStore::put");
    entries.push_back(Entry{transition, parent});
    return index;
}

void MemoryTraceStore::popLast()
{
    if (!entries.empty())
        entries.pop_back();
}

TraceRef MemoryTraceStore::getTrace(int32_t index)
{
    if (index == -1)
        return TraceRef(new NullTrace);
    if (index < -1 || index >= size())
        throw Bug("Invalid index in call to MemoryTraceStore::getTrace");
    std::deque<Edge* const*> path;
    // The walk stops at the root without taking its transition. With entries 0 (root), 1 (parent
    // 0) and 2 (parent 1), entry 2 gives the transitions of 1, then 2.
    for (int32_t at = index; entries[at].parent != -1; at = entries[at].parent)
        path.push_front(entries[at].transition);
    TraceRef trace(new MTSTrace(std::vector<Edge* const*>(path.begin(), path.end())));
    trace->reset();
    return trace;
}

TraceRef MemoryTraceStore::createTrace(int32_t from, int32_t to)
{
    if (from == to || to == -1 || std::max(from, to) >= size())
        return TraceRef(new NullTrace);
    if (to < -1)
        throw Bug("Invalid arguments in call to MemoryTraceStore::createTrace");
    std::deque<Edge* const*> path;
    int32_t at = to;
    // For 3 → 2 → 1, createTrace(1, 3) gives the transitions of 2 and 3; reaching a root first
    // means `from` is not an ancestor.
    do {
        const Entry& entry = entries[at];
        if (entry.parent == -1)
            throw Bug("Invalid arguments in call to MemoryTraceStore::createTrace");
        path.push_front(entry.transition);
        at = entry.parent;
    } while (at != from);
    TraceRef trace(new MTSTrace(std::vector<Edge* const*>(path.begin(), path.end())));
    trace->reset();
    return trace;
}
