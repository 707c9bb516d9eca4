/*
 * Builds and runs a whole reachability search as one compound filter. The constructor takes each
 * inner stage from the registry by name. setProperty records the search settings and forwards
 * every key to the stages. connect then wires the stages using those settings, so the job,
 * trace-store, target-order and silent keys must arrive before it. put seeds the passed-waiting
 * list through initialEntry and feeds each waiting state back in at head until a stop arrives or
 * nothing waits. With trace checking on, checkTrace replays each reached goal and may withdraw it
 * so the search resumes.
 */
#include "engine/ReachabilityFilter.h"

#include "base/Exceptions.h"
#include "engine/AbstractJob.h"
#include "engine/TraceRebuilding.h"
#include "runtime/SymbolicState.h"
#include "runtime/SystemClockAccessor.h"
#include "storage/ConfigurationKeys.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

using storage::Successor;

namespace {


// The trace entries from the root to the given one, at most steps + 1 of them.
std::vector<int32_t> entriesOf(TraceStore* store, int32_t entry, int32_t steps)
{
    std::vector<int32_t> chain;
    // Walks parent links towards the root. A push is allowed while size <= steps, so steps 2 over
    // 7 -> 4 -> 1 -> -1 collects 7, 4, 1 and stops at three. A null store or entry -1 gives an
    // empty chain.
    for (int32_t e = entry; e != -1 && store != nullptr && chain.size() <= static_cast<std::size_t>(steps);
         e = store->parentOf(e))
        chain.push_back(e);
    // The chain is reversed so the root comes first, as [1, 4, 7] in that example. Index k then
    // holds the entry that checkTrace assigns to a node of depth k.
    return std::vector<int32_t>(chain.rbegin(), chain.rend());
}

// The number of steps from the first node of the path to this one.
std::size_t depthOf(const Path& node)
{
    std::size_t depth = 0;
    // Counts predecessor links, so the first node of the path has depth 0.
    for (const Path* p = node.predecessor.get(); p != nullptr; p = p->predecessor.get())
        ++depth;
    return depth;
}

bool dumpRequested()
{
    // Dumping is on whenever the variable is set, whatever its value.
    return std::getenv("KORVAN_DUMP_STATE") != nullptr;
}

// Decodes a reference into a pooled state and ends the reference.
SymbolicState* readReference(System& system, storage::SymbolicStateReference* reference, bool dropWhenUnmarked)
{
    // The state comes from the System's pool. If reading fails it goes back to the pool before the
    // exception passes on.
    SymbolicState* state = system.newSymbolicState();
    try {
        reference->read(state);
    } catch (...) {
        state->recycle();
        throw;
    }
    // finish receives true only when the caller asks for it and the read state's storeHint is 0.
    reference->finish(dropWhenUnmarked && state->storeHint == 0);
    return state;
}

} // namespace

ReachabilityFilter::ReachabilityFilter(FilterConfiguration& configuration) : configuration(configuration)
{
    // connect treats a null stage as absent, so the chain shrinks to whatever the registry
    // provides.
    canonize = filters.add(configuration.createAs<SuccessorStage>(filters::CANONIZE));
    extrapolation = filters.add(configuration.createAs<SuccessorStage>(filters::EXTRAPOLATION));
    expansion = filters.add(configuration.createAs<ExpandingStage>(filters::EXPANSION));
    delay = filters.add(configuration.createAs<SuccessorStage>(filters::DELAY));
    query = filters.add(configuration.createAs<SuccessorStage>(filters::QUERY));
    successor = filters.add(configuration.createAs<SuccessorStage>(filters::SUCCESSOR));
    transition = filters.add(configuration.createAs<ExpandingStage>(filters::TRANSITION));
    progress = filters.add(configuration.createAs<StateStage>(filters::PROGRESS));
    traceStoreStage = filters.add(configuration.createAs<SuccessorStage>(filters::TRACESTORE));
    // The sorting stage releases one expansion's successors when told that the
    // expansion is over, so it must also observe the head.
    pipeline::Connectable* sortingMade = configuration.create(filters::SORTING);
    // Sorting is used only if the made object is both an observer of the head and a successor
    // stage. Otherwise it is deleted and the observable head gets no observer.
    auto* observer = dynamic_cast<pipeline::ObservableFilter<SymbolicState>::Observer*>(sortingMade);
    sorting = observer != nullptr ? dynamic_cast<SuccessorStage*>(sortingMade) : nullptr;
    if (sorting == nullptr) {
        delete sortingMade;
        observer = nullptr;
    } else {
        filters.add(sorting);
    }
    copy = filters.add(configuration.createAs<SuccessorStage>(filters::COPY));
    symmetry = filters.add(configuration.createAs<SuccessorStage>(filters::SYMMETRY));
    passedWaitingList = filters.add(configuration.createAs<storage::PassedWaitingList>(filters::PASSED_WAITING_LIST));
    distance = filters.add(configuration.createAs<SuccessorStage>(filters::DISTANCE));
    supStage = filters.add(new ReachabilitySup);
    infStage = filters.add(new ReachabilityInf);
    // The observable head is always created, but connect puts it in front of the state chain only
    // when sorting is in use.
    observableHead = filters.add(new pipeline::ObservableFilter<SymbolicState>(observer));
}

