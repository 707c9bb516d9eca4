/*
 * Operations on difference-bound matrices stored row-major as dim * dim raw bounds, entry (i, j)
 * bounding x_i - x_j and index 0 standing for the reference clock. Tightening operations write the
 * tighter entry, test it against the opposite entry for an immediate contradiction, then restore
 * closure: incrementally when one entry changed, or by closing through every clock marked in a bit
 * vector when several did. Contradictions they find themselves are marked by writing -1 into entry
 * 0, a diagonal below (0, <=) that isEmptyDbm reports.
 */
#include "zones/Dbm.h"

#include "zones/DbmKernel.h"
#include "zones/ScratchWords.h"

namespace dbm {

using detail::closeThrough;
using detail::relaxRow;
using detail::setBit;

// Codes outside the four relations give "Error".
const char* relationName(uint32_t code) {
    switch (code) {
    case Different:
        return "Different";
    case Superset:
        return "Superset";
    case Subset:
        return "Subset";
    case Equal:
        return "Equal";
    default:
        return "Error";
    }
}

// Row 0 all (0, <=) keeps every clock non-negative, the diagonal is (0, <=) and every other entry
// infinite; the diagonal is put back only after the infinity fill.
void initDbm(RawBound* dbm, uint32_t dim) {
    const std::size_t total = static_cast<std::size_t>(dim) * dim;
    for (uint32_t j = 0; j < dim; ++j)
        dbm[j] = rawLessEqualZero;
    for (std::size_t p = dim; p < total; ++p)
        dbm[p] = rawInfinity;
    for (uint32_t i = 1; i < dim; ++i)
        dbm[static_cast<std::size_t>(i) * dim + i] = rawLessEqualZero;
}

bool isInitDbm(const RawBound* dbm, uint32_t dim) {
    for (uint32_t j = 0; j < dim; ++j)
        if (dbm[j] != rawLessEqualZero)
            return false;
    for (uint32_t i = 1; i < dim; ++i) {
        const RawBound* row = dbm + static_cast<std::size_t>(i) * dim;
        for (uint32_t j = 0; j < dim; ++j)
            if (row[j] != (i == j ? rawLessEqualZero : rawInfinity))
                return false;
    }
    return true;
}

// Closes through each clock in turn; at the first pivot closeThrough rejects, entry 0 becomes -1
// and the remaining pivots are skipped.
bool closeDbm(RawBound* dbm, uint32_t dim) {
    for (uint32_t k = 0; k < dim; ++k) {
        if (!closeThrough(dbm, dim, k)) {
            dbm[0] = -1;
            return false;
        }
    }
    return true;
}

// Closing through only the marked clocks restores closure when the matrix was closed before and
// only entries between marked clocks were tightened. Set bits are visited lowest first via
// __builtin_ctz and cleared by bits &= bits - 1; on failure entry 0 is not written here.
bool closeDbmTouched(RawBound* dbm, uint32_t dim, const uint32_t* touched) {
    if (dim < 2)
        return true;
    const std::size_t words = bitVectorWords(dim);
    for (std::size_t w = 0; w < words; ++w) {
        for (uint32_t bits = touched[w]; bits != 0; bits &= bits - 1) {
            const uint32_t k = static_cast<uint32_t>(w * 32) + static_cast<uint32_t>(__builtin_ctz(bits));
            if (!closeThrough(dbm, dim, k))
                return false;
        }
    }
    return true;
}

// Restores closure after entry (i, j) of a closed, consistent matrix was lowered to d. Row i is
// relaxed through row j first; every other row r with a finite bound to i tries the path r -> i ->
// j, and only where that beats (r, j) can the new edge improve row r, so only those rows are
// relaxed. Row i meets its own diagonal in the loop, gives v == d and is skipped.
void closeDbmAfterConstraint(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j) {
    if (dim <= 2)
        return;
    const RawBound d = dbm[static_cast<std::size_t>(i) * dim + j];
    const RawBound* pivot = dbm + static_cast<std::size_t>(j) * dim;
    relaxRow(dbm + static_cast<std::size_t>(i) * dim, pivot, d, dim);
    for (uint32_t r = 0; r < dim; ++r) {
        RawBound* row = dbm + static_cast<std::size_t>(r) * dim;
        if (row[i] >= rawInfinity)
            continue;
        const RawBound v = addFiniteBounds(row[i], d);
        if (v >= row[j])
            continue;
        row[j] = v;
        relaxRow(row, pivot, v, dim);
    }
}

bool closeDbmThroughClock(RawBound* dbm, uint32_t dim, uint32_t k) {
    if (!closeThrough(dbm, dim, k)) {
        dbm[0] = -1;
        return false;
    }
    return true;
}

// Lowers one entry without closing and marks both clocks for a later closeDbmTouched. A
// contradiction with the opposite entry, as x >= 3 against x <= 2, returns false with the entry
// written and entry 0 untouched.
bool tightenDbmEntry(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j, RawBound bound, uint32_t* touched) {
    RawBound& entry = dbm[static_cast<std::size_t>(i) * dim + j];
    if (bound >= entry)
        return true;
    entry = bound;
    if (dbm[static_cast<std::size_t>(j) * dim + i] <= negateBound(bound))
        return false;
    setBit(touched, i);
    setBit(touched, j);
    return true;
}

bool constrainDbm(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j, RawBound bound) {
    RawBound& entry = dbm[static_cast<std::size_t>(i) * dim + j];
    // A bound no tighter than the entry leaves the matrix unchanged.
    if (bound >= entry)
        return true;
    entry = bound;
    if (dbm[static_cast<std::size_t>(j) * dim + i] <= negateBound(bound)) {
        dbm[0] = -1;
        return false;
    }
    closeDbmAfterConstraint(dbm, dim, i, j);
    return true;
}

namespace {

// Shared by the plain and the indexed variant; index maps a constraint's clock.
template <typename Index>
bool constrainAll(RawBound* dbm, uint32_t dim, const DbmConstraint* constraints, std::size_t count, Index index) {
    if (count == 0)
        return true;
    const std::size_t words = bitVectorWords(dim);
    ClockBits touched(words);
    clearWords(touched.get(), words);
    uint32_t changes = 0;
    uint32_t lastI = 0;
    uint32_t lastJ = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const uint32_t i = index(constraints[n].i);
        const uint32_t j = index(constraints[n].j);
        const RawBound bound = constraints[n].bound;
        RawBound& entry = dbm[static_cast<std::size_t>(i) * dim + j];
        if (bound >= entry)
            continue;
        entry = bound;
        if (dbm[static_cast<std::size_t>(j) * dim + i] <= negateBound(bound)) {
            dbm[0] = -1;
            return false;
        }
        setBit(touched.get(), i);
        setBit(touched.get(), j);
        lastI = i;
        lastJ = j;
        ++changes;
    }
    if (changes == 0)
        return true;
    if (changes == 1) {
        closeDbmAfterConstraint(dbm, dim, lastI, lastJ);
        return true;
    }
    return closeDbmTouched(dbm, dim, touched.get());
}

} // namespace

