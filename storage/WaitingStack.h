#pragma once
// The waiting buffer of the liveness search: successors still to be explored, last in
// first out. Each item keeps its blocking condition, so that the successor stage sees
// the condition the transition stage built (a dominated transition must not fire on
// the whole zone).

#include "base/Object.h"
#include "pipeline/AbstractStatisticsProvider.h"
#include "pipeline/Buffer.h"
#include "storage/Successor.h"

#include <deque>

class Expression;

namespace storage {

class WaitingStack : public pipeline::Buffer<Successor, Successor>, public AbstractStatisticsProvider {
public:
    WaitingStack() = default;
    ~WaitingStack() override;

    // "verifier:STATISTICS": attaches to the job's collector (id 2, the load).
    void setProperty(const char* key, void* value) override;
    // Always true. Null items and items without a transition are not stored; the
    // others are pushed with the transition interned and the condition counted.
    bool put(Successor* item) override;
    // False, with out unchanged, when empty. The state passes to the caller; the
    // blocking condition stays alive until the next get or clear.
    bool get(Successor* out) override;
    int64_t size() const override { return static_cast<int64_t>(items.size()); }
    int32_t getStatistic(int32_t id) override;
    // Drops every item; the states are not the stack's to give back.
    void clear();

private:
    struct Item {
        SymbolicState* state;
        Edge* const* transition;
        base::ObjectRef<Expression> blocking;
    };

    std::deque<Item> items;
    base::ObjectRef<Expression> handedOut;
};

} // namespace storage
