/*
 * Tests the zone transformations against results built by hand and closed with referenceClose.
 * Random closed zones come from samples() with fixed seeds; for each one the test edits the
 * relevant entries of a copy, closes it, and requires the library's matrix to match entry by
 * entry. Where no simple reference exists, as for swaps, shifts, hulls and extrapolation, the
 * tests instead check grid membership, closedness or subset relations. Small fixed zones pin
 * strictness, stopped clocks, packed result codes and clock remapping.
 */
#include "zones/DbmTransform.h"

#include "zones/Dbm.h"

#include "DbmOracle.h"

#include <gtest/gtest.h>

using namespace dbm;
using namespace dbmtest;

namespace {

constexpr RawBound inf = rawInfinity;

// Reference-closes a hand-written zone and fails the test if it is empty.
Matrix closed(uint32_t dim, Matrix m) {
    EXPECT_TRUE(referenceClose(m, dim));
    return m;
}

// The zone with every constraint on x_k removed but x_k >= 0, by closure.
Matrix referenceFree(Matrix m, uint32_t dim, uint32_t k) {
    for (uint32_t i = 0; i < dim; ++i) {
        if (i == k)
            continue;
        at(m, dim, k, i) = inf;
        at(m, dim, i, k) = inf;
    }
    at(m, dim, 0, k) = le(0);
    EXPECT_TRUE(referenceClose(m, dim));
    return m;
}

// Tightens each listed entry to the smaller of the stored and the given bound, then closes; an
// empty result fails the test.
Matrix withConstraints(Matrix m, uint32_t dim, std::initializer_list<DbmConstraint> constraints) {
    for (const auto& c : constraints)
        at(m, dim, c.i, c.j) = std::min(at(m, dim, c.i, c.j), c.bound);
    EXPECT_TRUE(referenceClose(m, dim));
    return m;
}

struct Sample {
    uint32_t dim;
    Matrix zone;
};

// Random closed zones of dimensions 2 to maxDim.
std::vector<Sample> samples(uint32_t seed, int count, uint32_t maxDim = 8, int32_t constant = 10) {
    ZoneGenerator gen(seed);
    std::vector<Sample> out;
    for (int n = 0; n < count; ++n) {
        // Dimensions run from 2 to maxDim, so each zone has at least one clock besides the
        // reference clock.
        const uint32_t dim = static_cast<uint32_t>(gen.number(2, static_cast<int32_t>(maxDim)));
        out.push_back({dim, gen.zone(dim, constant, 2 * static_cast<int>(dim))});
    }
    return out;
}

} // namespace

// For x_1 = 3, delay keeps x_1 >= 3 and drops the upper bound, while past keeps x_1 <= 3 and
// resets the lower bound to x_1 >= 0.
TEST(DbmTransformTest, DelayAndPastEdgeCases) {
    const Matrix equals3 = closed(2, {le(0), le(-3), le(3), le(0)});
    Matrix m = equals3;
    upDbm(m.data(), 2);
    EXPECT_EQ(m, (Matrix{le(0), le(-3), inf, le(0)}));
    m = equals3;
    downDbm(m.data(), 2);
    EXPECT_EQ(m, (Matrix{le(0), le(0), le(3), le(0)}));
    // x_1 - x_2 <= -2: going back keeps x_2 >= 2.
    Matrix d = closed(3, withConstraints(unconstrained(3), 3, {{1, 2, le(-2)}, {2, 0, le(5)}, {0, 1, le(-1)}}));
    downDbm(d.data(), 3);
    EXPECT_EQ(at(d, 3, 0, 2), le(-2));
    EXPECT_EQ(at(d, 3, 0, 1), le(0));
}

TEST(DbmTransformTest, DownLeavesUnboundedBelowClocksAlone) {
    // x_1 >= 0 only, x_2 = 4: the past lowers x_2 but row 0 of x_1 stays as it was.
    Matrix m = withConstraints(unconstrained(3), 3, {{2, 0, le(4)}, {0, 2, le(-4)}});
    const RawBound before = at(m, 3, 0, 1);
    downDbm(m.data(), 3);
    EXPECT_EQ(at(m, 3, 0, 1), before);
    EXPECT_EQ(at(m, 3, 0, 2), le(0));
}

