/*
 * Names the clocks of a System for dbm zones. The constructor records, for each clock variable in
 * static-then-dynamic order, the integer it reports in the given state. getClockName reads that
 * record at the requested number, uses the entry as a position in the same variable order, and
 * returns that variable's name.
 */
#include "runtime/SystemClockAccessor.h"

#include "runtime/System.h"
#include "runtime/Variable.h"

SystemClockAccessor::SystemClockAccessor(System* system, PublicState* state) : system(system)
{
    positions.reserve(system->clocks.size() + system->dynamicClocks.size());
    for (uint64_t g : system->clocks)
        positions.push_back(system->variableAt(g)->getValue(state));
    for (uint64_t g : system->dynamicClocks)
        positions.push_back(system->variableAt(g)->getValue(state));
}

std::string SystemClockAccessor::getClockName(uint32_t clock) const
{
    // An unknown number or a negative entry gives an empty name.
    if (clock >= positions.size() || positions[clock] < 0)
        return std::string();
    const auto position = static_cast<uint64_t>(positions[clock]);
    const uint64_t staticCount = system->clocks.size();
    uint64_t g;
    if (position < staticCount)
        g = system->clocks[position];
    else if (position - staticCount < system->dynamicClocks.size())
        g = system->dynamicClocks[position - staticCount];
    else
        return std::string();
    return system->variableAt(g)->getName();
}
