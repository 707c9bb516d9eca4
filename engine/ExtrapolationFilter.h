#pragma once
// Extrapolation keeps the symbolic exploration finite: each state's zone is widened so
// that constraints beyond the largest constant a clock is ever compared with go. The
// global stage uses one constant per clock for the whole model, respects the model's
// difference constraints and frees the clocks inactive in the state's locations.

#include "engine/ActiveClockReductionFilter.h"
#include "zones/RawBound.h"

#include <cstdint>
#include <vector>

class Location;
class SymbolicState;
namespace dbm {
class fed_t;
}

// The extrapolation of one stage, with the drift step shared by all of them.
class Extrapolator {
public:
    virtual ~Extrapolator() = default;
    virtual void extrapolate(SymbolicState& state, dbm::fed_t& zone) = 0;

    bool drift = false;

    // The bound information and the location's own bounds merged, as the local stages
    // and the clock reduction read them at one location.
    static ExtrapolationInfo boundsAt(const ExtrapolationInfo& info, const Location& location);
    // The larger of the two kinds of constant of a clock; the no-bound marker when the
    // information has neither.
    static int32_t maxBound(const ExtrapolationInfo& info, uint32_t clock);

protected:
    // With the drift flag set, an unbounded zone also takes the points above the given
    // lower bounds.
    void applyDrift(dbm::fed_t& zone, const int32_t* bounds) const;
};

class ExtrapolationFilter : public ActiveClockReductionFilter, public Extrapolator {
public:
    // "verifier:ZINTO_DRIFT" sets the drift flag; the others are the clock reduction's.
    void setProperty(const char* key, void* value) override;
    // The active clocks, then the constants of every invariant and guard of the model
    // and of the bound information.
    void connect() override;
    // Extrapolates, frees the inactive clocks, then answers the downstream answer.
    bool put(storage::Successor* item) override;
    void extrapolate(SymbolicState& state, dbm::fed_t& zone) override;

    const std::vector<int32_t>& maxConstants() const { return maxima; }
    const std::vector<dbm::DbmConstraint>& differenceConstraints() const { return differences; }

private:
    std::vector<dbm::DbmConstraint> differences;
    std::vector<int32_t> maxima;
};

// The factory of the registry.
template <typename Registry>
pipeline::Connectable* createExtrapolationFilter(Registry&)
{
    return new ExtrapolationFilter;
}
