// Extrapolations of federations: every zone in its place, a superset of itself, and
// the extrapolation that keeps zones on their side of difference constraints.

#include "FederationOracle.h"

#include "zones/DbmTransform.h"
#include "zones/Federation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using dbm::fed_t;
using dbm::RawBound;
using oracle::bound;
using oracle::federationOf;
using oracle::Matrix;
using oracle::zone;

// Marker taken from the library; randomBounds writes it into both the lower and the upper array
// for a clock that is to get no bound at all.
constexpr int32_t noBound = dbm::noBoundMarker;

// Pairs a federation-level extrapolation with the single-matrix routine it is expected to apply to
// each zone, so a test can compute every expected zone on its own; name labels failure messages,
// and the second bound array is ignored by the max and local max entries.
struct Extrapolation {
    const char* name;
    std::function<void(fed_t&, const int32_t*, const int32_t*)> onFederation;
    std::function<void(RawBound*, uint32_t, const int32_t*, const int32_t*)> onMatrix;
};

// Four variants, each checked by the same tests; the max and local max lambdas pass only the lower
// array on.
const Extrapolation extrapolations[] = {
    {"max", [](fed_t& f, const int32_t* l, const int32_t*) { f.extrapolateMax(l); },
     [](RawBound* m, uint32_t d, const int32_t* l, const int32_t*) { dbm::extrapolateMaxDbm(m, d, l); }},
    {"LU", [](fed_t& f, const int32_t* l, const int32_t* u) { f.extrapolateLU(l, u); },
     [](RawBound* m, uint32_t d, const int32_t* l, const int32_t* u) { dbm::extrapolateLUDbm(m, d, l, u); }},
    {"local max", [](fed_t& f, const int32_t* l, const int32_t*) { f.extrapolateLocalMax(l); },
     [](RawBound* m, uint32_t d, const int32_t* l, const int32_t*) { dbm::extrapolateLocalMaxDbm(m, d, l); }},
    {"local LU", [](fed_t& f, const int32_t* l, const int32_t* u) { f.extrapolateLocalLU(l, u); },
     [](RawBound* m, uint32_t d, const int32_t* l, const int32_t* u) { dbm::extrapolateLocalLUDbm(m, d, l, u); }},
};

// Bounds per clock from 0 to 3, now and then the no-bound marker; lower <= upper.
void randomBounds(oracle::ZoneSource& zones, uint32_t dim, std::vector<int32_t>& lower, std::vector<int32_t>& upper) {
    // Index 0 is the reference clock and keeps bound 0 in both arrays; only clocks 1 to dim - 1
    // are drawn.
    lower.assign(dim, 0);
    upper.assign(dim, 0);
    for (uint32_t k = 1; k < dim; ++k) {
        // About one clock in six gets the no-bound marker in both arrays, so that case is
        // exercised alongside the numeric ones.
        if (zones.pick(6) == 0) {
            lower[k] = upper[k] = noBound;
            continue;
        }
        upper[k] = static_cast<int32_t>(zones.pick(4));
        // Lower is drawn from 0 to upper, which keeps lower <= upper; for example, upper 2 gives a
        // lower of 0, 1 or 2.
        lower[k] = static_cast<int32_t>(zones.pick(static_cast<uint32_t>(upper[k]) + 1));
    }
}

// A federation owning its body, with a block of its own for every zone.
fed_t ownedFederation(uint32_t dim, const std::vector<Matrix>& zones) {
    fed_t fed(dim);
    for (const Matrix& m : zones) {
        fed_t one(dim);
        one.setMatrix(m.data());
        // Moving each single-zone federation to the back keeps the zones in vector order, which
        // the tests rely on when they compare zone k before and after.
        fed.moveZonesToBack(one);
    }
    return fed;
}

