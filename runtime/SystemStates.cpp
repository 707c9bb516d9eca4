// The System's operations on states: the initial states, the invariants of the current
// locations, the updates of a transition, the backward step over a transition, the
// clock rates, and the per-process analyses run once after compilation.

#include <optional>
#include <vector>

#include "base/Exceptions.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/InitialStateUndefinedException.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/StateDecorator.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

namespace {

// A location without an invariant never fails; otherwise it fails when its invariant evaluates to
// 0 in the state.
bool invariantFails(Location* location, PublicState* state) {
    return location->invariant && location->invariant->evaluate(state) == 0;
}

// The exception carries the invariant's source range and text, so that the error points at the
// declaration.
InitialStateUndefinedException invalidInvariant(const Location* location) {
    return InitialStateUndefinedException(location->invariant->range.start, location->invariant->range.end,
                                          location->invariantText);
}

} // namespace

// On any exception while the state is filled or checked, the state is recycled and the exception
// rethrown, so the caller gets either a complete initial state or an exception.
SymbolicState* System::createInitialState() {
    SymbolicState* state = newSymbolicState();
    try {
        // A pooled state holds its previous use: everything is set here.
        state->getIntValues().assign(intCount, 0);
        state->getMetaValues().assign(metaVariables.size(), 0);
        // Only the static processes are given their initial location here.
        for (uint64_t i = 0; i < processes.size(); ++i)
            state->setLocation(static_cast<uint32_t>(i), processes[i]->initialLocation);
        state->zone.setAllClocksZero();
        for (uint64_t g : stateVariables) {
            Variable* variable = variableAt(g);
            variable->setValue(state, variable->initial);
        }
        // The invariants are checked only after every initial value is in place, because an
        // invariant may read any of them.
        for (uint64_t i = 0; i < processes.size(); ++i) {
            Location* location = state->getLocation(static_cast<uint32_t>(i));
            if (invariantFails(location, state))
                throw invalidInvariant(location);
        }
    } catch (...) {
        state->recycle();
        throw;
    }
    return state;
}

// A null mask checks every static process, and mask[i] == 0 skips process i. The first failure
// stops the loop: if process 2 fails, *failing becomes 2 (when failing is given) and the result is
// false.
bool System::checkInvariants(PublicState* state, const uint8_t* mask, uint64_t* failing) {
    for (uint64_t i = 0; i < processes.size(); ++i) {
        if (mask != nullptr && mask[i] == 0)
            continue;
        if (invariantFails(state->getLocation(static_cast<uint32_t>(i)), state)) {
            if (failing != nullptr)
                *failing = i;
            return false;
        }
    }
    return true;
}

// edges is a null-terminated array. The order is fixed: beforeUpdate, then each edge's update in
// array order, then afterUpdate. With modestUpdates they act on a ModestState wrapping the state
// and modestBuffer, which the optional keeps alive until the function returns.
void System::executeUpdates(PublicState* state, Edge* const* edges) {
    std::optional<ModestState> modest;
    PublicState* target = state;
    if (modestUpdates)
        target = &modest.emplace(state, modestBuffer);
    if (beforeUpdate)
        beforeUpdate->evaluate(target);
    for (; *edges != nullptr; ++edges)
        if ((*edges)->update)
            (*edges)->update->evaluate(target);
    if (afterUpdate)
        afterUpdate->evaluate(target);
}

