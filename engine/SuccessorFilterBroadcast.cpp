/*
 * Handles successors whose first edge sends on a broadcast channel. The sender's guard is checked;
 * then each further edge must hold if its sync value is positive, or else splits a candidate's
 * zone into the part where the edge joins and the part where it does not. The candidates of one
 * item form a group, buffered until a closing item. flush then reconciles groups of the same
 * channel and forwards each candidate through updateAndForward. Other items take the plain
 * successor path. Helpers are reused through a spare pool, and the per-group vectors stay
 * index-aligned up to groupCount.
 */
#include "engine/SuccessorFilterBroadcast.h"

#include <algorithm>

#include "runtime/ChannelTable.h"
#include "runtime/ClockExpr.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"

namespace {

int32_t syncValueOf(Edge* edge, SymbolicState* state)
{
    // A null sync gives 0, which isBroadcast rejects and splitInto treats as an optional edge.
    return edge->sync ? edge->sync->evaluate(state) : 0;
}

// Some edge of `other` leaves a location that none of `candidate`'s edges leaves.
bool leavesElsewhere(const BroadcastHelper& other, const BroadcastHelper& candidate)
{
    // Example: other leaves A and B, candidate only A: B is left by none of candidate's edges, so
    // true. An empty other gives false.
    for (Edge* edge : other.edges) {
        const bool shared = std::any_of(candidate.edges.begin(), candidate.edges.end(),
                                        [edge](Edge* own) { return own->source == edge->source; });
        if (!shared)
            return true;
    }
    return false;
}

} // namespace

SuccessorFilterBroadcast::~SuccessorFilterBroadcast()
{
    // releaseAll moves the buffered helpers into the spare pool first, so the loop below frees
    // them too.
    releaseAll();
    for (BroadcastHelper* helper : spareHelpers)
        delete helper;
}

void SuccessorFilterBroadcast::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_SYSTEM) {
        system = static_cast<System*>(value);
        // The process count plus one, the extra slot for the null that ends a transition; 1
        // without a system.
        edgeCapacity = system ? system->staticProcessCount() + 1 : 1;
        transition.reserve(edgeCapacity);
        return;
    }
    SuccessorFilter::setProperty(key, value);
}

bool SuccessorFilterBroadcast::isBroadcast(int32_t syncValue) const
{
    // Example: with three channels, values 1 to 3 are looked up; 0, negatives and 4 are never
    // broadcast.
    return syncValue > 0 && static_cast<std::size_t>(syncValue) <= ChannelTable::channels.size() &&
           ChannelTable::channel(syncValue).broadcast != 0;
}

bool SuccessorFilterBroadcast::put(storage::Successor* item)
{
    if (item == nullptr || item->transition == nullptr || item->transition[0] == nullptr) {
        // A closing item hands its state over; unless a group holds it, nothing else will.
        SymbolicState* closing = item != nullptr ? item->state : nullptr;
        // Checked before flush clears groupStates: flush recycles or forwards any state a group
        // holds, so recycling it here as well would free it twice.
        if (closing != nullptr &&
            std::find(groupStates.begin(), groupStates.begin() + static_cast<std::ptrdiff_t>(groupCount),
                      closing) != groupStates.begin() + static_cast<std::ptrdiff_t>(groupCount))
            closing = nullptr;
        try {
            flush();
        } catch (...) {
            if (closing != nullptr)
                closing->recycle();
            throw;
        }
        if (closing != nullptr)
            closing->recycle();
        return false;
    }

    SymbolicState* state = item->state;
    Edge* const* edges = item->transition;
    int32_t channel;
    try {
        channel = syncValueOf(edges[0], state);
    } catch (...) {
        state->recycle();
        throw;
    }
    if (!isBroadcast(channel)) {
        if (!applyGuards(item))
            return false;
        return updateAndForward(item);
    }

    bool enabled;
    try {
        // checkGuard narrows the state's zone to the sender's guard, and buffer copies that
        // narrowed zone into the sender candidate.
        enabled = edges[0]->checkGuard(state) && (item->blocking == nullptr || item->blocking->evaluate(state) != 0);
    } catch (...) {
        state->recycle();
        throw;
    }
    if (!enabled) {
        state->recycle();
        return false;
    }
    // A sender with no other edge has nothing to split, so it is forwarded at once.
    if (edges[1] == nullptr)
        return updateAndForward(item);

    try {
        buffer(item, channel);
    } catch (...) {
        // The batch cannot be completed: what it buffered goes back as well.
        state->recycle();
        // The failed group was never counted, so releaseAll only returns the earlier groups and
        // their states, and this state is recycled just above.
        releaseAll();
        throw;
    }
    return true;
}

