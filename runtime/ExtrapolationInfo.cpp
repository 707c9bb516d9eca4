/*
 * Collects, per clock, the largest constants it is compared against from below and from above,
 * plus the clock difference constraints seen. It does this as a visitor over location invariants
 * and over edge guards and updates. Bounds only grow: every addition goes through raise, which
 * reports a change, and merge reports the same for a whole other record, so callers can iterate
 * until nothing changes. The transfer constructor carries a record across a clock assignment.
 */
#include "runtime/ExtrapolationInfo.h"

#include <algorithm>
#include <ostream>

#include "runtime/ClockBoundExpr.h"
#include "runtime/ClockExpr.h"
#include "runtime/Edge.h"
#include "runtime/Location.h"
#include "zones/ZoneText.h"

namespace {

// Arithmetic on bounds wraps instead of overflowing; the compiler keeps bounds far
// inside the 32-bit range.
int32_t negated(int32_t value) { return static_cast<int32_t>(0u - static_cast<uint32_t>(value)); }

} // namespace

// Both maps start with an entry for clock 0 at bound 0.
ExtrapolationInfo::ExtrapolationInfo() : lowerBounds{{0, 0}}, upperBounds{{0, 0}} {}

ExtrapolationInfo::ExtrapolationInfo(const ExtrapolationInfo& source, const std::set<uint32_t>& assigned,
                                     const std::set<uint32_t>& sources)
    : ExtrapolationInfo() {
    // With no source clocks nothing is carried over, leaving only the clock-0 entries.
    if (sources.empty())
        return;
    // Only bounds of assigned clocks move, each to every source clock: with clock 3 assigned and
    // sources {5, 6}, a lower bound 10 on clock 3 becomes lower bound 10 on clocks 5 and 6.
    for (const auto& [clock, c] : source.lowerBounds)
        if (assigned.count(clock))
            for (uint32_t h : sources)
                addLowerBound(h, c);
    for (const auto& [clock, c] : source.upperBounds)
        if (assigned.count(clock))
            for (uint32_t h : sources)
                addUpperBound(h, c);
    // Each assigned end of a difference is replaced by every source clock, and a pair that would
    // relate a clock to itself is dropped.
    for (const dbm::DbmConstraint& d : source.differences) {
        const bool aAssigned = assigned.count(d.i) != 0;
        const bool bAssigned = assigned.count(d.j) != 0;
        if (aAssigned && !bAssigned) {
            for (uint32_t h : sources)
                if (h != d.j)
                    differences.insert({h, d.j, d.bound});
        } else if (!aAssigned && bAssigned) {
            for (uint32_t h : sources)
                if (h != d.i)
                    differences.insert({d.i, h, d.bound});
        } else if (aAssigned && bAssigned) {
            for (uint32_t h1 : sources)
                for (uint32_t h2 : sources)
                    if (h1 != h2)
                        differences.insert({h1, h2, d.bound});
        }
    }
}

// A missing entry counts as missingBound, so c must exceed it to be stored; with current 5, c 3
// returns false, while c 7 stores 7 and returns true.
bool ExtrapolationInfo::raise(BoundMap& bounds, uint32_t clock, int32_t c) {
    auto found = bounds.find(clock);
    const int32_t current = found == bounds.end() ? missingBound : found->second;
    if (c <= current)
        return false;
    if (found == bounds.end())
        bounds.emplace(clock, c);
    else
        found->second = c;
    return true;
}

bool ExtrapolationInfo::addLowerBound(uint32_t clock, int32_t c) { return raise(lowerBounds, clock, c); }

bool ExtrapolationInfo::addUpperBound(uint32_t clock, int32_t c) { return raise(upperBounds, clock, c); }

bool ExtrapolationInfo::merge(const ExtrapolationInfo& other) { return mergeExcept(other, {}); }

// Excluded clocks only keep their bounds out; all of the other's differences are still merged.
bool ExtrapolationInfo::mergeExcept(const ExtrapolationInfo& other, const std::set<uint32_t>& excluded) {
    bool changed = false;
    for (const auto& [clock, c] : other.lowerBounds)
        if (!excluded.count(clock))
            changed |= addLowerBound(clock, c);
    for (const auto& [clock, c] : other.upperBounds)
        if (!excluded.count(clock))
            changed |= addUpperBound(clock, c);
    // One ordered walk decides whether the other brings anything new.
    if (other.differences.empty() || std::includes(differences.begin(), differences.end(), other.differences.begin(),
                                                   other.differences.end(), DbmConstraintLess()))
        return changed;
    // std::includes needs both ranges ordered by DbmConstraintLess; reaching here means something
    // new, so the union is reported as a change.
    differences.insert(other.differences.begin(), other.differences.end());
    return true;
}

bool ExtrapolationInfo::equals(const ExtrapolationInfo& other) const {
    const auto same = [](const dbm::DbmConstraint& a, const dbm::DbmConstraint& b) {
        return a.i == b.i && a.j == b.j && a.bound == b.bound;
    };
    // Differences match only with equal length and the same i, j and bound at each position in
    // iteration order.
    return lowerBounds == other.lowerBounds && upperBounds == other.upperBounds &&
           std::equal(differences.begin(), differences.end(), other.differences.begin(), other.differences.end(),
                      same);
}

