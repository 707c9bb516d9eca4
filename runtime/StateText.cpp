/*
 * Writes the text of a state through the PublicState interface: first the locations, then the
 * listed state variables, each value read from the given state.
 */
#include "runtime/StateText.h"

#include <ostream>

#include "runtime/Location.h"
#include "runtime/Process.h"
#include "runtime/PublicState.h"
#include "runtime/Variable.h"

void System::printLocations(PublicState& state, std::ostream& out, const uint8_t* mask) const
{
    out << "( ";
    // Slots past the static processes come from the state's extra count. A null mask prints every
    // slot, a zero mask byte skips one, and a slot with no location prints nothing.
    const uint64_t count = processes.size() + static_cast<uint64_t>(state.getExtraProcessCount());
    for (uint64_t i = 0; i < count; ++i) {
        if (mask != nullptr && mask[i] == 0)
            continue;
        const Location* location = state.getLocation(static_cast<uint32_t>(i));
        if (location == nullptr)
            continue;
        const Process* process = processAt(i);
        out << (process != nullptr ? process->name : std::string()) << "." << location->name << " ";
    }
    out << ")";
}

void System::printVariables(PublicState& state, std::ostream& out) const
{
    // Only the variables listed in stateVariables are printed.
    for (uint64_t g : stateVariables) {
        const Variable* variable = variableAt(g);
        out << variable->getName() << "=" << variable->getValue(&state) << " ";
    }
}

void System::printState(PublicState& state, std::ostream& out, const uint8_t* mask) const
{
    printLocations(state, out, mask);
    out << " ";
    printVariables(state, out);
    out << "\n";
}

void System::printAllVariables(std::ostream& out) const
{
    for (const auto& variable : variables) {
        variable->print(out);
        out << "\n";
        out.flush();
    }
}