BroadcastHelper* SuccessorFilterBroadcast::newHelper()
{
    BroadcastHelper* helper;
    if (!spareHelpers.empty()) {
        helper = spareHelpers.back();
        spareHelpers.pop_back();
    } else {
        helper = new BroadcastHelper;
    }
    helper->edges.clear();
    helper->edges.reserve(edgeCapacity);
    return helper;
}

void SuccessorFilterBroadcast::releaseHelper(BroadcastHelper* helper)
{
    // A pooled helper keeps no reference on a blocking condition. If the pool cannot grow, the
    // helper is freed rather than lost.
    helper->blocking = nullptr;
    try {
        spareHelpers.push_back(helper);
    } catch (...) {
        delete helper;
    }
}

void SuccessorFilterBroadcast::buffer(storage::Successor* item, int32_t channel)
{
    SymbolicState* state = item->state;
    // The inner vectors of earlier batches are kept for reuse; groupCount, not groups.size(),
    // marks the live groups.
    if (groups.size() <= groupCount)
        groups.resize(groupCount + 1);
    // Reserved before any helper is taken, so the push_backs that commit the group cannot throw
    // and leave the three vectors out of step.
    groupStates.reserve(groupCount + 1);
    groupChannels.reserve(groupCount + 1);
    std::vector<BroadcastHelper*>& queue = groups[groupCount];
    queue.clear();

    // The candidate takes the zone; the state's zone is the working place where the
    // receivers' guards are applied to each candidate's zone.
    BroadcastHelper* sender = newHelper();
    queue.push_back(sender);
    sender->zone = state->zone;
    sender->edges.push_back(item->transition[0]);
    sender->blocking = item->blocking;
    try {
        for (Edge* const* edge = item->transition + 1; *edge != nullptr; ++edge)
            split(queue, *edge, syncValueOf(*edge, state), state);
    } catch (...) {
        for (BroadcastHelper* helper : queue)
            if (helper != nullptr)
                releaseHelper(helper);
        queue.clear();
        throw;
    }
    groupChannels.push_back(channel);
    groupStates.push_back(state);
    // Counted last, so a group that failed while splitting is never seen by flush or releaseAll.
    ++groupCount;
}

void SuccessorFilterBroadcast::split(std::vector<BroadcastHelper*>& queue, Edge* edge, int32_t syncValue,
                                     SymbolicState* state)
{
    rebuilt.clear();
    try {
        splitInto(queue, edge, syncValue, state);
    } catch (...) {
        // Candidates made by this split are in the new queue only.
        for (BroadcastHelper* helper : rebuilt)
            if (std::find(queue.begin(), queue.end(), helper) == queue.end())
                releaseHelper(helper);
        rebuilt.clear();
        throw;
    }
    queue.swap(rebuilt);
    rebuilt.clear();
}

void SuccessorFilterBroadcast::splitInto(std::vector<BroadcastHelper*>& queue, Edge* edge, int32_t syncValue,
                                         SymbolicState* state)
{
    // Each candidate adds at most two entries, so pushes into rebuilt cannot reallocate; within
    // the loop only newHelper can throw.
    rebuilt.reserve(2 * queue.size());
    for (std::size_t i = 0; i < queue.size(); ++i) {
        BroadcastHelper* candidate = queue[i];
        state->zone = candidate->zone;
        const bool holds = edge->checkGuard(state);
        if (syncValue > 0) {
            // Every process of a multi-way synchronisation must take part.
            if (holds) {
                candidate->zone = state->zone;
                candidate->edges.push_back(edge);
                rebuilt.push_back(candidate);
            } else {
                // Nulled so that the cleanup in split and buffer does not release it a second
                // time.
                queue[i] = nullptr;
                releaseHelper(candidate);
            }
            continue;
        }
        // An edge whose sync value is not positive is optional: the candidate stays whether or not
        // the guard holds.
        rebuilt.push_back(candidate);
        if (!holds)
            continue;
        dbm::fed_t rest = candidate->zone;
        rest.subtract(state->zone);
        // Empty rest: the guard holds over the whole zone, so the edge simply joins the candidate.
        if (rest.isEmpty()) {
            candidate->zone = state->zone;
            candidate->edges.push_back(edge);
            continue;
        }
        rest.reduceByMerging(0, 0);
        // Example: with candidate zone x ≤ 10 and guard x ≥ 4, the new helper takes 4 ≤ x ≤ 10 and
        // the edge. The candidate keeps x < 4 and adds the guard's negation to its blocking
        // condition.
        BroadcastHelper* receiving = newHelper();
        rebuilt.push_back(receiving);
        receiving->zone = state->zone;
        receiving->edges = candidate->edges;
        receiving->edges.push_back(edge);
        receiving->blocking = candidate->blocking;
        candidate->zone = rest;
        if (edge->guard)
            candidate->blocking = makeClockConjunction(candidate->blocking, edge->guard->negate());
    }
}

