// Random federations checked against the point oracle: every operation must leave
// the set the oracle expects, keep the invariants, and leave other holders of a shared
// body untouched.

#include "FederationOracle.h"

#include "zones/Federation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

namespace {

using dbm::fed_t;
using oracle::Grid;
using oracle::Matrix;
using Set = std::vector<bool>;

// dim counts the reference clock, so it is one more than the number of clocks; trials is the loop
// count of each test.
struct Setting {
    uint32_t dim;
    int32_t maxConstant;
    uint32_t trials;
};

// Lets gtest print a setting readably when a parameterised test fails.
void PrintTo(const Setting& setting, std::ostream* out) {
    *out << "dimension " << setting.dim << ", constants up to " << setting.maxConstant;
}

// Dimensions 2 to 4 (one to three clocks). A non-empty conjunction of constraints with
// constants up to c over n clocks has a point whose values stay below n * c + 2, so the
// grid reaches that far and a set difference cannot hide beyond it.
const Setting settings[] = {{2, 4, 150}, {3, 3, 120}, {4, 1, 60}};

class FederationOracle : public ::testing::TestWithParam<Setting> {
protected:
    // Grid top is clocks times maxConstant plus 2, the reach named above: dimension 3 with
    // constants up to 3 gives 2 * 3 + 2 = 8; the seed depends on the dimension only.
    FederationOracle()
        : setting(GetParam()), grid(setting.dim, static_cast<int32_t>(setting.dim - 1) * setting.maxConstant + 2),
          zones(setting.dim, setting.maxConstant, 7919 * setting.dim) {}

    // Zero to four zones, so empty federations are among the inputs.
    fed_t randomFederation() { return zones.federation(zones.pick(5)); }

    Set points(const fed_t& fed) const { return grid.pointsOf(fed); }

    // Set operations point by point; the two vectors line up because both come from the same grid.
    static Set unite(const Set& a, const Set& b) {
        Set r(a.size());
        for (std::size_t p = 0; p < a.size(); ++p)
            r[p] = a[p] || b[p];
        return r;
    }
    static Set meet(const Set& a, const Set& b) {
        Set r(a.size());
        for (std::size_t p = 0; p < a.size(); ++p)
            r[p] = a[p] && b[p];
        return r;
    }
    static Set minus(const Set& a, const Set& b) {
        Set r(a.size());
        for (std::size_t p = 0; p < a.size(); ++p)
            r[p] = a[p] && !b[p];
        return r;
    }
    static bool anyPoint(const Set& a) {
        for (bool p : a)
            if (p)
                return true;
        return false;
    }

    // Applies the operation to a federation whose body is shared with a witness: the
    // result must be the expected set, well formed, and the witness unchanged.
    void check(const fed_t& start, const std::function<void(fed_t&)>& operation, const Set& expected,
               const char* what) {
        // Witness and subject are both copies of start; the snapshot of the witness is taken
        // before the operation runs on the subject.
        fed_t witness = start;
        const std::vector<Matrix> before = oracle::zonesOf(witness);
        fed_t subject = start;
        operation(subject);
        ASSERT_TRUE(oracle::wellFormed(subject, setting.dim)) << what;
        EXPECT_EQ(points(subject), expected) << what << ": " << oracle::describe(start) << " gave "
                                             << oracle::describe(subject);
        // A changed witness means the operation wrote into a body that another federation still
        // holds.
        EXPECT_EQ(oracle::zonesOf(witness), before) << what << " changed a shared body";
    }

