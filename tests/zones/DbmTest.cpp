/*
 * Checks the bound encoding and the zone operations of the DBM library against the closure and
 * point-membership oracle from DbmOracle.h. Each matrix is a dim-by-dim row-major array whose
 * entry [i][j] is a raw bound on x_i - x_j, with clock 0 as the reference clock fixed at 0.
 * Randomized tests draw seeded zones from ZoneGenerator, build the expected result by writing
 * bounds and running referenceClose, then compare the library's matrix entry by entry. Fixed tests
 * pin edge cases such as strictness, dimension one, integer overflow and the -1 emptiness mark
 * written to the first entry.
 */
#include "zones/Dbm.h"

#include "DbmOracle.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dbm;
using namespace dbmtest;

namespace {

// Raw bounds pack a value and its strictness: by the expectations below, (v, <=) is 2v + 1 and (v,
// <) is 2v, so le(3) = 7 and lt(-3) = -6; inf encodes the absence of a bound.
constexpr RawBound inf = rawInfinity;

// Closes m with the reference closure and fails the test if the zone is empty, so hand-written
// zones reach the library only in closed form.
Matrix closedZone(uint32_t dim, Matrix m) {
    EXPECT_TRUE(referenceClose(m, dim));
    return m;
}

// x_1 <= 3, x_2 >= 2, x_1 - x_2 <= 0, closed.
const Matrix workedZone = {1, 1, -3, 7, 1, 1, inf, inf, 1};

} // namespace

// rawValue(-5) is -3 because -5 encodes (-3, <=), as 2 * -3 + 1 = -5. The low bit is the
// non-strict flag, so -6 is strict and 7 is not.
TEST(RawBoundTest, EncodesValueAndStrictness) {
    EXPECT_EQ(rawBound(0, false), 1);
    EXPECT_EQ(rawBound(0, true), 0);
    EXPECT_EQ(rawBound(3, false), 7);
    EXPECT_EQ(rawBound(-3, true), -6);
    EXPECT_EQ(rawValue(-5), -3);
    EXPECT_TRUE(isStrictBound(-6));
    EXPECT_FALSE(isStrictBound(7));
    EXPECT_EQ(rawValue(rawInfinity), rawInfinityValue);
}

// Values add, and the sum is strict if either part is. Infinity absorbs any finite bound, even a
// strict negative one.
TEST(RawBoundTest, SumIsNonStrictOnlyWhenBothAre) {
    EXPECT_EQ(addBounds(le(2), le(3)), le(5));
    EXPECT_EQ(addBounds(le(2), lt(3)), lt(5));
    EXPECT_EQ(addBounds(lt(-2), lt(3)), lt(1));
    EXPECT_EQ(addBounds(le(2), inf), inf);
    EXPECT_EQ(addBounds(inf, lt(-7)), inf);
}

// The expectations fit 1 minus the raw value taken modulo 2^32: le(3) = 7 gives -6 = lt(-3), and 1
// - INT32_MIN wraps to INT32_MIN + 1 rather than overflowing as signed 32-bit arithmetic would.
TEST(RawBoundTest, NegationFlipsStrictness) {
    EXPECT_EQ(negateBound(le(3)), lt(-3));
    EXPECT_EQ(negateBound(lt(3)), le(-3));
    // Bounds that are defined but far out of range must not trip the sanitizer.
    EXPECT_EQ(negateBound(INT32_MIN), INT32_MIN + 1);
}

// Codes 0 to 3 name the four relations; any other code, including the all-ones value, yields
// "Error".
TEST(RawBoundTest, RelationNames) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {{0, "Different"}, {1, "Superset"}, {2, "Subset"}, {3, "Equal"}, {4, "Error"}, {0xffffffff, "Error"}};
    for (const auto& c : cases)
        EXPECT_STREQ(relationName(c.code), c.name) << c.code;
}

// The buffer starts filled with 12345, so each entry has to be written. Row 0 holds (0, <=) for
// x_j >= 0, the diagonal holds (0, <=), and every other entry is infinity.
TEST(DbmTest, InitWritesTheUnconstrainedZone) {
    Matrix m(9, 12345);
    initDbm(m.data(), 3);
    EXPECT_EQ(m, (Matrix{1, 1, 1, inf, 1, inf, inf, inf, 1}));
    EXPECT_TRUE(isInitDbm(m.data(), 3));
    // Any single bound tighter than the initial form makes isInitDbm false.
    at(m, 3, 2, 1) = le(4);
    EXPECT_FALSE(isInitDbm(m.data(), 3));
    Matrix one{1};
    EXPECT_TRUE(isInitDbm(one.data(), 1));
}

