/*
 * Extrapolates successor zones with constants chosen per location. setProperty takes the system,
 * the bounds and the drift flag. connect empties one table entry per location and walks the model,
 * and each visitLocation fills its location's records from the bounds. put then extrapolates each
 * successor from the records of the state's current locations, either with one maximum per clock
 * or with separate lower and upper constants.
 */
#include "engine/LocalExtrapolationFilter.h"

#include "base/Exceptions.h"
#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"
#include "zones/Federation.h"
#include "zones/ScratchWords.h"

#include <algorithm>

void LocalBoundsFilter::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_SYSTEM) {
        system = static_cast<System*>(value);
        // At least one clock, so the reference clock's slot exists even without a system or
        // clocks.
        clockCount = system ? std::max<int32_t>(1, static_cast<int32_t>(system->clockCount())) : 1;
    } else if (key == storage::VERIFIER_EXPRESSION_INFO) {
        // A null value leaves the bounds already held.
        if (value != nullptr)
            boundInfo = *static_cast<const ExtrapolationInfo*>(value);
    } else if (key == storage::VERIFIER_ZINTO_DRIFT) {
        drift = value != nullptr && *static_cast<const bool*>(value);
    }
}

void LocalBoundsFilter::connect()
{
    // Tables are emptied before the visit refills them, so a repeated connect does not append
    // records twice.
    resetTables(system ? system->locations.size() : 0);
    if (system)
        system->accept(*this);
}

ExtrapolationInfo LocalBoundsFilter::checkedBoundsAt(const Location& location) const
{
    ExtrapolationInfo info = boundsAt(boundInfo, location);
    if (!info.getDifferences().empty())
        throw RuntimeException("$Local_extrapolation_is_used_with_diagonal_constraints");
    return info;
}

int64_t LocalBoundsFilter::slotOf(const Location* location, std::size_t tableSize) const
{
    // -1 for null, negative or out-of-table indices; every caller skips such locations.
    if (location == nullptr || location->index < 0 || static_cast<std::size_t>(location->index) >= tableSize)
        return -1;
    return location->index;
}

bool LocalBoundsFilter::put(storage::Successor* item)
{
    try {
        extrapolate(*item->state, item->state->zone);
    } catch (...) {
        // The state goes back to its pool before the error passes on.
        item->state->recycle();
        throw;
    }
    return sink->put(item);
}

// ---- Local maximal constants

void LocalExtrapolationFilter::visitLocation(Location& location)
{
    const int64_t slot = slotOf(&location, perLocation.size());
    if (slot < 0)
        return;
    const ExtrapolationInfo info = checkedBoundsAt(location);
    std::vector<Record>& records = perLocation[static_cast<std::size_t>(slot)];
    const int32_t reference = maxBound(info, 0);
    // The reference clock gets a record only when its constant is positive.
    if (reference != dbm::noBoundMarker && reference > 0)
        records.push_back({reference, 0});
    for (int32_t i = 1; i < clockCount; ++i) {
        const int32_t m = maxBound(info, static_cast<uint32_t>(i));
        if (m != dbm::noBoundMarker)
            records.push_back({m, i});
    }
}

void LocalExtrapolationFilter::extrapolate(SymbolicState& state, dbm::fed_t& zone)
{
    const uint32_t dim = zone.dimension();
    dbm::ScratchArray<int32_t, 256> bounds(dim);
    bounds[0] = 0;
    // Every clock but the reference starts at the marker; the std::max below keeps the largest
    // constant over all current locations, e.g. 5 and 3 for x at two processes' locations give 5.
    std::fill(bounds.get() + 1, bounds.get() + dim, dbm::noBoundMarker);
    for (uint64_t p = 0; p < state.getStaticCount(); ++p) {
        const int64_t slot = slotOf(state.getLocation(static_cast<uint32_t>(p)), perLocation.size());
        if (slot < 0)
            continue;
        for (const Record& r : perLocation[static_cast<std::size_t>(slot)])
            if (static_cast<uint32_t>(r.clock) < dim)
                bounds[static_cast<uint32_t>(r.clock)] = std::max(bounds[static_cast<uint32_t>(r.clock)], r.max);
    }
    zone.extrapolateLocalMax(bounds.get());
    // Drift is applied with the same bounds used for extrapolation.
    applyDrift(zone, bounds.get());
}