    Setting setting;
    Grid grid;
    oracle::ZoneSource zones;
};

TEST_P(FederationOracle, UnionIntersectionSubtraction) {
    for (uint32_t trial = 0; trial < setting.trials; ++trial) {
        const fed_t f = randomFederation();
        const fed_t g = randomFederation();
        const Set pf = points(f), pg = points(g);
        check(f, [&](fed_t& x) { x.unionWith(g); }, unite(pf, pg), "unionWith");
        check(f, [&](fed_t& x) { x.intersectWith(g); }, meet(pf, pg), "intersectWith");
        check(f, [&](fed_t& x) { x.subtract(g); }, minus(pf, pg), "subtract");
        // Passing the federation itself as the argument must leave its set as it was.
        check(f, [](fed_t& x) { x.moveZonesPruned(x); }, pf, "moveZonesPruned from itself");
        check(f, [](fed_t& x) { x.moveZonesFrom(x); }, pf, "moveZonesFrom itself");
        check(f, [](fed_t& x) { x.absorb(x); }, pf, "absorb itself");
        {
            // The move works on other, a copy of g detached first, so g and pg stay valid for the
            // checks below.
            fed_t other = g;
            other.detach();
            check(f, [&](fed_t& x) { x.moveZonesPruned(other); }, unite(pf, pg), "moveZonesPruned");
        }
        {
            fed_t other = g;
            check(f, [&](fed_t& x) { x.absorb(other); }, unite(pf, pg), "absorb");
            // Absorbing must leave the argument with no zones.
            EXPECT_TRUE(other.isEmpty());
        }
        // g can be empty, and then it has no first zone to test with.
        if (g.size() != 0) {
            const dbm::DbmRef& zone = g.head()->zone;
            // The first zone of g is copied into a Matrix so that the grid can take it alone.
            const Set pz = grid.pointsOf(Matrix(zone.matrix(), zone.matrix() + setting.dim * setting.dim));
            check(f, [&](fed_t& x) { x.unionWithDbm(zone); }, unite(pf, pz), "unionWithDbm");
            check(f, [&](fed_t& x) { x.unionWithMatrix(zone.matrix()); }, unite(pf, pz), "unionWithMatrix");
            check(f, [&](fed_t& x) { x.subtractDbm(zone); }, minus(pf, pz), "subtractDbm");
            check(f, [&](fed_t& x) { x.subtractMatrix(zone.matrix()); }, minus(pf, pz), "subtractMatrix");
            check(f, [&](fed_t& x) { x.intersectWithDbmAndMerge(zone); }, meet(pf, pz), "intersectWithDbmAndMerge");
            check(f, [&](fed_t& x) { x.intersectWithMatrixAndMerge(zone.matrix()); }, meet(pf, pz),
                  "intersectWithMatrixAndMerge");
            if (f.size() != 0) {
                const dbm::DbmRef& first = f.head()->zone;
                const Set pa = grid.pointsOf(Matrix(first.matrix(), first.matrix() + setting.dim * setting.dim));
                // The free functions subtract one zone from another and must return a well-formed
                // federation holding exactly a minus z.
                const fed_t pieces = dbm::minusDbm(first, zone);
                ASSERT_TRUE(oracle::wellFormed(pieces, setting.dim));
                EXPECT_EQ(points(pieces), minus(pa, pz)) << "minusDbm";
                const fed_t copies = dbm::matrixMinusMatrix(first.matrix(), zone.matrix(), setting.dim);
                ASSERT_TRUE(oracle::wellFormed(copies, setting.dim));
                EXPECT_EQ(points(copies), minus(pa, pz)) << "matrixMinusMatrix";
            }
        }
    }
}

TEST_P(FederationOracle, InclusionAndRelations) {
    for (uint32_t trial = 0; trial < setting.trials; ++trial) {
        fed_t f = randomFederation();
        fed_t g = randomFederation();
        // Make inclusion likely in both directions half of the time.
        if (trial % 4 == 1)
            g.unionWith(f);
        if (trial % 4 == 2)
            f.intersectWith(g);
        const Set pf = points(f), pg = points(g);
        const bool fInG = oracle::subsetOf(pf, pg), gInF = oracle::subsetOf(pg, pf);

        EXPECT_EQ(f.isSubsetOf(g), fInG) << oracle::describe(f) << " in " << oracle::describe(g);
        EXPECT_EQ(g.isSubsetOf(f), gInF);
        // Bit 2 stands for f inside g and bit 1 for g inside f, so equal sets give 3 and unrelated
        // ones give 0.
        EXPECT_EQ(f.exactRelation(g), (fInG ? 2u : 0u) | (gInF ? 1u : 0u));

        // Zone by zone: may miss an inclusion, never claims a false one.
        const uint32_t zoneWise = f.relation(g);
        // Each bit that relation sets must be backed by a true inclusion; a bit left clear proves
        // nothing.
        EXPECT_TRUE(!(zoneWise & 2u) || fInG);
        EXPECT_TRUE(!(zoneWise & 1u) || gInF);

        EXPECT_EQ(f.intersects(g), anyPoint(meet(pf, pg)));

        if (g.size() != 0) {
            const dbm::DbmRef& zone = g.head()->zone;
            const Set pz = grid.pointsOf(Matrix(zone.matrix(), zone.matrix() + setting.dim * setting.dim));
            const bool zInF = oracle::subsetOf(pz, pf), fInZ = oracle::subsetOf(pf, pz);
            EXPECT_EQ(dbm::isSubsetOfFed(zone, f), zInF);
            EXPECT_EQ(dbm::isMatrixInside(zone.matrix(), setting.dim, f), zInF);
            // Same encoding with z in place of g: 2 when f lies inside z, 1 when z lies inside f.
            EXPECT_EQ(f.exactRelationWithDbm(zone), (fInZ ? 2u : 0u) | (zInF ? 1u : 0u));
            EXPECT_EQ(f.relationToMatrix(zone.matrix(), setting.dim), (fInZ ? 2u : 0u) | (zInF ? 1u : 0u));
            EXPECT_EQ(f.intersectsDbm(zone), anyPoint(meet(pf, pz)));
        }
        EXPECT_TRUE(oracle::wellFormed(f, setting.dim));
        EXPECT_TRUE(oracle::wellFormed(g, setting.dim));
    }
}

TEST_P(FederationOracle, ReductionKeepsTheSet) {
    for (uint32_t trial = 0; trial < setting.trials; ++trial) {
        fed_t f = randomFederation();
        // Every third trial replaces f with the nonnegative part of f minus g.
        if (trial % 3 == 0) {
            // Pieces of a subtraction: many adjacent zones, good merging material.
            fed_t g = randomFederation();
            fed_t whole(setting.dim);
            whole.setAllClocksNonNegative();
            whole.intersectWith(f);
            whole.subtract(g);
            f = whole;
        }
        const Set pf = points(f);
        // Modes 0 to 2, each started once at zone 0 and once at the middle of the list.
        for (uint32_t mode = 0; mode < 3; ++mode) {
            check(f, [&](fed_t& x) { x.reduceByMerging(0, mode); }, pf, "reduceByMerging");
            check(f, [&](fed_t& x) { x.reduceByMerging(f.size() / 2, mode); }, pf, "reduceByMerging from the middle");
        }
        // The heuristic is process-wide state: it is switched off for one check and set back to 1
        // before the other reductions run.
        dbm::setMergeHeuristic(0);
        check(f, [&](fed_t& x) { x.reduceByMerging(0, 0); }, pf, "reduceByMerging without the heuristic");
        dbm::setMergeHeuristic(1);
        check(f, [&](fed_t& x) { x.reduceByHullComplement(); }, pf, "reduceByHullComplement");
        check(f, [&](fed_t& x) { x.reduceAroundZones(); }, pf, "reduceAroundZones");
        check(f, [&](fed_t& x) { x.reduceByComponents(); }, pf, "reduceByComponents");
        check(f, [&](fed_t& x) { x.dropIncluded(); }, pf, "dropIncluded");

        fed_t reduced = f;
        reduced.removeRedundantZones();
        ASSERT_TRUE(oracle::wellFormed(reduced, setting.dim));
        EXPECT_EQ(points(reduced), pf);
        // No zone left is covered by the others.
        const std::vector<Matrix> left = oracle::zonesOf(reduced);
        // Only with two or more zones: each zone kept must hold a grid point that none of the
        // others holds.
        for (std::size_t k = 0; k < left.size() && left.size() > 1; ++k) {
            Set others(pf.size(), false);
            for (std::size_t o = 0; o < left.size(); ++o)
                if (o != k)
                    others = unite(others, grid.pointsOf(left[o]));
            EXPECT_FALSE(oracle::subsetOf(grid.pointsOf(left[k]), others))
                << "zone " << k << " of " << oracle::describe(reduced);
        }

        fed_t pruned = f;
        pruned.dropIncluded();
        const std::vector<Matrix> kept = oracle::zonesOf(pruned);
        // No kept zone may lie inside another; two zones with the same points would also fail.
        for (std::size_t a = 0; a < kept.size(); ++a)
            for (std::size_t b = 0; b < kept.size(); ++b)
                EXPECT_TRUE(a == b || !oracle::subsetOf(grid.pointsOf(kept[a]), grid.pointsOf(kept[b])));
    }
}

TEST_P(FederationOracle, ZoneWiseConstraintsAndTests) {
    for (uint32_t trial = 0; trial < setting.trials; ++trial) {
        const fed_t f = randomFederation();
        const Set pf = points(f);
        // i and j differ, and either may be the reference clock 0.
        const uint32_t i = zones.pick(setting.dim);
        uint32_t j = zones.pick(setting.dim - 1);
        if (j >= i)
            ++j;
        // Constants from -maxConstant to maxConstant.
        const int32_t value = static_cast<int32_t>(zones.pick(2 * setting.maxConstant + 1)) - setting.maxConstant;
        const bool strict = zones.pick(2) == 0;
        Matrix half = oracle::unconstrained(setting.dim);
        half[i * setting.dim + j] = oracle::bound(value, strict);
        // A single constraint can contradict the implicit x >= 0: i = 1, j = 0 and value -2 ask
        // for x <= -2, so close reports no zone.
        const bool halfExists = oracle::close(half, setting.dim);
        // A half that does not exist holds no point, so the expected meet is empty.
        const Set ph = halfExists ? grid.pointsOf(half) : Set(pf.size(), false);
        bool answer = true;
        // answer must be true exactly when some point of f satisfies the constraint.
        check(f, [&](fed_t& x) { answer = x.constrain(i, j, oracle::bound(value, strict)); }, meet(pf, ph),
              "constrain");
        EXPECT_EQ(answer, anyPoint(meet(pf, ph)));
        if (halfExists) {
            check(f, [&](fed_t& x) { x.intersectZonesWithMatrix(half.data()); }, meet(pf, ph),
                  "intersectZonesWithMatrix");
            EXPECT_EQ(f.intersectsMatrix(half.data(), setting.dim), anyPoint(meet(pf, ph)));
        }
        if (f.size() != 0) {
            // The hull is the entrywise maximum.
            std::vector<Matrix> all = oracle::zonesOf(f);
            // Taking the largest bound of each entry over all zones gives the expected hull.
            Matrix hull = all[0];
            for (const Matrix& m : all)
                for (std::size_t k = 0; k < m.size(); ++k)
                    hull[k] = std::max(hull[k], m[k]);
            check(f, [](fed_t& x) { x.makeConvexHull(); }, grid.pointsOf(hull), "makeConvexHull");
        }
    }
}

// One suite instance per setting, named dim2, dim3 and dim4 after the dimension.
INSTANTIATE_TEST_SUITE_P(Dimensions, FederationOracle, ::testing::ValuesIn(settings),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return "dim" + std::to_string(info.param.dim);
                         });

} // namespace
