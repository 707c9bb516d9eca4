// A federation along the time line of a point: containment, entry, stay and exit,
// backward delays, and the largest raw bounds.

#include "DelayOracle.h"
#include "FederationOracle.h"

#include "base/NumericSteps.h"
#include "zones/Federation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

using dbm::fed_t;
using oracle::bound;
using oracle::federationOf;
using oracle::Matrix;
using oracle::zone;
using Bound = std::pair<double, bool>;

// The value the delay queries are expected to give for a delay that is never reached.
constexpr double inf = std::numeric_limits<double>::infinity();

// Zones of one clock x: lower <= x <= upper, with the strictness of each side.
Matrix span(int32_t lower, bool lowerStrict, int32_t upper, bool upperStrict) {
    // Entry (0,1) holds the negated lower bound and (1,0) the upper one, so span(3, true, 5,
    // false) is 3 < x <= 5.
    return zone(2, {{0, 1, -lower, lowerStrict}, {1, 0, upper, upperStrict}});
}
// Only a lower bound on x, leaving it unbounded above.
Matrix from(int32_t lower, bool strict) { return zone(2, {{0, 1, -lower, strict}}); }

TEST(FederationTiming, ContainsPointWithinTheTolerance) {
    const fed_t closed = federationOf(2, {span(0, false, 2, false)});
    // A point 5e-15 above a closed bound at 2 is still inside, while one 1e-9 above it is not.
    const double justAbove[] = {0, 2 + 5e-15};
    EXPECT_TRUE(closed.containsPoint(justAbove, 2));
    const double clearlyAbove[] = {0, 2 + 1e-9};
    EXPECT_FALSE(closed.containsPoint(clearlyAbove, 2));

    const fed_t open = federationOf(2, {span(5, false, 6, false), span(0, false, 2, true)});
    const double justBelow[] = {0, 2 - 5e-15};
    // By the same tolerance 2 - 5e-15 counts as lying on the strict bound x < 2 and is outside,
    // and the first zone, 5 <= x <= 6, does not hold it either.
    EXPECT_FALSE(open.containsPoint(justBelow, 2));
    const double below[] = {0, 2 - 1e-9};
    EXPECT_TRUE(open.containsPoint(below, 2)); // found in the second zone
    EXPECT_FALSE(fed_t(2).containsPoint(below, 2));
}

TEST(FederationTiming, MinDelayToEnterTakesTheEarliestZone) {
    const double x1[] = {0, 1};
    double delay = -1, at = -1;
    bool strict = false;
    // From x = 1 the first zone is entered after 3 and the second after 2, strictly; the second
    // wins, so the delay is 2 nudged up while the reported bound stays exactly 2.
    const fed_t two = federationOf(2, {from(4, false), from(3, true)});
    EXPECT_TRUE(two.minDelayToEnter(x1, 2, delay, &at, &strict));
    EXPECT_EQ(delay, base::nudgeUp(2, 2e-6));
    EXPECT_EQ(at, 2);
    EXPECT_TRUE(strict);

    // Equal delays keep the first zone's bound.
    const fed_t equal = federationOf(2, {span(3, false, 4, false), span(3, false, 9, false)});
    EXPECT_TRUE(equal.minDelayToEnter(x1, 2, delay, &at, &strict));
    EXPECT_EQ(delay, 2);
    EXPECT_FALSE(strict);

    // A bound is written only when both outputs are given.
    at = -1;
    EXPECT_TRUE(equal.minDelayToEnter(x1, 2, delay, &at, nullptr));
    EXPECT_EQ(at, -1);

    // Beyond every zone, and the empty federation: false, infinity, strict.
    const double x9[] = {0, 9};
    EXPECT_FALSE(federationOf(2, {span(0, false, 2, false)}).minDelayToEnter(x9, 2, delay, &at, &strict));
    EXPECT_EQ(delay, inf);
    EXPECT_FALSE(fed_t(2).minDelayToEnter(x1, 2, delay, &at, &strict));
    EXPECT_EQ(delay, inf);
    EXPECT_EQ(at, inf);
    EXPECT_TRUE(strict);

    // No clocks: entered at once unless empty.
    const double none[] = {0};
    // fed_t(1) starts empty; after setAllClocksNonNegative it holds the clockless point, so that
    // point enters with delay 0.
    fed_t unit(1);
    EXPECT_FALSE(unit.minDelayToEnter(none, 1, delay, &at, &strict));
    unit.setAllClocksNonNegative();
    EXPECT_TRUE(unit.minDelayToEnter(none, 1, delay, &at, &strict));
    EXPECT_EQ(delay, 0);
    EXPECT_EQ(at, 0);
    EXPECT_FALSE(strict);
}

