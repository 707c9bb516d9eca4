/*
 * Turns the model checker's symbolic successor enumeration into the concrete simulator's list of
 * next transitions, and computes gantt bars. writeConcreteTransitions chains the configured
 * transition, copy and successor stages around PrintConcreteTransitionFilter and SuccessorSink,
 * then feeds the chain one symbolic state. For each enumerated transition the printer writes its
 * guard window, measured from the concrete clock values, and then its firing window, using the
 * sink's verdict on the successor's invariants. ConcreteCopiesLeavePool removes the
 * concrete-derived states from the System's free pool when the listing ends. writeGanttBars
 * evaluates each gantt row over the state's delay future, producing one bar per zone piece.
 */
#include "server/ConcreteTransitions.h"

#include "server/RegistryStages.h"

#include "base/Exceptions.h"
#include "engine/FilterConfiguration.h"
#include "engine/Transition.h"
#include "pipeline/ConnectableCollection.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "server/ConcreteStateLine.h"
#include "server/TransitionListing.h"
#include "storage/ConfigurationKeys.h"
#include "zones/DbmRef.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

using storage::Successor;

namespace {

// The number of clock values that make a point of the zone; the concrete state
// must hold at least that many.
uint32_t pointDimension(const dbm::fed_t& zone, const ConcreteState& state)
{
    // A zone of dimension 3 needs at least 3 clock values, read as its point.
    const uint32_t dim = zone.dimension();
    if (state.getValuation().count() < dim)
        throw Bug("A concrete state has fewer clocks than its zone");
    return dim;
}

// The stopped clocks of the state's locations, as getClockRates gives them; empty
// when every clock runs.
std::vector<uint32_t> stoppedClocks(System& system, PublicState& state)
{
    const uint64_t words = (system.clockCount() + 31) / 32;
    std::vector<uint32_t> sets(2 * words + 1, 0);
    if (!system.getClockRates(&state, sets.data()))
        sets.clear();
    return sets;
}


// The chain copies its symbolic state of the concrete one with the clock values, and
// its stages give every state to the pool. Such copies would answer clock reads in
// later symbolic commands and pile up with every listing: they are deleted when the
// listing ends, however it ends.
class ConcreteCopiesLeavePool {
public:
    explicit ConcreteCopiesLeavePool(SymbolicStatePool& pool) : pool(pool) {}
    ~ConcreteCopiesLeavePool()
    {
        std::vector<SymbolicState*> kept;
        // Pops everything and deletes the CCSymbolicState copies. The rest are pushed back in
        // reverse popping order, which for a stack restores the original order.
        while (!pool.empty()) {
            SymbolicState* state = pool.pop();
            if (dynamic_cast<CCSymbolicState*>(state) != nullptr)
                delete state;
            else
                kept.push_back(state);
        }
        for (auto state = kept.rbegin(); state != kept.rend(); ++state)
            pool.push(*state);
    }
    ConcreteCopiesLeavePool(const ConcreteCopiesLeavePool&) = delete;
    ConcreteCopiesLeavePool& operator=(const ConcreteCopiesLeavePool&) = delete;

private:
    SymbolicStatePool& pool;
};

struct GanttBar {
    int32_t row;
    int32_t value;
    double lower;
    double upper;
    bool lowerStrict;
    bool upperStrict;
};

// The window of no delay at all, as the front end reads it.
void writeEmptyWindow(std::ostream& out)
{
    // Lower 0 strict and upper -1: an interval that contains no delay.
    writeDelayBound(out, 0.0, true);
    writeDelayBound(out, -1.0, false);
}

// The window of the present moment only.
void writeNowOnlyWindow(std::ostream& out)
{
    // [0, 0], both bounds non-strict.
    writeDelayBound(out, 0.0, false);
    writeDelayBound(out, 0.0, false);
}

} // namespace

bool SuccessorSink::put(Successor* item)
{
    // A null item ends the enumeration and is accepted.
    if (item == nullptr)
        return true;
    reached = true;
    SymbolicState& successor = *item->state;
    // Time passes unless the successor is urgent; then the invariants decide, and the result tells
    // the printer whether the transition can fire.
    if (successor.canDelay(nullptr))
        successor.delay();
    return successor.getSystem()->checkInvariants(&successor, nullptr, nullptr);
}