bool constrainDbmAll(RawBound* dbm, uint32_t dim, const DbmConstraint* constraints, std::size_t count) {
    return constrainAll(dbm, dim, constraints, count, [](uint32_t k) { return k; });
}

bool constrainDbmAllIndexed(RawBound* dbm, uint32_t dim, const uint32_t* indexTable, const DbmConstraint* constraints,
                            std::size_t count) {
    return constrainAll(dbm, dim, constraints, count, [indexTable](uint32_t k) { return indexTable[k]; });
}

// Lowers the upper entry (k, 0) and the lower entry (0, k), each checked against the other; on a
// contradiction both entry 0 and k's diagonal become -1. If neither bound is tighter nothing
// changes. Only entries between clocks 0 and k change, so closing through those two clocks
// suffices.
bool constrainClockEqualsDbm(RawBound* dbm, uint32_t dim, uint32_t k, int32_t value) {
    const RawBound upper = rawBound(value, false);        // x_k <= v
    const RawBound lower = negateBound(rawBound(value, true)); // -x_k <= -v
    RawBound& upperEntry = dbm[static_cast<std::size_t>(k) * dim];
    RawBound& lowerEntry = dbm[k];
    RawBound& diagonal = dbm[static_cast<std::size_t>(k) * dim + k];
    if (upper < upperEntry) {
        upperEntry = upper;
        if (lowerEntry <= negateBound(upper)) {
            dbm[0] = -1;
            diagonal = -1;
            return false;
        }
        if (lower < lowerEntry) {
            lowerEntry = lower;
            if (upperEntry <= negateBound(lower)) {
                dbm[0] = -1;
                diagonal = -1;
                return false;
            }
        }
    } else {
        if (lower >= lowerEntry)
            return true;
        lowerEntry = lower;
        if (upperEntry <= negateBound(lower)) {
            dbm[0] = -1;
            diagonal = -1;
            return false;
        }
    }
    return closeDbmThroughClock(dbm, dim, 0) && closeDbmThroughClock(dbm, dim, k);
}