TEST(FederationExtrapolation, EveryZoneKeepsItsPlaceAndGrows) {
    for (uint32_t dim : {2u, 3u, 4u}) {
        // A fixed seed per dimension makes every run draw the same zones, with constants up to 5.
        oracle::ZoneSource zones(dim, 5, 31 * dim);
        const oracle::Grid grid(dim, 7);
        for (uint32_t trial = 0; trial < 40; ++trial) {
            // One to four zones; the zones are copied out so that every variant starts from the
            // same matrices.
            const std::vector<Matrix> before = oracle::zonesOf(zones.federation(1 + zones.pick(4)));
            std::vector<int32_t> lower, upper;
            randomBounds(zones, dim, lower, upper);
            for (const Extrapolation& e : extrapolations) {
                // A fresh federation for each variant, so that no variant sees the result of
                // another.
                fed_t subject = ownedFederation(dim, before);
                e.onFederation(subject, lower.data(), upper.data());
                // Later steps index the zones of the result, so a malformed result stops the test
                // here.
                ASSERT_TRUE(oracle::wellFormed(subject, dim)) << e.name;
                const std::vector<Matrix> after = oracle::zonesOf(subject);
                // Equal counts mean no zone was dropped, merged or split by the extrapolation.
                ASSERT_EQ(after.size(), before.size()) << e.name;
                for (std::size_t k = 0; k < before.size(); ++k) {
                    Matrix expected = before[k];
                    // The expected zone is the single-matrix routine applied to a copy of the zone
                    // that stood at the same place before.
                    e.onMatrix(expected.data(), dim, lower.data(), upper.data());
                    EXPECT_EQ(after[k], expected) << e.name << " zone " << k;
                    // Every grid point of the original zone must still lie in its extrapolated
                    // zone.
                    EXPECT_TRUE(oracle::subsetOf(grid.pointsOf(before[k]), grid.pointsOf(after[k])))
                        << e.name << " zone " << k;
                }
            }
        }
    }
}

TEST(FederationExtrapolation, SharedBodyIsLeftAlone) {
    // Zone a is x <= 12 with y > 7, and zone b is x - y <= 1 with y <= 4, both on two clocks.
    const Matrix a = zone(3, {{1, 0, 12, false}, {0, 2, -7, true}});
    const Matrix b = zone(3, {{1, 2, 1, false}, {2, 0, 4, false}});
    const fed_t witness = federationOf(3, {a, b});
    // Subject is a copy of witness, so the two hold the same body until one of them changes.
    fed_t subject = witness;
    const int32_t max[] = {0, 5, 5};
    subject.extrapolateMax(max);
    // The witness must still hold a and b, in order and unchanged.
    EXPECT_EQ(oracle::zonesOf(witness), (std::vector<Matrix>{a, b}));
    // Detaching reverses the list; each zone is extrapolated where it then stands.
    Matrix ea = a, eb = b;
    dbm::extrapolateMaxDbm(ea.data(), 3, max);
    dbm::extrapolateMaxDbm(eb.data(), 3, max);
    EXPECT_EQ(oracle::zonesOf(subject), (std::vector<Matrix>{eb, ea}));
}

TEST(FederationExtrapolation, WithoutDifferencesIsZoneWiseThenMerged) {
    oracle::ZoneSource zones(3, 4, 4242);
    for (uint32_t trial = 0; trial < 60; ++trial) {
        const std::vector<Matrix> before = oracle::zonesOf(zones.federation(1 + zones.pick(5)));
        // Entry 0 belongs to the reference clock; each of the two clocks gets a bound from 0 to 3.
        const int32_t max[] = {0, static_cast<int32_t>(zones.pick(4)), static_cast<int32_t>(zones.pick(4))};
        fed_t subject = ownedFederation(3, before);
        // An empty constraint range (begin equals end) must behave like a zone-wise max
        // extrapolation followed by merging in mode 0.
        subject.extrapolateMaxWithDifferences(nullptr, nullptr, max);
        fed_t expected = ownedFederation(3, before);
        expected.extrapolateMax(max);
        expected.reduceByMerging(0, 0);
        // Zones are compared in order, not only as point sets, so the merge must match exactly.
        EXPECT_EQ(oracle::zonesOf(subject), oracle::zonesOf(expected));
    }
}