// Delay is modeled by setting every upper bound [i][0] to infinity and past by setting every lower
// bound [0][j] to (0, <=), each followed by reference closure.
TEST(DbmTransformTest, DelayAndPastMatchReferences) {
    for (const auto& [dim, zone] : samples(21, 2000)) {
        // Delay: drop the upper bounds, close again.
        Matrix expectedUp = zone;
        for (uint32_t i = 1; i < dim; ++i)
            at(expectedUp, dim, i, 0) = inf;
        ASSERT_TRUE(referenceClose(expectedUp, dim));
        Matrix up = zone;
        upDbm(up.data(), dim);
        EXPECT_EQ(up, expectedUp) << describe(zone, dim);

        // Past: drop the lower bounds, keep x >= 0, close again.
        Matrix expectedDown = zone;
        for (uint32_t j = 1; j < dim; ++j)
            at(expectedDown, dim, 0, j) = le(0);
        ASSERT_TRUE(referenceClose(expectedDown, dim));
        Matrix down = zone;
        downDbm(down.data(), dim);
        EXPECT_EQ(down, expectedDown) << describe(zone, dim);

        // Without stopped clocks the variants agree with the plain ones.
        const uint32_t none[1] = {0};
        Matrix upStopped = zone;
        upDbmStopped(upStopped.data(), dim, none);
        EXPECT_EQ(upStopped, expectedUp);
        Matrix downStopped = zone;
        downDbmStopped(downStopped.data(), dim, none);
        EXPECT_EQ(downStopped, expectedDown);

        // With every clock stopped nothing moves.
        const uint32_t all[1] = {~1u};
        Matrix frozen = zone;
        upDbmStopped(frozen.data(), dim, all);
        EXPECT_EQ(frozen, zone);
        downDbmStopped(frozen.data(), dim, all);
        EXPECT_EQ(frozen, zone);
    }
}

TEST(DbmTransformTest, StoppedClocksKeepTheirValue) {
    // x_1 = 2, x_2 = 5 with x_2 stopped.
    const Matrix m0 = withConstraints(unconstrained(3), 3, {{1, 0, le(2)}, {0, 1, le(-2)}, {2, 0, le(5)}, {0, 2, le(-5)}});
    // Bit 2 stops x_2.
    const uint32_t stopped[1] = {1u << 2};
    Matrix up = m0;
    upDbmStopped(up.data(), 3, stopped);
    EXPECT_TRUE(isClosedDbm(up.data(), 3));
    // x_2 stays 5, x_1 grows from 2 without bound: x_1 - x_2 >= -3.
    Matrix expected = withConstraints(unconstrained(3), 3, {{2, 0, le(5)}, {0, 2, le(-5)}, {0, 1, le(-2)}, {2, 1, le(3)}});
    EXPECT_EQ(up, expected) << describe(up, 3);

    Matrix down = m0;
    downDbmStopped(down.data(), 3, stopped);
    EXPECT_TRUE(isClosedDbm(down.data(), 3));
    // x_1 goes back from 2 to 0 while x_2 stays 5.
    Matrix expectedDown =
        withConstraints(unconstrained(3), 3, {{1, 0, le(2)}, {2, 0, le(5)}, {0, 2, le(-5)}, {1, 2, le(-3)}});
    EXPECT_EQ(down, expectedDown) << describe(down, 3);
}