// One table row: the zones in list order, the point with its reference entry 0 first, the expected
// result, the entry delay, the stay, and the entry and exit bounds as (value, strict) pairs.
struct IntervalCase {
    const char* name;
    uint32_t dim;
    std::vector<Matrix> zones;
    std::vector<double> point;
    bool answer;
    // The stay is measured from the point, not from entry: for 3 <= x <= 5 from x = 1 the entry is
    // 2 and the stay 4, the delay to x = 5.
    double entry, stay;
    Bound entryBound, exitBound;
};

TEST(FederationTiming, DelayIntervalTable) {
    // The latest delay under x < 3 from x = 0, taken with the same step that the strict entry
    // bounds use.
    const double below3 = base::nudgeDown(3, 2e-6);
    // Adjoining closed zones carry the stay across x = 2 to 5 in either list order; a second zone
    // open at the joint stops it at 2 even though [0,2] and (2,5] leave no gap; with x <= 4 and y
    // <= 3 from (1,1), y reaches its bound after 2 and ends the stay.
    const IntervalCase cases[] = {
        {"empty federation", 2, {}, {0, 0}, false, inf, 0, {inf, true}, {0, false}},
        {"no clocks", 1, {Matrix{1}}, {0}, true, 0, inf, {0, false}, {inf, true}},
        {"no upper bound", 2, {from(1, false)}, {0, 2}, true, 0, inf, {0, false}, {inf, true}},
        {"adjoining closed zones", 2, {span(0, false, 2, false), span(2, false, 5, false)}, {0, 0}, true, 0, 5,
         {0, false}, {5, false}},
        {"adjoining, listed the other way", 2, {span(2, false, 5, false), span(0, false, 2, false)}, {0, 0}, true, 0,
         5, {0, false}, {5, false}},
        {"second zone open at the joint", 2, {span(0, false, 2, false), span(2, true, 5, false)}, {0, 0}, true, 0, 2,
         {0, false}, {2, false}},
        {"strict upper bound", 2, {span(0, false, 3, true)}, {0, 0}, true, 0, below3, {0, false}, {3, true}},
        {"entered later", 2, {span(3, false, 5, false)}, {0, 1}, true, 2, 4, {2, false}, {4, false}},
        {"entered past a strict bound", 2, {span(3, true, 5, false)}, {0, 1}, true, base::nudgeUp(2, 2e-6), 4,
         {2, true}, {4, false}},
        {"never entered", 2, {span(0, false, 2, false)}, {0, 3}, false, inf, 0, {inf, true}, {0, false}},
        {"the tighter of two clocks", 3, {zone(3, {{1, 0, 4, false}, {2, 0, 3, false}})}, {0, 1, 1}, true, 0, 2,
         {0, false}, {2, false}},
    };
    // Each zone is loaded into its own federation and moved to the back, so the list keeps the
    // table order that the order-sensitive rows rely on.
    for (const IntervalCase& c : cases) {
        fed_t fed(c.dim);
        for (const Matrix& m : c.zones) {
            fed_t one(c.dim);
            one.setMatrix(m.data());
            fed.moveZonesToBack(one);
        }
        // Outputs start at -1 so a value the call fails to write shows up as a mismatch.
        double entry = -1, stay = -1;
        Bound entryBound{-1, false}, exitBound{-1, false};
        EXPECT_EQ(fed.delayInterval(c.point.data(), c.dim, entry, stay, &entryBound, &exitBound), c.answer) << c.name;
        EXPECT_EQ(entry, c.entry) << c.name;
        EXPECT_EQ(stay, c.stay) << c.name;
        EXPECT_EQ(entryBound, c.entryBound) << c.name;
        EXPECT_EQ(exitBound, c.exitBound) << c.name;
    }
}