void System::predecessorZone(SymbolicState* source, Edge* const* edges, dbm::fed_t& zone, Expression* extra) {
    // The values are read through a const reference so that the const getters are used. The
    // recorder evaluates on these copies, so the source keeps its discrete values.
    const PublicState& readOnly = *source;
    std::vector<int32_t> intValues = readOnly.getIntValues();
    std::vector<int32_t> metaValues = readOnly.getMetaValues();
    // The recorder runs the source invariants, the extra expression, every guard and then the
    // updates, in that order, and collects the clock resets and clock constraints they produce
    // instead of applying them.
    StepBackRecorder recorder(source, intValues, metaValues);
    for (uint64_t i = 0; i < processes.size(); ++i) {
        Location* location = source->getLocation(static_cast<uint32_t>(i));
        if (location->invariant)
            location->invariant->evaluate(&recorder);
    }
    if (extra != nullptr)
        extra->evaluate(&recorder);
    for (Edge* const* edge = edges; *edge != nullptr; ++edge)
        (*edge)->checkGuard(&recorder);
    executeUpdates(&recorder, edges);

    // Resets are undone last first, so a clock reset twice is restored to the earlier reset in the
    // right order. A reset (1, 5) intersects the zone with clock 1 == 5 and then frees clock 1.
    for (auto reset = recorder.resets.rbegin(); reset != recorder.resets.rend(); ++reset) {
        const uint32_t k = reset->first;
        if (reset->second >= 0) {
            zone.constrainClockEquals(k, reset->second);
        } else {
            // A negative second value names the clock copied into k: -2 means clock k was set to
            // clock 2, so the zone is constrained to k == 2 before k is freed.
            const uint32_t j = static_cast<uint32_t>(-static_cast<int64_t>(reset->second));
            const dbm::DbmConstraint equal[] = {{k, j, dbm::rawLessEqualZero}, {j, k, dbm::rawLessEqualZero}};
            zone.constrainAll(equal, 2);
        }
        zone.unconstrainClock(k);
    }
    // The guard and invariant constraints are added only after the resets are undone.
    zone.constrainAll(recorder.constraints.data(), recorder.constraints.size());
}

// sets holds two bitsets of words words each: first stopped, then given. With 40 static clocks,
// words is 2, and clock 33 is bit 1 of word 1 in each set. The result is true when any evaluated
// rate is 0. Hybrid clocks are skipped.
bool System::getClockRates(PublicState* state, uint32_t* sets) {
    const uint64_t staticClocks = clocks.size();
    const uint64_t words = (staticClocks + 31) / 32;
    uint32_t* stopped = sets;
    uint32_t* given = sets + words;
    bool cleared = false;
    bool result = false;
    for (uint64_t i = 0; i < processes.size(); ++i) {
        const Location* location = state->getLocation(static_cast<uint32_t>(i));
        for (const Location::Rate& rate : location->rates) {
            const int32_t k = rate.clock->evaluate(state);
            const ClockVariable* clock = k >= 0 ? clockVariable(static_cast<uint32_t>(k)) : nullptr;
            if (clock != nullptr && clock->hybrid)
                continue;
            rate.rate->evaluate(state);
            const double r = state->doubleResult;
            // The sets are cleared on the first rate that is evaluated, so a state whose locations
            // have no such rate leaves them as passed in.
            if (!cleared) {
                for (uint64_t w = 0; w < 2 * words; ++w)
                    sets[w] = 0;
                cleared = true;
            }
            // The sets hold the static clocks only; another index sets no bit.
            const bool inSets = k >= 0 && static_cast<uint64_t>(k) < staticClocks;
            const uint32_t word = inSets ? static_cast<uint32_t>(k) / 32 : 0;
            const uint32_t bit = inSets ? uint32_t(1) << (static_cast<uint32_t>(k) % 32) : 0;
            if (r == 0.0) {
                if (inSets) {
                    stopped[word] |= bit;
                    given[word] |= bit;
                }
                // A zero rate counts even for a clock outside the sets, because only the result
                // records it.
                result = true;
            } else if (r == 1.0 || generalRates) {
                if (!inSets)
                    continue;
                // A clock that was already stopped by an earlier rate of 0 cannot also take a rate
                // of 1.
                if ((stopped[word] & bit) != 0 && (given[word] & bit) != 0)
                    throw RuntimeException("[%s.%s] Conflicting %s'==1", processes[i]->name.c_str(),
                                           location->name.c_str(), clock != nullptr ? clock->getName().c_str() : "");
                given[word] |= bit;
            } else {
                throw CannotEvaluateExpression("Symbolic simulation the clock rate must be 0 or 1.",
                                               rate.rate->range.start, rate.rate->range.end);
            }
        }
    }
    return result;
}

void System::analyseProcesses() {
    // Only the static processes are analysed.
    for (Process* process : processes)
        process->computeLocalBounds(*this, hasClockCopies, false);
}

void System::checkHybridClocks() {
    for (Process* process : processes)
        process->checkHybridClocks(*this);
}
