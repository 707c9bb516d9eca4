#pragma once
// Re-checks one stored state of a kept state space together with the states that the
// search reached from it but did not store (those the successor stage marked 0 under
// the space-consumption level). It regenerates them by a local exploration of its
// own, through a chain and a passed-waiting list of its own, and hands each of them,
// then the stored state itself, to its sink.

#include <cstdint>
#include <memory>

#include "pipeline/CompoundFilter.h"
#include "runtime/System.h"
#include "storage/Successor.h"

class FilterConfiguration;
class SymbolicState;

namespace storage {
class PassedWaitingList;
}

class ExpansionFilter : public pipeline::CompoundFilter<SymbolicState, storage::Successor> {
public:
    // Makes the inner stages by name from the registry; a name without a stage (or with
    // a stage of another kind) leaves that step out.
    explicit ExpansionFilter(FilterConfiguration& registry);
    ExpansionFilter(const ExpansionFilter&) = delete;
    ExpansionFilter& operator=(const ExpansionFilter&) = delete;
    ~ExpansionFilter() override;

    // Wires transition, copy, the selection of unstored successors, successor, trace
    // store (only with a store), delay and the inner list, whose output is this
    // filter's sink.
    void connect() override;
    // "verifier:STATISTICS" stays here: the inner list is no statistics provider of the
    // run. Every other key reaches the inner stages first; "verifier:SYSTEM",
    // "verifier:TRACESTORE" and "verifier:SPACEOPT" are read as well.
    void setProperty(const char* key, void* value) override;
    void setSink(pipeline::Sink<storage::Successor>* downstream) override;
    // Owns the state: the unstored states reached from it go to the sink as the inner
    // list finds them new, then the state itself (with the empty transition), whose
    // answer is returned.
    bool put(SymbolicState* state) override;

    // A successor of the expanded state before its successor computation: passed on
    // when the search's successor stage would have marked it 0, else recycled.
    bool selectUnstored(storage::Successor* item);

private:
    base::ObjectRef<System> system;
    int32_t level = 1;
    bool hasTraceStore = false;
    pipeline::Filter<SymbolicState, storage::Successor>* transition = nullptr;
    pipeline::Filter<storage::Successor, storage::Successor>* successor = nullptr;
    pipeline::Filter<storage::Successor, storage::Successor>* delay = nullptr;
    pipeline::Filter<storage::Successor, storage::Successor>* copy = nullptr;
    pipeline::Filter<storage::Successor, storage::Successor>* traceStore = nullptr;
    storage::PassedWaitingList* list = nullptr;
    // Made at each connect; the stage in front of it feeds it.
    std::unique_ptr<pipeline::Sink<storage::Successor>> selection;
    // The first stage behind the selection.
    pipeline::Sink<storage::Successor>* selected = nullptr;
};

pipeline::Connectable* createExpansionFilter(FilterConfiguration& registry);