void ReachabilityFilter::connect()
{
    // Where the stored states go: the sup or inf stage, else the query stage.
    SuccessorStage* goalStage = sup ? supStage : inf ? infStage : query;
    // With no goal stage at all, stored states go straight to the result sink.
    pipeline::Sink<Successor>* stored = goalStage != nullptr ? goalStage : sink;
    if (goalStage != nullptr)
        goalStage->setSink(sink);
    if (passedWaitingList != nullptr)
        passedWaitingList->setSink(stored);
    // States kept from an earlier query re-enter through expansion and go directly to the goal
    // stage, bypassing the passed-waiting list.
    if (expansion != nullptr)
        expansion->setSink(stored);

    // The successor chain from its end backwards; absent stages are skipped.
    pipeline::Sink<Successor>* next = passedWaitingList;
    // The list runs from the end of the chain to its start. The reverse loop links each present
    // stage to the one after it, so extrapolation comes first and copy feeds the passed-waiting
    // list. Distance and trace-store stages join only if their flags were set before connect.
    const std::vector<SuccessorStage*> chain = {copy, successor, targetOrder ? distance : nullptr, sorting,
                                                hasTraceStore ? traceStoreStage : nullptr, delay, canonize,
                                                symmetry, extrapolation};
    for (auto stage = chain.rbegin(); stage != chain.rend(); ++stage) {
        if (*stage == nullptr)
            continue;
        (*stage)->setSink(next);
        next = *stage;
        // With a delay stage, the initial successor enters there and skips extrapolation, symmetry
        // and canonize.
        if (*stage == delay)
            initialEntry = delay;
    }
    if (delay == nullptr) {
        // The initial state enters where the delay stage would stand.
        initialEntry = passedWaitingList;
        // The last present stage in this order wins. That is the earliest of the three in the
        // chain: extrapolation, else symmetry, else canonize, else the list itself.
        for (SuccessorStage* stage : {extrapolation, symmetry, canonize})
            if (stage != nullptr)
                initialEntry = stage;
    }

    pipeline::Sink<SymbolicState>* stateHead = nullptr;
    if (transition != nullptr) {
        // The transition stage turns each waiting state into successors and feeds the front of the
        // successor chain.
        transition->setSink(next);
        stateHead = transition;
    }
    // Progress reporting sits before the transition stage unless silent is set; silent starts
    // true.
    if (!silent && progress != nullptr) {
        progress->setSink(stateHead);
        stateHead = progress;
    }
    // With sorting, the observable head comes first so the sorting stage learns when each
    // expansion ends.
    if (sorting != nullptr) {
        observableHead->setSink(stateHead);
        head = observableHead;
    } else {
        head = stateHead;
    }
    // The inner stages are connected last, after every sink has been set.
    filters.connect();
}

void ReachabilityFilter::setProperty(const char* key, void* value)
{
    // Any stop key sets stop whatever its value; put clears it when a search starts.
    if (key == storage::VERIFIER_STOP) {
        stop = true;
    } else if (key == storage::VERIFIER_EXPRESSION) {
        queryExpression = static_cast<Expression*>(value);
    } else if (key == storage::VERIFIER_REACHEDSTATE) {
        reachedState = static_cast<SymbolicState*>(value);
        // The state stays with the result sink; only the pointer is kept, for checkTrace.
        if (reachedState != nullptr && dumpRequested())
            dumpReachedState(reachedState);
    } else if (key == storage::VERIFIER_MINCOST) {
        if (value != nullptr && dumpRequested())
            std::cerr << "cost=" << *static_cast<const int32_t*>(value) << "\n";
    } else if (key == storage::VERIFIER_SILENT) {
        // Silent is set only by a non-null true value, and only connect reads it.
        silent = value != nullptr && *static_cast<const bool*>(value);
    } else if (key == storage::VERIFIER_SYSTEM) {
        system = static_cast<System*>(value);
    } else if (key == storage::VERIFIER_CHECKTRACE) {
        checkTraceOn = true;
    } else if (key == storage::VERIFIER_TRACESTORE) {
        traceStore = static_cast<TraceStore*>(value);
        hasTraceStore = traceStore != nullptr;
    } else if (key == storage::VERIFIER_TARGET_ORDER) {
        targetOrder = true;
    } else if (key == storage::VERIFIER_JOB) {
        job = static_cast<AbstractJob*>(value);
        // sup and inf choose the goal stage in connect, so the job must be set before connect
        // runs.
        sup = job != nullptr && job->getKind() == QUERY_SUP;
        inf = job != nullptr && job->getKind() == QUERY_INF;
    }
    // Every key, including the ones handled above, also reaches each inner stage.
    filters.setProperty(key, value);
}

