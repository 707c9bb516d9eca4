/*
 * Takes one timed step of a random run. computeRates gives each clock its rate for the step, and
 * put then sorts every process slot into one of three kinds: a zero-delay candidate (committed,
 * urgent, an enabled urgent send, or on an invariant boundary), a remembered proposal, or a fresh
 * one drawn by sample through a CSDecorator window. The smallest delay is then cut by invariant
 * ends, the time bound, the goal and the stop condition, and advance applies it. The record sent
 * downstream names the slot that acts and points at a copy of the state from before the step,
 * which copyBefore keeps in place.
 */
#include "smc/ConcreteDelay.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "smc/CSDecorator.h"
#include "smc/records/CompactConcreteTrace.h"
#include "storage/ConfigurationKeys.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// An exit rate at or below this makes no proposal.
constexpr double smallestRate = 2.220446049250313e-16;
// A bound clock running slower than this never reaches the bound.
constexpr double smallestBoundRate = 1e-12;

// Positive sync codes are sends. Only codes 1 to the channel count are looked up, so 0 (no sync)
// and out-of-range codes count as not urgent.
bool sendsOnUrgentChannel(int32_t code) {
    return code > 0 && static_cast<std::size_t>(code) <= ChannelTable::channels.size() &&
           ChannelTable::channel(code).urgent != 0;
}

// Unlike sendsOnUrgentChannel, this accepts a send or a receive, since the sign is dropped before
// the lookup.
bool namesUrgentChannel(int32_t code) {
    const int32_t number = code < 0 ? -code : code;
    return number > 0 && static_cast<std::size_t>(number) <= ChannelTable::channels.size() &&
           ChannelTable::channel(number).urgent != 0;
}

// An edge without a sync expression yields 0, which every caller treats as neither a send nor a
// receive.
int32_t syncCode(Edge* edge, PublicState* state) { return edge->sync ? edge->sync->evaluate(state) : 0; }

// Throws Bug rather than letting a bad clock number index the valuation.
std::size_t clockIndex(int32_t index, std::size_t count) {
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        throw Bug("The bound clock names no clock of the state");
    return static_cast<std::size_t>(index);
}

// Null when the slot has no process or the location's local index lies outside the process's table
// of outgoing edges, so callers treat such a location as having no edges.
const std::vector<EdgeRef>* outgoingEdges(System* system, uint32_t slot, const Location* location) {
    const Process* process = system->processAt(slot);
    if (process == nullptr || location->localIndex < 0 ||
        static_cast<std::size_t>(location->localIndex) >= process->outgoing.size())
        return nullptr;
    return &process->outgoing[static_cast<std::size_t>(location->localIndex)];
}

// With no clock expression, this falls back to the last clock, numbered clockCount() - 1. Both
// paths throw when the number is outside the valuation.
std::size_t boundClockIndex(Expression* boundClock, ConcreteState& state) {
    const ClockValuation& valuation = state.getValuation();
    if (boundClock != nullptr)
        return clockIndex(boundClock->evaluate(&state), valuation.count());
    return clockIndex(static_cast<int32_t>(valuation.clockCount()) - 1, valuation.count());
}

} // namespace

double boundClockValue(Expression* boundClock, ConcreteState& state) {
    return state.getValuation()[boundClockIndex(boundClock, state)];
}

ConcreteDelay::ConcreteDelay(bool watchGoal) : watchGoal(watchGoal) {}

ConcreteDelay::~ConcreteDelay() = default;

void ConcreteDelay::setProperty(const char* key, void* value) {
    using namespace storage;
    // A system resets both per-slot tables to its static process count. put grows them later when
    // dynamic processes add slots.
    if (key == VERIFIER_SYSTEM) {
        system = static_cast<System*>(value);
        const std::size_t count = system != nullptr ? system->staticProcessCount() : 0;
        remembered.assign(count, 0);
        remaining.resize(count, 0.0);
    } else if (key == VERIFIER_SMCSTRATEGY) {
        strategy = static_cast<base::Object*>(value);
    } else if (key == VERIFIER_FEEDBACK) {
        feedback = static_cast<std::string*>(value);
    } else if (key == VERIFIER_EXPRESSION) {
        goal = static_cast<Expression*>(value);
        // Supplying a goal turns on goal watching even if the constructor was given false.
        watchGoal = true;
    } else if (key == VERIFIER_SMCCOVER) {
        coverage = *static_cast<bool*>(value);
    } else if (key == VERIFIER_SMCSTOPCONDITION) {
        stopCondition = static_cast<Expression*>(value);
        hasStopCondition = true;
    } else if (key == VERIFIER_SMCDELAYVARIABLE) {
        delayVariable = static_cast<double*>(value);
    } else if (key == VERIFIER_DELTATIME) {
        timeStep = *static_cast<double*>(value);
    }
}

