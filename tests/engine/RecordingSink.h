#pragma once
// The end of a chain under test: records every item it is given (a copy of the
// transition, the state, the blocking condition; null items as end markers) and,
// when it takes states, gives each distinct state back to its pool once, so that a
// test can count by the pool what went back and LeakSanitizer sees none lost.

#include <cstddef>
#include <functional>
#include <set>
#include <vector>

#include "pipeline/Sink.h"
#include "runtime/Edge.h"
#include "runtime/Expression.h"
#include "runtime/SymbolicState.h"
#include "storage/Successor.h"

namespace enginetest {

struct RecordedItem {
    bool end = false;  // a null item
    SymbolicState* state = nullptr;
    std::vector<Edge*> edges;  // the transition without its terminator
    ExpressionRef blocking;
};

class RecordingSink : public pipeline::Sink<storage::Successor> {
public:
    // takeStates: every state that arrives belongs to the sink (as behind a stage that
    // hands states over). Otherwise states stay with the sender (as behind the
    // transition enumeration, whose items lend their state).
    explicit RecordingSink(bool takeStates = true) : takeStates(takeStates) {}
    ~RecordingSink() override { release(); }

    bool put(storage::Successor* item) override
    {
        RecordedItem record;
        if (item == nullptr) {
            record.end = true;
        } else {
            record.state = item->state;
            for (Edge* const* edge = item->transition; edge != nullptr && *edge != nullptr; ++edge)
                record.edges.push_back(*edge);
            record.blocking = item->blocking;
            if (takeStates && item->state != nullptr)
                owned.insert(item->state);
        }
        items.push_back(record);
        if (onPut)
            onPut(items.size() - 1);
        return answer;
    }

    // The recorded items that carry a transition.
    std::vector<RecordedItem> transitions() const
    {
        std::vector<RecordedItem> result;
        for (const RecordedItem& item : items)
            if (!item.end && !item.edges.empty())
                result.push_back(item);
        return result;
    }

    // Gives the states taken so far back to their pools.
    void release()
    {
        for (SymbolicState* state : owned)
            state->recycle();
        owned.clear();
    }

    std::vector<RecordedItem> items;
    bool answer = true;
    // Called with the index of each recorded item; may throw to test the paths that
    // an exception takes back through the stages.
    std::function<void(std::size_t)> onPut;

private:
    bool takeStates;
    std::set<SymbolicState*> owned;
};

} // namespace enginetest