TEST(FederationTiming, DelayIntervalExitPairFollowsOnlyWithBothPairs) {
    // Zones [0,2] and [2,5]; from x = 0 the stay runs to 5 across the closed joint.
    const fed_t fed = federationOf(2, {span(0, false, 2, false), span(2, false, 5, false)});
    const double x0[] = {0, 0};
    double entry = -1, stay = -1;
    Bound exitBound{-1, false};
    EXPECT_TRUE(fed.delayInterval(x0, 2, entry, stay, nullptr, &exitBound));
    EXPECT_EQ(stay, 5);
    EXPECT_EQ(exitBound, Bound(0, false)); // the entry delay, never updated

    // Without any pair only the delays are written.
    EXPECT_TRUE(fed.delayInterval(x0, 2, entry, stay));
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(stay, 5);

    // A strict entry gives the first exit pair just above the entry bound.
    const fed_t open = federationOf(2, {span(1, true, 3, false)});
    // It is read only after the call at which it is passed and written.
    Bound entryBound;
    exitBound = {-1, false};
    // With 1 < x <= 3 and no entry pair, the exit pair ends as the entry delay, 1 nudged up,
    // non-strict; with both pairs it moves on to (3, false).
    EXPECT_TRUE(open.delayInterval(x0, 2, entry, stay, nullptr, &exitBound));
    EXPECT_EQ(exitBound, Bound(entry, false));
    EXPECT_TRUE(open.delayInterval(x0, 2, entry, stay, &entryBound, &exitBound));
    EXPECT_EQ(entryBound, Bound(1, true));
    EXPECT_EQ(exitBound, Bound(3, false));
}

TEST(FederationTiming, DelayIntervalWithStoppedClocks) {
    // Clocks x (1) and y (2); y is stopped.
    const uint32_t yStopped[] = {1u << 2};
    double entry = -1, stay = -1;
    Bound entryBound, exitBound;

    // The upper bound of a stopped clock is never reached.
    const fed_t bounds = federationOf(3, {zone(3, {{1, 0, 5, false}, {2, 0, 2, false}})});
    // x = 0 and y = 1, so with both running y hits its bound 2 after 1, while x hits 5 only after
    // 5.
    const double start[] = {0, 0, 1};
    EXPECT_TRUE(bounds.delayInterval(start, 3, entry, stay, &entryBound, &exitBound, yStopped));
    EXPECT_EQ(stay, 5);
    EXPECT_EQ(exitBound, Bound(5, false));
    EXPECT_TRUE(bounds.delayInterval(start, 3, entry, stay, &entryBound, &exitBound));
    EXPECT_EQ(stay, 1); // both clocks running: y reaches 2 first

    // With y stopped, x - y grows and its bound ends the stay.
    const fed_t difference = federationOf(3, {zone(3, {{1, 0, 5, false}, {1, 2, 3, true}, {2, 0, 2, false}})});
    // y stays at 1, so x - y < 3 turns into x < 4, reached just before a delay of 4.
    EXPECT_TRUE(difference.delayInterval(start, 3, entry, stay, &entryBound, &exitBound, yStopped));
    EXPECT_EQ(stay, base::nudgeDown(4, 2e-6));
    EXPECT_EQ(exitBound, Bound(4, true));
    // The point at the end of the stay, with y still 1, must still be inside.
    const double end[] = {0, stay, 1};
    EXPECT_TRUE(difference.containsPoint(end, 3));
}