// k is a non-reference clock; j may be any clock including the reference; v runs from 0 to 12 and
// c from 0 to 6.
TEST(DbmTransformTest, AssignmentsMatchReferences) {
    ZoneGenerator gen(22);
    for (const auto& [dim, zone] : samples(23, 2000)) {
        const uint32_t k = static_cast<uint32_t>(gen.number(1, static_cast<int32_t>(dim) - 1));
        const uint32_t j = static_cast<uint32_t>(gen.number(0, static_cast<int32_t>(dim) - 1));
        const int32_t v = gen.number(0, 12);
        const int32_t c = gen.number(0, 6);

        Matrix reset = zone;
        resetClockDbm(reset.data(), dim, k, v);
        // Reset means freeing x_k and then pinning it with x_k <= v and -x_k <= -v.
        EXPECT_EQ(reset, withConstraints(referenceFree(zone, dim, k), dim, {{k, 0, le(v)}, {0, k, le(-v)}}));

        Matrix freed = zone;
        freeClockDbm(freed.data(), dim, k);
        EXPECT_EQ(freed, referenceFree(zone, dim, k)) << describe(zone, dim) << k;

        if (j != k) {
            Matrix copy = zone;
            copyClockDbm(copy.data(), dim, k, j);
            // A copy sets x_k - x_j = 0 in both directions and a sum sets x_k - x_j = c; with j =
            // 0 these become x_k = 0 and x_k = c.
            EXPECT_EQ(copy, withConstraints(referenceFree(zone, dim, k), dim, {{k, j, le(0)}, {j, k, le(0)}}));

            Matrix sum = zone;
            assignClockSumDbm(sum.data(), dim, k, j, c);
            EXPECT_EQ(sum, withConstraints(referenceFree(zone, dim, k), dim, {{k, j, le(c)}, {j, k, le(-c)}}))
                << describe(zone, dim) << k << " := " << j << " + " << c;
        }

        // A shift moves every point: x_k + c is in the shifted zone exactly when x is in the zone.
        Matrix shifted = zone;
        // The shift must equal assigning x_k := x_k + c and must keep the zone closed. Since c is
        // non-negative, shifting back by -c must restore the zone exactly.
        shiftClockDbm(shifted.data(), dim, k, c);
        EXPECT_TRUE(isClosedDbm(shifted.data(), dim));
        Matrix sameClock = zone;
        assignClockSumDbm(sameClock.data(), dim, k, k, c);
        EXPECT_EQ(sameClock, shifted);
        if (dim <= 3) {
            // The grid check runs only for dimensions up to 3.
            for (auto p : grid(dim, 8)) {
                const bool inZone = contains(zone, dim, p);
                p[k] += c;
                ASSERT_EQ(contains(shifted, dim, p), inZone);
            }
        }
        Matrix back = shifted;
        shiftClockDbm(back.data(), dim, k, -c);
        EXPECT_EQ(back, zone);
    }
}

TEST(DbmTransformTest, ResetGivesExactlyTheValue) {
    // Every sample has dimension 2. Whatever the zone, resetting x_1 to 5 must leave exactly x_1 =
    // 5.
    for (const auto& [dim, zone] : samples(24, 200, 2)) {
        Matrix m = zone;
        resetClockDbm(m.data(), 2, 1, 5);
        EXPECT_EQ(m, (Matrix{le(0), le(-5), le(5), le(0)}));
    }
}

TEST(DbmTransformTest, FreeingMatchesReferences) {
    ZoneGenerator gen(25);
    for (const auto& [dim, zone] : samples(26, 2000)) {
        const uint32_t k = static_cast<uint32_t>(gen.number(1, static_cast<int32_t>(dim) - 1));

        // Freeing x_k upward clears row k off the diagonal; freeing it downward clears column k
        // and restores x_k >= 0.
        Matrix up = zone;
        freeClockUpDbm(up.data(), dim, k);
        Matrix expectedUp = zone;
        for (uint32_t i = 0; i < dim; ++i)
            if (i != k)
                at(expectedUp, dim, k, i) = inf;
        ASSERT_TRUE(referenceClose(expectedUp, dim));
        EXPECT_EQ(up, expectedUp);

        Matrix down = zone;
        freeClockDownDbm(down.data(), dim, k);
        Matrix expectedDown = zone;
        for (uint32_t i = 0; i < dim; ++i)
            if (i != k)
                at(expectedDown, dim, i, k) = inf;
        at(expectedDown, dim, 0, k) = le(0);
        ASSERT_TRUE(referenceClose(expectedDown, dim));
        EXPECT_EQ(down, expectedDown) << describe(zone, dim) << k;

        Matrix allUp = zone;
        // The expected predicate holds when rows 1 onward are infinity off the diagonal, meaning
        // the zone has only lower bounds.
        bool onlyLowerBounds = true;
        for (uint32_t i = 1; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j)
                onlyLowerBounds &= i == j || at(zone, dim, i, j) == inf;
        EXPECT_EQ(isFreeAllUpDbm(allUp.data(), dim), onlyLowerBounds);
        freeAllUpDbm(allUp.data(), dim);
        Matrix expectedAllUp = zone;
        for (uint32_t i = 1; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j)
                if (i != j)
                    at(expectedAllUp, dim, i, j) = inf;
        ASSERT_TRUE(referenceClose(expectedAllUp, dim));
        EXPECT_EQ(allUp, expectedAllUp);
        EXPECT_TRUE(isFreeAllUpDbm(allUp.data(), dim));

        Matrix allDown = zone;
        freeAllDownDbm(allDown.data(), dim);
        // Free-all-down keeps only the zone's upper bounds [i][0] on an unconstrained matrix, then
        // closes.
        Matrix expectedAllDown = unconstrained(dim);
        for (uint32_t i = 1; i < dim; ++i)
            at(expectedAllDown, dim, i, 0) = at(zone, dim, i, 0);
        ASSERT_TRUE(referenceClose(expectedAllDown, dim));
        EXPECT_EQ(allDown, expectedAllDown);
        // 0 means no entry departs from that form.
        EXPECT_EQ(findNotFreeAllDownDbm(allDown.data(), dim), 0u);
    }
}

