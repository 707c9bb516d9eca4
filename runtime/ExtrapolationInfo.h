#pragma once
// The constants that clocks are compared with, for the abstraction of zones: per clock
// the largest constant of a lower-bound and of an upper-bound comparison, and the
// difference constraints between real clocks on which zones are split before they are
// abstracted. Filled by letting a model element or an expression accept it as a
// visitor; it only grows. An ordinary value: it holds no reference to the model.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>

#include "runtime/ExpressionVisitor.h"
#include "runtime/ModelVisitor.h"
#include "zones/RawBound.h"

// Orders difference constraints by i, then j (both unsigned), then the raw bound.
struct DbmConstraintLess {
    bool operator()(const dbm::DbmConstraint& a, const dbm::DbmConstraint& b) const {
        if (a.i != b.i)
            return a.i < b.i;
        if (a.j != b.j)
            return a.j < b.j;
        return a.bound < b.bound;
    }
};

class ExtrapolationInfo : public ModelVisitor, public ExpressionVisitor {
public:
    using BoundMap = std::map<uint32_t, int32_t>;
    using DifferenceSet = std::set<dbm::DbmConstraint, DbmConstraintLess>;

    // A clock without an entry: compared with no constant.
    static constexpr int32_t missingBound = dbm::noBoundMarker;
    // A clock whose every constant must be kept.
    static constexpr int32_t unbounded = 1073741823;

    // Only the reference clock, with 0 in both maps.
    ExtrapolationInfo();
    // What an edge whose update assigns the clocks in assigned and reads the clocks in
    // sources hands back from its target: the bounds and differences of the assigned
    // clocks, moved onto the clocks they are assigned from.
    ExtrapolationInfo(const ExtrapolationInfo& source, const std::set<uint32_t>& assigned,
                      const std::set<uint32_t>& sources);
    ExtrapolationInfo(const ExtrapolationInfo&) = default;
    ExtrapolationInfo& operator=(const ExtrapolationInfo&) = default;

    // Raise one entry to c; true when it changed.
    bool addLowerBound(uint32_t clock, int32_t c);
    bool addUpperBound(uint32_t clock, int32_t c);

    // Take the other's entries (except those of the excluded clocks) and all of its
    // difference constraints; true when this one changed.
    bool merge(const ExtrapolationInfo& other);
    bool mergeExcept(const ExtrapolationInfo& other, const std::set<uint32_t>& excluded);

    bool equals(const ExtrapolationInfo& other) const;
    bool differs(const ExtrapolationInfo& other) const { return !equals(other); }

    // Three lines for diagnostics: lower bounds, upper bounds, difference constraints.
    void print(std::ostream& out) const;

    const BoundMap& getLowerBounds() const { return lowerBounds; }
    const BoundMap& getUpperBounds() const { return upperBounds; }
    const DifferenceSet& getDifferences() const { return differences; }

    // A location gives its invariant, an edge its guard and its update.
    void visitLocation(Location& location) override;
    void visitEdge(Edge& edge) override;

    void visitClockExpr(ClockExpr& expr) override;
    void visitSimpleConstraint(SimpleConstraintExpr& expr) override;
    // A supremum or infimum query keeps its clocks exact.
    void visitClockSup(ClockSupExpr& expr) override;

private:
    static bool raise(BoundMap& bounds, uint32_t clock, int32_t c);

    BoundMap lowerBounds;
    BoundMap upperBounds;
    DifferenceSet differences;
};
