/*
 * Wraps a concrete state as a PublicState, so expressions read its values, locations and clocks as
 * usual. Clock constraints are not applied to a zone: they narrow the window of delays held in
 * lower, upper and the two strict flags. apply handles one constraint v_i − v_j against a bound,
 * and constrainAll and constrainDouble then ask windowOpen whether any delay is left.
 */
#include "server/GuardCollector.h"

#include "runtime/ConcreteState.h"

#include <utility>

std::vector<int32_t>& GuardCollector::getIntValues()
{
    return state->getIntValues();
}

const std::vector<int32_t>& GuardCollector::getIntValues() const
{
    // as_const picks the state's const overload, so the const accessor never calls a non-const
    // one.
    return std::as_const(*state).getIntValues();
}

std::vector<double>& GuardCollector::getFPValues()
{
    return state->getFPValues();
}

const std::vector<double>& GuardCollector::getFPValues() const
{
    return std::as_const(*state).getFPValues();
}

std::vector<int32_t>& GuardCollector::getMetaValues()
{
    return state->getMetaValues();
}

const std::vector<int32_t>& GuardCollector::getMetaValues() const
{
    return std::as_const(*state).getMetaValues();
}

Location* GuardCollector::getLocation(uint32_t slot) const
{
    return state->getLocation(slot);
}

System* GuardCollector::getSystem() const
{
    return state->getSystem();
}

void GuardCollector::getClockValue(uint32_t clock, double& value, Mavo::source_range_t range)
{
    state->getClockValue(clock, value, range);
}

bool GuardCollector::windowOpen() const
{
    // Equal ends hold a delay only when both are non-strict: [3,3] holds 3, but (3,3] holds
    // nothing.
    return upper > lower || (upper == lower && !lowerStrict && !upperStrict);
}

bool GuardCollector::apply(uint32_t i, uint32_t j, double bound, bool strict)
{
    const ClockValuation& values = state->getValuation();
    if (i != 0) {
        // The difference is taken at delay zero. Between two clocks it stays the same while both
        // run, and an upper bound on one clock only grows more violated, so failing now means
        // failing at every delay.
        const double difference = values[i] - values[j];
        if (difference > bound || (difference == bound && strict))
            return false;
        if (j == 0) {
            // From v_i + t ≤ bound: bound 5 with v_i at 2 gives an upper end of 3. An equal limit
            // can only make the end strict.
            const double limit = bound - values[i];
            if (limit < upper) {
                upper = limit;
                upperStrict = strict;
            } else if (limit == upper) {
                upperStrict = upperStrict || strict;
            }
        }
        return true;
    }
    // A lower bound on clock j: v_j + t >= -bound.
    const double limit = -bound - values[j];
    if (limit > lower) {
        lower = limit;
        lowerStrict = strict;
    } else if (limit == lower) {
        lowerStrict = lowerStrict || strict;
    }
    return true;
}

bool GuardCollector::constrainAll(const dbm::DbmConstraint* constraints, uint64_t count)
{
    for (uint64_t n = 0; n < count; ++n) {
        const dbm::DbmConstraint& c = constraints[n];
        // The raw bound keeps its value above the lowest bit, and a set lowest bit means
        // non-strict: raw 11 gives ≤ 5.
        const double bound = static_cast<double>(c.bound >> 1);
        if (!apply(c.i, c.j, bound, (c.bound & 1) == 0))
            return false;
    }
    // An early false leaves the window narrowed by the constraints applied before the failing one.
    return windowOpen();
}

bool GuardCollector::constrainDouble(uint32_t i, uint32_t j, double bound, bool strict)
{
    if (!apply(i, j, bound, strict))
        return false;
    return windowOpen();
}