// With dimension 1 only the reference clock exists, so every operation acts on the single diagonal
// entry.
TEST(DbmTest, DimensionOne) {
    Matrix a{1};
    Matrix b{1};
    EXPECT_TRUE(closeDbm(a.data(), 1));
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(relationDbm(a.data(), b.data(), 1), Equal);
    EXPECT_TRUE(isSubsetDbm(a.data(), b.data(), 1));
    EXPECT_TRUE(dbmsIntersect(a.data(), b.data(), 1));
    EXPECT_TRUE(hasNoPositiveLowerBound(a.data(), 1));
    // A constraint below (0, <=) contradicts the reference clock itself.
    const DbmConstraint c{0, 0, lt(0)};
    EXPECT_FALSE(constrainDbmAll(a.data(), 1, &c, 1));
    // The mark -1, which encodes (-1, <=), replaces the entry rather than the requested lt(0).
    EXPECT_EQ(a[0], -1);
}

// Passing one pointer as both operands must report Equal and subset.
TEST(DbmTest, SameAddressIsEqualWithoutReading) {
    Matrix m = workedZone;
    EXPECT_EQ(relationDbm(m.data(), m.data(), 3), Equal);
    EXPECT_TRUE(isSubsetDbm(m.data(), m.data(), 3));
}

// Over 3000 rounds of dimension 1 to 9, closeDbm must give the same emptiness verdict as the
// reference, the same closed matrix when non-empty, and the -1 mark in the first entry when empty.
TEST(DbmTest, CloseMatchesReferenceClosure) {
    ZoneGenerator gen(11);
    for (int round = 0; round < 3000; ++round) {
        const uint32_t dim = static_cast<uint32_t>(gen.number(1, 9));
        Matrix raw = unconstrained(dim);
        // Up to 3 * dim random constraints with constants up to 10; dimension 1 gets none, so its
        // single (0, <=) entry stays.
        const int n = gen.number(0, 3 * static_cast<int>(dim));
        for (int k = 0; k < n && dim > 1; ++k)
            gen.addRandomConstraint(raw, dim, 10);
        Matrix expected = raw;
        const bool nonEmpty = referenceClose(expected, dim);
        Matrix m = raw;
        ASSERT_EQ(closeDbm(m.data(), dim), nonEmpty) << describe(raw, dim);
        if (nonEmpty) {
            EXPECT_EQ(m, expected) << describe(raw, dim);
            EXPECT_TRUE(isClosedDbm(m.data(), dim));
            EXPECT_TRUE(isValidDbm(m.data(), dim));
        } else {
            EXPECT_EQ(m[0], -1);
            EXPECT_TRUE(isEmptyDbm(m.data(), dim));
        }
    }
}

TEST(DbmTest, ConstrainMatchesReferenceClosure) {
    ZoneGenerator gen(12);
    for (int round = 0; round < 3000; ++round) {
        const uint32_t dim = static_cast<uint32_t>(gen.number(2, 9));
        const Matrix zone = gen.zone(dim, 10, 2 * static_cast<int>(dim));
        Matrix tightened = zone;
        gen.addRandomConstraint(tightened, dim, 10);
        // Finds the entry that addRandomConstraint changed, taking the last differing one. If
        // nothing changed, ci = cj = 0 and the bound is the zone's own [0][0], so constraining
        // must leave the closed zone as it is.
        uint32_t ci = 0, cj = 0;
        for (uint32_t p = 0; p < dim * dim; ++p)
            if (tightened[p] != zone[p]) {
                ci = p / dim;
                cj = p % dim;
            }
        const RawBound bound = at(tightened, dim, ci, cj);
        Matrix expected = tightened;
        // The expected result is the reference closure of the zone with that one entry tightened.
        const bool nonEmpty = referenceClose(expected, dim);

        Matrix m = zone;
        ASSERT_EQ(constrainDbm(m.data(), dim, ci, cj, bound), nonEmpty) << describe(zone, dim);
        if (nonEmpty) {
            EXPECT_EQ(m, expected) << describe(zone, dim) << ci << " " << cj << " " << bound;
        } else {
            EXPECT_EQ(m[0], -1);
        }

        // The same through one tightened entry and the closure of the touched clocks.
        Matrix t = zone;
        // Zeroed so closeDbmTouched sees only what tightenDbmEntry records.
        uint32_t touched[1] = {0};
        // The two-step path must agree with constrainDbm. When tightenDbmEntry returns false, the
        // reference must find the zone empty, yet unlike constrainDbm no -1 mark is written.
        const bool direct = tightenDbmEntry(t.data(), dim, ci, cj, bound, touched);
        if (direct) {
            ASSERT_EQ(closeDbmTouched(t.data(), dim, touched), nonEmpty);
            if (nonEmpty) {
                EXPECT_EQ(t, expected);
            }
        } else {
            EXPECT_FALSE(nonEmpty);
            EXPECT_NE(t[0], -1); // no mark from tightenDbmEntry
        }
    }
}

