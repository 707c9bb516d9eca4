// Faces, pasts and futures of federations that avoid bad zones, against their defining
// sets on the point oracle and on small cases worked by hand.

#include "DelayOracle.h"
#include "FederationOracle.h"

#include "zones/Federation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using dbm::DbmRef;
using dbm::fed_t;
using dbm::RawBound;
using oracle::federationOf;
using oracle::Matrix;
using oracle::Point;
using oracle::zone;

Matrix span(int32_t lower, bool lowerStrict, int32_t upper, bool upperStrict) {
    return zone(2, {{0, 1, -lower, lowerStrict}, {1, 0, upper, upperStrict}});
}
Matrix upTo(int32_t upper, bool strict) { return zone(2, {{1, 0, upper, strict}}); }

DbmRef handleOf(const Matrix& m, uint32_t dim) {
    DbmRef ref;
    ref.setMatrix(m.data(), dim);
    return ref;
}

// The points of one clock from 0 to top in quarters that the federation holds.
std::vector<double> pointsOnLine(const fed_t& fed, int32_t top) {
    std::vector<double> points;
    oracle::forEachGridPoint(2, top, [&](const Point& p) {
        if (oracle::holds(fed, p))
            points.push_back(p[1]);
    });
    return points;
}
std::vector<double> quarters(double from, double to) {
    std::vector<double> points;
    for (double x = from; x <= to; x += 0.25)
        points.push_back(x);
    return points;
}
std::vector<double> join(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Setting {
    uint32_t dim;
    int32_t maxConstant;
    uint32_t trials;
};
// One to three clocks. Every set here is a union of zones with constants up to
// (dim - 1) * maxConstant, so a grid reaching two beyond that decides it.
const Setting settings[] = {{2, 4, 60}, {3, 2, 40}, {4, 1, 12}};

class FederationPastOracle : public ::testing::TestWithParam<Setting> {
protected:
    FederationPastOracle()
        : setting(GetParam()), top(static_cast<int32_t>(setting.dim - 1) * setting.maxConstant + 2),
          horizon(top + 1), zones(setting.dim, setting.maxConstant, 6007 * setting.dim) {}

    fed_t randomFederation(uint32_t most) { return zones.federation(zones.pick(most + 1)); }

    // Compares the federation with a defining predicate on every grid point.
    void expectSet(const fed_t& fed, const std::function<bool(const Point&)>& member, const std::string& what) {
        ASSERT_TRUE(oracle::wellFormed(fed, setting.dim)) << what;
        oracle::forEachGridPoint(setting.dim, top, [&](const Point& p) {
            ASSERT_EQ(oracle::holds(fed, p), member(p)) << what << " at x1 = " << p[1]
                                                        << (p.size() > 2 ? " x2 = " + std::to_string(p[2]) : "")
                                                        << (p.size() > 3 ? " x3 = " + std::to_string(p[3]) : "")
                                                        << " gave " << oracle::describe(fed);
        });
    }

    Setting setting;
    int32_t top;
    double horizon;
    oracle::ZoneSource zones;
};

TEST_P(FederationPastOracle, PastOfLowerFaces) {
    const uint32_t dim = setting.dim;
    for (uint32_t trial = 0; trial < setting.trials; ++trial) {
        const fed_t g = randomFederation(3);
        const fed_t past = fed_t::pastOfLowerFaces(g);
        const std::vector<Matrix> all = oracle::zonesOf(g);
        expectSet(past, [&](const Point& p) {
            for (const Matrix& z : all)
                for (uint32_t i = 1; i < dim; ++i) {
                    const RawBound lower = z[i];
                    if ((lower & 1) == 0)
                        continue; // a strict bound has no face
                    const double delta = -(lower >> 1) - p[i];
                    if (delta >= 0 && oracle::holds(z, oracle::delayed(p, delta)))
                        return true;
                }
            return false;
        }, "past of lower faces of " + oracle::describe(g));
    }
}

TEST_P(FederationPastOracle, PredecessorAvoidingAZone) {
    for (uint32_t trial = 0; trial < setting.trials; ++trial) {
        const fed_t f = randomFederation(3);
        const Matrix b = zones.next();
        const bool withInvariant = zones.pick(2) == 0;
        const Matrix invariant = zones.next();
        fed_t target = f;
        if (withInvariant && !target.isEmpty())
            target.intersectWithMatrixAndMerge(invariant.data());
        const RawBound* inv = withInvariant ? invariant.data() : nullptr;
        auto member = [&](const Point& p) {
            if (withInvariant && !oracle::holds(invariant, p))
                return false;
            return oracle::reachesAvoiding(p, [&](const Point& q) { return oracle::holds(target, q); },
                                           [&](const Point& q) { return oracle::holds(b, q); }, horizon);
        };
        const std::string what = "predecessor of " + oracle::describe(target) + " avoiding " +
                                 oracle::describe(federationOf(setting.dim, {b})) + (withInvariant ? " within" : "");

        fed_t byHandle = target;
        const fed_t witness = byHandle;
        byHandle.predecessorAvoiding(handleOf(b, setting.dim), inv);
        expectSet(byHandle, member, what + " (handle)");
        EXPECT_EQ(oracle::zonesOf(witness), oracle::zonesOf(target));

        fed_t byMatrix = target;
        byMatrix.predecessorAvoiding(b.data(), setting.dim, inv);
        expectSet(byMatrix, member, what + " (matrix)");

        fed_t byFederation = target;
        byFederation.predecessorAvoiding(federationOf(setting.dim, {b}), inv);
        expectSet(byFederation, member, what + " (one-zone federation)");
    }
}

TEST_P(FederationPastOracle, PredecessorAvoidingAFederation) {
    for (uint32_t trial = 0; trial < setting.trials; ++trial) {
        const fed_t f = randomFederation(3);
        const fed_t bad = randomFederation(3);
        const bool withInvariant = zones.pick(3) == 0;
        const Matrix invariant = zones.next();
        fed_t target = f;
        if (withInvariant && !target.isEmpty())
            target.intersectWithMatrixAndMerge(invariant.data());
        fed_t subject = target;
        subject.predecessorAvoiding(bad, withInvariant ? invariant.data() : nullptr);
        expectSet(subject, [&](const Point& p) {
            if (withInvariant && !oracle::holds(invariant, p))
                return false;
            return oracle::reachesAvoiding(p, [&](const Point& q) { return oracle::holds(target, q); },
                                           [&](const Point& q) { return oracle::holds(bad, q); }, horizon);
        }, "predecessor of " + oracle::describe(target) + " avoiding " + oracle::describe(bad));
    }
}

// The answer is whether the federation lies inside the points that reach g without
// passing through h; the grid decides that inclusion.
TEST_P(FederationPastOracle, IsSubsetOfPredecessor) {
    uint32_t yes = 0;
    for (uint32_t trial = 0; trial < 3 * setting.trials; ++trial) {
        const fed_t g = randomFederation(3);
        const fed_t h = randomFederation(2);
        // Half of the candidates are drawn inside the predecessor, so that both
        // answers occur.
        fed_t f = randomFederation(2);
        if (trial % 2 == 0) {
            fed_t predecessor = g;
            predecessor.predecessorAvoiding(h);
            f.intersectWith(predecessor);
        }
        bool inside = true;
        oracle::forEachGridPoint(setting.dim, top, [&](const Point& p) {
            if (inside && oracle::holds(f, p))
                inside = oracle::reachesAvoiding(p, [&](const Point& q) { return oracle::holds(g, q); },
                                                 [&](const Point& q) { return oracle::holds(h, q); }, horizon);
        });
        EXPECT_EQ(f.isSubsetOfPredecessor(g, h), inside)
            << oracle::describe(f) << " in the predecessor of " << oracle::describe(g) << " avoiding "
            << oracle::describe(h);
        yes += inside ? 1 : 0;
    }
    EXPECT_GT(yes, 0u);
}

// The future of a zone avoiding a bad zone holds every point reached without passing
// through the bad zone, and (its upper bounds relaxed) stays inside the zone's future.
TEST_P(FederationPastOracle, FutureAvoidingZoneHoldsTheReachedPoints) {
    for (uint32_t trial = 0; trial < setting.trials; ++trial) {
        const Matrix z = zones.next(), b = zones.next();
        const DbmRef zoneRef = handleOf(z, setting.dim), badRef = handleOf(b, setting.dim);
        if (zoneRef.isSubsetOf(badRef))
            continue;
        DbmRef future = zoneRef;
        future.delay();
        fed_t out(setting.dim);
        fed_t::futureAvoidingZone(out, zoneRef, future, badRef);
        const Matrix futureMatrix(future.matrix(), future.matrix() + z.size());
        ASSERT_TRUE(oracle::wellFormed(out, setting.dim));
        oracle::forEachGridPoint(setting.dim, top, [&](const Point& p) {
            if (oracle::reachedAvoiding(p, [&](const Point& q) { return oracle::holds(z, q); },
                                        [&](const Point& q) { return oracle::holds(b, q); }, horizon)) {
                ASSERT_TRUE(oracle::holds(out, p)) << oracle::describe(out);
            }
            if (oracle::holds(out, p)) {
                ASSERT_TRUE(oracle::holds(futureMatrix, p)) << oracle::describe(out);
            }
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, FederationPastOracle, ::testing::ValuesIn(settings),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return "dim" + std::to_string(info.param.dim);
                         });

TEST(FederationPast, PastOfLowerFacesKeepsFacesPastAStrictBound) {
    // The strict zone comes first: it has no lower face, and the face x = 1 of the
    // second zone still counts.
    const fed_t g = federationOf(2, {span(3, true, 4, false), span(1, false, 2, false)});
    EXPECT_EQ(pointsOnLine(fed_t::pastOfLowerFaces(g), 6), quarters(0, 1));
    EXPECT_TRUE(fed_t::pastOfLowerFaces(fed_t(2)).isEmpty());
    fed_t unit(1);
    unit.setAllClocksNonNegative();
    EXPECT_TRUE(fed_t::pastOfLowerFaces(unit).isEmpty());
}

TEST(FederationPast, FacesOfBoundsAtTheEdgeOfTheRange) {
    // x >= 2^30 (raw -0x7fffffff): pinning x to that bound needs the raw bound 2^31 + 1,
    // beyond 32 bits; it is computed wide and kept finite.
    Matrix far = oracle::unconstrained(2);
    far[1] = -0x7fffffff;
    const fed_t g = federationOf(2, {far});
    EXPECT_TRUE(oracle::wellFormed(fed_t::pastOfLowerFaces(g), 2));
    EXPECT_TRUE(oracle::wellFormed(fed_t::lowerBoundary(g), 2));
}

TEST(FederationPast, Boundaries) {
    const fed_t g = federationOf(2, {span(0, false, 1, false), span(1, false, 3, false)});
    EXPECT_EQ(pointsOnLine(fed_t::lowerBoundary(g), 6), std::vector<double>{0});
    EXPECT_EQ(pointsOnLine(fed_t::upperBoundary(g), 6), std::vector<double>{3});
    // Open sides have no face.
    const fed_t open = federationOf(2, {span(1, true, 2, true)});
    EXPECT_TRUE(fed_t::lowerBoundary(open).isEmpty());
    EXPECT_TRUE(fed_t::upperBoundary(open).isEmpty());
    // A single zone keeps all its faces; without upper bounds there is no upper face.
    const fed_t square = federationOf(3, {zone(3, {{1, 0, 2, false}, {0, 2, -1, false}})});
    const oracle::Grid grid(3, 4);
    EXPECT_EQ(grid.pointsOf(fed_t::upperBoundary(square)),
              grid.pointsOf(zone(3, {{1, 0, 2, false}, {0, 1, -2, false}, {0, 2, -1, false}})));
    EXPECT_EQ(grid.pointsOf(fed_t::lowerBoundary(square)),
              grid.pointsOf(federationOf(3, {zone(3, {{1, 0, 0, false}, {0, 2, -1, false}}),
                                             zone(3, {{1, 0, 2, false}, {2, 0, 1, false}, {0, 2, -1, false}})})));
    // Dimension 1: the lower boundary is the federation itself, the upper one empty.
    fed_t unit(1);
    unit.setAllClocksNonNegative();
    EXPECT_EQ(fed_t::lowerBoundary(unit).size(), 1u);
    EXPECT_TRUE(fed_t::upperBoundary(unit).isEmpty());
}

TEST(FederationPast, PastWithout) {
    // b reaches beyond F's upper bound: subtracted, then the past.
    fed_t f = federationOf(2, {span(2, false, 4, false)});
    f.pastWithout(handleOf(span(3, false, 5, false), 2));
    EXPECT_EQ(pointsOnLine(f, 8), quarters(0, 2.75));
    // F reaches beyond b in every upper bound: b is not subtracted.
    fed_t g = federationOf(2, {span(2, false, 6, false)});
    g.pastWithout(span(3, false, 5, false).data());
    EXPECT_EQ(pointsOnLine(g, 8), quarters(0, 6));
    // The federation form subtracts zone by zone and stops once nothing is left.
    fed_t h = federationOf(2, {span(2, false, 4, false)});
    h.pastWithout(federationOf(2, {span(1, false, 5, false), span(0, false, 9, false)}));
    EXPECT_TRUE(h.isEmpty());
    fed_t empty(2);
    empty.pastWithout(federationOf(2, {span(1, false, 5, false)}));
    EXPECT_TRUE(empty.isEmpty());

    EXPECT_TRUE(federationOf(2, {span(0, false, 6, false)}).exceedsUpperBounds(span(0, false, 5, false).data(), 2));
    EXPECT_FALSE(federationOf(2, {span(0, false, 5, false)}).exceedsUpperBounds(span(0, false, 5, false).data(), 2));
    EXPECT_FALSE(fed_t(2).exceedsUpperBounds(span(0, false, 5, false).data(), 2));
}

TEST(FederationPast, PredecessorAvoidingByHand) {
    // Reaching 0 <= x <= 5 without passing 2 <= x <= 3.
    fed_t f = federationOf(2, {span(0, false, 5, false)});
    f.predecessorAvoiding(handleOf(span(2, false, 3, false), 2));
    EXPECT_EQ(pointsOnLine(f, 8), join(quarters(0, 1.75), quarters(3.25, 5)));

    // No bad zone: the past, within the invariant x <= 4.
    fed_t g = federationOf(2, {span(3, false, 5, false)});
    g.predecessorAvoiding(fed_t(2), upTo(4, false).data());
    EXPECT_EQ(pointsOnLine(g, 8), quarters(0, 4));

    // Avoiding itself leaves nothing.
    fed_t h = federationOf(2, {span(3, false, 5, false), span(7, false, 8, false)});
    h.predecessorAvoiding(h);
    EXPECT_TRUE(h.isEmpty());
    EXPECT_EQ(h.dimension(), 2u);
}

TEST(FederationPast, IsSubsetOfPredecessorCoveredByTwoPasts) {
    // g's zones 0 <= x <= 1 and x >= 1 with y <= 1 have the pasts x <= 1 and
    // y <= min(1, x); x <= 2 with y <= 1 lies in their union but in neither alone.
    const fed_t g = federationOf(3, {zone(3, {{1, 0, 1, false}}), zone(3, {{0, 1, -1, false}, {2, 0, 1, false}})});
    const fed_t f = federationOf(3, {zone(3, {{1, 0, 2, false}, {2, 0, 1, false}})});
    EXPECT_TRUE(f.isSubsetOfPredecessor(g, fed_t(3)));
    // The bad point x = 0, y = 1 lies in f and blocks every delay from itself.
    const fed_t bad = federationOf(3, {zone(3, {{1, 0, 0, false}, {2, 0, 1, false}, {0, 2, -1, false}})});
    EXPECT_FALSE(f.isSubsetOfPredecessor(g, bad));
    EXPECT_TRUE(fed_t(3).isSubsetOfPredecessor(g, bad));
    EXPECT_FALSE(f.isSubsetOfPredecessor(fed_t(3), bad));
    EXPECT_FALSE(f.isSubsetOfPredecessor(g, g));
}

TEST(FederationPast, FutureAvoiding) {
    const DbmRef z = handleOf(span(0, false, 1, false), 2);
    DbmRef future = z;
    future.delay();

    // A bad zone that starts closed: the future stops before it, and relaxed it ends
    // on 3, a point the unrelaxed set does not hold.
    fed_t out(2);
    EXPECT_TRUE(fed_t::futureAvoidingZone(out, z, future, handleOf(span(3, false, 4, false), 2)));
    EXPECT_EQ(pointsOnLine(out, 8), quarters(0, 3));

    // A bad zone that starts open: the set holds its own upper boundary 3.
    EXPECT_FALSE(fed_t::futureAvoidingZone(out, z, future, handleOf(span(3, true, 4, false), 2)));
    EXPECT_EQ(pointsOnLine(out, 8), quarters(0, 3));

    // A zone inside the bad one: true, out untouched.
    fed_t untouched = federationOf(2, {span(7, false, 7, false)});
    EXPECT_TRUE(fed_t::futureAvoidingZone(untouched, z, future, handleOf(span(0, false, 2, false), 2)));
    EXPECT_EQ(pointsOnLine(untouched, 8), std::vector<double>{7});

    fed_t f = federationOf(2, {span(0, false, 1, false)});
    EXPECT_TRUE(f.futureAvoiding(federationOf(2, {span(3, false, 4, false)})));
    EXPECT_EQ(pointsOnLine(f, 8), quarters(0, 3));

    fed_t blocked = federationOf(2, {span(0, false, 1, false)});
    EXPECT_FALSE(blocked.futureAvoiding(federationOf(2, {span(3, true, 4, false)})));
    EXPECT_EQ(pointsOnLine(blocked, 8), quarters(0, 1)); // unchanged

    fed_t inside = federationOf(2, {span(1, false, 2, false)});
    EXPECT_TRUE(inside.futureAvoiding(federationOf(2, {span(0, false, 3, false)})));
    EXPECT_TRUE(inside.isEmpty());

    fed_t free = federationOf(2, {span(1, false, 2, false)});
    EXPECT_TRUE(free.futureAvoiding(fed_t(2)));
    EXPECT_EQ(pointsOnLine(free, 8), quarters(1, 8));
}

} // namespace
