/*
 * Writes a concrete state as one line of numbers: the process count and location indexes, then the
 * count and values of the visible int and meta variables, then each visible clock with its value
 * and rate, and finally the upper delay bound. The bound comes from a GuardCollector run over a
 * copy of the state's invariants. When the state cannot delay, or satisfies its invariants only
 * within the concrete state's own tolerance, the bound becomes 0 non-strict.
 */
#include "server/ConcreteStateLine.h"

#include "base/Exceptions.h"
#include "runtime/ConcreteState.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "server/GuardCollector.h"

#include <cfloat>
#include <ios>
#include <ostream>
#include <vector>

namespace {

// Fixed notation for one value, at whatever precision the stream has.
void writeFixed(std::ostream& out, double value)
{
    // Flags are restored so fixed notation does not carry over to later integer output on the same
    // stream.
    const std::ios_base::fmtflags flags = out.flags();
    out << std::fixed << value;
    out.flags(flags);
}

bool isClientVisible(const Variable& variable)
{
    const std::string name = variable.getName();
    return name.empty() || name[0] != '#';
}

} // namespace

void writeDelayBound(std::ostream& out, double value, bool strict)
{
    // DBL_MIN is the marker of minus infinity, so it is compared exactly; everything from DBL_MAX
    // up is plus infinity.
    if (value == DBL_MIN) {
        out << "-inf 1 ";
        return;
    }
    if (value >= DBL_MAX) {
        out << "inf 1 ";
        return;
    }
    writeFixed(out, value);
    out << ' ' << (strict ? 1 : 0) << ' ';
}

uint64_t visibleClockCount(const System& system, const ConcreteState& state)
{
    uint64_t count = state.getValuation().count();
    // The System's "#time" and "#tau" clocks are dropped when present.
    if (system.hasTime() && count > 0)
        --count;
    if (SymbolicState::tauClock != -1 && count > 0)
        --count;
    return count;
}

void writeConcreteState(std::ostream& out, const ConcreteState& state)
{
    System& system = *state.getSystem();
    ConcreteState copy(state);
    GuardCollector collector(&copy);
    // The collector's check is the strict one; a failure there is a Bug only if the ordinary
    // concrete check also fails.
    if (!system.checkInvariants(&collector, nullptr, nullptr)) {
        // A witness replay may leave a clock a rounding error past a non-strict
        // bound, which the concrete state itself accepts: such a state may not wait.
        ConcreteState tolerant(state);
        if (!system.checkInvariants(&tolerant, nullptr, nullptr))
            throw Bug("writeConcreteState: State does not satisfy the invariant");
        collector.upper = 0.0;
        collector.upperStrict = false;
    }
    if (!copy.canDelay(nullptr)) {
        collector.upper = 0.0;
        collector.upperStrict = false;
    }

    const uint64_t processes = system.staticProcessCount();
    out << processes << ' ';
    for (uint64_t p = 0; p < processes; ++p)
        out << static_cast<uint32_t>(copy.getLocation(static_cast<uint32_t>(p))->localIndex) << ' ';

    std::vector<Variable*> metas;
    for (const uint64_t g : system.metaVariables) {
        Variable* variable = system.variableAt(g);
        if (variable != nullptr && isClientVisible(*variable))
            metas.push_back(variable);
    }
    const uint64_t clocks = visibleClockCount(system, copy);
    out << system.intVariables.size() + metas.size() + clocks << ' ';
    for (const uint64_t g : system.intVariables)
        out << system.variableAt(g)->getValue(&copy) << " 0 ";
    for (Variable* meta : metas)
        out << meta->getValue(&copy) << " 0 ";

    // Bit k of the filled buffer marks clock k as stopped when getClockRates returns true. For
    // example, 40 clocks give 2 words and a 5-word buffer.
    const uint64_t words = (system.clockCount() + 31) / 32;
    std::vector<uint32_t> sets(2 * words + 1, 0);
    const bool someStopped = system.getClockRates(&copy, sets.data());
    // Clock 0 is written as value 0 with rate 0, which is why the loop starts at 1.
    if (clocks > 0)
        out << "0 0 ";
    const ClockValuation& values = copy.getValuation();
    for (uint64_t k = 1; k < clocks; ++k) {
        const bool stopped = someStopped && k < system.clockCount() && ((sets[k / 32] >> (k % 32)) & 1) != 0;
        writeFixed(out, values[k]);
        out << ' ' << (stopped ? 0 : 1) << ' ';
    }
    writeDelayBound(out, collector.upper, collector.upperStrict);
}