// Each round adds up to 5 constraints. Each is taken from the entries that one random constraint
// changes on an unconstrained matrix, and the expected zone keeps the tighter of the stored and
// the new bound before closing.
TEST(DbmTest, ConstrainAllMatchesReferenceClosure) {
    ZoneGenerator gen(13);
    for (int round = 0; round < 3000; ++round) {
        const uint32_t dim = static_cast<uint32_t>(gen.number(2, 9));
        const Matrix zone = gen.zone(dim, 10, 2 * static_cast<int>(dim));
        std::vector<DbmConstraint> constraints;
        Matrix expected = zone;
        const int n = gen.number(0, 5);
        for (int k = 0; k < n; ++k) {
            Matrix probe = unconstrained(dim);
            gen.addRandomConstraint(probe, dim, 10);
            for (uint32_t p = 0; p < dim * dim; ++p)
                if (probe[p] != unconstrained(dim)[p]) {
                    // p / dim and p % dim recover row i and column j because entries are stored
                    // row-major.
                    constraints.push_back({p / dim, p % dim, probe[p]});
                    if (probe[p] < expected[p])
                        expected[p] = probe[p];
                }
        }
        const bool nonEmpty = referenceClose(expected, dim);
        Matrix m = zone;
        ASSERT_EQ(constrainDbmAll(m.data(), dim, constraints.data(), constraints.size()), nonEmpty)
            << describe(zone, dim);
        if (nonEmpty) {
            EXPECT_EQ(m, expected);
        }

        // Indexed: the constraints name clocks through a table (here, reversed indices).
        std::vector<uint32_t> table(dim);
        std::vector<DbmConstraint> renamed = constraints;
        // Reverses indices: table[dim - 1 - k] = k and each constraint's i and j become dim - 1 -
        // i and dim - 1 - j, so the table maps a renamed index back to the original clock. For dim
        // 4, clock 1 becomes 2 and table[2] = 1, and the result must match the plain run.
        for (uint32_t k = 0; k < dim; ++k)
            table[dim - 1 - k] = k;
        for (auto& c : renamed) {
            c.i = dim - 1 - c.i;
            c.j = dim - 1 - c.j;
        }
        Matrix indexed = zone;
        ASSERT_EQ(constrainDbmAllIndexed(indexed.data(), dim, table.data(), renamed.data(), renamed.size()),
                  nonEmpty);
        if (nonEmpty) {
            EXPECT_EQ(indexed, expected);
        }
    }
}

// Fixing x_k = v means tightening x_k <= v in [k][0] and -x_k <= -v in [0][k]. k is never the
// reference clock, and v is from 0 to 9.
TEST(DbmTest, ConstrainClockEqualsMatchesReferenceClosure) {
    ZoneGenerator gen(14);
    for (int round = 0; round < 2000; ++round) {
        const uint32_t dim = static_cast<uint32_t>(gen.number(2, 8));
        const Matrix zone = gen.zone(dim, 8, 2 * static_cast<int>(dim));
        const uint32_t k = static_cast<uint32_t>(gen.number(1, static_cast<int32_t>(dim) - 1));
        const int32_t v = gen.number(0, 9);
        Matrix expected = zone;
        at(expected, dim, k, 0) = std::min(at(expected, dim, k, 0), le(v));
        at(expected, dim, 0, k) = std::min(at(expected, dim, 0, k), le(-v));
        const bool nonEmpty = referenceClose(expected, dim);
        Matrix m = zone;
        ASSERT_EQ(constrainClockEqualsDbm(m.data(), dim, k, v), nonEmpty) << describe(zone, dim) << k << "=" << v;
        if (nonEmpty) {
            EXPECT_EQ(m, expected);
        }
    }
}

