// Reduction of federations: merging, hull complement and reduction by components.

#include "FederationOracle.h"

#include "zones/Federation.h"

#include <gtest/gtest.h>

namespace {

using dbm::fed_t;
using oracle::Matrix;

Matrix range(int32_t lo, int32_t hi) { return oracle::zone(2, {{1, 0, hi, false}, {0, 1, -lo, false}}); }
Matrix interval(int32_t lo, bool loStrict, int32_t hi, bool hiStrict) {
    return oracle::zone(2, {{1, 0, hi, hiStrict}, {0, 1, -lo, loStrict}});
}

// Restores the process-wide merge switch however a test ends.
struct MergeSwitch {
    explicit MergeSwitch(uint8_t on) { dbm::setMergeHeuristic(on); }
    ~MergeSwitch() { dbm::setMergeHeuristic(1); }
};

TEST(FederationReduction, NothingToDo) {
    fed_t one = oracle::federationOf(2, {range(0, 1)});
    const fed_t witness = one;
    one.reduceByMerging(0, 0);
    EXPECT_TRUE(one.sharesBodyWith(witness)); // nothing changed, nothing copied either way
    fed_t two = oracle::federationOf(2, {range(0, 1), interval(1, true, 2, false)});
    two.reduceByMerging(2, 0); // start at the end
    two.reduceByMerging(7, 0); // beyond it
    EXPECT_EQ(two.size(), 2u);
}

TEST(FederationReduction, EqualAndIncludedZones) {
    fed_t f = oracle::federationOf(2, {range(0, 1), range(0, 1)});
    const uintptr_t older = f.head()->zone.handleWord();
    f.reduceByMerging(0, 0);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f.head()->zone.handleWord(), older); // the newer of two equal zones goes

    fed_t g = oracle::federationOf(2, {range(1, 2), range(7, 8), range(0, 3)});
    const uintptr_t newer = g.head()->next->next->zone.handleWord();
    g.reduceByMerging(0, 0);
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{range(7, 8), range(0, 3)}));
    EXPECT_EQ(g.head()->next->zone.handleWord(), newer);
}

TEST(FederationReduction, AdjacentZonesMergeAtTheNewerPosition) {
    fed_t f = oracle::federationOf(2, {range(0, 1), range(5, 6), interval(1, true, 2, false)});
    f.reduceByMerging(0, 0);
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(5, 6), range(0, 2)}));

    // Both bounds strict at the same constant: a gap, no merge.
    fed_t g = oracle::federationOf(2, {interval(0, false, 1, true), interval(1, true, 2, false)});
    g.reduceByMerging(0, 0);
    EXPECT_EQ(g.size(), 2u);
}

TEST(FederationReduction, OldZonesAreNotComparedAmongThemselves) {
    fed_t f = oracle::federationOf(2, {range(0, 1), range(0, 1), range(7, 8)});
    f.reduceByMerging(2, 0);
    EXPECT_EQ(f.size(), 3u);
    f.reduceByMerging(1, 0);
    EXPECT_EQ(f.size(), 2u);
}

TEST(FederationReduction, DimensionOneKeepsTheFirstZone) {
    const Matrix unit{dbm::rawLessEqualZero};
    fed_t f = oracle::federationOf(1, {unit, unit, unit});
    const uintptr_t first = f.head()->zone.handleWord();
    f.reduceByMerging(0, 0);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f.head()->zone.handleWord(), first);
}

// x, y in [0, 2] and z in [0, 1], cut along x = y: only the row of z has equal bounds
// in both halves, so the shared-rows count is 1 in dimension 4.
const Matrix lowerHalf = oracle::zone(4, {{1, 0, 2, false}, {2, 0, 2, false}, {3, 0, 1, false}, {1, 2, 0, false}});
const Matrix upperHalf = oracle::zone(4, {{1, 0, 2, false}, {2, 0, 2, false}, {3, 0, 1, false}, {2, 1, 0, true}});
const Matrix box = oracle::zone(4, {{1, 0, 2, false}, {2, 0, 2, false}, {3, 0, 1, false}});

TEST(FederationReduction, ModeZeroNeedsManySharedRowsWhileTheSwitchIsOn) {
    fed_t f = oracle::federationOf(4, {lowerHalf, upperHalf});
    f.reduceByMerging(0, 0);
    EXPECT_EQ(f.size(), 2u);

    fed_t g = oracle::federationOf(4, {lowerHalf, upperHalf});
    g.reduceByMerging(0, 1);
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{box}));

    MergeSwitch off(0);
    fed_t h = oracle::federationOf(4, {lowerHalf, upperHalf});
    h.reduceByMerging(0, 0);
    EXPECT_EQ(oracle::zonesOf(h), (std::vector<Matrix>{box}));
}