// The remaining delays are left as they are. With every remembered flag clear, they are never read
// until a fresh draw overwrites them.
void ConcreteDelay::resetRun() { std::fill(remembered.begin(), remembered.end(), 0); }

bool ConcreteDelay::hasEnabledEdge(ConcreteState* state, uint32_t slot) {
    const Location* location = state->getLocation(slot);
    const std::vector<EdgeRef>* edges = location ? outgoingEdges(state->getSystem(), slot, location) : nullptr;
    if (edges == nullptr)
        return false;
    for (const EdgeRef& edge : *edges)
        if (edge->checkIntegerGuard(state))
            return true;
    return false;
}

bool ConcreteDelay::hasEnabledUrgentEdge(ConcreteState* state, uint32_t slot) {
    const Location* location = state->getLocation(slot);
    if (location == nullptr)
        return false;
    for (Edge* edge : location->urgentBroadcastEdges)
        if (edge->checkIntegerGuard(state))
            return true;
    // Only a send makes its process urgent: the acting process never receives, so a
    // process waiting to receive would otherwise lock the run.
    for (Edge* edge : location->urgentSyncEdges)
        if (edge->checkIntegerGuard(state) && syncCode(edge, state) > 0)
            return true;
    return false;
}

void ConcreteDelay::copyBefore(const ConcreteState& state) {
    // Every condition must hold for the copy to be done in place. A state whose instance object is
    // the same one held by the copy also forces a rebuild.
    const uint64_t slots = state.getStaticCount() + state.getDynamicCount();
    const bool sameShape = before && before->getSystem() == state.getSystem() &&
                           before->getStaticCount() == state.getStaticCount() &&
                           before->getDynamicCount() == state.getDynamicCount() &&
                           before->getValuation().count() == state.getValuation().count() &&
                           (before->getInstances() == nullptr) == (state.getInstances() == nullptr) &&
                           (state.getInstances() == nullptr || before->getInstances() != state.getInstances());
    if (!sameShape) {
        before = std::make_unique<ConcreteState>(state);
        return;
    }
    // Assigned in place: the vectors keep their room, so nothing is allocated.
    before->copyFrom(state);
    before->getFPValues() = state.getFPValues();
    for (uint64_t slot = state.getStaticCount(); slot < slots; ++slot)
        before->setLocation(static_cast<uint32_t>(slot), state.getLocation(static_cast<uint32_t>(slot)));
    const ClockValuation& from = state.getValuation();
    std::copy(from.values(), from.values() + from.count(), before->getValuation().values());
    if (state.getInstances() != nullptr)
        *before->getInstances() = *state.getInstances();
}

// Every clock starts at rate 1 each step. A location's rate only replaces that entry when the
// clock expression names a valid entry, and out-of-range clocks are skipped. discretise is only
// ever raised, by a floating-point guard or a non-constant rate.
void ConcreteDelay::computeRates(ConcreteState* state, uint64_t slots, bool& discretise) {
    const std::size_t count = state->getValuation().count();
    if (rates.size() != count)
        rates.resize(count);
    std::fill(rates.begin(), rates.end(), 1.0);
    for (uint64_t slot = 0; slot < slots; ++slot) {
        const Location* location = state->getLocation(static_cast<uint32_t>(slot));
        if (location == nullptr)
            continue;
        discretise = discretise || location->fpGuard;
        for (const Location::Rate& rate : location->rates) {
            const int32_t clock = rate.clock->evaluate(state);
            // Evaluating the rate leaves its value in state->doubleResult, which the next line
            // reads.
            rate.rate->evaluate(state);
            // A later slot's rate of the same clock wins.
            if (clock >= 0 && static_cast<std::size_t>(clock) < count)
                rates[static_cast<std::size_t>(clock)] = state->doubleResult;
            discretise = discretise || rate.notConstant != 0;
        }
    }
}

