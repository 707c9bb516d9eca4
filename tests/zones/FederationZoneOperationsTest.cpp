// Zone-wise operations of federations and the tests that compare single zones.

#include "FederationOracle.h"

#include "zones/Federation.h"

#include <gtest/gtest.h>

namespace {

using dbm::DbmRef;
using dbm::fed_t;
using oracle::Matrix;

// Used as the lower-bound argument for clock 1 of lowerBoundsDbm below.
constexpr int32_t noBound = -1073741823;

// lo <= x <= hi, both non-strict, with the lower bound negated at entry (0,1).
Matrix range(int32_t lo, int32_t hi) { return oracle::zone(2, {{1, 0, hi, false}, {0, 1, -lo, false}}); }
// x >= lo, or x > lo when strict, with no upper bound.
Matrix atLeast(int32_t lo, bool strict = false) { return oracle::zone(2, {{0, 1, -lo, strict}}); }
// Wraps a matrix of the given dimension in a DbmRef for the single-zone queries.
DbmRef handle(const Matrix& m, uint32_t dim) {
    DbmRef zone;
    zone.setMatrix(m.data(), dim);
    return zone;
}

TEST(FederationZoneWise, ConstrainDropsEmptiedZonesAndKeepsTheOrder) {
    // x >= 3 empties [0,1] and [2,2], keeps [3,5] and cuts [0,4] to [3,4]; the survivors keep
    // their relative order and the call returns true.
    fed_t f = oracle::federationOf(2, {range(0, 1), range(3, 5), range(0, 4), range(2, 2)});
    EXPECT_TRUE(f.constrain(0, 1, dbm::rawBound(-3, false))); // x >= 3
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(3, 5), range(3, 4)}));
    // x <= 2 empties both remaining zones, so constrain returns false and the federation is empty.
    EXPECT_FALSE(f.constrain(1, 0, dbm::rawBound(2, false))); // x <= 2
    EXPECT_TRUE(f.isEmpty());
    EXPECT_TRUE(oracle::wellFormed(f, 2));
}

TEST(FederationZoneWise, ConstrainAllWithOneTripleIsConstrain) {
    const fed_t start = oracle::federationOf(3, {oracle::zone(3, {{1, 0, 4, false}}), oracle::zone(3, {{2, 1, 1, true}})});
    fed_t viaAll = start, viaOne = start;
    // The triple is x - y <= -1.
    const dbm::DbmConstraint c{1, 2, dbm::rawBound(-1, false)};
    EXPECT_EQ(viaAll.constrainAll(&c, 1), viaOne.constrain(c.i, c.j, c.bound));
    EXPECT_EQ(oracle::zonesOf(viaAll), oracle::zonesOf(viaOne));

    const std::vector<dbm::DbmConstraint> both{{1, 0, dbm::rawBound(1, false)}, {0, 2, dbm::rawBound(-2, true)}};
    // An identity table leaves each clock where it is, so the indexed form equals the plain one.
    const uint32_t identity[] = {0, 1, 2};
    fed_t indexed = start, plain = start;
    EXPECT_TRUE(indexed.constrainAllIndexed(identity, both));
    EXPECT_TRUE(plain.constrainAll(both.data(), both.size()));
    EXPECT_EQ(oracle::zonesOf(indexed), oracle::zonesOf(plain));
    // The index table maps constraint clocks to zone clocks.
    const uint32_t swapped[] = {0, 2, 1};
    fed_t mapped = start;
    // The pointer and count overload; with swapped, the constraint's clock 1 lands on zone clock 2
    // and clock 2 on zone clock 1, as moved spells out.
    mapped.constrainAllIndexed(swapped, std::make_pair(both.data(), both.size()));
    fed_t expected = start;
    const dbm::DbmConstraint moved[] = {{2, 0, dbm::rawBound(1, false)}, {0, 1, dbm::rawBound(-2, true)}};
    expected.constrainAll(moved, 2);
    EXPECT_EQ(oracle::zonesOf(mapped), oracle::zonesOf(expected));
}

