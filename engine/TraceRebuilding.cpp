/*
 * Replays a stored trace to rebuild its symbolic states. replayTrace builds a ReplayChain from the
 * registry and ends it in a Collector. Each step clones every node of the frontier and pushes the
 * clone through the chain with the wanted transition. The Collector turns each zone that arrives,
 * one DBM at a time, into a Path node under that frontier node, and prune keeps only candidates
 * that no other candidate includes. generateTrace then picks, from the final frontier, the node
 * that meets a goal.
 */
#include "engine/TraceRebuilding.h"

#include "base/Exceptions.h"
#include "engine/FilterConfiguration.h"
#include "engine/FilterSuccessorByTransition.h"
#include "pipeline/ConnectableCollection.h"
#include "pipeline/Filter.h"
#include "pipeline/FunctionToSinkAdapter.h"
#include "runtime/EdgeVector.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "storage/ConfigurationKeys.h"
#include "storage/Successor.h"

#include <iterator>

using storage::Successor;
using SuccessorFilterStage = pipeline::Filter<Successor, Successor>;

namespace {


// The end of the replay chain: every zone that arrives becomes a candidate node
// behind the node being replayed.
struct Collector {
    PathList* result;
    PathRef parent;
    // The transition recorded on new nodes; replayTrace sets it before each step, and the initial
    // node gets the empty one.
    Edge* const* transition = emptyTransition();

    void add(SymbolicState* state)
    {
        try {
            result->push_back(PathRef(new Path(parent, transition, state)));
        } catch (...) {
            state->recycle();
            throw;
        }
    }

    bool append(Successor* item)
    {
        if (item == nullptr)
            return true;
        SymbolicState* state = item->state;
        const dbm::DbmListNode* first = state->zone.head();
        // A union zone becomes one candidate per DBM: for three DBMs, two discrete clones take the
        // second and third, and the incoming state keeps the first.
        if (first != nullptr && first->next != nullptr) {
            try {
                for (const dbm::DbmListNode* node = first->next; node != nullptr; node = node->next) {
                    SymbolicState* part = state->cloneDiscrete();
                    part->zone.setDbm(node->zone);
                    add(part);
                }
                // The DBM is held by its own reference before setDbm replaces the union that
                // `first` points into.
                const dbm::DbmRef kept = first->zone;
                state->zone.setDbm(kept);
            } catch (...) {
                state->recycle();
                throw;
            }
        }
        add(state);
        return true;
    }
};

// The stages of one replay, built for it and destroyed with it.
class ReplayChain {
public:
    ReplayChain(FilterConfiguration& configuration, System* system, Collector& collector)
        : copyMode(system->usesPriorities || system->broadcastClockGuards)
    {
        delay = stages.add(configuration.createAs<SuccessorFilterStage>(filters::DELAY));
        successor = stages.add(configuration.createAs<SuccessorFilterStage>(filters::SUCCESSOR));
        pipeline::Sink<Successor>* append = stages.add(
            pipeline::makeSinkAdapter<Successor>([&collector](Successor* item) { return collector.append(item); }));
        SuccessorFilterStage* copy = nullptr;
        if (copyMode) {
            copy = stages.add(configuration.createAs<SuccessorFilterStage>(filters::COPY));
            transition =
                stages.add(configuration.createAs<pipeline::Filter<SymbolicState, Successor>>(filters::TRANSITION));
            byTransition = stages.add(new FilterSuccessorByTransition);
        }
        if (successor == nullptr || (copyMode && transition == nullptr))
            throw Bug("Trace rebuilding needs the transition and successor stages");
        stages.setProperty(storage::VERIFIER_SYSTEM, system);
        stages.connect();

        // Stages are linked from the collector backwards, each taking the chain built so far as
        // its sink; in copy mode the order is transition, copy, successor, byTransition, delay,
        // collector, and otherwise successor, delay, collector.
        pipeline::Sink<Successor>* tail = append;
        if (delay != nullptr) {
            delay->setSink(tail);
            tail = delay;
        }
        // Taken before byTransition is linked in, so the initial state, which carries no
        // transition, is not filtered by it.
        initialEntry = tail;
        if (byTransition != nullptr) {
            byTransition->setSink(tail);
            tail = byTransition;
        }
        successor->setSink(tail);
        tail = successor;
        if (copy != nullptr) {
            copy->setSink(tail);
            tail = copy;
        }
        if (transition != nullptr)
            transition->setSink(tail);
    }

    ~ReplayChain() { stages.disconnect(); }

    // The initial state enters at the delay stage.
    void putInitial(SymbolicState* state)
    {
        Successor item{state, emptyTransition(), nullptr};
        initialEntry->put(&item);
    }