TEST(FederationTiming, MaxDelayBackwards) {
    // Not const, since maxDelayBackwards takes a writable point.
    double point[] = {0, 2.5};
    double delay = -1;
    // The empty federation answers false and a delay of 0.
    EXPECT_FALSE(fed_t(2).maxDelayBackwards(point, 2, delay, 10));
    EXPECT_EQ(delay, 0);

    const fed_t fed = federationOf(2, {span(2, false, 3, false), span(1, false, 3, false)});
    // From x = 2.5 the union [1,3] reaches back to 1, a delay of 1.5; the last argument caps the
    // delay, at 1 here, and a cap of 0 answers false.
    EXPECT_TRUE(fed.maxDelayBackwards(point, 2, delay, 10));
    EXPECT_EQ(delay, 1.5);
    EXPECT_EQ(point[0], 0); // the scratch point is restored
    EXPECT_TRUE(fed.maxDelayBackwards(point, 2, delay, 1));
    EXPECT_EQ(delay, 1);
    EXPECT_FALSE(fed.maxDelayBackwards(point, 2, delay, 0));
}

TEST(FederationTiming, BackwardStayAcrossTable) {
    struct Case {
        const char* name;
        std::vector<Matrix> zones;
        double x;
        double stay;
    };
    // Open ends meeting a closed start join either way round, [0,2) and (2,5] stop just above 2, x
    // > 1 from 3 gives 2 nudged down, and from 3 over [0,1] and [2,4] the gap stops the stay at 1.
    const Case cases[] = {
        {"outside", {span(0, false, 2, false)}, 3, 0},
        {"one zone", {span(1, false, 3, false)}, 2.5, 1.5},
        {"closed joint", {span(0, false, 2, false), span(2, false, 5, false)}, 5, 5},
        {"closed end meets an open start", {span(0, false, 2, true), span(2, false, 5, false)}, 4, 4},
        {"open end meets a closed start", {span(2, true, 5, false), span(0, false, 2, false)}, 4, 4},
        {"two open sides leave a gap", {span(0, false, 2, true), span(2, true, 5, false)}, 4,
         base::nudgeDown(2, 2e-6)},
        {"strict lower bound", {from(1, true)}, 3, base::nudgeDown(2, 2e-6)},
        {"fractional point near a strict bound", {from(1, true)}, 1.25, base::nudgeDown(0.25, 2e-6)},
        {"a zone behind a gap", {span(0, false, 1, false), span(2, false, 4, false)}, 3, 1},
        {"overlapping zones in any order",
         {span(3, false, 6, false), span(0, false, 2, false), span(1, false, 4, false)},
         5.5, 5.5},
    };
    // Built as in the delay table, so the list order is the row's order.
    for (const Case& c : cases) {
        fed_t fed(2);
        for (const Matrix& m : c.zones) {
            fed_t one(2);
            one.setMatrix(m.data());
            fed.moveZonesToBack(one);
        }
        const double point[] = {0, c.x};
        EXPECT_EQ(fed.backwardStayAcross(point, 2), c.stay) << c.name;
    }
    fed_t unit(1);
    unit.setAllClocksNonNegative();
    const double none[] = {0};
    // A federation with no clocks gives a stay of 0 even though it holds the point.
    EXPECT_EQ(unit.backwardStayAcross(none, 1), 0);
}