TEST(FederationZoneWise, DelayWithoutStoppedClocksIsDelay) {
    const fed_t start = oracle::federationOf(3, {oracle::zone(3, {{1, 0, 4, false}, {2, 0, 2, false}})});
    fed_t a = start, b = start;
    // A null stopped-clock set means no clock is stopped.
    a.delayWithStoppedClocks(nullptr);
    b.delay();
    EXPECT_EQ(oracle::zonesOf(a), oracle::zonesOf(b));
    a.delayBackwardsWithStoppedClocks(nullptr);
    b.delayBackwards();
    EXPECT_EQ(oracle::zonesOf(a), oracle::zonesOf(b));
}

TEST(FederationZoneWise, OperationsThatDoNothingDoNotDetach) {
    const fed_t start = oracle::federationOf(3, {oracle::zone(3, {{1, 0, 4, false}}), oracle::zone(3, {{2, 0, 1, false}})});
    fed_t f = start;
    // Copying x onto itself, shifting y by 0 and setting x := x + 0 change nothing, and f must
    // still share its body with start.
    f.copyClock(1, 1);
    f.shiftClock(2, 0);
    f.updateClock(1, 1, 0);
    EXPECT_TRUE(f.sharesBodyWith(start));
    f.shiftClock(1, 2); // x := x + 2
    // Index 1 holds the first original zone, x <= 4, now 2 <= x <= 6, so detaching leaves the
    // zones in the other order.
    EXPECT_EQ(oracle::zonesOf(f)[1], oracle::zone(3, {{1, 0, 6, false}, {0, 1, -2, false}}));
    fed_t g = start;
    g.updateClock(2, 1, 1); // y := x + 1
    const Matrix y = oracle::zone(3, {{1, 0, 4, false}, {2, 1, 1, false}, {1, 2, -1, false}});
    // Again the x <= 4 zone at index 1, now with y tied to x + 1 by both difference bounds.
    EXPECT_EQ(oracle::zonesOf(g)[1], y);
}

TEST(FederationZoneWise, DelayLessThanOne) {
    fed_t f = oracle::federationOf(2, {range(1, 3), atLeast(2)});
    // x <= 3 becomes x < 4 and its lower bound stays; x >= 2 has no upper bound and is unchanged.
    f.delayLessThanOne();
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{oracle::zone(2, {{1, 0, 4, true}, {0, 1, -1, false}}), atLeast(2)}));
}

TEST(FederationZoneWise, AddOpenForwardAppendsTheOriginalsReversed) {
    const Matrix z1 = range(1, 2), z2 = range(4, 4);
    fed_t f = oracle::federationOf(2, {z1, z2});
    // [1,2] opens to 1 < x < 3 and [4,4] to 4 < x < 5; the opened zones come first in the original
    // order, then the originals with z2 ahead of z1.
    f.addOpenForward();
    // Opening: lower bounds strict, every non-strict bound one further and strict.
    const Matrix o1 = oracle::zone(2, {{1, 0, 3, true}, {0, 1, -1, true}});
    const Matrix o2 = oracle::zone(2, {{1, 0, 5, true}, {0, 1, -4, true}});
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{o1, o2, z2, z1}));
}

TEST(FederationZoneWise, RestrictToClockAxis) {
    // x <= 5, y <= 4, x - y <= 2, restricted to the axis of x: y = 0 and x <= 2.
    fed_t f = oracle::federationOf(3, {oracle::zone(3, {{1, 0, 5, false}, {2, 0, 4, false}, {1, 2, 2, false}})});
    // With y = 0, x - y <= 2 gives x <= 2, tighter than x <= 5, and that bound is returned.
    EXPECT_EQ(f.restrictToClockAxis(1), 2);
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{oracle::zone(3, {{1, 0, 2, false}, {2, 0, 0, false}})}));

    // A zone away from the axis (y >= 1) disappears; one without an upper bound on x
    // answers the plain infinity.
    fed_t g = oracle::federationOf(3, {oracle::zone(3, {{0, 2, -1, false}}), oracle::zone(3, {{2, 0, 3, false}})});
    // The y >= 1 zone cannot reach y = 0 and is dropped, leaving the y <= 3 zone, which has no
    // bound on x.
    EXPECT_EQ(g.restrictToClockAxis(1), 1073741823);
    EXPECT_EQ(g.size(), 1u);
    fed_t h = oracle::federationOf(3, {oracle::zone(3, {{0, 2, -1, false}})});
    // When every zone is dropped the answer is 0 and the federation is empty.
    EXPECT_EQ(h.restrictToClockAxis(1), 0);
    EXPECT_TRUE(h.isEmpty());
}

