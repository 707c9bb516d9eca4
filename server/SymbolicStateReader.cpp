/*
 * Interprets a fully read state text against the loaded System, filling a pooled state in a fixed
 * order. That order is: clear the discrete part, open the zone to all non-negative clock values,
 * then read locations, constraints and variable values. Unreadable numbers raise the bad integer
 * error, and out-of-range location or clock indices raise the inconsistency error. Any exception
 * during the fill sends the state back to the pool before it is rethrown, so the caller receives a
 * state only when every part was read.
 */
#include "server/SymbolicStateReader.h"

#include "runtime/Process.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "server/ProtocolError.h"
#include "server/SymbolicStateText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

namespace {

constexpr char badInteger[] = "Bad integer value";
constexpr char inconsistent[] = "$State_inconsistent_with_current_system";

// Only this much of a constraint's first line is looked at.
constexpr std::size_t constraintLineLength = 98;

int32_t readInteger(std::istream& text)
{
    int32_t value = 0;
    if (!(text >> value))
        throw ProtocolError(badInteger);
    return value;
}

// The integer at the start of the line (white space before it allowed), as the C
// format "%d" takes it; the rest of the line does not matter.
int32_t leadingInteger(const std::string& line)
{
    // Text past the first 98 characters is never looked at, so a number starting beyond them is
    // not found. errno is reset first so that ERANGE reflects only this strtol call. The explicit
    // int32 range check matters where long is wider than 32 bits.
    const std::string head = line.substr(0, constraintLineLength);
    const char* begin = head.c_str();
    while (*begin != '\0' && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        throw ProtocolError(badInteger);
    return static_cast<int32_t>(value);
}

// With 3 clocks, index 2 is returned and both 3 and -1 throw.
uint32_t clockIndex(int32_t index, uint32_t clocks)
{
    if (index < 0 || static_cast<uint32_t>(index) >= clocks)
        throw ProtocolError(inconsistent);
    return static_cast<uint32_t>(index);
}

// Every part of a pooled state that the text may leave unset.
void clearDiscretePart(SymbolicState& state, System& system)
{
    // The int and meta value vectors are resized to the System's counts, while the FP values are
    // only zeroed at their current size.
    state.getIntValues().assign(system.intCount, 0);
    state.getMetaValues().assign(system.metaVariables.size(), 0);
    std::fill(state.getFPValues().begin(), state.getFPValues().end(), 0.0);
    // Dynamic slots follow the static ones; each is set to no location.
    for (uint64_t slot = state.getStaticCount(); slot < state.getStaticCount() + state.getDynamicCount(); ++slot)
        state.setLocation(static_cast<uint32_t>(slot), nullptr);
    state.doubleResult = 0.0;
    state.storeHint = 0;
    // storeIndex -1 marks the state as having no store entry.
    state.storeIndex = -1;
}

void readLocations(const std::string& text, SymbolicState& state, System& system)
{
    std::istringstream numbers(text);
    // One number is read per process, in process order; each is an index into that process's
    // locations. Numbers after the last process are left unread.
    for (uint64_t p = 0; p < system.processes.size(); ++p) {
        const int32_t number = readInteger(numbers);
        const std::vector<Location*>& locations = system.processes[p]->locations;
        if (number < 0 || static_cast<std::size_t>(number) >= locations.size())
            throw ProtocolError(inconsistent);
        state.setLocation(static_cast<uint32_t>(p), locations[static_cast<std::size_t>(number)]);
    }
}

void readConstraints(const SymbolicStateText& text, SymbolicState& state, uint32_t clocks)
{
    for (const SymbolicStateText::Constraint& entry : text.constraints) {
        // Both clock indices and the bound are read before either index is checked, so an
        // unreadable number is reported ahead of an out-of-range index.
        const int32_t i = leadingInteger(entry.firstLine);
        std::istringstream rest(entry.rest);
        const int32_t j = readInteger(rest);
        const int32_t v = readInteger(rest);
        const uint32_t from = clockIndex(i, clocks);
        const uint32_t to = clockIndex(j, clocks);
        // On the wire the strictness bit is flipped; an empty zone is no error.
        state.zone.constrain(from, to, static_cast<dbm::RawBound>(v ^ 1));
    }
}

void readValues(const std::string& text, SymbolicState& state, System& system)
{
    std::istringstream numbers(text);
    // Int variables consume one number each, in the System's order. Meta variables whose names
    // start with "#" consume none and keep the zero set by clearDiscretePart.
    for (const uint64_t g : system.intVariables) {
        const int32_t value = readInteger(numbers);
        // A value outside the declared range is not stored and is no error.
        system.variableAt(g)->setValue(&state, value);
    }
    for (const uint64_t g : system.metaVariables) {
        Variable* variable = system.variableAt(g);
        const std::string name = variable->getName();
        if (!name.empty() && name[0] == '#')
            continue;
        variable->setValue(&state, readInteger(numbers));
    }
}

} // namespace

SymbolicState* readSymbolicState(const SymbolicStateText& text, System& system)
{
    SymbolicState* state = system.newSymbolicState();
    try {
        clearDiscretePart(*state, system);
        const auto clocks = static_cast<uint32_t>(system.clockCount());
        // The zone gets the clock dimension and the non-negativity constraints before any
        // constraint from the text narrows it.
        state->zone.setEmptyOfDimension(clocks);
        state->zone.setAllClocksNonNegative();
        readLocations(text.locations, *state, system);
        readConstraints(text, *state, clocks);
        readValues(text.values, *state, system);
    } catch (...) {
        state->recycle();
        throw;
    }
    return state;
}

void printSymbolicState(std::ostream& out, SymbolicState& state)
{
    state.writeForClient(out);
}