// When the value contradicts a stored bound, the -1 mark is written to both diagonal entries
// [0][0] and [1][1].
TEST(DbmTest, ConstrainClockEqualsMarksDirectContradiction) {
    Matrix m = closedZone(2, {le(0), le(-4), inf, le(0)}); // x_1 >= 4
    EXPECT_FALSE(constrainClockEqualsDbm(m.data(), 2, 1, 3));
    EXPECT_EQ(m[0], -1);
    EXPECT_EQ(m[3], -1);
    Matrix u = closedZone(2, {le(0), le(0), le(2), le(0)}); // x_1 <= 2
    EXPECT_FALSE(constrainClockEqualsDbm(u.data(), 2, 1, 3));
    EXPECT_EQ(u[0], -1);
    EXPECT_EQ(u[3], -1);
}

TEST(DbmTest, ConstrainEdgeCases) {
    // x_1 >= 3.
    const Matrix atLeast3 = closedZone(2, {le(0), le(-3), inf, le(0)});
    Matrix m = atLeast3;
    // lt(3) against x_1 >= 3 leaves no point.
    EXPECT_FALSE(constrainDbm(m.data(), 2, 1, 0, lt(3)));
    EXPECT_EQ(m[0], -1);
    m = atLeast3;
    // le(3) leaves exactly x_1 = 3, so [1][0] becomes le(3).
    EXPECT_TRUE(constrainDbm(m.data(), 2, 1, 0, le(3)));
    EXPECT_EQ(m, (Matrix{le(0), le(-3), le(3), le(0)}));
    // A bound equal to the stored one changes nothing.
    Matrix w = workedZone;
    EXPECT_TRUE(constrainDbm(w.data(), 3, 1, 0, le(3)));
    EXPECT_EQ(w, workedZone);
}

TEST(DbmTest, ConstrainAllFindsIndirectContradictionWithoutMark) {
    // x_1 - x_2 <= -1 and x_2 <= 0 contradict only through x_1 >= 0.
    Matrix m = unconstrained(3);
    // Trace: x_1 - x_2 <= -1 gives x_2 >= x_1 + 1 >= 1, which clashes with x_2 <= 0. No -1 mark is
    // set, yet isEmptyDbm must still report the zone empty.
    const DbmConstraint list[] = {{1, 2, le(-1)}, {2, 0, le(0)}};
    EXPECT_FALSE(constrainDbmAll(m.data(), 3, list, 2));
    EXPECT_NE(m[0], -1);
    EXPECT_TRUE(isEmptyDbm(m.data(), 3));
}

// The expected intersection is the entrywise minimum, reference-closed. dbmsIntersect only tests
// it, while intersectDbm writes the result into its first argument.
TEST(DbmTest, IntersectMatchesReferenceClosure) {
    ZoneGenerator gen(15);
    for (int round = 0; round < 3000; ++round) {
        const uint32_t dim = static_cast<uint32_t>(gen.number(1, 8));
        const Matrix a = gen.zone(dim, 8, 2 * static_cast<int>(dim));
        const Matrix b = gen.zone(dim, 8, 2 * static_cast<int>(dim));
        Matrix expected(a.size());
        for (std::size_t p = 0; p < a.size(); ++p)
            expected[p] = std::min(a[p], b[p]);
        const bool nonEmpty = referenceClose(expected, dim);

        EXPECT_EQ(dbmsIntersect(a.data(), b.data(), dim), nonEmpty) << describe(a, dim) << "--\n" << describe(b, dim);
        Matrix m = a;
        ASSERT_EQ(intersectDbm(m.data(), b.data(), dim), nonEmpty) << describe(a, dim) << describe(b, dim);
        if (nonEmpty) {
            EXPECT_EQ(m, expected);
        }

        Matrix relaxed(a.size());
        for (std::size_t p = 0; p < a.size(); ++p) {
            // Setting the low bit turns (v, <) into (v, <=), and infinity is left as it is.
            // intersectRelaxedDbm must give the closure of the minimum of these relaxed bounds.
            const RawBound ra = a[p] == inf ? inf : (a[p] | 1);
            const RawBound rb = b[p] == inf ? inf : (b[p] | 1);
            relaxed[p] = std::min(ra, rb);
        }
        const bool relaxedNonEmpty = referenceClose(relaxed, dim);
        // Filled with 77 so every entry has to be written by intersectRelaxedDbm.
        Matrix out(a.size(), 77);
        ASSERT_EQ(intersectRelaxedDbm(out.data(), a.data(), b.data(), dim), relaxedNonEmpty);
        if (relaxedNonEmpty) {
            EXPECT_EQ(out, relaxed);
        }
    }
}