// The result packs the row in the low 16 bits and the column above them, so 2 | (1 << 16) names
// [2][1]. [2][0] = le(4) comes first but is an upper bound that the form allows.
TEST(DbmTransformTest, FindNotFreeAllDownNamesTheFirstEntry) {
    Matrix m = withConstraints(unconstrained(3), 3, {{2, 0, le(4)}, {2, 1, le(1)}});
    // Row 0 first: [0][1] and [0][2] are (0, <=) like [0][0]; row 1 all infinity; then [2][1].
    EXPECT_EQ(findNotFreeAllDownDbm(m.data(), 3), 2u | (1u << 16));
    Matrix lower = withConstraints(unconstrained(3), 3, {{0, 2, le(-1)}});
    // x_2 >= 1 puts le(-1) in [0][2], reported as row 0, column 2.
    EXPECT_EQ(findNotFreeAllDownDbm(lower.data(), 3), 0u | (2u << 16));
}

// a and b may be the same clock. Swapping must carry membership with the swapped coordinates and
// must undo itself when applied twice.
TEST(DbmTransformTest, SwapExchangesTheClocks) {
    ZoneGenerator gen(27);
    for (const auto& [dim, zone] : samples(28, 300, 4, 4)) {
        const uint32_t a = static_cast<uint32_t>(gen.number(1, static_cast<int32_t>(dim) - 1));
        const uint32_t b = static_cast<uint32_t>(gen.number(1, static_cast<int32_t>(dim) - 1));
        Matrix m = zone;
        swapClocksDbm(m.data(), dim, a, b);
        EXPECT_TRUE(isClosedDbm(m.data(), dim));
        for (auto p : grid(dim, 5)) {
            const bool inZone = contains(zone, dim, p);
            std::swap(p[a], p[b]);
            ASSERT_EQ(contains(m, dim, p), inZone);
        }
        swapClocksDbm(m.data(), dim, a, b);
        EXPECT_EQ(m, zone);
    }
}

TEST(DbmTransformTest, ConvexHull) {
    // The hull of x_1 = 1 and x_1 = 3 is 1 <= x_1 <= 3.
    const Matrix one = closed(2, {le(0), le(-1), le(1), le(0)});
    Matrix hull = closed(2, {le(0), le(-3), le(3), le(0)});
    convexHullDbm(hull.data(), one.data(), 2);
    EXPECT_EQ(hull, (Matrix{le(0), le(-1), le(3), le(0)}));

    ZoneGenerator gen(29);
    // Random hulls must be closed and must contain both inputs.
    for (const auto& [dim, zone] : samples(30, 1000)) {
        const Matrix other = gen.zone(dim, 10, 2 * static_cast<int>(dim));
        Matrix m = zone;
        convexHullDbm(m.data(), other.data(), dim);
        EXPECT_TRUE(isClosedDbm(m.data(), dim));
        EXPECT_TRUE(isSubsetDbm(zone.data(), m.data(), dim));
        EXPECT_TRUE(isSubsetDbm(other.data(), m.data(), dim));
    }
}