// Keeps the tighter bound entry by entry, testing it against a's opposite entry, which may already
// hold b's value; closure follows as in constrainAll.
bool intersectDbm(RawBound* a, const RawBound* b, uint32_t dim) {
    if (dim <= 1)
        return true;
    const std::size_t words = bitVectorWords(dim);
    ClockBits touched(words);
    clearWords(touched.get(), words);
    uint32_t changes = 0;
    uint32_t lastI = 0;
    uint32_t lastJ = 0;
    for (uint32_t i = 0; i < dim; ++i) {
        RawBound* rowA = a + static_cast<std::size_t>(i) * dim;
        const RawBound* rowB = b + static_cast<std::size_t>(i) * dim;
        for (uint32_t j = 0; j < dim; ++j) {
            if (rowB[j] >= rowA[j])
                continue;
            rowA[j] = rowB[j];
            if (a[static_cast<std::size_t>(j) * dim + i] <= negateBound(rowB[j])) {
                a[0] = -1;
                return false;
            }
            setBit(touched.get(), i);
            setBit(touched.get(), j);
            lastI = i;
            lastJ = j;
            ++changes;
        }
    }
    if (changes >= 2)
        return closeDbmTouched(a, dim, touched.get());
    if (changes == 1 && dim != 2)
        closeDbmAfterConstraint(a, dim, lastI, lastJ);
    return true;
}

// Every bound is made non-strict by setting the low bit: lt(3), raw 6, becomes le(3), raw 7. An
// infinite entry of a stays rawInfinity, and an infinite entry of b fails fromB < rawInfinity,
// since the set bit would put either above it.
bool intersectRelaxedDbm(RawBound* out, const RawBound* a, const RawBound* b, uint32_t dim) {
    const std::size_t words = bitVectorWords(dim);
    ClockBits touched(words);
    clearWords(touched.get(), words);
    uint32_t changes = 0;
    uint32_t lastI = 0;
    uint32_t lastJ = 0;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            const std::size_t p = static_cast<std::size_t>(i) * dim + j;
            const RawBound fromA = a[p] >= rawInfinity ? rawInfinity : (a[p] | 1);
            const RawBound fromB = b[p] | 1;
            out[p] = fromA;
            if (fromB < rawInfinity && fromB < fromA) {
                out[p] = fromB;
                // The opposite entry is read, relaxed, from a, not from out, whose later entries
                // are not yet written.
                if ((a[static_cast<std::size_t>(j) * dim + i] | 1) <= negateBound(fromB)) {
                    out[0] = -1;
                    return false;
                }
                setBit(touched.get(), i);
                setBit(touched.get(), j);
                lastI = i;
                lastJ = j;
                ++changes;
            }
        }
    }
    if (changes < 2) {
        if (changes == 1 && dim > 2)
            closeDbmAfterConstraint(out, dim, lastI, lastJ);
        return true;
    }
    return closeDbmTouched(out, dim, touched.get());
}

bool dbmsIntersect(const RawBound* a, const RawBound* b, uint32_t dim) {
    // A pair of opposite bounds that contradict each other settles it at once.
    for (uint32_t i = 1; i < dim; ++i) {
        for (uint32_t k = 0; k < i; ++k) {
            const std::size_t ik = static_cast<std::size_t>(i) * dim + k;
            const std::size_t ki = static_cast<std::size_t>(k) * dim + i;
            if (a[ik] < rawInfinity && b[ki] <= negateBound(a[ik]))
                return false;
            if (b[ik] < rawInfinity && a[ki] <= negateBound(b[ik]))
                return false;
        }
    }
    // With at most one clock the pair test covers every cycle; when one zone lies inside the other
    // the intersection is that zone.
    if (dim <= 2 || isSubsetDbm(a, b, dim) || isSubsetDbm(b, a, dim))
        return true;
    // Otherwise a negative cycle may still alternate several times between the bounds
    // of a and those of b (x_3 > 7 and x_1 - x_2 <= -8 in a, x_3 - x_1 < -2 and
    // x_2 <= 12 in b), which only the closure of the intersection finds.
    const std::size_t total = static_cast<std::size_t>(dim) * dim;
    ScratchArray<RawBound, 4096> both(total);
    for (std::size_t p = 0; p < total; ++p)
        both[p] = a[p];
    return intersectDbm(both.get(), b, dim);
}

// Finds the first differing entry; if a is looser there, a can only be a superset, and any later
// entry where a is tighter makes them Different. For dim 2, a with x <= 5 and b with x <= 3 differ
// only at entry 2, so Superset.
relation_t relationDbm(const RawBound* a, const RawBound* b, uint32_t dim) {
    if (dim <= 1 || a == b)
        return Equal;
    // The first and the last entries are diagonal entries: (0, <=) in any closed zone.
    const std::size_t end = static_cast<std::size_t>(dim) * dim - 1;
    std::size_t p = 1;
    while (p < end && a[p] == b[p])
        ++p;
    if (p == end)
        return Equal;
    if (a[p] > b[p]) {
        for (++p; p < end; ++p)
            if (a[p] < b[p])
                return Different;
        return Superset;
    }
    for (++p; p < end; ++p)
        if (a[p] > b[p])
            return Different;
    return Subset;
}

