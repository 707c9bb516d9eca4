/*
 * Builds and drives the depth-first liveness search. The constructor takes some stages from the
 * registry and makes the rest. setProperty records the flags and the delay stage that connect
 * later wires in. put runs one search: it takes each waiting transition, pops the search stack
 * back to that transition's source, and feeds a clone of the source through the entry stage. The
 * fan-out hands each resulting state to the passed list (or straight to the search stack), to both
 * detectors and, with a transition stage, to the expansion. connect must come after the
 * setProperty calls whose flags it reads.
 */
#include "engine/LivenessChecker.h"

#include "base/Exceptions.h"
#include "engine/TransitionFilter.h"
#include "pipeline/FunctionToSinkAdapter.h"
#include "runtime/Expression.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"

#include <vector>

namespace {


} // namespace

LivenessChecker::LivenessChecker(FilterConfiguration& configuration)
{
    // Registry-made stages may come back null; connect skips each of these except the passed list,
    // which is then replaced by wiring the fan-out straight to the search stack.
    passedList = filters.add(configuration.createAs<storage::PassedList>(filters::PASSED_LIST));
    successor = filters.add(configuration.createAs<SuccessorStage>(filters::SUCCESSOR_LIVENESS));
    traceStore = filters.add(configuration.createAs<SuccessorStage>(filters::TRACESTORE));
    extrapolation = filters.add(configuration.createAs<SuccessorStage>(filters::EXTRAPOLATION));
    transition = filters.add(configuration.createAs<ExpandingStage>(filters::TRANSITION_LIVENESS));
    stateStage = filters.add(new SuccessorToSymbolicStateFilter);
    waiting = filters.add(new storage::WaitingStack);
    restrictedDelay = filters.add(new RestrictedDelayFilter);
    convexDelay = filters.add(new ConvexDelayFilter);
    searchStack = filters.add(new DFSStack(passedList));
    deadlock = filters.add(new DeadlockDetector(configuration));
    unbounded = filters.add(new UnboundednessDetector);
    fanOut = filters.add(new pipeline::While<storage::Successor>);
    progress = filters.add(new JobProgressFilter<storage::Successor>);
    expansion = filters.add(pipeline::makeMemberSink(this, &LivenessChecker::expand));
    // The restricted delay stays selected until an expression marked convex arrives.
    selectedDelay = restrictedDelay;
}

void LivenessChecker::setProperty(const char* key, void* value)
{
    // Every stage sees each key first, so the delay filters and detectors get the same expression
    // and system as the checker.
    filters.setProperty(key, value);
    if (key == storage::VERIFIER_STOP) {
        // A stop arriving during put ends its loop before the next waiting transition is taken.
        stop = true;
    } else if (key == storage::VERIFIER_EXPRESSION) {
        auto* expression = static_cast<Expression*>(value);
        if (expression != nullptr && expression->convex)
            selectedDelay = convexDelay;
        else
            selectedDelay = restrictedDelay;
    } else if (key == storage::VERIFIER_TRACESTORE) {
        traced = value != nullptr;
    } else if (key == storage::VERIFIER_SILENT) {
        // A null value means not silent, so the progress filter is used even though the field
        // starts true.
        silent = value != nullptr && *static_cast<const bool*>(value);
    }
}

void LivenessChecker::connect()
{
    // Stages the registry did not make are bypassed, never wired as null.
    std::vector<SuccessorStage*> chain;
    if (successor != nullptr)
        chain.push_back(successor);
    if (traced && traceStore != nullptr)
        chain.push_back(traceStore);
    // The delay stage is the one member that is always present, so the chain is never empty and
    // front and back are valid.
    chain.push_back(selectedDelay);
    if (extrapolation != nullptr)
        chain.push_back(extrapolation);
    // The progress filter always feeds the chain head; entry decides whether searches go through
    // it.
    progress->setSink(chain.front());
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i]->setSink(chain[i + 1]);
    chain.back()->setSink(fanOut);
    entry = silent ? static_cast<pipeline::Sink<storage::Successor>*>(chain.front()) : progress;

    // The fan-out collects several sinks, so clearing first keeps a repeated connect from doubling
    // them.
    fanOut->clearSinks();
    if (passedList != nullptr) {
        fanOut->setSink(passedList);
        passedList->setSink(searchStack);
    } else {
        fanOut->setSink(searchStack);
    }
    fanOut->setSink(deadlock);
    fanOut->setSink(unbounded);
    // Without a transition stage nothing is pushed on the waiting stack, and put ends after the
    // initial state.
    if (transition != nullptr) {
        fanOut->setSink(expansion);
        stateStage->setSink(transition);
        transition->setSink(waiting);
    }
    // Cycles, deadlocks and unbounded time all leave through the checker's own sink.
    searchStack->setSink(sink);
    deadlock->setSink(sink);
    unbounded->setSink(sink);
    filters.connect();
}

bool LivenessChecker::expand(storage::Successor* item)
{
    try {
        return stateStage->put(item);
    } catch (...) {
        // The plain enumeration gives the state back to its pool on its way out; a
        // compound one works on a copy and leaves the state with the search stack.
        if (dynamic_cast<TransitionFilter*>(transition) != nullptr)
            searchStack->forget(item->state);
        // The error leaves put unhandled; the stacks keep their entries until disconnect.
        throw;
    }
}

void LivenessChecker::disconnect()
{
    searchStack->clear();
    waiting->clear();
    if (passedList != nullptr)
        passedList->clear();
}

bool LivenessChecker::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    // A stop left over from an earlier search must not end this one.
    stop = false;
    storage::Successor initial{item->state, item->transition, item->blocking};
    // The initial state enters at the delay stage and skips successor computation, trace store and
    // progress.
    selectedDelay->put(&initial);
    while (!stop) {
        storage::Successor next{};
        // An empty waiting stack means the search is exhausted without a stop, so the stack is
        // unwound entry by entry.
        if (!waiting->get(&next)) {
            while (!searchStack->empty())
                searchStack->pop();
            break;
        }
        // Entries above the item's source are finished. A source that closed a
        // cycle is not on the stack: nothing is finished then.
        if (!searchStack->isClosing(next.state))
            while (!searchStack->empty() && searchStack->topState() != next.state)
                searchStack->pop();
        // The successor stages work on a clone, so the source on the search stack is not changed
        // by them.
        next.state = next.state->clone();
        entry->put(&next);
    }
    // A stop leaves unfinished entries behind; both stacks are emptied so the next search starts
    // clean.
    if (stop) {
        searchStack->clear();
        waiting->clear();
    }
    searchStack->releaseClosing();
    return true;
}

pipeline::Connectable* createPassedList(FilterConfiguration& registry)
{
    switch (registry.context.representation) {
    case 0:
    case 1:
        return storage::createCSSPassedList();
    case 2:
        return storage::createBitStatePassedList();
    case 3:
        return storage::createCHPassedList();
    default:
        throw Bug("Representation not supported");
    }
}