// Two closed zones whose intersection is empty only through a cycle that alternates
// twice between their bounds: no pair of opposite bounds contradicts.
TEST(DbmTest, Issue4IntersectionTestFindsLongerCycles) {
    Matrix a = unconstrained(5);
    at(a, 5, 0, 2) = le(-8);
    at(a, 5, 0, 3) = lt(-7);
    at(a, 5, 1, 2) = le(-8);
    Matrix b = unconstrained(5);
    at(b, 5, 0, 1) = lt(-2);
    at(b, 5, 2, 0) = le(12);
    at(b, 5, 2, 4) = le(4);
    at(b, 5, 3, 1) = lt(-2);
    at(b, 5, 4, 0) = le(8);
    a = closedZone(5, a);
    b = closedZone(5, b);
    // The cycle: x_3 > 7 (a), then x_1 - x_3 > 2 gives x_1 > 9 (b), then x_2 - x_1 >= 8 gives x_2
    // > 17 (a), but x_2 <= 12 (b). The check must find this in both argument orders.
    EXPECT_FALSE(dbmsIntersect(a.data(), b.data(), 5));
    EXPECT_FALSE(dbmsIntersect(b.data(), a.data(), 5));
    Matrix m = a;
    EXPECT_FALSE(intersectDbm(m.data(), b.data(), 5));
    // With room for x_2 above 17 the zones meet.
    Matrix c = unconstrained(5);
    at(c, 5, 0, 1) = lt(-2);
    at(c, 5, 2, 0) = le(18);
    at(c, 5, 3, 1) = lt(-2);
    c = closedZone(5, c);
    // c keeps only x_1 > 2, x_1 - x_3 > 2 and x_2 <= 18, so x_2 in (17, 18] meets a.
    EXPECT_TRUE(dbmsIntersect(a.data(), c.data(), 5));
}

// Two non-strict bounds meet at x_1 = 3; a strict bound on either side empties the intersection.
TEST(DbmTest, IntersectionTestEdgeCases) {
    const Matrix upTo3 = closedZone(2, {le(0), le(0), le(3), le(0)});
    const Matrix below3 = closedZone(2, {le(0), le(0), lt(3), le(0)});
    const Matrix from3 = closedZone(2, {le(0), le(-3), inf, le(0)});
    EXPECT_TRUE(dbmsIntersect(upTo3.data(), from3.data(), 2));
    EXPECT_FALSE(dbmsIntersect(below3.data(), from3.data(), 2));
    EXPECT_FALSE(dbmsIntersect(from3.data(), below3.data(), 2));
    // Relaxed, the strict bound touches x_1 = 3.
    Matrix out(4);
    EXPECT_TRUE(intersectRelaxedDbm(out.data(), below3.data(), from3.data(), 2));
    EXPECT_EQ(out, (Matrix{le(0), le(-3), le(3), le(0)}));
}