TEST(FederationReduction, ModesAboveZeroUseTheOtherZones) {
    // Two unit squares that touch at a corner; their hull adds two triangles, which
    // d1 and d2 cover.
    const Matrix c = oracle::zone(3, {{1, 0, 1, false}, {2, 0, 1, false}});
    const Matrix b = oracle::zone(3, {{1, 0, 2, false}, {0, 1, -1, false}, {2, 0, 2, false}, {0, 2, -1, false}});
    const Matrix d1 = oracle::zone(3, {{0, 1, -1, false}, {1, 0, 2, false}, {2, 0, 1, false}, {1, 2, 1, false}});
    const Matrix d2 = oracle::zone(3, {{0, 2, -1, false}, {2, 0, 2, false}, {1, 0, 1, false}, {2, 1, 1, false}});
    const Matrix hull = oracle::zone(3, {{1, 0, 2, false}, {2, 0, 2, false}, {1, 2, 1, false}, {2, 1, 1, false}});
    for (uint32_t mode : {1u, 2u}) {
        fed_t f = oracle::federationOf(3, {b, d1, d2, c});
        f.reduceByMerging(3, mode);
        EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{hull})) << "mode " << mode;
    }
    // Mode 0 looks at the pair alone: c takes d1 instead, and the rest stays.
    fed_t g = oracle::federationOf(3, {b, d1, d2, c});
    g.reduceByMerging(3, 0);
    const Matrix cd1 = oracle::zone(3, {{1, 0, 2, false}, {2, 0, 1, false}, {1, 2, 1, false}});
    EXPECT_EQ(oracle::zonesOf(g), (std::vector<Matrix>{b, d2, cd1}));
}

TEST(FederationReduction, HullComplementOfAConvexFederation) {
    fed_t f = oracle::federationOf(2, {range(0, 1), range(2, 3), range(1, 2)});
    f.reduceByHullComplement();
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(0, 3)}));

    // Not convex: the hull's complement is kept out.
    fed_t g = oracle::federationOf(2, {range(0, 1), range(3, 4), range(6, 7)});
    g.reduceByHullComplement();
    EXPECT_EQ(g.size(), 3u);
}

TEST(FederationReduction, AroundZonesAndByComponents) {
    const auto make = [] {
        return oracle::federationOf(2, {range(0, 1), range(10, 11), interval(1, true, 2, false),
                                        interval(11, true, 12, false)});
    };
    fed_t f = make(), g = make();
    f.reduceByComponents();
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{range(0, 2), range(10, 12)}));

    g.reduceAroundZones();
    EXPECT_EQ(g.size(), 2u);
    EXPECT_TRUE(g.exactRelation(f) == dbm::Equal);

    fed_t two = oracle::federationOf(4, {lowerHalf, upperHalf});
    two.reduceByComponents();
    EXPECT_EQ(oracle::zonesOf(two), (std::vector<Matrix>{box}));
}

// Two finite bounds near the 32-bit limit add up beyond it: the separation test must
// not wrap into a gap that is not there.
TEST(FederationReduction, SumsOfLargeBoundsDoNotWrap) {
    const int32_t huge = 0x3ffffffe;
    const Matrix c = oracle::zone(3, {{1, 2, huge, false}}); // x - y <= huge
    const Matrix b = oracle::zone(3, {{2, 1, huge, false}}); // y - x <= huge
    fed_t f = oracle::federationOf(3, {b, c});
    f.reduceByMerging(0, 0);
    EXPECT_EQ(oracle::zonesOf(f), (std::vector<Matrix>{oracle::unconstrained(3)}));
}

// A zone that lies inside the hull gathered around h, but not inside h and the zones
// gathered so far, must stay part of the federation: it joins the group instead of
// being dropped.
TEST(FederationReduction, AroundZonesKeepsZonesInsideTheGrownHull) {
    const Matrix h = oracle::zone(3, {{1, 0, 1, false}, {2, 0, 1, false}});
    const Matrix u1 = oracle::zone(3, {{1, 0, 1, false}, {2, 0, 3, false}, {1, 2, -1, false}}); // y >= x + 1
    const Matrix u2 = oracle::zone(3, {{1, 0, 1, false}, {0, 1, -1, false}, {2, 0, 2, false}, {0, 2, -1, false}});
    const fed_t original = oracle::federationOf(3, {h, u1, u2});
    fed_t f = oracle::federationOf(3, {h, u1, u2});
    f.reduceAroundZones();
    EXPECT_TRUE(oracle::wellFormed(f, 3));
    EXPECT_EQ(f.exactRelation(original), dbm::Equal) << oracle::describe(f);
    EXPECT_LE(f.size(), 3u);
}

} // namespace