ConcreteDelay::Sampled ConcreteDelay::sample(ConcreteState* state, uint32_t slot, CSDecorator& window,
                                             bool discretise, double& d) {
    const Location* location = state->getLocation(slot);
    // upper is the end of the invariant window the caller left in window. An infinite upper makes
    // the window unbounded, which leads to the exponential branch further down.
    double upper = window.upper;
    bool unbounded = std::isinf(upper) && upper > 0;
    double earliest = infinity;

    if (const std::vector<EdgeRef>* edges = outgoingEdges(system, slot, location)) {
        for (const EdgeRef& edge : *edges) {
            // On the window decorator the clock tests of the integer guard all pass, so
            // an edge enabled only later still gives its enabling time.
            window.reset();
            if (!edge->checkIntegerGuard(&window))
                continue;
            window.reset();
            // An edge with a floating clock guard can only be taken at once, and only over a
            // channel that is urgent in either direction. Otherwise the run is reported and fails.
            const bool hybrid = (edge->guard && edge->guard->floatingClockGuard) ||
                                (edge->integerGuard && edge->integerGuard->floatingClockGuard);
            if (hybrid) {
                if (!edge->checkGuard(state))
                    continue;
                const int32_t code = syncCode(edge.get(), &window);
                if (!namesUrgentChannel(code)) {
                    reportHybridGuardWithoutUrgency(*state, slot);
                    return Sampled::failed;
                }
                d = 0.0;
                return Sampled::proposal;
            }
            const int32_t code = syncCode(edge.get(), &window);
            // Receiving edges are skipped, because the acting process only ever sends or moves
            // alone.
            if (code < 0)
                continue;
            const bool ok = edge->guard ? edge->guard->evaluate(&window) != 0 : true;
            const double low = window.lower;
            const bool urgentSend = sendsOnUrgentChannel(code);
            // A guard that holds already makes the earliest time 0. If the edge is also an urgent
            // send, it closes a bounded or unbounded window at 0.
            if (ok && low <= 0) {
                earliest = 0.0;
                if (urgentSend) {
                    if (unbounded) {
                        unbounded = false;
                        upper = 0.0;
                    } else if (upper >= 0) {
                        upper = 0.0;
                    }
                }
            } else if (low > 0 && !window.boundary) {
                earliest = std::min(earliest, low);
                if (urgentSend) {
                    if (unbounded) {
                        unbounded = false;
                        upper = low;
                    } else {
                        upper = std::min(upper, earliest);
                    }
                }
            }
        }
    }

    // No edge can ever be taken. Discretised or unbounded runs may still wait forever, but a
    // bounded window with no way out is a time lock.
    if (std::isinf(earliest)) {
        if (discretise || unbounded) {
            d = infinity;
            return Sampled::proposal;
        }
        reportTimeLock(*state, slot);
        return Sampled::failed;
    }
    // In a bounded window the draw is uniform from the earliest enabling time to the window's end.
    // For example, earliest 2 and upper 5 give d in [2, 5]. If the window ends before any edge is
    // enabled, the proposal is +infinity.
    if (!unbounded) {
        if (upper == earliest)
            d = earliest;
        else if (upper > earliest)
            d = random.uniformReal(earliest, upper);
        else
            d = infinity;
        return Sampled::proposal;
    }
    if (!location->expRate) {
        const Process* process = system->processAt(slot);
        throw SystemException("Location %s.%s has unbounded delay but no positive rate.",
                              process != nullptr ? process->name.c_str() : "", location->name.c_str());
    }
    location->expRate->evaluate(state);
    const double rate = state->doubleResult;
    // NaN fails this test too: no proposal rather than a draw that means nothing.
    if (!(rate > smallestRate))
        return Sampled::none;
    // For example, earliest 1 and rate 2 give 1 plus an exponential wait with mean 0.5.
    d = earliest + random.exponential(rate);
    return Sampled::proposal;
}