TEST(FederationZoneWise, DropIncludedKeepsTheFirstOfEqualZones) {
    const Matrix a = range(0, 5);
    fed_t f = oracle::federationOf(2, {a, a, range(1, 2)});
    // handleWord identifies the zone's block, so the check shows the survivor is the first of the
    // two equal zones.
    const uintptr_t first = f.head()->zone.handleWord();
    // range(1, 2) lies inside range(0, 5) and goes too.
    f.dropIncluded();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f.head()->zone.handleWord(), first);

    // A later zone holding the current one removes it; the others keep their order.
    fed_t g = oracle::federationOf(2, {range(1, 2), range(7, 8), range(0, 3), range(7, 8)});
    // range(0, 3) holds range(1, 2), and only one copy of range(7, 8) remains.
    g.dropIncluded();
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{range(7, 8), range(0, 3)}));
}

TEST(FederationZoneWise, IntersectZonesWithDbmReplacesSharedZonesHoldingIt) {
    const Matrix m = range(2, 3);
    const DbmRef small = handle(m, 2);
    const fed_t shared = oracle::federationOf(2, {range(0, 9), range(0, 2), range(1, 8), range(5, 6)});
    fed_t keepShared = shared; // the zones' blocks are now held twice once detached
    fed_t f = shared;
    // Intersected with 2 <= x <= 3, range(5, 6) becomes empty and drops out; the result keeps two
    // zones, one of them the handle's own block.
    f.intersectZonesWithDbm(small);
    // The body was shared: the list was reversed by detaching.
    const std::vector<Matrix> zones = oracle::zonesOf(f);
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0], m); // range(1, 8) held m: replaced by the handle's block
    EXPECT_EQ(zones[1], range(2, 2));
    EXPECT_EQ(f.head()->zone.handleWord(), small.handleWord());
    // keepShared still sees all four zones, so the change was made on a detached body.
    EXPECT_EQ(oracle::zonesOf(keepShared).size(), 4u);

    // An owned zone that holds m is intersected in place and ends equal to m.
    fed_t owned(2);
    owned.setMatrix(range(0, 9).data());
    // range(0, 9) holds m, so only m remains.
    owned.intersectZonesWithMatrix(m.data());
    EXPECT_EQ(oracle::zonesOf(owned), (std::vector<Matrix>{m}));
}

TEST(FederationZoneWise, RelationIsZoneByZone) {
    const fed_t a = oracle::federationOf(2, {range(0, 1), range(1, 2)});
    const fed_t b = oracle::federationOf(2, {range(0, 2)});
    // a.relation(b) is Subset because each zone of a lies in b's one zone; exactRelation compares
    // point sets, and [0,1] with [1,2] covers [0,2].
    EXPECT_EQ(a.relation(b), dbm::Subset);
    EXPECT_EQ(b.relation(a), dbm::Superset);
    EXPECT_EQ(a.exactRelation(b), dbm::Equal);

    const fed_t c = oracle::federationOf(2, {range(0, 1), range(1, 3)});
    const fed_t d = oracle::federationOf(2, {range(0, 2), range(2, 3)});
    // Both unions are [0,3], but neither side's zones each fit in one zone of the other, so only
    // the exact test says Equal.
    EXPECT_EQ(c.relation(d), dbm::Different);
    EXPECT_EQ(d.relation(c), dbm::Different);
    EXPECT_EQ(c.exactRelation(d), dbm::Equal);

    const fed_t empty(2), otherEmpty(2);
    EXPECT_EQ(empty.relation(otherEmpty), dbm::Equal);
    EXPECT_EQ(empty.relation(a), dbm::Subset);
    EXPECT_EQ(a.relation(empty), dbm::Superset);
    // A different dimension gives Different, even against an empty federation.
    EXPECT_EQ(a.relation(fed_t(3)), dbm::Different);
    EXPECT_EQ(a.relation(a), dbm::Equal);

    const fed_t e = oracle::federationOf(2, {range(0, 1), range(5, 6), range(0, 1)});
    const fed_t g = oracle::federationOf(2, {range(0, 1), range(5, 6)});
    // A repeated zone does not change the relation.
    EXPECT_EQ(e.relation(g), dbm::Equal);
}

