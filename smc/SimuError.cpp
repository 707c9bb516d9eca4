/*
 * Builds simulation error reports. Each public method supplies only its closing sentence, and for
 * a sanity violation the transition. The shared report routine raises the error flag and, when
 * feedback is attached, overwrites it with the process location (or all locations), every clock
 * value, the variables and then the reason.
 */
#include "smc/SimuError.h"

#include <sstream>

#include "runtime/ConcreteState.h"
#include "runtime/EdgeVector.h"
#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/SystemClockAccessor.h"

void SimuError::reportSanityViolation(ConcreteState& state, int64_t slot, Edge* const* transition) {
    report(state, slot, "\nviolates model sanity with transition\n", transition);
}

void SimuError::reportInputNondeterminism(ConcreteState& state, int64_t slot) {
    report(state, slot, "\nviolates input determinism.", nullptr);
}

void SimuError::reportHybridGuardWithoutUrgency(ConcreteState& state, int64_t slot) {
    report(state, slot, "\nhas a general hybrid guard enabled without urgent channel.", nullptr);
}

void SimuError::reportTimeLock(ConcreteState& state, int64_t slot) {
    report(state, slot, "\nis time-locked.\n", nullptr);
}

void SimuError::report(ConcreteState& state, int64_t slot, const char* tail, Edge* const* transition) {
    // The flag is raised even when no text can be written.
    if (errorFlag != nullptr)
        *errorFlag = true;
    if (feedback == nullptr)
        return;
    // Names come from the configured System if set, otherwise from the state's own.
    System* names = system != nullptr ? system : state.getSystem();
    std::ostringstream text;
    // A negative slot prints every location, while a slot number prints one process name and its
    // location name.
    if (slot < 0) {
        text << "State\n";
        names->printLocations(state, text, nullptr);
    } else {
        const Process* process = names->processAt(static_cast<uint64_t>(slot));
        // A slot past the static plus dynamic count gets an empty location name. For example, slot
        // 5 with 3 static and 1 dynamic process prints the process name, a dot and nothing after
        // it.
        const bool present = static_cast<uint64_t>(slot) < state.getStaticCount() + state.getDynamicCount();
        const Location* location = present ? state.getLocation(static_cast<uint32_t>(slot)) : nullptr;
        text << "Location " << (process != nullptr ? process->name : std::string()) << "."
             << (location != nullptr ? location->name : std::string());
    }
    text << "\n";
    // Every entry after the reference clock, the extra clocks included.
    std::ostringstream clocks;
    // Up to 32 significant digits, so clock values that differ only in their last bits print
    // differently.
    clocks.precision(32);
    const ClockValuation& valuation = state.getValuation();
    SystemClockAccessor accessor(names, &state);
    clocks << "[ ";
    for (std::size_t k = 1; k < valuation.count(); ++k)
        clocks << accessor.getClockName(static_cast<uint32_t>(k)) << "=" << valuation[k] << " ";
    clocks << "]";
    text << clocks.str() << "\n";
    names->printVariables(state, text);
    text << tail;
    // Only sanity violations pass a transition; the other reports end with their sentence.
    if (transition != nullptr)
        EdgeVector::print(text, transition);
    *feedback = text.str();
}