void ConcreteDelay::advance(ConcreteState* state, uint64_t slots, double d) {
    ClockValuation& valuation = state->getValuation();
    // Entry 0 is never advanced. The decorator uses index 0 as the reference of its constraints
    // rather than a clock.
    for (std::size_t k = 1; k < valuation.count(); ++k)
        // A stopped clock stays, also under an unbounded delay.
        if (rates[k] != 0.0)
            valuation[k] += rates[k] * d;
    // Every slot's stored delay is counted down, including losers that will reuse theirs next
    // step.
    for (double& r : remaining)
        r -= d;
    if (coverage)
        for (uint64_t slot = 0; slot < slots; ++slot)
            if (Location* location = state->getLocation(static_cast<uint32_t>(slot)))
                location->timeSpent += d;
    if (delayVariable != nullptr)
        *delayVariable = d;
    if (traceRecorder != nullptr)
        traceRecorder->addDelay(d);
}

double ConcreteDelay::delayToBound(ConcreteState& state) const {
    const std::size_t c = boundClockIndex(boundClock.get(), state);
    const double r = rates[c];
    if (!(r > smallestBoundRate))
        return infinity;
    // For example, time bound 10, clock at 7 and rate 2 give (10 - 7) / 2 = 1.5. A clock already
    // past the bound gives 0.
    return std::max(0.0, (timeBound - state.getValuation()[c]) / r);
}

