/*
 * Works in two phases: connect walks the system once and stores, per location index, the sorted
 * clocks that the merged property and local bounds mention; put then frees, in each successor's
 * zone, every clock outside the union of its static processes' lists, and forwards the item. The
 * system and bound keys must be set before connect, because the table is built only there.
 */
#include "engine/ActiveClockReductionFilter.h"

#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "runtime/Variable.h"
#include "storage/ConfigurationKeys.h"
#include "zones/ScratchWords.h"

#include <algorithm>
#include <ostream>
#include <set>

namespace {

// A constant that is really there: the larger of the two kinds, not the marker.
bool hasBound(const ExtrapolationInfo& info, uint32_t clock)
{
    // Starting from the marker, a clock counts only if its lower or upper bound exceeds it.
    int32_t best = ExtrapolationInfo::missingBound;
    if (auto lower = info.getLowerBounds().find(clock); lower != info.getLowerBounds().end())
        best = std::max(best, lower->second);
    if (auto upper = info.getUpperBounds().find(clock); upper != info.getUpperBounds().end())
        best = std::max(best, upper->second);
    return best > ExtrapolationInfo::missingBound;
}

const std::vector<int32_t> noClocks;

} // namespace

void ActiveClockReductionFilter::setProperty(const char* key, void* value)
{
    // Keys are matched by pointer, not by text, so only the storage constants themselves are
    // recognised.
    if (key == storage::VERIFIER_SYSTEM) {
        system = static_cast<System*>(value);
        // A null system or one without clocks still gives 1, the reference clock alone.
        clockCount = system ? std::max<int32_t>(1, static_cast<int32_t>(system->clockCount())) : 1;
    } else if (key == storage::VERIFIER_EXPRESSION_INFO) {
        // A null value leaves the earlier bounds in place.
        if (value != nullptr)
            boundInfo = *static_cast<const ExtrapolationInfo*>(value);
    }
}

void ActiveClockReductionFilter::connect()
{
    // Every location's list is emptied before the visit, so a second connect starts fresh.
    active.assign(system ? system->locations.size() : 0, {});
    if (system)
        system->accept(*this);
}

void ActiveClockReductionFilter::visitLocation(Location& location)
{
    if (location.index < 0 || static_cast<uint64_t>(location.index) >= active.size())
        return;
    ExtrapolationInfo info;
    info.merge(boundInfo);
    info.merge(location.localBounds);
    std::set<int32_t> clocks;
    // Clock 0 is skipped here; a difference constraint below may still add it.
    for (int32_t a = 1; a < clockCount; ++a)
        if (hasBound(info, static_cast<uint32_t>(a)))
            clocks.insert(a);
    for (const dbm::DbmConstraint& c : info.getDifferences()) {
        clocks.insert(static_cast<int32_t>(c.i));
        clocks.insert(static_cast<int32_t>(c.j));
    }
    // The set sorts and drops repeats: a bound on clock 3 and a difference between 3 and 1 give
    // [1, 3].
    active[static_cast<std::size_t>(location.index)].assign(clocks.begin(), clocks.end());
}

const std::vector<int32_t>& ActiveClockReductionFilter::activeClocks(uint32_t location) const
{
    return location < active.size() ? active[location] : noClocks;
}

void ActiveClockReductionFilter::reduce(SymbolicState& state) const
{
    const uint32_t dim = state.zone.dimension();
    dbm::ScratchArray<uint8_t, 256> marks(dim);
    std::fill(marks.get(), marks.get() + dim, uint8_t(0));
    marks[0] = 1;
    if (SymbolicState::tauClock >= 0 && static_cast<uint32_t>(SymbolicState::tauClock) < dim)
        marks[static_cast<uint32_t>(SymbolicState::tauClock)] = 1;
    // Dynamic instances are not looked at: only the static slots decide.
    for (uint64_t p = 0; p < state.getStaticCount(); ++p) {
        const Location* location = state.getLocation(static_cast<uint32_t>(p));
        if (location == nullptr)
            continue;
        for (int32_t clock : activeClocks(static_cast<uint32_t>(location->index)))
            if (clock >= 0 && static_cast<uint32_t>(clock) < dim)
                marks[static_cast<uint32_t>(clock)] = 1;
    }
    // Clocks at or past the system's clock count are never freed. With dim 4 and one location
    // active on {2}, the marks become 1,0,1,0 (leaving #tau aside) and clocks 1 and 3 are freed.
    const uint32_t last = std::min(dim, static_cast<uint32_t>(clockCount));
    for (uint32_t k = 1; k < last; ++k)
        if (marks[k] == 0)
            state.zone.unconstrainClock(k);
}

bool ActiveClockReductionFilter::put(storage::Successor* item)
{
    try {
        reduce(*item->state);
    } catch (...) {
        item->state->recycle();
        throw;
    }
    return sink->put(item);
}

void ActiveClockReductionFilter::printActiveClocks(std::ostream& out) const
{
    if (!system)
        return;
    for (uint32_t x = 0; x < active.size(); ++x) {
        const Location* location = system->locations.get(x);
        out << (location ? location->name : std::string()) << ":";
        for (int32_t clock : active[x]) {
            const Variable* variable = system->clockVariable(static_cast<uint32_t>(clock));
            // A clock without a variable prints as its number.
            out << "\t" << (variable ? variable->getName() : std::to_string(clock));
        }
        out << "\n";
    }
}