void ReachabilityFilter::dumpReachedState(SymbolicState* state) const
{
    std::cerr << "Reached:\n";
    state->printMasked(std::cerr, nullptr);
    std::cerr << state->zone.toString(SystemClockAccessor(state->getSystem(), state)) << "\n";
}

bool ReachabilityFilter::put(Successor* initial)
{
    // put owns the initial state, so it is recycled before the Bug is thrown.
    if (!system || passedWaitingList == nullptr || head == nullptr || initialEntry == nullptr) {
        initial->state->recycle();
        throw Bug("The reachability search needs its System, passed-waiting list and transition stage");
    }
    stop = false;
    // Holding the enumeration in unique_ptr releases it on every exit, including exceptions.
    std::unique_ptr<pipeline::Source<storage::SymbolicStateReference*>> enumeration(
        passedWaitingList->enumerate());

    // States kept from an earlier query on the same list are tested first.
    storage::SymbolicStateReference* reference = nullptr;
    try {
        // Kept states go through expansion to the goal stage. A stop from the result sink ends
        // this phase and the whole search.
        while (enumeration && expansion != nullptr && !stop && enumeration->get(&reference)) {
            // false: kept states are never dropped when their reference ends.
            expansion->put(readReference(*system, reference, false));
            if (stop && checkTraceOn)
                checkTrace();
        }
    } catch (...) {
        initial->state->recycle();
        throw;
    }
    if (stop) {
        initial->state->recycle();
        return true;
    }

    // readReference treats a 0 hint as unmarked, and the initial state is given 1.
    initial->state->storeHint = 1;
    initialEntry->put(initial);
    // The initial state itself may already be a goal.
    if (stop)
        return true;

    // Each waiting state re-enters at the head and its successors return to the list, which queues
    // what is new. The loop ends once nothing waits or a goal stops it.
    while (!stop && passedWaitingList->get(&reference)) {
        // States a space-saving level chose not to keep are not kept as passed.
        head->put(readReference(*system, reference, true));
        // checkTrace may clear stop again, so this loop goes on after a withdrawn goal.
        if (stop && checkTraceOn)
            checkTrace();
    }
    return true;
}

void ReachabilityFilter::checkTrace()
{
    // Without a reached state there is nothing to replay.
    if (reachedState == nullptr)
        return;
    SymbolicState* reached = reachedState;
    // Cleared first, so a later stop without a new goal does not replay this one.
    reachedState = nullptr;
    // The replay starts from a fresh initial state, which goes back to the pool on every exit.
    SymbolicState* start = system->createInitialState();
    try {
        // Without a trace store the replay runs over an empty trace.
        TraceRef trace = traceStore != nullptr ? traceStore->getTrace(reached->storeIndex) : TraceRef(new NullTrace);
        // Bounded by the trace size: at most one entry per step plus the root.
        const std::vector<int32_t> entries = entriesOf(traceStore, reached->storeIndex, trace->size());
        start->storeIndex = entries.empty() ? -1 : entries.front();
        PathList failed;
        PathList relaxed;
        const PathRef path = generateTrace(configuration, start, *trace, queryExpression.get(), &failed, &relaxed);
        // No path was found but some steps failed, so the goal is taken to lie only in a hull.
        if (!path && !failed.empty()) {
            // The goal lies only in a hull: split the hulls along the trace into the
            // states the replay did reach and drop what lies beyond the failing step.
            passedWaitingList->remove(reached);
            for (const PathRef& node : failed) {
                // Requeued states keep the trace entry of their step, so that goals
                // found from them later have their whole trace.
                const std::size_t step = depthOf(*node);
                // A node of depth 2 takes entries[2]; a depth beyond the chain gets -1.
                node->state->storeIndex = step < entries.size() ? entries[step] : -1;
                passedWaitingList->replace(node->state);
            }
            for (const PathRef& node : relaxed)
                passedWaitingList->remove(node->state);
            // Clearing stop lets the loop in put resume the search.
            stop = false;
            // Makes the result sink give up the goal it kept.
            if (sink != nullptr)
                sink->put(nullptr);
        }
    } catch (...) {
        start->recycle();
        throw;
    }
    start->recycle();
}

pipeline::Connectable* createReachabilityFilter(FilterConfiguration& configuration)
{
    return new ReachabilityFilter(configuration);
}
