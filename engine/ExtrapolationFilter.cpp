/*
 * Implements the global extrapolation stage. connect builds a per-clock table of largest constants
 * and a list of difference constraints from the bound information and the system. put then
 * extrapolates each successor's zone with them, applies the drift step when set, and lets the
 * active-clock reduction base handle and forward the item.
 */
#include "engine/ExtrapolationFilter.h"

#include "runtime/Location.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"
#include "zones/Federation.h"

#include <algorithm>

ExtrapolationInfo Extrapolator::boundsAt(const ExtrapolationInfo& info, const Location& location)
{
    // A fresh object, so neither argument changes; the location's bounds are merged after the
    // shared ones.
    ExtrapolationInfo merged;
    merged.merge(info);
    merged.merge(location.localBounds);
    return merged;
}

int32_t Extrapolator::maxBound(const ExtrapolationInfo& info, uint32_t clock)
{
    // Starting from the marker means a clock with no constants keeps the marker, and no constant
    // below it can win.
    int32_t best = dbm::noBoundMarker;
    if (auto lower = info.getLowerBounds().find(clock); lower != info.getLowerBounds().end())
        best = std::max(best, lower->second);
    if (auto upper = info.getUpperBounds().find(clock); upper != info.getUpperBounds().end())
        best = std::max(best, upper->second);
    return best;
}

void Extrapolator::applyDrift(dbm::fed_t& zone, const int32_t* bounds) const
{
    if (drift && zone.isUnbounded())
        zone.unionWithDbm(zone.lowerBoundsDbm(bounds));
}

void ExtrapolationFilter::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_ZINTO_DRIFT) {
        // A null value clears the flag, and this key is not passed to the base.
        drift = value != nullptr && *static_cast<const bool*>(value);
        return;
    }
    ActiveClockReductionFilter::setProperty(key, value);
}

void ExtrapolationFilter::connect()
{
    ActiveClockReductionFilter::connect();
    // Cleared first so that a repeated connect rebuilds the tables instead of adding to them.
    differences.clear();
    maxima.clear();
    // A copy, so what the system adds never reaches boundInfo itself.
    ExtrapolationInfo info(boundInfo);
    if (system)
        system->accept(info);
    maxima.resize(static_cast<std::size_t>(clockCount), dbm::noBoundMarker);
    for (int32_t i = 0; i < clockCount; ++i)
        maxima[static_cast<std::size_t>(i)] = std::max(maxBound(info, static_cast<uint32_t>(i)), dbm::noBoundMarker);
    differences.assign(info.getDifferences().begin(), info.getDifferences().end());
}

void ExtrapolationFilter::extrapolate(SymbolicState&, dbm::fed_t& zone)
{
    // A zone wider than the clocks known at connect (never in a run) treats the extra
    // clocks as bounded by nothing rather than reading past the table.
    if (zone.dimension() > maxima.size())
        maxima.resize(zone.dimension(), dbm::noBoundMarker);
    zone.extrapolateMaxWithDifferences(differences.data(), differences.data() + differences.size(), maxima.data());
    // Uses the same per-clock table as the extrapolation just done.
    applyDrift(zone, maxima.data());
}

bool ExtrapolationFilter::put(storage::Successor* item)
{
    try {
        extrapolate(*item->state, item->state->zone);
    } catch (...) {
        item->state->recycle();
        throw;
    }
    return ActiveClockReductionFilter::put(item);
}