void ExtrapolationInfo::print(std::ostream& out) const {
    out << "Maximum lower bounds: ";
    for (const auto& [clock, c] : lowerBounds)
        out << "(" << clock << "," << c << ") ";
    out << std::endl;
    out << "Maximum upper bounds: ";
    for (const auto& [clock, c] : upperBounds)
        out << "(" << clock << "," << c << ") ";
    out << std::endl;
    out << "Difference constraints: ";
    for (const dbm::DbmConstraint& d : differences)
        dbm::printDbmConstraint(out, d) << " ";
    out << std::endl;
}

// Only the invariant is visited; a location without one adds nothing.
void ExtrapolationInfo::visitLocation(Location& location) {
    if (location.invariant)
        location.invariant->accept(*this);
}

// The clock guard and the update are visited, the integer guard is not.
void ExtrapolationInfo::visitEdge(Edge& edge) {
    if (edge.guard)
        edge.guard->accept(*this);
    if (edge.update)
        edge.update->accept(*this);
}

void ExtrapolationInfo::visitClockExpr(ClockExpr& expr) {
    for (const Constraint& constraint : expr.getConstraints()) {
        const std::set<uint32_t>& a = constraint.iClocks;
        const std::set<uint32_t>& b = constraint.jClocks;
        const int32_t lo = constraint.boundInterval.first;
        const int32_t hi = constraint.boundInterval.second;
        const bool s = constraint.strict;
        const int32_t min = std::min(lo, hi);
        const int32_t max = std::max(lo, hi);

        // x >= 3 arrives with min -3 and yields lower bound 3 on each right clock.
        if (a.empty()) {
            // x_0 - x_j bounded: a lower bound of x_j. x >= 0 says nothing; x > 0 gives 0.
            if (!(min >= 0 && !s))
                for (uint32_t o : b)
                    addLowerBound(o, negated(min));
            continue;
        }
        // With no left clocks absent but right clocks missing, each left clock gets max as its
        // upper bound.
        if (b.empty()) {
            for (uint32_t k : a)
                addUpperBound(k, max);
            continue;
        }
        // A difference constraint: one entry per clock pair and per value of the bound;
        // the loop variable is wide so that an interval ending at INT32_MAX ends.
        if (max >= 0) {
            // A nonnegative upper end makes max both bounds of each left clock.
            for (uint32_t k : a) {
                addLowerBound(k, max);
                addUpperBound(k, max);
            }
            // Interval 1 to 3 inserts three constraints per clock pair, with bounds 1, 2 and 3; an
            // interval with lo above hi inserts none.
            for (uint32_t m : a)
                for (uint32_t o : b)
                    if (m != o)
                        for (int64_t v = lo; v <= hi; ++v)
                            differences.insert({m, o, dbm::rawBound(static_cast<int32_t>(v), s)});
        }
        // A nonpositive lower end bounds each right clock by -min, except when min is 0 and the
        // constraint is not strict.
        if (min <= 0) {
            if (min < 0 || s)
                for (uint32_t o : b) {
                    addLowerBound(o, negated(min));
                    addUpperBound(o, negated(min));
                }
            // The negation x_o - x_m against -v, strict exactly when the constraint is not.
            for (uint32_t m : a)
                for (uint32_t o : b)
                    if (m != o)
                        for (int64_t v = lo; v <= hi; ++v)
                            differences.insert({o, m, dbm::rawBound(negated(static_cast<int32_t>(v)), !s)});
        }
    }
}

void ExtrapolationInfo::visitSimpleConstraint(SimpleConstraintExpr& expr) {
    const uint32_t i = expr.constraint.i;
    const uint32_t j = expr.constraint.j;
    const dbm::RawBound r = expr.constraint.bound;
    // A halved raw bound: its negation cannot overflow.
    const int32_t c = dbm::rawValue(r);
    // For x_0 - x_j, c -4 gives clock j lower bound 4; no difference is stored.
    if (i == 0) {
        if (r <= 0)
            addLowerBound(j, -c);
        return;
    }
    // For x_i - x_0, a negative c adds nothing.
    if (j == 0) {
        if (c >= 0)
            addUpperBound(i, c);
        return;
    }
    if (i == j)
        return;
    // A negative c bounds x_j by -c; otherwise x_i gets c, and when c is 0 x_j gets 0 as well.
    if (c < 0) {
        addLowerBound(j, -c);
        addUpperBound(j, -c);
    } else {
        addLowerBound(i, c);
        addUpperBound(i, c);
        if (c == 0) {
            addLowerBound(j, 0);
            addUpperBound(j, 0);
        }
    }
    // Only constraints between two distinct nonzero clocks reach this point.
    differences.insert(expr.constraint);
}

void ExtrapolationInfo::visitClockSup(ClockSupExpr& expr) {
    // emplace leaves an existing entry as it is, so only clocks without a bound are set to
    // unbounded.
    for (uint32_t k : expr.getClocks()) {
        lowerBounds.emplace(k, unbounded);
        upperBounds.emplace(k, unbounded);
    }
}
