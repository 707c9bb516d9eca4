/*
 * Tests the store of per-clock maximum lower bounds, maximum upper bounds and clock-difference
 * constraints that expressions, locations and edges fill in when they are visited. Each test
 * builds a fresh ExtrapolationInfo, feeds it through addLowerBound, addUpperBound or accept, and
 * compares the three collections with expected tables. Later tests cover merging with and without
 * excluded clocks, the constructor that moves entries from assigned clocks to their sources,
 * equality and printing. Differences hold dbm raw bounds: 2*c+1 means <= c and 2*c means < c, as
 * the print test shows.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/ClockBoundExpr.h"
#include "runtime/ClockExpr.h"
#include "runtime/Edge.h"
#include "runtime/ExtrapolationInfo.h"
#include "runtime/Location.h"
#include "ClockTestSupport.h"
#include "RecordingState.h"

namespace {

using namespace clocktest;

using Bounds = ExtrapolationInfo::BoundMap;

// Copies the differences in the order getDifferences iterates them, so the expected vectors in the
// tables must be written in that same order.
std::vector<Triple> differencesOf(const ExtrapolationInfo& info) {
    std::vector<Triple> out;
    for (const dbm::DbmConstraint& d : info.getDifferences())
        out.emplace_back(d.i, d.j, d.bound);
    return out;
}

// Wraps the raw bound in a SimpleConstraintExpr and visits it, so the difference takes the same
// path as a parsed constraint and also raises bounds. sample() shows this: raw 7 makes clock 1's
// upper bound 3.
void addDifference(ExtrapolationInfo& info, uint32_t i, uint32_t j, dbm::RawBound r) {
    ExpressionRef e(new SimpleConstraintExpr({i, j, r}));
    e->accept(info);
}

// A ClockExpr of one constraint with the given clock sets, interval and strictness.
ExpressionRef constraintOver(std::set<uint32_t> a, std::set<uint32_t> b, int32_t lo, int32_t hi, bool strict) {
    return ExpressionRef(new ClockExpr(Constraint(constant(0), constant(0), constant(lo), strict, a, b, {lo, hi}, {})));
}

TEST(ExtrapolationInfo, NewInformationHoldsOnlyTheReferenceClock) {
    ExtrapolationInfo info;
    // Clock 0 is the reference clock and starts with 0 in both maps.
    EXPECT_EQ(info.getLowerBounds(), (Bounds{{0, 0}}));
    EXPECT_EQ(info.getUpperBounds(), (Bounds{{0, 0}}));
    EXPECT_TRUE(info.getDifferences().empty());
    // Returns false because clock 0 already holds 0, so nothing rises.
    EXPECT_FALSE(info.addUpperBound(0, 0));
}

TEST(ExtrapolationInfo, BoundsOnlyRise) {
    ExtrapolationInfo info;
    // The bool result reports a rise: 5 is new, 4 is below 5 and is ignored, and 7 replaces 5.
    EXPECT_TRUE(info.addUpperBound(3, 5));
    EXPECT_FALSE(info.addUpperBound(3, 4));
    EXPECT_TRUE(info.addUpperBound(3, 7));
    EXPECT_EQ(info.getUpperBounds(), (Bounds{{0, 0}, {3, 7}}));

    // The missing-bound value itself creates nothing; the next value up does.
    EXPECT_FALSE(info.addLowerBound(4, -1073741823));
    EXPECT_EQ(info.getLowerBounds().count(4), 0u);
    EXPECT_TRUE(info.addLowerBound(4, -1073741822));
    EXPECT_EQ(info.getLowerBounds().at(4), -1073741822);
}

TEST(ExtrapolationInfo, ClockConstraintCases) {
    struct Case {
        const char* name;
        std::set<uint32_t> a;
        std::set<uint32_t> b;
        int32_t lo;
        int32_t hi;
        bool strict;
        Bounds lower;
        Bounds upper;
        std::vector<Triple> differences;
    };
    // Raw bounds trace as follows: "x1 - x2 <= 3" is stored as 7 = 2*3+1. With an interval, every
    // clock in the first set takes hi, so "c in 2..6" gives both clocks upper bound 6. Non-strict
    // "x1 >= 0" adds nothing, while strict "x1 > 0" records lower bound 0.
    const std::vector<Case> cases{
        {"x1 <= 5", {1}, {}, 5, 5, false, {{0, 0}}, {{0, 0}, {1, 5}}, {}},
        {"x1 <= c, c in 2..6", {1, 2}, {}, 2, 6, false, {{0, 0}}, {{0, 0}, {1, 6}, {2, 6}}, {}},
        {"x1 >= 3", {}, {1}, -3, -3, false, {{0, 0}, {1, 3}}, {{0, 0}}, {}},
        {"x1 >= 0", {}, {1}, 0, 0, false, {{0, 0}}, {{0, 0}}, {}},
        {"x1 > 0", {}, {1}, 0, 0, true, {{0, 0}, {1, 0}}, {{0, 0}}, {}},
        {"x1 - x2 <= 3", {1}, {2}, 3, 3, false, {{0, 0}, {1, 3}}, {{0, 0}, {1, 3}}, {{1, 2, 7}}},
        {"x1 - x2 < -2", {1}, {2}, -2, -2, true, {{0, 0}, {2, 2}}, {{0, 0}, {2, 2}}, {{2, 1, 5}}},
        {"x1 - x2 <= 0", {1}, {2}, 0, 0, false, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}, {{1, 2, 1}, {2, 1, 0}}},
        {"x1 - x2 < 0", {1}, {2}, 0, 0, true, {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}},
         {{1, 2, 0}, {2, 1, 1}}},
        {"{x1,x2} - x3 <= c, c in 1..2", {1, 2}, {3}, 1, 2, false, {{0, 0}, {1, 2}, {2, 2}}, {{0, 0}, {1, 2}, {2, 2}},
         {{1, 3, 3}, {1, 3, 5}, {2, 3, 3}, {2, 3, 5}}},
        {"x1 - x2 <= c, c in -1..1", {1}, {2}, -1, 1, false, {{0, 0}, {1, 1}, {2, 1}}, {{0, 0}, {1, 1}, {2, 1}},
         {{1, 2, -1}, {1, 2, 1}, {1, 2, 3}, {2, 1, -2}, {2, 1, 0}, {2, 1, 2}}},
        {"x1 - x1 <= 3", {1}, {1}, 3, 3, false, {{0, 0}, {1, 3}}, {{0, 0}, {1, 3}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh info per case keeps entries from earlier cases out of later ones.
        ExtrapolationInfo info;
        constraintOver(c.a, c.b, c.lo, c.hi, c.strict)->accept(info);
        EXPECT_EQ(info.getLowerBounds(), c.lower);
        EXPECT_EQ(info.getUpperBounds(), c.upper);
        EXPECT_EQ(differencesOf(info), c.differences);
    }
}

TEST(ExtrapolationInfo, SimpleConstraintCases) {
    struct Case {
        Triple constraint;
        Bounds lower;
        Bounds upper;
        std::vector<Triple> differences;
    };
    // Each triple is (i, j, raw) for xi - xj. For example {0,1,-5}: -5 = 2*(-3)+1, so 0 - x1 <=
    // -3, that is x1 >= 3, which is lower bound 3. {1,0,11} is x1 <= 5, giving upper bound 5. The
    // diagonal {2,2,7} records nothing.
    const std::vector<Case> cases{
        {{0, 1, -5}, {{0, 0}, {1, 3}}, {{0, 0}}, {}},
        {{0, 1, 0}, {{0, 0}, {1, 0}}, {{0, 0}}, {}},
        {{0, 1, 1}, {{0, 0}}, {{0, 0}}, {}},
        {{1, 0, 11}, {{0, 0}}, {{0, 0}, {1, 5}}, {}},
        {{1, 0, -1}, {{0, 0}}, {{0, 0}}, {}},
        {{2, 2, 7}, {{0, 0}}, {{0, 0}}, {}},
        {{1, 2, 7}, {{0, 0}, {1, 3}}, {{0, 0}, {1, 3}}, {{1, 2, 7}}},
        {{1, 2, -5}, {{0, 0}, {2, 3}}, {{0, 0}, {2, 3}}, {{1, 2, -5}}},
        {{1, 2, 1}, {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}}, {{1, 2, 1}}},
    };
    for (const Case& c : cases) {
        // Cases are traced only by raw bound.
        SCOPED_TRACE(std::get<2>(c.constraint));
        ExtrapolationInfo info;
        addDifference(info, std::get<0>(c.constraint), std::get<1>(c.constraint), std::get<2>(c.constraint));
        EXPECT_EQ(info.getLowerBounds(), c.lower);
        EXPECT_EQ(info.getUpperBounds(), c.upper);
        EXPECT_EQ(differencesOf(info), c.differences);
    }
}

// Clocks 5, 2 and 6 appear in the supremum and infimum queries and get lower bound 1073741823.
// Only the clocks without an earlier upper bound also get that upper bound; clock 2 keeps 7.
TEST(ExtrapolationInfo, SupremumQueryKeepsItsClocksExact) {
    ExtrapolationInfo info;
    info.addUpperBound(2, 7);
    ExpressionRef sup(new ClockSupExpr(constant(5), {5, 2}));
    ExpressionRef inf(new ClockInfExpr(constant(6), {6}));
    sup->accept(info);
    inf->accept(info);
    EXPECT_EQ(info.getLowerBounds(), (Bounds{{0, 0}, {2, 1073741823}, {5, 1073741823}, {6, 1073741823}}));
    EXPECT_EQ(info.getUpperBounds(), (Bounds{{0, 0}, {2, 7}, {5, 1073741823}, {6, 1073741823}}));
}

TEST(ExtrapolationInfo, VisitingReachesClockConstraintsInsideCompositeExpressions) {
    ExpressionRef upper = clockExpr({constantConstraint(1, 0, 5, false)});
    // {0,2,-5} is 0 - x2 <= -3, so it raises x2's lower bound to 3 even though it is wrapped in a
    // ValueClockExpr.
    ExpressionRef lower(new ValueClockExpr(ExpressionRef(new SimpleConstraintExpr({0, 2, -5}))));
    ExpressionRef floating(new DoubleClockExpr(constant(3), constant(0), ExpressionRef(new DoubleConstant(9.5)), false, false));
    auto* sum = new SumExpr();
    ExpressionRef total(sum);
    sum->addTerm(ExpressionRef(new ClockSupExpr(constant(4), {4})));
    // The expected maps contain no entry for clock 3, so the DoubleClockExpr adds nothing. The sum
    // reaches clock 4 through its ClockSupExpr term.
    ExpressionRef whole(new OrExpr(ExpressionRef(new AndExpr(upper, lower)), ExpressionRef(new AndExpr(floating, total))));

    ExtrapolationInfo info;
    whole->accept(info);
    EXPECT_EQ(info.getLowerBounds(), (Bounds{{0, 0}, {2, 3}, {4, 1073741823}}));
    EXPECT_EQ(info.getUpperBounds(), (Bounds{{0, 0}, {1, 5}, {4, 1073741823}}));
    EXPECT_TRUE(info.getDifferences().empty());
}

TEST(ExtrapolationInfo, LocationsGiveTheirInvariantAndEdgesTheirGuardAndUpdate) {
    ExtrapolationInfo info;
    Location withInvariant(0, 0, 0, "L", false, false);
    // x1 <= 4 gives upper bound 4. Location M has no invariant and adds nothing.
    withInvariant.invariant = clockExpr({constantConstraint(1, 0, 4, false)});
    Location without(1, 0, 1, "M", false, false);
    withInvariant.accept(info);
    without.accept(info);

    auto* labelled = new Edge();
    // The ObjectRef holds the reference to the edge for the rest of the test.
    base::ObjectRef<Edge> holdLabelled(labelled);
    labelled->guard = clockExpr({constantConstraint(2, 0, 3, true)});
    // {0,3,-3} has raw -3 = 2*(-2)+1, so x3 >= 2, which is lower bound 2. This shows that updates
    // are visited as well as guards.
    labelled->update = ExpressionRef(new SimpleConstraintExpr({0, 3, -3}));
    auto* bare = new Edge();
    base::ObjectRef<Edge> holdBare(bare);
    labelled->accept(info);
    bare->accept(info);

    EXPECT_EQ(info.getLowerBounds(), (Bounds{{0, 0}, {3, 2}}));
    EXPECT_EQ(info.getUpperBounds(), (Bounds{{0, 0}, {1, 4}, {2, 3}}));
}

// Lower bound 5 on clock 1 stays above the 3 derived from the difference x1 - x2 <= 3 (raw 7),
// while clock 1's upper bound becomes 3 from it.
ExtrapolationInfo sample() {
    ExtrapolationInfo info;
    info.addLowerBound(1, 5);
    info.addUpperBound(2, 3);
    addDifference(info, 1, 2, 7);
    return info;
}

TEST(ExtrapolationInfoMerge, ReportsWhetherAnythingChanged) {
    struct Case {
        const char* name;
        ExtrapolationInfo other;
        std::set<uint32_t> excluded;
        bool changed;
    };
    ExtrapolationInfo higherLower = sample();
    higherLower.addLowerBound(1, 6);
    ExtrapolationInfo newUpper;
    newUpper.addUpperBound(4, 1);
    ExtrapolationInfo knownDifference;
    addDifference(knownDifference, 1, 2, 7);
    ExtrapolationInfo newDifference;
    addDifference(newDifference, 2, 1, 7);
    ExtrapolationInfo lowerOnly;
    // 4 is below sample's lower bound 5 for clock 1, so merging it changes nothing.
    lowerOnly.addLowerBound(1, 4);

    const std::vector<Case> cases{
        {"equal", sample(), {}, false},
        {"empty", ExtrapolationInfo(), {}, false},
        {"raised lower bound", higherLower, {}, true},
        {"raised lower bound of an excluded clock", higherLower, {1}, false},
        {"new upper bound", newUpper, {}, true},
        {"known difference", knownDifference, {}, false},
        {"new difference", newDifference, {}, true},
        {"new difference between excluded clocks", newDifference, {1, 2}, true},
        {"lower constant", lowerOnly, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtrapolationInfo info = sample();
        // An empty exclusion set selects merge; any other set selects mergeExcept. The returned
        // flag must match whether the result differs from an untouched sample.
        EXPECT_EQ(c.excluded.empty() ? info.merge(c.other) : info.mergeExcept(c.other, c.excluded), c.changed);
        EXPECT_EQ(info.differs(sample()), c.changed);
    }
}

// Clock 1's lower and upper bounds are skipped. Clock 2's bound and both differences, although
// they mention clock 1, are copied. The second merge finds nothing new and returns false.
TEST(ExtrapolationInfoMerge, ExcludedClocksKeepTheirEntriesButDifferencesAllCome) {
    ExtrapolationInfo other;
    other.addLowerBound(1, 9);
    other.addUpperBound(1, 9);
    other.addUpperBound(2, 4);
    addDifference(other, 1, 3, 5);
    addDifference(other, 3, 1, -1);

    ExtrapolationInfo info;
    EXPECT_TRUE(info.mergeExcept(other, {1}));
    EXPECT_EQ(info.getLowerBounds(), (Bounds{{0, 0}}));
    EXPECT_EQ(info.getUpperBounds(), (Bounds{{0, 0}, {2, 4}}));
    EXPECT_EQ(differencesOf(info), (std::vector<Triple>{{1, 3, 5}, {3, 1, -1}}));
    EXPECT_FALSE(info.mergeExcept(other, {1}));
}

TEST(ExtrapolationInfoTransfer, MovesBoundsAndDifferencesOfAssignedClocksToTheirSources) {
    ExtrapolationInfo target;
    target.addUpperBound(2, 7);
    target.addLowerBound(2, 4);
    target.addLowerBound(3, 8);
    addDifference(target, 2, 3, 5);
    addDifference(target, 3, 2, 5);
    addDifference(target, 3, 4, 9);

    // Clock 2 is assigned from clock 1. Clock 2's bounds and the differences touching clock 2 move
    // to clock 1. Clock 3's lower bound 8 and {3,4,9} have no assigned end and are dropped.
    const ExtrapolationInfo moved(target, {2}, {1});
    EXPECT_EQ(moved.getUpperBounds(), (Bounds{{0, 0}, {1, 7}}));
    EXPECT_EQ(moved.getLowerBounds(), (Bounds{{0, 0}, {1, 4}}));
    EXPECT_EQ(differencesOf(moved), (std::vector<Triple>{{1, 3, 5}, {3, 1, 5}}));

    // Both ends assigned: every ordered pair of distinct sources; a source equal to the
    // other end gives nothing.
    const ExtrapolationInfo both(target, {2, 3}, {1, 4});
    EXPECT_EQ(differencesOf(both), (std::vector<Triple>{{1, 4, 5}, {1, 4, 9}, {4, 1, 5}}));
    // Each source takes the larger bound over the assigned clocks: max(4, 8) = 8 for both clocks 1
    // and 4.
    EXPECT_EQ(both.getLowerBounds(), (Bounds{{0, 0}, {1, 8}, {4, 8}}));

    // With no sources, every entry of the assigned clock disappears and nothing else is kept.
    EXPECT_TRUE(ExtrapolationInfo(target, {2}, {}).equals(ExtrapolationInfo()));
}

TEST(ExtrapolationInfo, EqualsComparesAllThreeCollections) {
    ExtrapolationInfo lower = sample();
    lower.addLowerBound(7, 1);
    ExtrapolationInfo upper = sample();
    upper.addUpperBound(7, 1);
    ExtrapolationInfo difference = sample();
    addDifference(difference, 2, 1, -9);
    EXPECT_TRUE(sample().equals(sample()));
    EXPECT_FALSE(sample().differs(sample()));
    // Each variant differs from sample in one collection only, and the checks run in both
    // directions.
    for (const ExtrapolationInfo* other : {&lower, &upper, &difference}) {
        EXPECT_FALSE(sample().equals(*other));
        EXPECT_FALSE(other->equals(sample()));
        EXPECT_TRUE(other->differs(sample()));
    }
}

TEST(ExtrapolationInfo, PrintsThreeLines) {
    ExtrapolationInfo info = sample();
    addDifference(info, 3, 1, -2);
    std::ostringstream out;
    info.print(out);
    // Pairs print as (clock,bound) followed by a space. Raw 7 prints as <=3 and raw -2 prints as
    // <-1.
    EXPECT_EQ(out.str(),
              "Maximum lower bounds: (0,0) (1,5) \n"
              "Maximum upper bounds: (0,0) (1,3) (2,3) \n"
              "Difference constraints: x1-x2<=3 x3-x1<-1 \n");
}

} // namespace
