/*
 * Implements states with exact clock values. Clock constraints are tested against the
 * ClockValuation, and a clock that exceeds a non-strict bound by a relative amount below
 * snapTolerance is moved onto the bound. Copying resizes the valuation to the System's current
 * clock count through currentValuation, and deep-copies the dynamic-template records only when the
 * System has dynamic templates. System::createInitialConcreteState sets every initial value and
 * location, checks the invariants, and only then builds the records with every dynamic process
 * idle. CCSymbolicState applies each clock reset or copy both to its zone and to its own
 * valuation.
 */
#include "runtime/ConcreteState.h"

#include <algorithm>
#include <memory>
#include <ostream>

#include "base/Exceptions.h"
#include "runtime/InitialStateUndefinedException.h"
#include "runtime/Location.h"
#include "runtime/System.h"
#include "runtime/SystemClockAccessor.h"
#include "runtime/Variable.h"

namespace {

// A relative excess this small is taken for rounding.
constexpr double snapTolerance = 1e-14;

// The System's current clocks, with the values of the source as far as it reaches:
// "#time" or "#tau" may have gone since the source was made, or dynamic clocks come.
ClockValuation currentValuation(const System* system, const ClockValuation& source) {
    // The result always has the System's present size, and only the overlapping prefix is copied.
    // With 5 source values and 4 clocks now, the first 4 are copied. With 6 clocks now, the sixth
    // keeps the value a new valuation starts with.
    ClockValuation valuation(system->clocks.size(), system->dynamicClocks.size());
    const std::size_t count = std::min(valuation.count(), source.count());
    std::copy(source.values(), source.values() + count, valuation.values());
    return valuation;
}

} // namespace

ConcreteState::ConcreteState(System* system)
    : DiscreteState(system), valuation(system->clocks.size(), system->dynamicClocks.size()) {}

// Without dynamic templates the records pointer is shared and ownsInstances stays false, so only
// the state that made the records deletes them. With dynamic templates this copy owns its own
// records.
ConcreteState::ConcreteState(const ConcreteState& other)
    : DiscreteState(other), valuation(currentValuation(other.system, other.valuation)) {
    if (system->dynamicTemplates.empty()) {
        instances = other.instances;
        return;
    }
    if (other.instances != nullptr) {
        instances = new std::vector<DynamicTemplateRecord>(*other.instances);
        ownsInstances = true;
    }
}

ConcreteState::~ConcreteState() { releaseInstances(); }

// Clearing the pointer and the flag makes a second call do nothing.
void ConcreteState::releaseInstances() {
    if (ownsInstances)
        delete instances;
    instances = nullptr;
    ownsInstances = false;
}

// Each constraint compares x_i - x_j with the raw bound, and the loop stops at the first failure;
// clocks snapped by earlier constraints stay snapped. For example, x_i = 3.0000000000000004, x_j =
// 0 and a bound of <= 3 give a relative excess of about 1.5e-16, so x_i becomes exactly 3.
bool ConcreteState::constrainAll(const dbm::DbmConstraint* constraints, uint64_t count) {
    for (uint64_t n = 0; n < count; ++n) {
        const dbm::DbmConstraint& c = constraints[n];
        const double d = dbm::rawValue(c.bound);
        const double difference = valuation[c.i] - valuation[c.j];
        if (dbm::isStrictBound(c.bound)) {
            if (difference >= d)
                return false;
        } else if (difference > d) {
            if (!((difference - d) / valuation[c.i] < snapTolerance))
                return false;
            valuation[c.i] = valuation[c.j] + d;
        }
    }
    return true;
}

// This compares x_i with x_j + c instead of forming the difference. A strict bound gets no
// tolerance, while a non-strict bound snaps x_i down to b when the relative excess is small.
bool ConcreteState::constrain(uint32_t i, uint32_t j, int32_t rawBound) {
    const double b = valuation[j] + dbm::rawValue(rawBound);
    if (dbm::isStrictBound(rawBound))
        return b > valuation[i];
    if (valuation[i] <= b)
        return true;
    if ((valuation[i] - b) / valuation[i] < snapTolerance) {
        valuation[i] = b;
        return true;
    }
    return false;
}

// Unlike constrain and constrainAll, this allows an absolute excess of up to snapTolerance on a
// non-strict bound and never changes the valuation.
bool ConcreteState::constrainDouble(uint32_t i, uint32_t j, double bound, bool strict) {
    const double difference = valuation[i] - valuation[j];
    return strict ? bound > difference : difference - bound <= snapTolerance;
}

std::ostream& ConcreteState::print(std::ostream& out) {
    DiscreteState::print(out);
    SystemClockAccessor clocks(system, this);
    // Starts at 1 so that the reference clock 0 is not printed.
    for (std::size_t i = 1; i < valuation.count(); ++i) {
        if (i > 1)
            out << " ";
        out << clocks.getClockName(static_cast<uint32_t>(i)) << "=" << valuation[i];
    }
    out << "\n";
    return out;
}

// Live counts and slots are cleared, but the process objects stay in their records for reuse. The
// dynamic slots grow to at least one per dynamic process, and each such slot that exists is
// emptied.
void ConcreteState::resetDynamicInstances() {
    if (instances == nullptr)
        return;
    for (DynamicTemplateRecord& record : *instances) {
        record.activeCount = 0;
        record.slots.clear();
    }
    ensureProcessSlots(static_cast<uint32_t>(system->dynamicProcesses.size()));
    for (const Process* process : system->dynamicProcesses)
        if (process->index >= 0 && static_cast<uint64_t>(process->index) < staticCount + dynamicCount)
            locations[process->index] = nullptr;
}