// The result holds the federation and lies inside its plain max-bound extrapolation,
// and it reaches no side of a constraint that the federation does not reach.
TEST(FederationExtrapolation, WithDifferencesStaysOnTheSidesItHad) {
    for (uint32_t dim : {3u, 4u}) {
        oracle::ZoneSource zones(dim, 5, 77 * dim);
        const oracle::Grid grid(dim, 7);
        for (uint32_t trial = 0; trial < 50; ++trial) {
            const fed_t start = zones.federation(1 + zones.pick(4));
            std::vector<int32_t> max(dim, 0), unused;
            // Only the lower array is used as the max bounds, so some clocks may carry the
            // no-bound marker.
            randomBounds(zones, dim, max, unused);
            std::vector<dbm::DbmConstraint> constraints;
            // One to three difference constraints per trial.
            for (uint32_t n = zones.pick(3) + 1; n > 0; --n) {
                // i and j are both real clocks and differ: in dimension 3, i = 1 and a draw of 0
                // give j = 1, which is bumped to 2.
                const uint32_t i = 1 + zones.pick(dim - 1);
                uint32_t j = 1 + zones.pick(dim - 2);
                if (j >= i)
                    ++j;
                // Constants from -3 to 3, strict half of the time.
                constraints.push_back({i, j, bound(static_cast<int32_t>(zones.pick(7)) - 3, zones.pick(2) == 0)});
            }
            fed_t subject = start;
            subject.extrapolateMaxWithDifferences(constraints.data(), constraints.data() + constraints.size(),
                                                  max.data());
            ASSERT_TRUE(oracle::wellFormed(subject, dim));
            fed_t plain = start;
            plain.extrapolateMax(max.data());
            const std::vector<bool> before = grid.pointsOf(start), after = grid.pointsOf(subject);
            // Start inside result, and result inside the plain extrapolation: the constraints may
            // only keep points out, never add any beyond max.
            EXPECT_TRUE(oracle::subsetOf(before, after)) << oracle::describe(start);
            EXPECT_TRUE(oracle::subsetOf(after, grid.pointsOf(plain))) << oracle::describe(start);
            for (const dbm::DbmConstraint& c : constraints)
                for (const RawBound side : {c.bound, dbm::negateBound(c.bound)}) {
                    const bool positive = side == c.bound;
                    fed_t startSide = start, resultSide = subject;
                    // The return value of constrain is not used; emptiness is checked afterwards.
                    startSide.constrain(positive ? c.i : c.j, positive ? c.j : c.i, side);
                    resultSide.constrain(positive ? c.i : c.j, positive ? c.j : c.i, side);
                    // If the start has no point on a side, the result must have none there either;
                    // a side it does reach imposes no check.
                    if (startSide.isEmpty()) {
                        EXPECT_TRUE(resultSide.isEmpty()) << oracle::describe(start) << " became "
                                                          << oracle::describe(subject);
                    }
                }
        }
    }
}

TEST(FederationExtrapolation, WithDifferencesDoesNotCrossAConstraint) {
    // x >= 8 and y <= 3 lies where x - y > 2. Plain extrapolation with max 1 leaves
    // x > 1 and x - y > 1, which crosses x - y <= 2; with the constraint it stays.
    const Matrix z = zone(3, {{0, 1, -8, false}, {2, 0, 3, false}});
    // Both clocks get max 1.
    const int32_t max[] = {0, 1, 1};
    fed_t plain = federationOf(3, {z});
    plain.extrapolateMax(max);
    // Expected plain result: x > 1 and x - y > 1, the region that reaches both sides of x - y <=
    // 2.
    EXPECT_EQ(oracle::zonesOf(plain), (std::vector<Matrix>{zone(3, {{0, 1, -1, true}, {2, 1, -1, true}})}));

    fed_t kept = federationOf(3, {z});
    // The constraint x - y <= 2 on clocks 1 and 2.
    const dbm::DbmConstraint c{1, 2, bound(2, false)};
    kept.extrapolateMaxWithDifferences(&c, &c + 1, max);
    // With the constraint the zone keeps x - y > 2, so it stays on the side it started on.
    EXPECT_EQ(oracle::zonesOf(kept), (std::vector<Matrix>{zone(3, {{0, 1, -1, true}, {2, 1, -2, true}})}))
        << oracle::describe(kept);
}

TEST(FederationExtrapolation, WithDifferencesSplitsAStraddlingZone) {
    // x >= 8 with y <= 10 straddles x - y <= 2. Plain extrapolation with max 1 keeps
    // only x > 1; split, the side x - y <= 2 also keeps y > 1 (from y >= 6 there).
    const Matrix z = zone(3, {{0, 1, -8, false}, {2, 0, 10, false}});
    const int32_t max[] = {0, 1, 1};
    fed_t fed = federationOf(3, {z});
    const dbm::DbmConstraint c{1, 2, bound(2, false)};
    fed.extrapolateMaxWithDifferences(&c, &c + 1, max);
    // The grid reaches 12, past x >= 8 and y <= 10, so both sides of the split are sampled.
    const oracle::Grid grid(3, 12);
    const fed_t expected = federationOf(3, {zone(3, {{0, 1, -1, true}, {0, 2, -1, true}, {1, 2, 2, false}}),
                                            zone(3, {{2, 1, -2, true}})});
    // Point sets are compared rather than zone lists, so any split with these points passes.
    EXPECT_EQ(grid.pointsOf(fed), grid.pointsOf(expected)) << oracle::describe(fed);
    fed_t plain = federationOf(3, {z});
    plain.extrapolateMax(max);
    EXPECT_EQ(oracle::zonesOf(plain), (std::vector<Matrix>{zone(3, {{0, 1, -1, true}})}));
}

} // namespace