// The relation agrees with the inclusion of the sets of grid points.
TEST(DbmTest, RelationAgreesWithPointInclusionOnGrid) {
    ZoneGenerator gen(16);
    for (uint32_t dim = 2; dim <= 4; ++dim) {
        // A point that tells two zones apart can be moved, gap by gap between sorted
        // clock values, to within clocks * (constant + 1) of 0: the grid reaches that.
        const int32_t constant = dim == 4 ? 2 : 4;
        // For dim 3 and constant 4 the extent is 2 * 5 + 1 = 11; for dim 4 and constant 2 it is 3
        // * 3 + 1 = 10.
        const auto points = grid(dim, static_cast<int32_t>(dim - 1) * (constant + 1) + 1);
        const int rounds = dim == 4 ? 60 : 400;
        int seen[4] = {0, 0, 0, 0};
        for (int round = 0; round < rounds; ++round) {
            const Matrix a = gen.zone(dim, constant, 2 * static_cast<int>(dim));
            Matrix b;
            // Case 0 gives an equal zone, and case 1 a tighter zone, retrying until the reference
            // closure is non-empty. Any other value gives an independent zone.
            switch (gen.number(0, 3)) {
            case 0:
                b = a;
                break;
            case 1: // a subset of a
                b = a;
                for (;;) {
                    Matrix t = a;
                    gen.addRandomConstraint(t, dim, constant);
                    if (referenceClose(t, dim)) {
                        b = t;
                        break;
                    }
                }
                break;
            default:
                b = gen.zone(dim, constant, 2 * static_cast<int>(dim));
            }
            bool aInB = true;
            bool bInA = true;
            for (const auto& p : points) {
                const bool inA = contains(a, dim, p);
                const bool inB = contains(b, dim, p);
                aInB &= !inA || inB;
                bInA &= !inB || inA;
            }
            // Bit 0 is set when b lies in a and bit 1 when a lies in b, matching Superset = 1,
            // Subset = 2 and Equal = 3.
            const uint32_t expected = (bInA ? 1u : 0u) | (aInB ? 2u : 0u);
            const relation_t r = relationDbm(a.data(), b.data(), dim);
            // Counts each relation code seen. After the rounds every code from Different to Equal
            // must have occurred, so the random cases cover all four outcomes.
            ++seen[r];
            ASSERT_EQ(r, expected) << describe(a, dim) << "--\n" << describe(b, dim);
            EXPECT_EQ(isSubsetDbm(a.data(), b.data(), dim), aInB);
        }
        for (int code = 0; code < 4; ++code)
            EXPECT_GT(seen[code], 0) << "dimension " << dim << " never gave " << relationName(code);
    }
}

// x_1 <= 1 and x_1 >= 2 both lie inside the unconstrained zone and are disjoint from each other.
TEST(DbmTest, RelationEdgeCases) {
    const Matrix all = unconstrained(2);
    const Matrix upTo1 = closedZone(2, {le(0), le(0), le(1), le(0)});
    const Matrix from2 = closedZone(2, {le(0), le(-2), inf, le(0)});
    EXPECT_EQ(relationDbm(all.data(), upTo1.data(), 2), Superset);
    EXPECT_EQ(relationDbm(all.data(), from2.data(), 2), Superset);
    EXPECT_EQ(relationDbm(upTo1.data(), all.data(), 2), Subset);
    EXPECT_EQ(relationDbm(upTo1.data(), from2.data(), 2), Different);
    // The unconstrained zone against an equal copy at another address: Equal, not Superset.
    const Matrix copy = unconstrained(2);
    EXPECT_EQ(relationDbm(all.data(), copy.data(), 2), Equal);
    const Matrix all5 = unconstrained(5);
    const Matrix copy5 = unconstrained(5);
    EXPECT_EQ(relationDbm(all5.data(), copy5.data(), 5), Equal);
}