bool PrintConcreteTransitionFilter::put(Successor* item)
{
    if (item == nullptr)
        return true;
    // A transition with no edges is given back and writes nothing.
    if (transitions::isEmpty(item->transition)) {
        item->state->recycle();
        return true;
    }
    PooledState target(item->state);
    Edge* const* transition = item->transition;
    // A failing guard refuses the item before anything is written for it.
    for (Edge* const* edge = transition; *edge != nullptr; ++edge)
        if (!(*edge)->checkGuard(target.get()))
            return false;

    const dbm::fed_t& guardZone = target.get()->zone;
    const double* point = state.getValuation().values();
    const uint32_t dim = pointDimension(guardZone, state);
    double entry = 0.0;
    double stay = 0.0;
    std::pair<double, bool> lower;
    std::pair<double, bool> upper;
    // Delays from the concrete point into the guard zone. When no delay reaches the zone, the item
    // is refused without output.
    if (!guardZone.delayInterval(point, dim, entry, stay, &lower, &upper))
        return false;

    // The flag is 0 for a controllable transition and 1 otherwise, followed by the guard window.
    out << "\nok\n" << (EdgeVector::isControllable(transition) ? "0 " : "1 ");
    writeDelayBound(out, lower.first, lower.second);
    writeDelayBound(out, upper.first, upper.second);

    // The part of the source from which the transition is taken.
    PooledState source(target.get()->copy());
    // When the sink was not reached, a stage in front of it has already given the state back, so
    // target releases it instead of handing it back a second time.
    end.reached = false;
    bool accepted;
    try {
        accepted = sink->put(item);
    } catch (...) {
        // A stage in front of the sink gives its state back when it fails.
        if (!end.reached)
            target.release();
        throw;
    }
    if (!accepted && !end.reached)
        target.release();
    // The downstream stages may have replaced the item's buffer by the interned copy.
    if (item->transition != nullptr)
        transition = item->transition;
    // The firing window, or an empty window when the sink rejected the successor.
    out << "\nok\n";
    if (accepted)
        writeFiringWindow(*item->state, *source.get(), transition);
    else
        writeEmptyWindow(out);
    // Then "0 ", the transition text and a blank.
    out << "0 ";
    writeTransitionText(out, transition);
    out << ' ';
    return true;
}

void PrintConcreteTransitionFilter::writeFiringWindow(SymbolicState& successor, SymbolicState& source,
                                                      Edge* const* transition)
{
    if (successor.zone.isEmpty())
        sink->put(nullptr);
    System& system = *successor.getSystem();
    // The successor zone's predecessor through the transition, cut to the source zone: the part of
    // the source from which firing leads into the successor.
    dbm::fed_t zone = successor.zone;
    system.predecessorZone(&source, transition, zone, nullptr);
    zone.intersectWith(source.zone);

    const double* point = state.getValuation().values();
    double entry = 0.0;
    double stay = 0.0;
    std::pair<double, bool> lower;
    std::pair<double, bool> upper;
    if (zone.isEmpty() || !zone.delayInterval(point, pointDimension(zone, state), entry, stay, &lower, &upper)) {
        writeEmptyWindow(out);
        return;
    }
    // A source that cannot delay can only fire now: [0, 0] when delay 0 lies in the window,
    // otherwise empty.
    if (!source.canDelay(nullptr)) {
        if (lower.first == 0.0 && !lower.second)
            writeNowOnlyWindow(out);
        else
            writeEmptyWindow(out);
        return;
    }
    writeDelayBound(out, lower.first, lower.second);
    writeDelayBound(out, upper.first, upper.second);
}