// The stay against stepping back in eighths: every step up to it stays inside, the
// point moved back by it is inside, and the next step beyond the last inside step is
// beyond it.
TEST(FederationTiming, BackwardStayAcrossAgreesWithTheOracle) {
    struct Setting {
        uint32_t dim;
        int32_t maxConstant;
        uint32_t trials;
    };
    // Each setting pairs a dimension, a largest constant and a trial count; the seed differs per
    // dimension, so each setting draws its own zones.
    for (const Setting s : {Setting{2, 4, 80}, Setting{3, 3, 60}, Setting{4, 1, 30}}) {
        oracle::ZoneSource zones(s.dim, s.maxConstant, 104729 * s.dim);
        // The grid's top coordinate: for dimension 3 and constant 3 it is 2 * 3 + 2 = 8.
        const int32_t top = static_cast<int32_t>(s.dim - 1) * s.maxConstant + 2;
        for (uint32_t trial = 0; trial < s.trials; ++trial) {
            const fed_t fed = zones.federation(1 + zones.pick(4));
            oracle::forEachGridPoint(s.dim, top, [&](const oracle::Point& p) {
                const double stay = fed.backwardStayAcross(p.data(), s.dim);
                // Points outside the federation must have stay 0; inside ones are walked back in
                // steps of 0.125 while the oracle still holds them.
                if (!oracle::holds(fed, p)) {
                    ASSERT_EQ(stay, 0);
                    return;
                }
                double lastInside = 0;
                while (oracle::holds(fed, oracle::delayed(p, -(lastInside + 0.125))))
                    lastInside += 0.125;
                // The stay must lie in [lastInside, lastInside + 0.125), and the point moved back
                // by it must pass the federation's own containsPoint.
                ASSERT_GE(stay, lastInside) << oracle::describe(fed);
                ASSERT_LT(stay, lastInside + 0.125) << oracle::describe(fed);
                ASSERT_TRUE(fed.containsPoint(oracle::delayed(p, -stay).data(), s.dim)) << oracle::describe(fed);
            });
        }
    }
}

TEST(FederationTiming, LargestRawBounds) {
    const fed_t empty(3);
    // Both maxima over no zones are INT32_MIN.
    EXPECT_EQ(empty.maxUpperBoundRaw(1), INT32_MIN);
    EXPECT_EQ(empty.maxLowerBoundRaw(1), INT32_MIN);

    const fed_t unbounded = federationOf(2, {from(3, false)});
    // With no upper bound on x the raw maximum is 0x7ffffffe, and the only lower entry is the raw
    // value of -3 non-strict.
    EXPECT_EQ(unbounded.maxUpperBoundRaw(1), 0x7ffffffe);
    EXPECT_EQ(unbounded.maxLowerBoundRaw(1), bound(-3, false));

    // Upper bounds 4, 6 strict and 5 give 6 strict as the largest raw value.
    const fed_t fed = federationOf(2, {span(3, true, 4, false), span(1, false, 6, true), span(5, false, 5, false)});
    EXPECT_EQ(fed.maxUpperBoundRaw(1), bound(6, true));
    // The largest raw lower entry belongs to the smallest lower bound.
    EXPECT_EQ(fed.maxLowerBoundRaw(1), bound(-1, false));
    // At the same constant -3 the non-strict raw bound is larger than the strict one, so [3,4]
    // wins over (3,4].
    EXPECT_EQ(federationOf(2, {span(3, true, 4, false), span(3, false, 4, false)}).maxLowerBoundRaw(1),
              bound(-3, false));
}

TEST(FederationTiming, AllowsBeyond) {
    // The first zone is x <= 2; the second bounds x - y < 1 and y <= 3, so x < 4 there once the
    // bounds are combined.
    const fed_t fed = federationOf(3, {zone(3, {{1, 0, 2, false}}), zone(3, {{1, 2, 1, true}, {2, 0, 3, false}})});
    EXPECT_TRUE(fed.allowsBeyond(1, 0, bound(2, false))); // the second zone lets x reach 4
    // x < 4 does not go beyond the raw bound of 4 strict: only a strictly larger entry counts.
    EXPECT_FALSE(fed.allowsBeyond(1, 0, bound(4, true)));
    EXPECT_TRUE(fed.allowsBeyond(1, 2, bound(1, true))); // the first zone lets x - y reach 2
    EXPECT_FALSE(fed_t(3).allowsBeyond(1, 0, bound(0, false)));
}

} // namespace