TEST(DbmTransformTest, RelaxingMatchesReferences) {
    ZoneGenerator gen(31);
    for (const auto& [dim, zone] : samples(32, 2000)) {
        // k can be the reference clock: relaxing row 0 makes the lower bounds non-strict, and
        // relaxing column 0 does the same for the upper bounds.
        const uint32_t k = static_cast<uint32_t>(gen.number(0, static_cast<int32_t>(dim) - 1));

        Matrix all = zone;
        relaxAllDbm(all.data(), dim);
        Matrix expectedAll = zone;
        // Setting the low bit on each finite entry makes every strict bound non-strict. The result
        // must already be closed, without any further closure.
        for (auto& r : expectedAll)
            if (r != inf)
                r |= 1;
        EXPECT_EQ(all, expectedAll);
        EXPECT_TRUE(isClosedDbm(all.data(), dim));

        Matrix up = zone;
        relaxUpClockDbm(up.data(), dim, k);
        Matrix expectedUp = zone;
        for (uint32_t j = 0; j < dim; ++j)
            if (at(expectedUp, dim, k, j) != inf)
                at(expectedUp, dim, k, j) |= 1;
        ASSERT_TRUE(referenceClose(expectedUp, dim));
        EXPECT_EQ(up, expectedUp) << describe(zone, dim) << k;

        Matrix down = zone;
        relaxDownClockDbm(down.data(), dim, k);
        Matrix expectedDown = zone;
        for (uint32_t i = 0; i < dim; ++i)
            if (at(expectedDown, dim, i, k) != inf)
                at(expectedDown, dim, i, k) |= 1;
        ASSERT_TRUE(referenceClose(expectedDown, dim));
        EXPECT_EQ(down, expectedDown) << describe(zone, dim) << k;
    }
}

TEST(DbmTransformTest, StrictBoundsMatchReferences) {
    for (const auto& [dim, zone] : samples(33, 2000)) {
        Matrix expectedLower = zone;
        // Clearing the low bit turns (v, <=) into (v, <). In row 0 this includes (0, <=), which
        // becomes x_i > 0, and the zone may become empty. For upper bounds, infinity is skipped.
        for (uint32_t i = 1; i < dim; ++i)
            at(expectedLower, dim, 0, i) &= ~1;
        const bool lowerNonEmpty = referenceClose(expectedLower, dim);
        Matrix lower = zone;
        ASSERT_EQ(makeLowerBoundsStrictDbm(lower.data(), dim), lowerNonEmpty) << describe(zone, dim);
        if (lowerNonEmpty) {
            EXPECT_EQ(lower, expectedLower);
        }

        Matrix expectedUpper = zone;
        for (uint32_t i = 1; i < dim; ++i)
            if (at(expectedUpper, dim, i, 0) != inf)
                at(expectedUpper, dim, i, 0) &= ~1;
        const bool upperNonEmpty = referenceClose(expectedUpper, dim);
        Matrix upper = zone;
        ASSERT_EQ(makeUpperBoundsStrictDbm(upper.data(), dim), upperNonEmpty) << describe(zone, dim);
        if (upperNonEmpty) {
            EXPECT_EQ(upper, expectedUpper);
        }
    }
}

TEST(DbmTransformTest, StrictBoundsEdgeCases) {
    Matrix zero = closed(2, {le(0), le(0), le(0), le(0)});
    // x_1 = 0 with a strict upper bound means x_1 < 0, so the zone is empty and marked -1.
    EXPECT_FALSE(makeUpperBoundsStrictDbm(zero.data(), 2));
    EXPECT_EQ(zero[0], -1);
    Matrix unit = closed(2, {le(0), le(0), le(1), le(0)});
    EXPECT_TRUE(makeUpperBoundsStrictDbm(unit.data(), 2));
    EXPECT_EQ(unit, (Matrix{le(0), le(0), lt(1), le(0)}));
    Matrix positive = closed(2, {le(0), le(0), le(1), le(0)});
    EXPECT_TRUE(makeLowerBoundsStrictDbm(positive.data(), 2));
    EXPECT_EQ(positive, (Matrix{le(0), lt(0), le(1), le(0)}));
}

TEST(DbmTransformTest, ClockMapping) {
    // Old clocks at positions 0, 1, 3; new at 0, 2, 3: position 2 is new, 1 is gone.
    const uint32_t oldBits[1] = {0b1011};
    const uint32_t newBits[1] = {0b1101};
    uint32_t table[32] = {};
    int32_t map[3] = {};
    EXPECT_EQ(buildClockMapping(oldBits, newBits, 1, table, map), 3u);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[2], 1u);
    EXPECT_EQ(table[3], 2u);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], -1);
    EXPECT_EQ(map[2], 2);

    // Across words: old position 33 is index 2 after position 0 and 5.
    const uint32_t oldTwo[2] = {0b100001, 0b10};
    // Old positions 0, 5 and 33 get indices 0, 1 and 2, and new positions 0, 33 and 34 get 0, 1
    // and 2. So new clock 1 is old clock 2, and new clock 2 has no old counterpart.
    const uint32_t newTwo[2] = {0b1, 0b110};
    uint32_t table2[64] = {};
    int32_t map2[3] = {};
    EXPECT_EQ(buildClockMapping(oldTwo, newTwo, 2, table2, map2), 3u);
    EXPECT_EQ(table2[33], 1u);
    EXPECT_EQ(table2[34], 2u);
    EXPECT_EQ(map2[1], 2);
    EXPECT_EQ(map2[2], -1);
}

