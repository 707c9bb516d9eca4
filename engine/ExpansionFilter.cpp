/*
 * Re-explores around one stored state. put feeds a clone of it to an inner transition stage, whose
 * successors pass through an optional copy stage into selectUnstored. That keeps only those the
 * search would not have stored and hands them through the successor, trace-store and delay stages
 * to an inner passed-waiting list whose output is this filter's sink. put then feeds the list's
 * waiting states back into the transition stage until it yields none, and finally sends the state
 * itself. connect fixes the wiring, so the trace-store property must arrive before it, while the
 * space level is read at each call.
 */
#include "engine/ExpansionFilter.h"

#include "engine/FilterConfiguration.h"
#include "pipeline/FunctionToSinkAdapter.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"
#include "storage/PassedWaitingList.h"

namespace {


} // namespace

ExpansionFilter::ExpansionFilter(FilterConfiguration& registry)
{
    using SuccessorStage = pipeline::Filter<storage::Successor, storage::Successor>;
    transition = filters.add(registry.createAs<pipeline::Filter<SymbolicState, storage::Successor>>(filters::TRANSITION));
    copy = filters.add(registry.createAs<SuccessorStage>(filters::COPY));
    successor = filters.add(registry.createAs<SuccessorStage>(filters::SUCCESSOR));
    delay = filters.add(registry.createAs<SuccessorStage>(filters::DELAY));
    traceStore = filters.add(registry.createAs<SuccessorStage>(filters::TRACESTORE));
    list = filters.add(registry.createAs<storage::PassedWaitingList>(filters::PASSED_WAITING_LIST));
}

ExpansionFilter::~ExpansionFilter()
{
    // The stages go before the selection that some of them feed.
    filters.clear();
}

void ExpansionFilter::connect()
{
    filters.connect();

    // The chain is built from its end backwards: each present stage takes the current head as its
    // sink and becomes the head. With successor and delay present and no trace store the order is
    // successor, delay, list, and selected ends as the successor stage.
    pipeline::Sink<storage::Successor>* next = list;
    auto prepend = [&next](pipeline::Filter<storage::Successor, storage::Successor>* stage) {
        if (stage == nullptr)
            return;
        stage->setSink(next);
        next = stage;
    };
    prepend(delay);
    if (hasTraceStore)
        prepend(traceStore);
    prepend(successor);
    selected = next;

    selection.reset(pipeline::makeMemberSink<storage::Successor>(this, &ExpansionFilter::selectUnstored));
    // Without a copy stage the transition stage feeds the selection directly; without a transition
    // stage nothing feeds it.
    if (copy != nullptr) {
        copy->setSink(selection.get());
        if (transition != nullptr)
            transition->setSink(copy);
    } else if (transition != nullptr) {
        transition->setSink(selection.get());
    }
    if (list != nullptr)
        list->setSink(sink);
}

void ExpansionFilter::setSink(pipeline::Sink<storage::Successor>* downstream)
{
    // The inner list is this filter's output, so it follows the downstream sink whether this runs
    // before or after connect.
    CompoundFilter::setSink(downstream);
    if (list != nullptr)
        list->setSink(downstream);
}

void ExpansionFilter::setProperty(const char* key, void* value)
{
    // Returning here keeps this key from the inner stages as well.
    if (key == storage::VERIFIER_STATISTICS)
        return;
    filters.setProperty(key, value);
    if (key == storage::VERIFIER_SYSTEM)
        system = static_cast<System*>(value);
    else if (key == storage::VERIFIER_TRACESTORE)
        hasTraceStore = value != nullptr;
    else if (key == storage::VERIFIER_SPACEOPT && value != nullptr)
        level = *static_cast<const int32_t*>(value);
}

bool ExpansionFilter::selectUnstored(storage::Successor* item)
{
    if (item == nullptr) {
        // The end of one state's successors: a successor stage that buffers them (the
        // broadcast variant) computes them now.
        if (selected != nullptr)
            selected->put(nullptr);
        return false;
    }
    SymbolicState* state = item->state;
    for (Edge* const* edge = item->transition; *edge != nullptr; ++edge)
        state->setLocation(static_cast<uint32_t>((*edge)->process->index), (*edge)->target);
    // Exactly the successors that the successor stage marks 0 at this level; level 3
    // marks as level 2 does.
    const bool dropped =
        (level >= 2 || state->hasCommittedLocation()) && state->noneAtLoopEntry(item->transition);
    // The successor stage moves the processes itself; a broadcast receiver whose guard
    // fails must stay where it was.
    for (Edge* const* edge = item->transition; *edge != nullptr; ++edge)
        state->setLocation(static_cast<uint32_t>((*edge)->process->index), (*edge)->source);
    // A successor the search would have stored, or any successor when no stage follows the
    // selection, is recycled and answers false.
    if (!dropped || selected == nullptr) {
        state->recycle();
        return false;
    }
    return selected->put(item);
}

bool ExpansionFilter::put(SymbolicState* state)
{
    // Level 0 or a missing inner stage skips the exploration, and only the state itself goes out.
    if (level != 0 && transition != nullptr && list != nullptr && selected != nullptr) {
        try {
            // A clone is explored so that the state itself is still whole for the final item
            // below.
            transition->put(state->clone());
            storage::SymbolicStateReference* reference = nullptr;
            // Each waiting state the list yields is read into a fresh state from the system, its
            // reference is finished, and it is explored in turn; exploring may add more, so this
            // runs until the list has none left.
            while (list->get(&reference)) {
                SymbolicState* next = state->getSystem()->newSymbolicState();
                try {
                    reference->read(next);
                    reference->finish(true);
                } catch (...) {
                    next->recycle();
                    throw;
                }
                transition->put(next);
            }
        } catch (...) {
            // On any failure the owned state is recycled before the exception goes on, after a
            // state read from a reference has been recycled on its own failure.
            state->recycle();
            throw;
        }
    }
    // The item lives in this frame, so the sink may use the pointer only during the call.
    storage::Successor item{state, emptyTransition(), nullptr};
    return sink->put(&item);
}

pipeline::Connectable* createExpansionFilter(FilterConfiguration& registry) { return new ExpansionFilter(registry); }
