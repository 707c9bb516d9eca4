/*
 * Builds locations and fills in what the analysis attaches to them: the invariant and rates,
 * channel sets, an active-clock bit array derived from localBounds, and a live-variable set that
 * only grows and is mirrored into a caller's bit buffer for word-level tests.
 */
#include "runtime/Location.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <ostream>
#include <utility>

#include "base/Exceptions.h"
#include "runtime/ChannelTable.h"
#include "runtime/Process.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

namespace {

// A constant of a bound map that stands for a clock without a bound.
constexpr int32_t missingBound = -1073741823;

// Looks up one clock; a clock absent from the map counts as having no bound.
int32_t boundOf(const std::map<uint32_t, int32_t>& bounds, uint32_t clock)
{
    const auto found = bounds.find(clock);
    return found == bounds.end() ? missingBound : found->second;
}

// Maps a global process index onto the static processes first and the dynamic ones after them:
// with 3 static processes, index 4 is dynamicProcesses[1]. A negative or out-of-range index gives
// null.
const Process* processAt(const System& system, int32_t index)
{
    if (index < 0)
        return nullptr;
    const auto i = static_cast<std::size_t>(index);
    if (i < system.processes.size())
        return system.processes[i];
    if (i - system.processes.size() < system.dynamicProcesses.size())
        return system.dynamicProcesses[i - system.processes.size()];
    return nullptr;
}

} // namespace

Location::Location(int32_t index, int32_t processIndex, int32_t localIndex, std::string name, bool committed,
                   bool urgent)
    : index(index), localIndex(localIndex), committed(committed), urgent(urgent), name(std::move(name)),
      processIndex(processIndex)
{
}

Location::~Location() = default;

void Location::accept(ModelVisitor& visitor) { visitor.visitLocation(*this); }

void Location::setInvariant(const ExpressionRef& expression, const std::string& text)
{
    invariant = expression;
    invariantText = text;
    // A null expression still replaces the invariant but adds no live variables; nothing is ever
    // removed from the set here.
    if (expression)
        liveVariables.insert(expression->reads.begin(), expression->reads.end());
}

void Location::addRate(const ExpressionRef& clock, const ExpressionRef& rate, int32_t notConstant)
{
    rates.push_back(Rate{clock, rate, notConstant});
}

void Location::resizeChannelSets()
{
    const auto count = static_cast<uint32_t>(ChannelTable::channels.size());
    // Both sets are replaced, so any bits set before are lost.
    channels = BitSetPair(count);
    urgentChannels = BitSetPair(count);
}

std::ostream& Location::printInvariant(std::ostream& out) const
{
    out << "{ " << invariantText << "}" << std::endl;
    return out;
}

void Location::computeActiveClocks(const System& system)
{
    const auto clockCount = static_cast<uint32_t>(system.clockCount());
    activeClockWords = (clockCount + 31) / 32;
    // make_unique value-initialises the array, so every bit starts clear and a second call
    // recomputes from scratch.
    activeClocks = std::make_unique<uint32_t[]>(activeClockWords);
    for (uint32_t clock = 0; clock < clockCount; ++clock) {
        const int32_t bound = std::max(boundOf(localBounds.getUpperBounds(), clock), boundOf(localBounds.getLowerBounds(), clock));
        // A clock absent from both bound maps, or holding the no-bound constant in both, is left
        // inactive.
        if (bound < missingBound + 1)
            continue;
        const ClockVariable* variable = system.clockVariable(clock);
        if (variable != nullptr && variable->hybrid) {
            const Process* process = processAt(system, processIndex);
            // An unknown process yields an empty name in the message.
            const std::string processName = process != nullptr ? process->name : std::string();
            throw RuntimeException("Hybrid clock %s should not be active in %s", variable->getName().c_str(),
                                   processName.c_str());
        }
        // Clock 37 sets bit 5 of word 1.
        activeClocks[clock / 32] |= uint32_t(1) << (clock % 32);
    }
}

void Location::getLiveVariables(uint32_t* words, std::size_t wordCount) const
{
    // Numbers that do not fit the buffer are left out of it: with 2 words only 0 to 63 are
    // recorded.
    std::fill(words, words + wordCount, 0u);
    for (uint32_t number : liveVariables)
        if (number / 32 < wordCount)
            words[number / 32] |= uint32_t(1) << (number % 32);
}

bool Location::addLiveVariables(const std::set<uint32_t>& numbers, uint32_t* words, std::size_t wordCount)
{
    bool added = false;
    for (uint32_t number : numbers) {
        if (number / 32 < wordCount) {
            const uint32_t bit = uint32_t(1) << (number % 32);
            // A set bit means the number is already live, assuming the buffer came from
            // getLiveVariables for this location.
            if ((words[number / 32] & bit) != 0)
                continue;
            words[number / 32] |= bit;
            liveVariables.insert(number);
            added = true;
        } else if (liveVariables.insert(number).second) {
            added = true;
        }
    }
    return added;
}

bool Location::addLiveDifference(const std::set<uint32_t>& a, const std::set<uint32_t>& b, uint32_t* words,
                                 std::size_t wordCount)
{
    std::set<uint32_t> difference;
    // Both inputs are ordered sets, as set_difference needs: a = {1,4,7} and b = {4} give {1,7}.
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(difference, difference.end()));
    return addLiveVariables(difference, words, wordCount);
}