TEST(DbmTransformTest, ShrinkAndExpand) {
    ZoneGenerator gen(34);
    for (const auto& [dim, zone] : samples(35, 500, 6)) {
        // Drop the last clock and add a new one at the next position.
        const uint32_t oldBits[1] = {(1u << dim) - 1};
        const uint32_t newBits[1] = {((1u << (dim - 1)) - 1) | (1u << dim)};
        uint32_t table[32];
        // Prefilled with 99 so each output entry has to be written.
        Matrix out(dim * dim, 99);
        EXPECT_EQ(shrinkExpandDbm(zone.data(), out.data(), dim, oldBits, newBits, 1, table), dim);
        // Position dim is the last new clock, with index dim - 1.
        EXPECT_EQ(table[dim], dim - 1);
        EXPECT_TRUE(isClosedDbm(out.data(), dim));
        // The old clocks keep the projection of the zone; the new clock is free.
        Matrix expected = referenceFree(zone, dim, dim - 1);
        EXPECT_EQ(out, expected) << describe(zone, dim);

        // Only adding a clock keeps every old entry.
        const uint32_t grown[1] = {(1u << (dim + 1)) - 1};
        Matrix bigger((dim + 1) * (dim + 1));
        EXPECT_EQ(shrinkExpandDbm(zone.data(), bigger.data(), dim, oldBits, grown, 1, table), dim + 1);
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j)
                EXPECT_EQ(at(bigger, dim + 1, i, j), at(zone, dim, i, j));
        EXPECT_EQ(at(bigger, dim + 1, 0, dim), le(0));
        EXPECT_EQ(at(bigger, dim + 1, dim, 0), inf);
        EXPECT_TRUE(isClosedDbm(bigger.data(), dim + 1));
    }
    // Down to the reference clock alone.
    const Matrix z = closed(2, {le(0), le(-1), le(4), le(0)});
    const uint32_t oldBits[1] = {0b11};
    const uint32_t onlyZero[1] = {0b1};
    uint32_t table[32];
    Matrix out(1, 99);
    // Only the reference clock remains, as a 1-by-1 matrix holding (0, <=).
    EXPECT_EQ(shrinkExpandDbm(z.data(), out.data(), 2, oldBits, onlyZero, 1, table), 1u);
    EXPECT_EQ(out[0], le(0));
}

namespace {

// Index 0 is the reference clock and gets 0. Each other clock gets noBoundMarker when
// gen.number(0, 6) returns 0, and otherwise a constant from 0 to maxConstant.
std::vector<int32_t> randomBounds(ZoneGenerator& gen, uint32_t dim, int32_t maxConstant) {
    std::vector<int32_t> v(dim, 0);
    for (uint32_t k = 1; k < dim; ++k)
        v[k] = gen.number(0, 6) == 0 ? noBoundMarker : gen.number(0, maxConstant);
    return v;
}

} // namespace

