#pragma once
// The sinks that end the chains of the model checker's runs. Each keeps the result
// of its run and, where the run must end early or may prune, says so to its
// producer by sending a key upstream. They ignore every key sent to them.

#include "pipeline/Sink.h"
#include "storage/Successor.h"
#include "storage/WaitingOrder.h"

#include <cstdint>
#include <utility>
#include <vector>

class SymbolicState;

// Keeps the last goal that reached it and stops the search.
class StopSink : public pipeline::Sink<storage::Successor> {
public:
    // Neither the upstream stage nor the cost function is owned; both may be null.
    explicit StopSink(pipeline::Connectable* upstream, storage::StateFunction costFunction = nullptr);
    StopSink(const StopSink&) = delete;
    StopSink& operator=(const StopSink&) = delete;
    ~StopSink() override;

    // A goal: the sink owns its state from now on, recycles the previous one, and
    // sends "verifier:STOP" and "verifier:REACHEDSTATE" upstream; answers true. No
    // item: the kept state goes back to its pool and the answer is false.
    bool put(storage::Successor* item) override;

    SymbolicState* getState() const { return state; }
    int32_t getCost() const { return cost; }

protected:
    StopSink(pipeline::Connectable* upstream, storage::StateFunction costFunction, int32_t cost);
    int32_t costOf(SymbolicState* candidate) const;
    // Keeps the candidate, recycling the state kept before.
    void keep(SymbolicState* candidate);

    SymbolicState* state = nullptr;
    int32_t cost;
    pipeline::Connectable* upstream;
    storage::StateFunction costFunction;
};

// Keeps the cheapest goal. It never stops the search: every strictly cheaper goal
// is broadcast as the new bound, by which the passed-waiting lists prune, and the
// search runs until its waiting list is empty.
class MinCostSink : public StopSink {
public:
    // Sends the bound 0x3fffffff (none) upstream at once.
    MinCostSink(pipeline::Connectable* upstream, storage::StateFunction costFunction);
    // Answers true; goals that are not cheaper go back to their pool.
    bool put(storage::Successor* item) override;
};

// Keeps the dearest goal; sends nothing.
class MaxCostSink : public StopSink {
public:
    MaxCostSink(pipeline::Connectable* upstream, storage::StateFunction costFunction);
    bool put(storage::Successor* item) override;
};

// Keeps the witness of a liveness search (a pair of trace numbers) and stops it.
class TraceStopSink : public pipeline::Sink<std::pair<int32_t, int32_t>> {
public:
    explicit TraceStopSink(pipeline::Connectable* upstream) : upstream(upstream) {}

    bool put(std::pair<int32_t, int32_t>* item) override;

    bool isFound() const { return found; }
    const std::pair<int32_t, int32_t>& getPair() const { return pair; }

private:
    std::pair<int32_t, int32_t> pair{-1, -1};
    pipeline::Connectable* upstream;
    bool found = false;
};

// Appends every successor, with its transition interned, to a vector it does not
// own; the states go with them.
class CollectSuccessorSink : public pipeline::Sink<storage::Successor> {
public:
    explicit CollectSuccessorSink(std::vector<storage::Successor>& successors) : successors(successors) {}

    bool put(storage::Successor* item) override;

private:
    std::vector<storage::Successor>& successors;
};

// Keeps the verdict of a statistical run and answers it.
class SimpleStop : public pipeline::Sink<bool> {
public:
    bool put(bool* item) override
    {
        result = *item;
        return result;
    }

    bool getResult() const { return result; }

private:
    bool result = false;
};