bool isSubsetDbm(const RawBound* a, const RawBound* b, uint32_t dim) {
    if (dim <= 1 || a == b)
        return true;
    const std::size_t end = static_cast<std::size_t>(dim) * dim - 1;
    for (std::size_t p = 1; p < end; ++p)
        if (a[p] > b[p])
            return false;
    return true;
}

// A diagonal entry below (0, <=) means a negative cycle; this is how the -1 in entry 0 is read.
bool isEmptyDbm(const RawBound* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i)
        if (dbm[static_cast<std::size_t>(i) * dim + i] < rawLessEqualZero)
            return true;
    return false;
}

bool hasValidDiagonalDbm(const RawBound* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i)
        if (dbm[static_cast<std::size_t>(i) * dim + i] > rawLessEqualZero)
            return false;
    return true;
}

bool isClosedDbm(const RawBound* dbm, uint32_t dim) {
    // A checker for any matrix: the sums are taken in 64 bits so that no entry wraps.
    for (uint32_t k = 0; k < dim; ++k) {
        const RawBound* pivot = dbm + static_cast<std::size_t>(k) * dim;
        for (uint32_t i = 0; i < dim; ++i) {
            const RawBound* row = dbm + static_cast<std::size_t>(i) * dim;
            const RawBound via = row[k];
            if (via >= rawInfinity)
                continue;
            for (uint32_t j = 0; j < dim; ++j) {
                if (pivot[j] >= rawInfinity)
                    continue;
                // Raw bounds are twice the constant plus 1 when non-strict, so the sum keeps the
                // bit only if both have it: le(2) 5 plus lt(3) 6 minus 1 gives 10, lt(5).
                const int64_t sum = int64_t{via} + pivot[j] - ((via | pivot[j]) & 1);
                if (sum < row[j])
                    return false;
            }
        }
    }
    return true;
}

bool isValidDbm(const RawBound* dbm, uint32_t dim) {
    if (!isClosedDbm(dbm, dim))
        return false;
    // Raw 0 is (0, <), so each diagonal must be at least (0, <=), and no row-0 entry may exceed
    // (0, <=), keeping every clock non-negative.
    for (uint32_t i = 0; i < dim; ++i)
        if (dbm[static_cast<std::size_t>(i) * dim + i] <= 0)
            return false;
    for (uint32_t j = 0; j < dim; ++j)
        if (dbm[j] > rawLessEqualZero)
            return false;
    return true;
}

bool isUnboundedDbm(const RawBound* dbm, uint32_t dim) {
    for (uint32_t i = 1; i < dim; ++i)
        if (dbm[static_cast<std::size_t>(i) * dim] != rawInfinity)
            return false;
    return true;
}

// Entry (0, j) bounds -x_j; raw 0 or below, (0, <) or tighter, forces x_j above 0.
bool hasNoPositiveLowerBound(const RawBound* dbm, uint32_t dim) {
    for (uint32_t j = 1; j < dim; ++j)
        if (dbm[j] <= 0)
            return false;
    return true;
}

bool containsPointDbm(const double* point, const RawBound* dbm, uint32_t dim) {
    constexpr double tolerance = 1e-14;
    for (uint32_t i = 0; i < dim; ++i) {
        const RawBound* row = dbm + static_cast<std::size_t>(i) * dim;
        for (uint32_t j = 0; j < dim; ++j) {
            const RawBound r = row[j];
            if (r >= rawInfinity)
                continue;
            const double x = static_cast<double>(rawValue(r)) + point[j];
            // A strict bound met within the tolerance counts as broken, a non-strict one only when
            // missed by at least it: with c = 3 and p_j = 0, p_i = 3 is outside (3, <) and inside
            // (3, <=).
            if (isStrictBound(r) ? x - point[i] <= tolerance : point[i] - x >= tolerance)
                return false;
        }
    }
    return true;
}

bool containsIntPointDbm(const int32_t* point, const RawBound* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i) {
        const RawBound* row = dbm + static_cast<std::size_t>(i) * dim;
        for (uint32_t j = 0; j < dim; ++j) {
            // (p_i - p_j, <=) in 64 bits: the difference of two clock values may not fit.
            const int64_t needed = 2 * (int64_t{point[i]} - point[j]) + 1;
            // With p_i = 3 and p_j = 1 needed is 5, which (2, <=) meets and (2, <), raw 4, does
            // not.
            if (row[j] < needed)
                return false;
        }
    }
    return true;
}

} // namespace dbm