TEST(FederationZoneWise, RelationWithOneZone) {
    const fed_t a = oracle::federationOf(2, {range(0, 1), range(3, 4)});
    EXPECT_EQ(a.relationWithDbm(handle(range(0, 4), 2)), dbm::Subset);
    EXPECT_EQ(a.relationWithDbm(handle(range(3, 4), 2)), dbm::Superset);
    EXPECT_EQ(a.relationWithDbm(handle(range(1, 3), 2)), dbm::Different);
    // The empty zone counts as inside a, but against a different dimension the answer is
    // Different.
    EXPECT_EQ(a.relationWithDbm(DbmRef::emptyZone(2)), dbm::Superset);
    EXPECT_EQ(a.relationWithDbm(DbmRef::emptyZone(3)), dbm::Different);
    EXPECT_EQ(fed_t(2).relationWithDbm(DbmRef::emptyZone(2)), dbm::Equal);
    EXPECT_EQ(fed_t(2).relationWithDbm(handle(range(0, 4), 2)), dbm::Subset);
    EXPECT_EQ(a.relationWithMatrix(range(0, 4).data(), 3), dbm::Different);
    const fed_t one = oracle::federationOf(2, {range(1, 2)});
    EXPECT_EQ(one.relationWithMatrix(range(1, 2).data(), 2), dbm::Equal);
}

TEST(FederationZoneWise, InclusionAndIntersectionTests) {
    const fed_t a = oracle::federationOf(2, {range(0, 1), range(3, 4)});
    // a lies inside [0,4] but not [0,3], since [3,4] sticks out; a non-empty federation is not
    // inside the empty zone, while an empty one is.
    EXPECT_TRUE(a.isSubsetOfRef(handle(range(0, 4), 2)));
    EXPECT_FALSE(a.isSubsetOfRef(handle(range(0, 3), 2)));
    EXPECT_FALSE(a.isSubsetOfRef(DbmRef::emptyZone(2)));
    EXPECT_TRUE(fed_t(2).isSubsetOfRef(DbmRef::emptyZone(2)));
    EXPECT_TRUE(a.hasZoneContainingRef(handle(range(3, 3), 2)));
    // [1,3] spans the gap between a's zones and so lies in no single zone, while the empty zone is
    // held.
    EXPECT_FALSE(a.hasZoneContainingRef(handle(range(1, 3), 2)));
    EXPECT_TRUE(a.hasZoneContainingRef(DbmRef::emptyZone(2)));
    EXPECT_TRUE(a.intersectsDbm(handle(range(1, 3), 2)));
    // [2,2] falls in the gap, and the empty zone meets nothing.
    EXPECT_FALSE(a.intersectsDbm(handle(range(2, 2), 2)));
    EXPECT_FALSE(a.intersectsDbm(DbmRef::emptyZone(2)));
    EXPECT_TRUE(dbm::intersectsFed(handle(range(4, 9), 2), a));
    EXPECT_FALSE(dbm::intersectsFed(DbmRef::emptyZone(2), a));

    EXPECT_TRUE(a.intersects(a));
    const fed_t none(2);
    EXPECT_FALSE(none.intersects(none));
    EXPECT_FALSE(a.intersects(none));
    EXPECT_FALSE(none.intersects(a));

    // x = 4 lies in [3,4] and x = 2 in the gap.
    const int32_t inside[] = {0, 4}, outside[] = {0, 2};
    EXPECT_TRUE(a.containsIntPoint(inside, 2));
    EXPECT_FALSE(a.containsIntPoint(outside, 2));
    EXPECT_FALSE(a.isUnbounded());
    EXPECT_TRUE(oracle::federationOf(2, {range(0, 1), atLeast(3)}).isUnbounded());
    // A lower bound of 0 counts as no positive lower bound; [3,4] has one.
    EXPECT_TRUE(a.hasNoPositiveLowerBound());
    EXPECT_FALSE(oracle::federationOf(2, {range(3, 4)}).hasNoPositiveLowerBound());
    // [3,3] fixes x at 3; adding [3,4] makes the answer true.
    EXPECT_FALSE(oracle::federationOf(2, {range(3, 3)}).hasNoFixedClock());
    EXPECT_TRUE(oracle::federationOf(2, {range(3, 3), range(3, 4)}).hasNoFixedClock());
}