// ---- Local lower and upper constants

void LULocalExtrapolationFilter::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_EXTRAPOLATE_LU) {
        // The LU flag is consumed here and never reaches the base class; a null value keeps the
        // current flag.
        if (value != nullptr)
            lu = *static_cast<const bool*>(value);
        return;
    }
    if (key == storage::VERIFIER_SYSTEM)
        staticProcesses = value != nullptr ? static_cast<System*>(value)->staticProcessCount() : 0;
    LocalBoundsFilter::setProperty(key, value);
}

void LULocalExtrapolationFilter::connect()
{
    LocalBoundsFilter::connect();
    // With the flag set, lower and upper stay separate; otherwise upper 3 and lower 7 both become
    // 7.
    if (lu)
        return;
    const int32_t tau = SymbolicState::tauClock;
    for (std::vector<Record>& records : perLocation)
        for (Record& r : records)
            if (static_cast<int64_t>(r.clock) != tau)
                r.lower = r.upper = std::max(r.lower, r.upper);
}

void LULocalExtrapolationFilter::visitLocation(Location& location)
{
    const int64_t slot = slotOf(&location, perLocation.size());
    if (slot < 0)
        return;
    const ExtrapolationInfo info = checkedBoundsAt(location);
    auto constant = [](const ExtrapolationInfo::BoundMap& bounds, uint32_t clock) {
        auto found = bounds.find(clock);
        // A missing clock gives the marker; a constant below it is raised to the marker.
        return found != bounds.end() ? std::max(found->second, dbm::noBoundMarker) : dbm::noBoundMarker;
    };
    std::vector<Record>& records = perLocation[static_cast<std::size_t>(slot)];
    for (uint32_t i = 0; i < static_cast<uint32_t>(clockCount); ++i) {
        const int32_t upper = constant(info.getUpperBounds(), i);
        const int32_t lower = constant(info.getLowerBounds(), i);
        const int32_t m = std::max(upper, lower);
        // The reference clock counts only with a positive constant.
        if (m == dbm::noBoundMarker || (i == 0 && m <= 0))
            continue;
        records.push_back({upper, lower, i});
    }
}

void LULocalExtrapolationFilter::extrapolate(SymbolicState& state, dbm::fed_t& zone)
{
    const uint32_t dim = zone.dimension();
    dbm::ScratchArray<int32_t, 256> lower(dim);
    dbm::ScratchArray<int32_t, 256> upper(dim);
    lower[0] = upper[0] = 0;
    std::fill(lower.get() + 1, lower.get() + dim, dbm::noBoundMarker);
    std::fill(upper.get() + 1, upper.get() + dim, dbm::noBoundMarker);
    // Only the first staticProcesses processes are read, limited by the state's own count.
    const uint64_t processes = std::min(staticProcesses, state.getStaticCount());
    for (uint64_t p = 0; p < processes; ++p) {
        const int64_t slot = slotOf(state.getLocation(static_cast<uint32_t>(p)), perLocation.size());
        if (slot < 0)
            continue;
        for (const Record& r : perLocation[static_cast<std::size_t>(slot)]) {
            if (r.clock >= dim)
                continue;
            lower[r.clock] = std::max(lower[r.clock], r.lower);
            upper[r.clock] = std::max(upper[r.clock], r.upper);
        }
    }
    zone.extrapolateLocalLU(lower.get(), upper.get());
    // Drift uses the upper bounds.
    applyDrift(zone, upper.get());
}