// Every extrapolation must give a valid superset of the zone. Each local variant's result must
// contain its plain counterpart's, and LU with both vectors equal to max must reproduce the
// max-bound result.
TEST(DbmTransformTest, ExtrapolationsGiveClosedSupersets) {
    ZoneGenerator gen(36);
    for (const auto& [dim, zone] : samples(37, 3000, 8, 12)) {
        const auto max = randomBounds(gen, dim, 10);
        auto lower = randomBounds(gen, dim, 10);
        auto upper = randomBounds(gen, dim, 10);

        Matrix m = zone;
        extrapolateMaxDbm(m.data(), dim, max.data());
        ASSERT_TRUE(isValidDbm(m.data(), dim)) << describe(zone, dim);
        EXPECT_TRUE(isSubsetDbm(zone.data(), m.data(), dim));

        Matrix localM = zone;
        extrapolateLocalMaxDbm(localM.data(), dim, max.data());
        ASSERT_TRUE(isValidDbm(localM.data(), dim)) << describe(zone, dim);
        EXPECT_TRUE(isSubsetDbm(zone.data(), localM.data(), dim));
        EXPECT_TRUE(isSubsetDbm(m.data(), localM.data(), dim)) << describe(zone, dim);

        Matrix lu = zone;
        extrapolateLUDbm(lu.data(), dim, lower.data(), upper.data());
        ASSERT_TRUE(isValidDbm(lu.data(), dim)) << describe(zone, dim);
        EXPECT_TRUE(isSubsetDbm(zone.data(), lu.data(), dim));

        Matrix localLU = zone;
        extrapolateLocalLUDbm(localLU.data(), dim, lower.data(), upper.data());
        ASSERT_TRUE(isValidDbm(localLU.data(), dim)) << describe(zone, dim);
        EXPECT_TRUE(isSubsetDbm(zone.data(), localLU.data(), dim));
        EXPECT_TRUE(isSubsetDbm(lu.data(), localLU.data(), dim)) << describe(zone, dim);

        // With L = U = M the lower/upper variant is the max-bound one.
        Matrix luAsMax = zone;
        extrapolateLUDbm(luAsMax.data(), dim, max.data(), max.data());
        EXPECT_EQ(luAsMax, m);
    }
}

TEST(DbmTransformTest, ExtrapolationEdgeCases) {
    // Index 0 is the reference clock; x_1 is compared with constants up to 10.
    const int32_t max[2] = {0, 10};
    // x_1 >= 12 becomes x_1 > 10.
    Matrix above = closed(2, {le(0), le(-12), inf, le(0)});
    // A lower bound beyond the constant 10 becomes the strict bound x_1 > 10, so le(-12) turns
    // into lt(-10).
    extrapolateMaxDbm(above.data(), 2, max);
    EXPECT_EQ(above, (Matrix{le(0), lt(-10), inf, le(0)}));
    // x_1 <= 20 is dropped.
    Matrix below = closed(2, {le(0), le(0), le(20), le(0)});
    extrapolateMaxDbm(below.data(), 2, max);
    EXPECT_EQ(below, unconstrained(2));
    // A clock compared with no constant ends with x >= 0 only.
    const int32_t none[3] = {0, noBoundMarker, 5};
    // The zone is x_1 in [2, 4], x_1 - x_2 <= 1 and x_2 <= 3, and closure adds x_2 >= 1. Because
    // x_1 has no constant, its lower bound and its bounds against x_2 are removed, leaving x_1 >=
    // 0.
    Matrix tied = withConstraints(unconstrained(3), 3, {{1, 0, le(4)}, {0, 1, le(-2)}, {1, 2, le(1)}, {2, 0, le(3)}});
    extrapolateMaxDbm(tied.data(), 3, none);
    EXPECT_EQ(at(tied, 3, 0, 1), le(0));
    EXPECT_EQ(at(tied, 3, 1, 0), inf);
    EXPECT_EQ(at(tied, 3, 1, 2), inf);
    // x_2's own bounds stay, and x_2 - x_1 is bounded only through x_2 <= 3.
    EXPECT_EQ(at(tied, 3, 2, 0), le(3));
    EXPECT_EQ(at(tied, 3, 2, 1), le(3));
    EXPECT_TRUE(isValidDbm(tied.data(), 3));
}

TEST(DbmTransformTest, LocalExtrapolationFreesClocksAboveTheirBound) {
    // x_1 >= 12, x_2 in [1, 3], x_1 - x_2 >= 9; M = (0, 10, 5).
    const int32_t max[3] = {0, 10, 5};
    // Closure of these also keeps x_2 - x_1 <= -9. That bound is not retained: the expected zone,
    // closed from x_1 > 10 and x_2 <= 3, holds only x_2 - x_1 < -7.
    Matrix m = withConstraints(unconstrained(3), 3, {{0, 1, le(-12)}, {0, 2, le(-1)}, {2, 0, le(3)}, {2, 1, le(-9)}});
    extrapolateLocalMaxDbm(m.data(), 3, max);
    Matrix expected = withConstraints(unconstrained(3), 3, {{0, 1, lt(-10)}, {0, 2, le(-1)}, {2, 0, le(3)}});
    EXPECT_EQ(m, expected) << describe(m, 3);
}