TEST(FederationZoneWise, UpperReach) {
    EXPECT_EQ(fed_t(2).upperReach(1), -1073741823);
    EXPECT_EQ(oracle::federationOf(2, {atLeast(1)}).upperReach(1), 1073741823);
    EXPECT_EQ(oracle::federationOf(2, {range(0, 3), atLeast(1), range(0, 5)}).upperReach(1), 5);
}

TEST(FederationZoneWise, LowerBoundsDbmTakesTheTightestLowerBound) {
    const int32_t two[] = {0, 2};
    DbmRef zone = oracle::federationOf(2, {atLeast(1), atLeast(3)}).lowerBoundsDbm(two);
    // The zones x >= 1 and x >= 3, with 2 given for clock 1, give the tighter x >= 3.
    EXPECT_TRUE(zone.equalsMatrix(atLeast(3).data()));

    // Compared as raw values: a strict bound beats the non-strict one of its constant.
    const int32_t none[] = {0, noBound};
    zone = oracle::federationOf(2, {atLeast(2, true), atLeast(2)}).lowerBoundsDbm(none);
    EXPECT_TRUE(zone.equalsMatrix(atLeast(2, true).data()));

    zone = fed_t(2).lowerBoundsDbm(two);
    // With no zones the result is x > 2 for the argument 2.
    EXPECT_TRUE(zone.equalsMatrix(atLeast(2, true).data()));
}

TEST(FederationZoneWise, ConstraintSideOf) {
    const fed_t a = oracle::federationOf(2, {range(2, 4)});
    const dbm::DbmConstraint below{1, 0, dbm::rawBound(1, false)}; // x <= 1: misses the zone
    const dbm::DbmConstraint through{1, 0, dbm::rawBound(3, false)};
    // x <= 1 misses 2 <= x <= 4, so the answer is the opposite side x > 1, stored at (0,1) with
    // the constant negated and the strictness flipped.
    const dbm::DbmConstraint side = dbm::constraintSideOf(a.head(), below);
    EXPECT_EQ(side.i, 0u);
    EXPECT_EQ(side.j, 1u);
    EXPECT_EQ(side.bound, dbm::rawBound(-1, true)); // x > 1
    // x <= 3 cuts through the zone, so the constraint comes back unchanged.
    const dbm::DbmConstraint same = dbm::constraintSideOf(a.head(), through);
    EXPECT_EQ(same.i, 1u);
    EXPECT_EQ(same.bound, through.bound);
    // The lowest raw bound: its negation is computed without overflow.
    const dbm::DbmConstraint lowest{1, 0, -2147483647 - 1};
    // The lowest raw value is flipped to the (0,1) side as well.
    EXPECT_EQ(dbm::constraintSideOf(a.head(), lowest).i, 0u);
}

TEST(FederationZoneWise, StrictnessOperationsDropEmptiedZones) {
    fed_t f = oracle::federationOf(2, {range(0, 0), range(1, 2)});
    // x <= 0 made strict empties [0,0], which is dropped; [1,2] keeps x >= 1 and gets x < 2.
    f.makeUpperBoundsStrict();
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{oracle::zone(2, {{1, 0, 2, true}, {0, 1, -1, false}})}));
    fed_t g = oracle::federationOf(2, {range(3, 3), range(1, 2)});
    // Likewise [3,3] empties under x > 3, and [1,2] becomes 1 < x <= 2.
    g.makeLowerBoundsStrict();
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{oracle::zone(2, {{1, 0, 2, false}, {0, 1, -1, true}})}));
    // Making every bound non-strict again gives back range(1, 2).
    g.relaxAll();
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{range(1, 2)}));
}

} // namespace