void ConcreteState::exitInstance(int32_t processIndex) {
    Process* process = processIndex >= 0 ? system->processAt(static_cast<uint64_t>(processIndex)) : nullptr;
    // An unknown process, a state without records, or a process with no valid template leaves the
    // state unchanged.
    if (process == nullptr || instances == nullptr || process->dynamicTemplate < 0 ||
        static_cast<std::size_t>(process->dynamicTemplate) >= instances->size())
        return;
    DynamicTemplateRecord& record = (*instances)[static_cast<std::size_t>(process->dynamicTemplate)];
    const int32_t k = process->instanceNumber;
    // Only a live instance can end.
    if (k < 0 || static_cast<uint64_t>(k) >= record.activeCount)
        return;
    if (static_cast<uint64_t>(processIndex) < staticCount + dynamicCount)
        locations[processIndex] = nullptr;
    // Swap with the last live instance keeps the live ones packed below activeCount. With
    // activeCount 3 and k = 0, the process numbered 2 moves to position 0 and takes number 0. The
    // ending process goes to position 2 with number 2 and is idle once activeCount becomes 2.
    const uint64_t m = record.activeCount - 1;
    ProcessRef ending = record.processes[static_cast<std::size_t>(k)];
    record.processes[static_cast<std::size_t>(k)] = record.processes[m];
    record.processes[static_cast<std::size_t>(k)]->instanceNumber = k;
    record.processes[m] = ending;
    ending->instanceNumber = static_cast<int32_t>(m);
    record.slots[static_cast<std::size_t>(k)] = record.slots[m];
    record.slots.pop_back();
    record.activeCount = m;
}

ConcreteState* System::createInitialConcreteState() {
    // The unique_ptr frees the state if an invariant check or a record check throws.
    std::unique_ptr<ConcreteState> state(new ConcreteState(this));
    std::fill(state->getIntValues().begin(), state->getIntValues().end(), 0);
    std::fill(state->getMetaValues().begin(), state->getMetaValues().end(), 0);
    for (uint64_t g : stateVariables) {
        Variable* variable = variableAt(g);
        variable->setValue(state.get(), variable->initial);
    }
    for (uint64_t g : fpVariables)
        if (auto* variable = dynamic_cast<FPVariable*>(variableAt(g)))
            variable->setDoubleValue(state.get(), variable->initialDouble);
    for (uint64_t g : clocks)
        if (auto* clock = dynamic_cast<ClockVariable*>(variableAt(g)))
            clock->setDoubleValue(state.get(), clock->initialDouble);
    for (uint64_t i = 0; i < processes.size(); ++i)
        state->setLocation(static_cast<uint32_t>(i), processes[i]->initialLocation);
    uint64_t failing = 0;
    // Invariants are checked after every value and location is set, and before any record exists.
    // The exception carries the source range and text of the failing process's invariant.
    if (!checkInvariants(state.get(), nullptr, &failing)) {
        const Location* location = state->getLocation(static_cast<uint32_t>(failing));
        throw InitialStateUndefinedException(location->invariant->range.start, location->invariant->range.end,
                                             location->invariantText);
    }
    if (!dynamicTemplates.empty()) {
        // Every process object left from an earlier run is idle: no instance lives at
        // the start.
        auto records = std::make_unique<std::vector<DynamicTemplateRecord>>(dynamicTemplates.size());
        // Processes join their template's record in dynamicProcesses order, and instanceNumber is
        // their position there. A template number outside the records throws, and the unique_ptr
        // frees the records.
        for (Process* process : dynamicProcesses) {
            if (process->dynamicTemplate < 0 || static_cast<std::size_t>(process->dynamicTemplate) >= records->size())
                throw Bug("A dynamic process names no dynamic template");
            DynamicTemplateRecord& record = (*records)[static_cast<std::size_t>(process->dynamicTemplate)];
            process->instanceNumber = static_cast<int32_t>(record.processes.size());
            record.processes.emplace_back(process);
        }
        // The state takes ownership here, so the destructor will delete the records.
        state->instances = records.release();
        state->ownsInstances = true;
        state->ensureProcessSlots(static_cast<uint32_t>(dynamicProcesses.size()));
        const uint64_t slots = state->getStaticCount() + state->getDynamicCount();
        for (const Process* process : dynamicProcesses)
            if (process->index >= 0 && static_cast<uint64_t>(process->index) < slots)
                state->setLocation(static_cast<uint32_t>(process->index), nullptr);
    }
    return state.release();
}

// ---- CCSymbolicState

CCSymbolicState::CCSymbolicState(const ConcreteState& state)
    : SymbolicState(state.getSystem()), valuation(currentValuation(state.getSystem(), state.getValuation())) {
    assignDiscrete(state);
}

CCSymbolicState::CCSymbolicState(const CCSymbolicState& other)
    : SymbolicState(other.getSystem()), valuation(other.valuation) {
    assign(other);
}

CCSymbolicState::~CCSymbolicState() = default;

SymbolicState* CCSymbolicState::clone() { return new CCSymbolicState(*this); }

// The zone and the exact value change together, so they keep describing the same clock.
void CCSymbolicState::resetClock(uint32_t clock, int32_t value) {
    SymbolicState::resetClock(clock, value);
    valuation[clock] = value;
}

void CCSymbolicState::copyClock(uint32_t clock, uint32_t source) {
    SymbolicState::copyClock(clock, source);
    valuation[clock] = valuation[source];
}
