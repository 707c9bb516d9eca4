/*
 * Result sinks that end a search. StopSink keeps the first goal, stops its upstream and reports
 * the goal to it; a null item withdraws the goal. The cost sinks keep the cheapest or dearest goal
 * without stopping. The remaining sinks record a trace pair or collect successors.
 */
#include "engine/ResultSinks.h"

#include "runtime/EdgeVector.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"
#include "storage/PassedWaitingList.h"

namespace {

void sendStop(pipeline::Connectable* upstream)
{
    // Receivers copy the flag before the call returns.
    bool stop = true;
    if (upstream != nullptr)
        upstream->setProperty(storage::VERIFIER_STOP, &stop);
}

// No goal yet for the maximum.
constexpr int32_t lowestCost = static_cast<int32_t>(0xc0000001u);

} // namespace

StopSink::StopSink(pipeline::Connectable* upstream, storage::StateFunction costFunction)
    : StopSink(upstream, costFunction, 0)
{}

StopSink::StopSink(pipeline::Connectable* upstream, storage::StateFunction costFunction, int32_t cost)
    : cost(cost), upstream(upstream), costFunction(costFunction)
{}

StopSink::~StopSink()
{
    // Releases a goal that is still held.
    keep(nullptr);
}

int32_t StopSink::costOf(SymbolicState* candidate) const
{
    return costFunction != nullptr ? costFunction(candidate) : 0;
}

void StopSink::keep(SymbolicState* candidate)
{
    // Keeping the same state again must not recycle it.
    if (state != nullptr && state != candidate)
        state->recycle();
    state = candidate;
}

bool StopSink::put(storage::Successor* item)
{
    if (item == nullptr) {
        // A null item drops the kept goal and answers false; the reachability search sends this to
        // withdraw a goal.
        keep(nullptr);
        return false;
    }
    keep(item->state);
    if (costFunction != nullptr)
        cost = costFunction(state);
    sendStop(upstream);
    // The upstream gets a pointer to the kept state, which this sink still owns.
    if (upstream != nullptr)
        upstream->setProperty(storage::VERIFIER_REACHEDSTATE, state);
    return true;
}

MinCostSink::MinCostSink(pipeline::Connectable* upstream, storage::StateFunction costFunction)
    : StopSink(upstream, costFunction, storage::noCostBound)
{
    if (upstream != nullptr)
        upstream->setProperty(storage::VERIFIER_MINCOST, &cost);
}

bool MinCostSink::put(storage::Successor* item)
{
    // The end-of-batch marker carries no goal.
    if (item == nullptr)
        return true;
    const int32_t candidate = costOf(item->state);
    // Only a strictly lower cost wins: on a tie the earlier goal stays and the newer state is
    // recycled.
    if (candidate < cost) {
        cost = candidate;
        // The upstream receives the address of this member and reads it during the call.
        if (upstream != nullptr)
            upstream->setProperty(storage::VERIFIER_MINCOST, &cost);
        keep(item->state);
    } else {
        item->state->recycle();
    }
    return true;
}

MaxCostSink::MaxCostSink(pipeline::Connectable* upstream, storage::StateFunction costFunction)
    : StopSink(upstream, costFunction, lowestCost)
{}

bool MaxCostSink::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    const int32_t candidate = costOf(item->state);
    // Only a strictly higher cost replaces the kept goal.
    if (candidate > cost) {
        cost = candidate;
        keep(item->state);
    } else {
        item->state->recycle();
    }
    return true;
}

bool TraceStopSink::put(std::pair<int32_t, int32_t>* item)
{
    pair = *item;
    found = true;
    sendStop(upstream);
    return true;
}

bool CollectSuccessorSink::put(storage::Successor* item)
{
    // Keeps the state pointer and an interned copy of the transition rather than the item's own
    // array.
    successors.push_back(storage::Successor{item->state, EdgeVector::intern(item->transition).get(), nullptr});
    return true;
}