void SuccessorFilterBroadcast::reconcile()
{
    // Only groups with the same channel value are compared. First a candidate loses the zone of
    // any other group's candidate that leaves a location it does not leave, and is dropped once
    // its zone is empty. Then it is dropped if another group has a candidate with the same edges
    // whose zone contains its own.
    for (std::size_t i = 0; i < groupCount; ++i) {
        // Taken by reference, so nulling a candidate writes into its group.
        for (BroadcastHelper*& candidate : groups[i]) {
            if (candidate == nullptr)
                continue;
            for (std::size_t j = 0; j < groupCount && candidate != nullptr; ++j) {
                if (j == i || groupChannels[j] != groupChannels[i])
                    continue;
                for (BroadcastHelper* other : groups[j]) {
                    if (other == nullptr || !leavesElsewhere(*other, *candidate))
                        continue;
                    candidate->zone.subtract(other->zone);
                    if (candidate->zone.isEmpty()) {
                        releaseHelper(candidate);
                        candidate = nullptr;
                        break;
                    }
                    candidate->zone.reduceByMerging(0, 0);
                }
            }
            for (std::size_t j = 0; j < groupCount && candidate != nullptr; ++j) {
                if (j == i || groupChannels[j] != groupChannels[i])
                    continue;
                for (BroadcastHelper* other : groups[j]) {
                    // Example: two groups hold candidates with the same edges and equal zones.
                    // Group 0's candidate is dropped against group 1's, and when group 1 is
                    // checked its twin is already null, so exactly one survives.
                    if (other != nullptr && other->edges == candidate->edges && candidate->zone.isSubsetOf(other->zone)) {
                        releaseHelper(candidate);
                        candidate = nullptr;
                        break;
                    }
                }
            }
        }
    }
}

void SuccessorFilterBroadcast::flush()
{
    try {
        // With a single group there is nothing to reconcile against.
        if (groupCount > 1)
            reconcile();
        for (std::size_t g = 0; g < groupCount; ++g) {
            std::vector<BroadcastHelper*>& queue = groups[g];
            queue.erase(std::remove(queue.begin(), queue.end(), nullptr), queue.end());
            SymbolicState* state = groupStates[g];
            if (queue.empty()) {
                groupStates[g] = nullptr;
                state->recycle();
                continue;
            }
            for (std::size_t k = 0; k < queue.size(); ++k) {
                BroadcastHelper* candidate = queue[k];
                transition.assign(candidate->edges.begin(), candidate->edges.end());
                transition.push_back(nullptr);
                // transition is scratch reused for every candidate, so the array is interned
                // before it goes downstream.
                Edge* const* interned = EdgeVector::intern(transition.data());
                SymbolicState* successor;
                // Each candidate but the last gets a discrete copy and then its own zone. The last
                // takes the group's state itself, and its slot is nulled first so that releaseAll
                // never recycles a state already handed on.
                if (k + 1 < queue.size()) {
                    successor = state->cloneDiscrete();
                } else {
                    successor = state;
                    groupStates[g] = nullptr;
                }
                successor->zone = candidate->zone;
                storage::Successor item{successor, interned, candidate->blocking.get()};
                updateAndForward(&item);
            }
        }
    } catch (...) {
        releaseAll();
        throw;
    }
    releaseAll();
}

void SuccessorFilterBroadcast::releaseAll()
{
    for (std::size_t g = 0; g < groupCount; ++g) {
        for (BroadcastHelper* helper : groups[g])
            if (helper != nullptr)
                releaseHelper(helper);
        groups[g].clear();
        if (groupStates[g] != nullptr)
            groupStates[g]->recycle();
    }
    groupStates.clear();
    groupChannels.clear();
    groupCount = 0;
}

pipeline::Connectable* createSuccessorFilterBroadcast(FilterConfiguration&) { return new SuccessorFilterBroadcast; }