bool ConcreteDelay::put(ConcreteState* state) {
    if (system == nullptr)
        system = state->getSystem();
    copyBefore(*state);
    record.state = state;
    record.before = before.get();
    record.process = 0;
    record.urgent = false;
    record.delay = 0.0;
    const uint64_t slots = state->getStaticCount() + state->getDynamicCount();
    const bool committed = state->hasCommittedInstance();

    // Dynamic processes can give more slots than the system set up for, so both tables grow before
    // any slot is indexed.
    if (remembered.size() < slots) {
        remembered.resize(slots, 0);
        remaining.resize(slots, 0.0);
    }
    double min = infinity;
    double minUpper = infinity;
    bool zeroDelayMode = false;
    zeroDelay.clear();
    winners.clear();

    // Under discretisation no delay may exceed one time step. A step of exactly timeStep that no
    // proposal undercuts leaves winners empty.
    bool discretise = system->floatInvariants || system->propertyUsesFloat;
    computeRates(state, slots, discretise);
    if (discretise) {
        // Without resampling, a discretised step still forgets all remembered proposals, so each
        // slot draws again.
        if (!system->resample)
            std::fill(remembered.begin(), remembered.end(), 0);
        min = timeStep;
    }

    CSDecorator window(state, rates.data());
    for (uint32_t slot = 0; slot < slots; ++slot) {
        const Location* location = state->getLocation(slot);
        if (location == nullptr)
            continue;
        // While any instance is committed, every slot switches the step to zero delay. Only
        // committed locations with an enabled edge become candidates, so the set may stay empty
        // and end in a time lock.
        if (committed) {
            if (location->committed && hasEnabledEdge(state, slot))
                zeroDelay.push_back(slot);
            zeroDelayMode = true;
            continue;
        }
        if (location->urgent || hasEnabledUrgentEdge(state, slot)) {
            zeroDelay.push_back(slot);
            zeroDelayMode = true;
            continue;
        }
        window.reset();
        // Evaluating on the window both checks that the invariant holds now and sets window.upper
        // to when it stops holding. boundary means it is about to end, so the slot must act at
        // once.
        if (location->invariant && location->invariant->evaluate(&window) == 0)
            throw Bug("State does not satisfy invariant");
        if (window.boundary) {
            zeroDelay.push_back(slot);
            zeroDelayMode = true;
            continue;
        }
        // Once any zero-delay slot has been found, later slots are not sampled, though the checks
        // above still run for them.
        if (zeroDelayMode || !zeroDelay.empty())
            continue;
        double d;
        // A remembered proposal is reused as it stands. Its invariant end is then not added to
        // minUpper.
        if (remembered[slot] != 0 && !system->resample) {
            d = remaining[slot];
        } else {
            minUpper = std::min(minUpper, window.upper);
            switch (sample(state, slot, window, discretise, d)) {
            case Sampled::failed:
                return false;
            case Sampled::none:
                continue;
            case Sampled::proposal:
                break;
            }
            remaining[slot] = d;
            // Discretised proposals are never remembered, since the step length is imposed anyway.
            remembered[slot] = discretise ? 0 : 1;
        }
        // All slots tying on the smallest delay are kept, and one is picked at random later.
        if (d < min) {
            winners.clear();
            winners.push_back(slot);
            min = d;
        } else if (d == min) {
            winners.push_back(slot);
        }
    }

    if (zeroDelayMode) {
        // The stop condition holds for states left at once too, as for those left after
        // a delay: the run ends here.
        if (hasStopCondition && stopCondition && stopCondition->evaluate(state) != 0) {
            if (stopFlag != nullptr)
                *stopFlag = true;
            return querySink != nullptr ? querySink->put(state) : true;
        }
        if (zeroDelay.empty()) {
            reportTimeLock(*state, -1);
            return false;
        }
        // Each zero-delay candidate is equally likely to act.
        const uint32_t k = random.uniformIntUpTo(static_cast<uint32_t>(zeroDelay.size() - 1));
        record.process = zeroDelay[k];
        record.urgent = true;
    } else {
        // With a time bound and no finite delay, the delay is set to move the bound clock to
        // timeBound + 0.1 at its rate. For example, bound 10, clock 4 and rate 2 give 3.05. A
        // negative result becomes 1, and a near-stopped clock leaves the delay infinite.
        if (timeBound > 0 && std::isinf(min)) {
            const ClockValuation& valuation = state->getValuation();
            const std::size_t c = boundClock ? clockIndex(boundClock->evaluate(state), valuation.count())
                                             : clockIndex(static_cast<int32_t>(valuation.count()) - 1,
                                                          valuation.count());
            const double r = rates[c];
            if (r > smallestBoundRate || r < -smallestBoundRate) {
                min = (timeBound + 0.1 - valuation[c]) / r;
                if (min < 0)
                    min = 1.0;
            }
        }
        // No delay may leave a window that a freshly sampled slot's invariant allows.
        min = std::min(min, minUpper);
        bool hit = false;
        const double toBound = boundFlag != nullptr && timeBound > 0 ? delayToBound(*state) : infinity;
        // The bound only cuts the step when the driver asked for it through boundFlag.
        const bool cutAtBound = min > toBound;
        if (cutAtBound)
            min = toBound;
        if (watchGoal && goal) {
            window.reset();
            goal->evaluate(&window);
            const double low = window.lower;
            // The goal cuts the delay where it first becomes true, provided that is later than now
            // and not after the chosen delay.
            if (low > 0 && min >= low) {
                min = low;
                hit = true;
            }
        }
        if (hasStopCondition && stopCondition) {
            window.reset();
            stopCondition->evaluate(&window);
            const double low = window.lower;
            if (low > 0 && min >= low) {
                min = low;
                if (stopFlag != nullptr)
                    *stopFlag = true;
                hit = true;
            } else if (stopCondition->evaluate(state) != 0) {
                if (stopFlag != nullptr)
                    *stopFlag = true;
                hit = true;
            } else if (stopFlag != nullptr) {
                *stopFlag = false;
            }
        }
        // The step ends on the bound unless a goal or stop condition cut it shorter.
        if (cutAtBound && min == toBound) {
            *boundFlag = true;
            hit = true;
        }
        // Invariants are checked again after the delay. Tolerances in the window computation could
        // otherwise let a state leave its invariant.
        advance(state, slots, min);
        record.delay = min;
        for (uint32_t slot = 0; slot < slots; ++slot) {
            const Location* location = state->getLocation(slot);
            if (location != nullptr && location->invariant && location->invariant->evaluate(state) == 0)
                throw Bug("Successor state does not satisfy invariant");
        }
        // A cut step hands the state only to the query sink, and no transition follows.
        if (hit)
            return querySink != nullptr ? querySink->put(state) : true;
        if (std::isinf(min) && blockedFlag != nullptr)
            *blockedFlag = true;
        if (!winners.empty()) {
            const uint32_t k = random.uniformIntUpTo(static_cast<uint32_t>(winners.size() - 1));
            record.process = winners[k];
        } else {
            // -1: no process acts after this delay.
            record.process = -1;
        }
    }

    // The query sink sees every step, but the result comes from the downstream stage.
    if (querySink != nullptr)
        querySink->put(state);
    return sink != nullptr ? sink->put(&record) : true;
}