    // Takes over the state and applies the transition to it.
    void step(SymbolicState* state, Edge* const* wanted)
    {
        if (copyMode) {
            // Every enabled transition is enumerated, so priorities and broadcast
            // splitting act as in the search; only the wanted one goes on.
            byTransition->setTransition(wanted);
            transition->put(state);
        } else {
            Successor item{state, wanted, nullptr};
            successor->put(&item);
            // The null item ends the one-item batch, so stages that buffer per state emit now.
            successor->put(nullptr);
        }
    }

private:
    pipeline::ConnectableCollection stages;
    const bool copyMode;
    SuccessorFilterStage* delay = nullptr;
    SuccessorFilterStage* successor = nullptr;
    pipeline::Filter<SymbolicState, Successor>* transition = nullptr;
    FilterSuccessorByTransition* byTransition = nullptr;
    pipeline::Sink<Successor>* initialEntry = nullptr;
};

// Drops every candidate that another candidate includes (one of equal ones stays).
void prune(PathList& candidates)
{
    // Each candidate is compared with every later one. A later candidate that it includes or
    // equals is erased. If it is itself included, it goes and the scan resumes at the next
    // candidate. For [A, B] with A inside B only B stays, and of two equal candidates the earlier
    // stays.
    for (auto e = candidates.begin(); e != candidates.end();) {
        bool dropped = false;
        for (auto c = std::next(e); c != candidates.end();) {
            const dbm::relation_t relation = (*e)->state->relation(*(*c)->state);
            if (relation == dbm::Superset || relation == dbm::Equal) {
                c = candidates.erase(c);
            } else if (relation == dbm::Subset) {
                e = candidates.erase(e);
                dropped = true;
                break;
            } else {
                ++c;
            }
        }
        if (!dropped)
            ++e;
    }
}

// A state with the node's discrete part and every clock valuation allowed.
SymbolicState* unconstrainedCopy(const SymbolicState& state)
{
    SymbolicState* open = state.cloneDiscrete();
    open->zone.setEmptyOfDimension(state.zone.dimension());
    open->zone.setAllClocksNonNegative();
    return open;
}

} // namespace

void replayTrace(FilterConfiguration& configuration, SymbolicState* initial, Trace& trace, PathList& result,
                 PathList* failed, PathList* relaxed)
{
    Collector collector{&result, PathRef()};
    ReplayChain chain(configuration, initial->getSystem(), collector);

    // The chain takes over the state it is given, so the initial state enters as a clone.
    chain.putInitial(initial->clone());
    if (relaxed != nullptr)
        relaxed->clear();

    bool relaxedPhase = false;
    trace.reset();
    while (!trace.atEnd()) {
        collector.transition = trace.current();
        // failed tracks the frontier only until the relaxed phase starts, and then keeps the
        // frontier of the first failing step. On a trace that replays fully, it ends holding the
        // frontier of the last step.
        const bool exact = !relaxedPhase && failed != nullptr;
        if (exact)
            failed->clear();

        PathList frontier;
        frontier.swap(result);
        for (const PathRef& node : frontier) {
            collector.parent = node;
            // step takes over its state, so each node's state is cloned and the node keeps its
            // own.
            chain.step(node->state->clone(), collector.transition);
            if (exact)
                failed->push_back(node);
        }
        // Cleared so the collector holds no reference to the last node between steps.
        collector.parent = PathRef();
        frontier.clear();
        prune(result);

        if (result.empty()) {
            // A failing step ends the replay unless the caller wants to see where and
            // what lies beyond it.
            if (failed == nullptr || relaxedPhase)
                return;
            // Each node of the failed frontier is retried under the same transition, with its
            // clocks unconstrained.
            relaxedPhase = true;
            for (const PathRef& node : *failed) {
                collector.parent = node;
                chain.step(unconstrainedCopy(*node->state), collector.transition);
            }
            collector.parent = PathRef();
            if (result.empty())
                return;
            prune(result);
        }
        trace.next();
    }
    if (relaxedPhase) {
        // After a relaxed phase the reached ends go to relaxed and result stays empty, so the
        // caller reads an empty result as failure.
        if (relaxed != nullptr)
            relaxed->splice(relaxed->end(), result);
        result.clear();
    }
}

PathRef generateTrace(FilterConfiguration& configuration, SymbolicState* initial, Trace& trace, Expression* goal,
                      PathList* failed, PathList* relaxed)
{
    PathList candidates;
    replayTrace(configuration, initial, trace, candidates, failed, relaxed);
    // After a relaxed phase this is empty too, so the ends reached are only in relaxed.
    if (candidates.empty())
        return PathRef();
    if (goal == nullptr)
        return candidates.front();
    for (const PathRef& candidate : candidates) {
        // The goal may restrict the zone it is evaluated on; the candidate keeps its own.
        SymbolicState* probe = candidate->state->copy();
        bool met = false;
        try {
            met = goal->evaluate(probe) != 0;
        } catch (...) {
            probe->recycle();
            throw;
        }
        probe->recycle();
        if (met)
            return candidate;
    }
    return PathRef();
}
