/*
 * Wires the liveness transition chain: copy source, registry enumeration, then the optional
 * priority, lazy copy and broadcast successor stages, and finally the restore source before this
 * stage's sink. Each optional stage exists only when its constructor flag is set. put hands the
 * caller's state to the copy source. connect refuses a registry that made no suitable enumeration.
 */
#include "engine/LivenessTransitionFilter.h"

#include "base/Exceptions.h"
#include "engine/CopySource.h"
#include "engine/FilterConfiguration.h"
#include "engine/LazyCopyFilter.h"
#include "engine/PriorityFilter.h"
#include "engine/SuccessorFilterBroadcast.h"

SpecialLivenessTransitionFilter::SpecialLivenessTransitionFilter(bool priorities, bool broadcast,
                                                                 FilterConfiguration& registry)
{
    copySource = filters.add(new CopySource);
    pipeline::Connectable* made = registry.create(filters::TRANSITION);
    transitions = dynamic_cast<pipeline::Filter<SymbolicState, storage::Successor>*>(made);
    // A product of another type is deleted; transitions stays null and connect throws.
    if (transitions == nullptr)
        delete made;
    filters.add(transitions);
    if (priorities)
        this->priorities = filters.add(new PriorityFilter);
    if (broadcast) {
        copies = filters.add(new LazyCopyFilter);
        successors = filters.add(new SuccessorFilterBroadcast);
    }
    restore = filters.add(new RestoreSource(*copySource));
}

void SpecialLivenessTransitionFilter::connect()
{
    if (transitions == nullptr)
        throw Bug("The registry makes no transition stage for the liveness transitions");
    copySource->setSink(transitions);
    pipeline::Sink<storage::Successor>* next = restore;
    // The loop links the stages backwards from restore, so the flow runs in list order: with both
    // flags, transitions, priorities, copies, successors, restore; with priorities only,
    // transitions, priorities, restore.
    for (auto* stage : {successors, copies, priorities})
        if (stage != nullptr) {
            stage->setSink(next);
            next = stage;
        }
    transitions->setSink(next);
    restore->setSink(sink);
    filters.connect();
}

bool SpecialLivenessTransitionFilter::put(SymbolicState* state) { return copySource->put(state); }

pipeline::Connectable* createLivenessTransitionsWithPrioritiesAndBroadcast(FilterConfiguration& registry)
{
    return new SpecialLivenessTransitionFilter(true, true, registry);
}

pipeline::Connectable* createLivenessTransitionsWithPriorities(FilterConfiguration& registry)
{
    return new SpecialLivenessTransitionFilter(true, false, registry);
}

pipeline::Connectable* createLivenessTransitionsWithBroadcast(FilterConfiguration& registry)
{
    return new SpecialLivenessTransitionFilter(false, true, registry);
}
