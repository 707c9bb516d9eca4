/*
 * Implements the run-length witness trace. A RunEntry packs a repetition count and a delay flag in
 * one word, and a delay's bits or an interned transition pointer in the other. addDelay and
 * addTransition extend the last entry when a step repeats. write replays the entries on a copy of
 * the initial state and hands each step and state to a serializer. A delay advances the clocks by
 * their location rates; a transition moves locations and runs the updates.
 */
#include "smc/records/CompactConcreteTrace.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <ostream>

#include "runtime/Edge.h"
#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/SystemClockAccessor.h"

namespace {

// A replayed clock this close to a whole number is taken to be it.
constexpr double snapDistance = 1e-10;

uint64_t bitsOf(double delay) {
    uint64_t bits;
    // The bits are copied, not converted, so delay() returns exactly the double that was stored.
    std::memcpy(&bits, &delay, sizeof bits);
    return bits;
}

} // namespace

// A new entry starts at one repetition, with delayFlag marking a delay.
RunEntry RunEntry::makeDelay(double delay) { return RunEntry(delayFlag | 1, bitsOf(delay)); }

RunEntry RunEntry::makeTransition(Edge* const* edges) {
    // The entry keeps only the interned vector's address, which equal transitions share.
    return RunEntry(1, reinterpret_cast<uint64_t>(EdgeVector::intern(edges).get()));
}

bool RunEntry::extendDelay(double d) {
    // Comparison is by value, so 0.0 and -0.0 extend each other; the entry keeps the first one's
    // bits.
    if (!isDelay() || !(delay() == d) || repetitions() >= maxRepetitions)
        return false;
    ++count;
    return true;
}

bool RunEntry::extendTransition(Edge* const* edges) {
    // Comparing entry by entry finds what interning would, without the hashing.
    if (isDelay() || repetitions() >= maxRepetitions || !EdgeVector::equals(transition(), edges))
        return false;
    ++count;
    return true;
}

double RunEntry::delay() const {
    double d;
    std::memcpy(&d, &value, sizeof d);
    return d;
}

Edge* const* RunEntry::transition() const { return reinterpret_cast<Edge* const*>(value); }

CompactConcreteTrace::CompactConcreteTrace(const ConcreteState& initialState) : initial(initialState) {
    entries.reserve(reservedRuns);
}

void CompactConcreteTrace::addTransition(Edge* const* edges) {
    // Only the last entry can grow, so alternating steps each open an entry: delay, transition,
    // delay gives three entries.
    if (entries.empty() || !entries.back().extendTransition(edges))
        entries.push_back(RunEntry::makeTransition(edges));
    // Counts calls, whether or not the step merged into an entry.
    ++added;
}

void CompactConcreteTrace::addDelay(double delay) {
    if (entries.empty() || !entries.back().extendDelay(delay))
        entries.push_back(RunEntry::makeDelay(delay));
}

int32_t CompactConcreteTrace::transitionCount() const {
    uint64_t sum = 0;
    for (const RunEntry& entry : entries) {
        if (entry.isDelay())
            continue;
        sum += entry.repetitions();
        // The sum saturates: two entries of 2^31 repetitions report INT32_MAX instead of wrapping.
        if (sum >= INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(sum);
}

void CompactConcreteTrace::setCurrentState(const ConcreteState& state) {
    current = std::make_unique<ConcreteState>(state);
}

void CompactConcreteTrace::clockRates(ConcreteState& state, std::vector<double>& rates) {
    const std::size_t count = state.getValuation().count();
    // Clocks that no location rates, index 0 included, keep rate 1.
    rates.assign(count, 1.0);
    // Every present slot, dynamic ones too, as the run itself took the rates: a
    // spawned process's rate changes the clocks it governs.
    const uint64_t slots = state.getStaticCount() + state.getDynamicCount();
    for (uint64_t slot = 0; slot < slots; ++slot) {
        const Location* location = state.getLocation(static_cast<uint32_t>(slot));
        if (location == nullptr)
            continue;
        for (const Location::Rate& rate : location->rates) {
            const int32_t clock = rate.clock->evaluate(&state);
            // The rate's value is taken from doubleResult after its evaluation, not from the
            // integer return.
            rate.rate->evaluate(&state);
            // Out-of-range clock indexes are ignored; when two slots rate the same clock, the
            // later slot wins.
            if (clock >= 0 && static_cast<std::size_t>(clock) < count)
                rates[static_cast<std::size_t>(clock)] = state.doubleResult;
        }
    }
}

void CompactConcreteTrace::advance(ConcreteState& state, double d, std::vector<double>& rates) {
    clockRates(state, rates);
    ClockValuation& valuation = state.getValuation();
    const std::size_t count = valuation.count();
    // Index 0 is never advanced.
    for (std::size_t i = 1; i < count; ++i) {
        const double v = valuation[i] + rates[i] * d;
        // The nearest whole number as a double: no integer conversion, so a clock
        // beyond the int range snaps too instead of overflowing.
        const double n = std::nearbyint(v);
        // For example, 2.99999999999 becomes 3.0 while 2.9999 stays as it is.
        valuation[i] = std::fabs(v - n) < snapDistance ? n : v;
    }
}

void CompactConcreteTrace::write(std::ostream& out, ConcreteTraceSerializer& serializer) const {
    // Replaying on a copy keeps write const and repeatable.
    ConcreteState state(initial);
    System* system = state.getSystem();
    std::vector<double> rates;
    serializer.writeState(out, state);
    for (const RunEntry& entry : entries) {
        const uint64_t m = entry.repetitions();
        if (entry.isDelay()) {
            const double d = entry.delay();
            for (uint64_t k = 0; k < m; ++k) {
                serializer.writeDelay(out, d);
                advance(state, d, rates);
            }
            // A delay entry writes one state after all its repetitions: three delays of 0.5 give
            // three delay lines, then one state.
            serializer.writeState(out, state);
            continue;
        }
        Edge* const* edges = entry.transition();
        for (uint64_t k = 0; k < m; ++k) {
            serializer.writeTransition(out, edges);
            // Every participating process moves to its edge's target before the updates run.
            for (Edge* const* edge = edges; *edge != nullptr; ++edge)
                state.setLocation(static_cast<uint32_t>((*edge)->process->index), (*edge)->target);
            system->executeUpdates(&state, edges);
            serializer.writeState(out, state);
        }
    }
}

void ConsoleSerializer::writeState(std::ostream& out, ConcreteState& state) {
    System* system = state.getSystem();
    out << "state\n";
    system->printState(state, out, nullptr);
    // Clock values are printed with their names from the System.
    out << state.getValuation().toString(SystemClockAccessor(system, &state)) << "\n\n";
}

void ConsoleSerializer::writeDelay(std::ostream& out, double delay) {
    out.precision(32);
    out << "delay " << delay << "\n\n";
}

void ConsoleSerializer::writeTransition(std::ostream& out, Edge* const* edges) {
    out << "transition\n";
    EdgeVector::print(out, edges);
    out << "\n";
}

ConcreteTraceSerializer* createConsoleSerializer() { return new ConsoleSerializer(); }
