#include "engine/DeadlockHelper.h"

#include "base/Exceptions.h"
#include "pipeline/FunctionToSinkAdapter.h"
#include "runtime/Edge.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"

#include <string>
#include <vector>

using storage::Successor;

namespace {

template <typename Stage>
Stage* requireStage(FilterConfiguration& configuration, const char* name, pipeline::ConnectableCollection& owner)
{
    Stage* stage = configuration.createAs<Stage>(name);
    if (stage == nullptr)
        throw Bug(std::string("The deadlock predicate needs the stage ") + name);
    return owner.add(stage);
}

// No edge of the transition has a clock guard that could cut the zone.
bool hasClockFreeGuards(Edge* const* transition)
{
    for (Edge* const* edge = transition; *edge != nullptr; ++edge)
        if ((*edge)->guard && !(*edge)->guard->trivial)
            return false;
    return true;
}

} // namespace

DeadlockHelper::DeadlockHelper(FilterConfiguration& configuration)
{
    transitionStage =
        requireStage<pipeline::Filter<SymbolicState, Successor>>(configuration, filters::TRANSITION, filters);
    auto* successorStage = requireStage<pipeline::Filter<Successor, Successor>>(configuration, filters::SUCCESSOR, filters);
    copyStage = requireStage<pipeline::Filter<Successor, Successor>>(configuration, filters::COPY, filters);
    auto* zoneSink =
        filters.add(pipeline::makeSinkAdapter<Successor>([this](Successor* item) { return sendPredecessors(item); }));
    auto* transitionSink =
        filters.add(pipeline::makeSinkAdapter<Successor>([this](Successor* item) { return fileTransition(item); }));
    transitionStage->setSink(transitionSink);
    copyStage->setSink(successorStage);
    successorStage->setSink(zoneSink);
}

void DeadlockHelper::setProperty(const char* key, void* value)
{
    filters.setProperty(key, value);
    if (key == storage::VERIFIER_SYSTEM)
        system = static_cast<System*>(value);
}

bool DeadlockHelper::fileTransition(Successor* item)
{
    // The closing item hands back the copy that put gave in: put keeps it.
    if (item == nullptr || item->transition == nullptr || item->transition[0] == nullptr)
        return true;
    Edge* const* interned = EdgeVector::intern(item->transition);
    if (hasClockFreeGuards(interned))
        transitions.push_front(interned);
    else
        transitions.push_back(interned);
    return true;
}

bool DeadlockHelper::sendPredecessors(Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState* target = item->state;
    try {
        // A copy stage may still hand over the transition it held back after the
        // sink refused: nothing more is sent.
        if (!stop && system->checkInvariants(target, nullptr, nullptr)) {
            dbm::fed_t live = target->zone;
            system->predecessorZone(current, item->transition, live, item->blocking);
            if (!current->hasUrgentLocation() && !current->hasUrgentSync(nullptr)) {
                std::vector<uint32_t> rates;
                bool stopped = false;
                if (system->hasClockRates) {
                    rates.assign(2 * ((system->clockCount() + 31) / 32), 0);
                    stopped = system->getClockRates(current, rates.data());
                }
                if (stopped)
                    live.delayBackwardsWithStoppedClocks(rates.data());
                else
                    live.delayBackwards();
            }
            if (!sink->put(&live))
                stop = true;
        }
    } catch (...) {
        target->recycle();
        throw;
    }
    target->recycle();
    return true;
}

bool DeadlockHelper::put(SymbolicState* state)
{
    // The enumeration and the whole batch run on one copy: the enumeration gives its
    // state back to the pool when a guard cannot be evaluated, the closing item hands
    // it over, and a priority stage needs one source state for the batch. The
    // caller's state is never consumed.
    SymbolicState* work = state->clone();
    transitions.clear();
    transitionStage->put(work);
    stop = false;
    if (transitions.empty()) {
        work->recycle();
        return true;
    }
    current = state;
    try {
        for (Edge* const* transition : transitions) {
            if (stop)
                break;
            Successor item{work, transition, nullptr};
            copyStage->put(&item);
        }
    } catch (...) {
        work->recycle();
        throw;
    }
    Successor closing{work, emptyTransition(), nullptr};
    copyStage->put(&closing);
    return !stop;
}