TEST(DbmTest, Predicates) {
    const Matrix all = unconstrained(3);
    EXPECT_TRUE(isUnboundedDbm(all.data(), 3));
    EXPECT_TRUE(hasNoPositiveLowerBound(all.data(), 3));
    EXPECT_TRUE(isValidDbm(all.data(), 3));
    EXPECT_FALSE(isEmptyDbm(all.data(), 3));
    EXPECT_TRUE(hasValidDiagonalDbm(all.data(), 3));

    // workedZone has x_1 <= 3 and x_2 >= 2, so it is bounded above and has a positive lower bound.
    EXPECT_FALSE(isUnboundedDbm(workedZone.data(), 3));
    EXPECT_FALSE(hasNoPositiveLowerBound(workedZone.data(), 3));
    EXPECT_TRUE(isClosedDbm(workedZone.data(), 3));

    // A strict lower bound of 0 counts as positive, since it means x_1 > 0.
    Matrix strictLower = closedZone(2, {le(0), lt(0), inf, le(0)}); // x_1 > 0
    EXPECT_FALSE(hasNoPositiveLowerBound(strictLower.data(), 2));

    Matrix notClosed = all;
    at(notClosed, 3, 1, 2) = le(1);
    at(notClosed, 3, 2, 0) = le(1); // x_1 - x_2 <= 1 and x_2 <= 1 imply x_1 <= 2
    EXPECT_FALSE(isClosedDbm(notClosed.data(), 3));
    // A matrix that is not closed is not valid.
    EXPECT_FALSE(isValidDbm(notClosed.data(), 3));

    Matrix badDiagonal = all;
    at(badDiagonal, 3, 2, 2) = le(1);
    // A diagonal above (0, <=) fails the diagonal check, while one below it, (0, <), makes the
    // zone empty.
    EXPECT_FALSE(hasValidDiagonalDbm(badDiagonal.data(), 3));
    Matrix emptyDiagonal = all;
    at(emptyDiagonal, 3, 1, 1) = lt(0);
    EXPECT_TRUE(isEmptyDbm(emptyDiagonal.data(), 3));

    Matrix negativeClock = all;
    negativeClock[1] = le(2); // x_1 >= -2: not a zone of non-negative clocks
    EXPECT_TRUE(isClosedDbm(negativeClock.data(), 3));
    EXPECT_FALSE(isValidDbm(negativeClock.data(), 3));
}

// Grid points with non-integral values go to containsPointDbm only; integral ones are also checked
// with the integer version.
TEST(DbmTest, PointContainmentAgreesWithOracle) {
    ZoneGenerator gen(17);
    for (uint32_t dim = 2; dim <= 3; ++dim) {
        const auto points = grid(dim, 5);
        for (int round = 0; round < 100; ++round) {
            const Matrix z = gen.zone(dim, 4, 2 * static_cast<int>(dim));
            for (const auto& p : points) {
                const bool expected = contains(z, dim, p);
                ASSERT_EQ(containsPointDbm(p.data(), z.data(), dim), expected);
                bool integral = true;
                for (double v : p)
                    integral &= v == static_cast<int32_t>(v);
                if (integral) {
                    std::vector<int32_t> q(p.begin(), p.end());
                    ASSERT_EQ(containsIntPointDbm(q.data(), z.data(), dim), expected);
                }
            }
        }
    }
}

TEST(DbmTest, PointContainmentTolerance) {
    const Matrix upTo3 = closedZone(2, {le(0), le(0), le(3), le(0)});
    const Matrix below3 = closedZone(2, {le(0), le(0), lt(3), le(0)});
    // The expectations place the tolerance between 5e-15 and 1e-10. A point that close outside a
    // non-strict bound is inside, and one that close below a strict bound is outside.
    const double slightlyAbove[] = {0.0, 3.0 + 5e-15};
    const double slightlyBelow[] = {0.0, 3.0 - 5e-15};
    const double wellBelow[] = {0.0, 3.0 - 1e-10};
    EXPECT_TRUE(containsPointDbm(slightlyAbove, upTo3.data(), 2));
    EXPECT_FALSE(containsPointDbm(slightlyBelow, below3.data(), 2));
    EXPECT_TRUE(containsPointDbm(wellBelow, below3.data(), 2));
    // Integer points far apart must not overflow the difference.
    const int32_t far[] = {0, INT32_MAX};
    // x_1 = INT32_MAX exceeds x_1 <= 3.
    EXPECT_FALSE(containsIntPointDbm(far, upTo3.data(), 2));
    const Matrix all = unconstrained(3);
    const int32_t apart[] = {0, 1000000000, 0};
    EXPECT_TRUE(containsIntPointDbm(apart, all.data(), 3));
    // 0 - INT32_MIN and INT32_MAX - INT32_MIN do not fit in 32 bits. The point must still be
    // rejected, since x_2 < 0 breaks x_2 >= 0.
    const int32_t extreme[] = {0, INT32_MAX, INT32_MIN};
    EXPECT_FALSE(containsIntPointDbm(extreme, all.data(), 3));
}