void writeConcreteTransitions(std::ostream& out, const ConcreteState& state, CCSymbolicState* symbolic,
                              FilterConfiguration& configuration)
{
    System* system = state.getSystem();
    // Declared before owned and the stages, so the purge runs after they are destroyed and have
    // given back their states.
    ConcreteCopiesLeavePool purge(system->freeStates);
    std::unique_ptr<SymbolicState> owned(symbolic);
    {
        pipeline::ConnectableCollection stages;
        auto* transitionStage =
            stages.add(configuration.createAs<pipeline::Filter<SymbolicState, Successor>>(filters::TRANSITION));
        auto* successorStage =
            stages.add(configuration.createAs<pipeline::Filter<Successor, Successor>>(filters::SUCCESSOR));
        auto* copyStage = stages.add(configuration.createAs<pipeline::Filter<Successor, Successor>>(filters::COPY));
        SuccessorSink* end = stages.add(new SuccessorSink);
        auto* printer = stages.add(new PrintConcreteTransitionFilter(out, state, *end));

        // Items flow from the transition stage to the copy stage, printer, successor stage and
        // sink; any absent stage is bypassed.
        if (successorStage != nullptr) {
            printer->setSink(successorStage);
            successorStage->setSink(end);
        } else {
            printer->setSink(end);
        }
        pipeline::Sink<Successor>* behindEnumeration = printer;
        if (copyStage != nullptr) {
            copyStage->setSink(printer);
            behindEnumeration = copyStage;
        }

        // Without a transition stage nothing is enumerated and only the end marker is written;
        // owned then deletes the symbolic state.
        if (transitionStage != nullptr) {
            transitionStage->setSink(behindEnumeration);
            stages.setProperty(storage::VERIFIER_SYSTEM, system);
            stages.connect();
            transitionStage->put(owned.release());
            stages.disconnect();
        }
    }
    out << "\n.\n";
    out.flush();
}

void writeGanttBars(std::ostream& out, const ConcreteState& state)
{
    System& system = *state.getSystem();
    ConcreteState concrete(state);
    PooledState symbolic(system.newSymbolicState());
    symbolic.get()->assignDiscrete(concrete);
    const std::vector<uint32_t> stopped = stoppedClocks(system, concrete);
    // An urgent state lets no time pass, so its bars cover only the present point.
    const bool mayDelay = symbolic.get()->canDelay(nullptr);
    const double* point = concrete.getValuation().values();

    std::vector<GanttBar> bars;
    for (const System::GanttChart& row : system.ganttCharts) {
        for (const auto& [predicate, mapping] : row.rows) {
            // Only the present point counts: a [0, 0] bar whose value is taken at the concrete
            // state.
            if (!mayDelay) {
                if (predicate->evaluate(&concrete) != 0)
                    bars.push_back({row.number, mapping->evaluate(&concrete), 0.0, 0.0, false, false});
                continue;
            }
            // Each predicate is evaluated on its own copy of the symbolic state, and its bars come
            // from that copy's zone.
            PooledState part(symbolic.get()->copy());
            if (predicate->evaluate(part.get()) == 0)
                continue;
            const uint32_t dim = pointDimension(part.get()->zone, concrete);
            const uint32_t* stoppedSet = stopped.empty() ? nullptr : stopped.data();
            // One bar per zone piece the point can enter: the earliest entry delay and the latest
            // delay before leaving. Pieces the point never enters are skipped.
            for (const dbm::DbmListNode* node = part.get()->zone.head(); node != nullptr; node = node->next) {
                GanttBar bar{row.number, 0, 0.0, 0.0, false, false};
                double delay = 0.0;
                if (!node->zone.minDelayToEnter(point, dim, delay, &bar.lower, &bar.lowerStrict, stoppedSet))
                    continue;
                if (!node->zone.maxDelayToLeave(point, dim, delay, &bar.upper, &bar.upperStrict, stoppedSet))
                    continue;
                bar.value = mapping->evaluate(part.get());
                bars.push_back(bar);
            }
        }
    }

    // Bars are collected first, so their count can be written before them.
    out << bars.size() << ' ';
    for (const GanttBar& bar : bars) {
        out << bar.row << ' ' << bar.value << ' ';
        writeDelayBound(out, bar.lower, bar.lowerStrict);
        writeDelayBound(out, bar.upper, bar.upperStrict);
    }
    out << "\n.\n";
    out.flush();
}
