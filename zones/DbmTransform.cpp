/*
 * Implements the in-place zone transformations on a row-major dim by dim matrix of raw bounds.
 * Entry [i][j] bounds x_i - x_j and index 0 is the reference clock, so row 0 holds the lower
 * bounds and column 0 the upper bounds. A raw bound keeps its value shifted left by one, with the
 * low bit set for a non-strict bound. ORing 1 therefore relaxes a bound, clearing the bit makes it
 * strict, and adding 2c moves the value by c. Most operations rewrite one row and one column
 * directly from a closed input. Those that can break closure, the strictness and extrapolation
 * steps, finish with the kernel's closure routines or with closeAfterExtrapolation.
 */
#include "zones/DbmTransform.h"

#include "zones/Dbm.h"
#include "zones/DbmKernel.h"
#include "zones/ScratchWords.h"

#include <utility>

namespace dbm {

using detail::relaxRow;
using detail::setBit;
using detail::testBit;

namespace {

// Row-major access; the size_t cast keeps i * dim from wrapping in 32 bits for large dimensions.
inline RawBound& at(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j) {
    return dbm[static_cast<std::size_t>(i) * dim + j];
}
inline RawBound at(const RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j) {
    return dbm[static_cast<std::size_t>(i) * dim + j];
}

// The raw bound (-m, <): the clock is certainly above m. Computed unsigned so that
// constants of any size give a defined (if meaningless) result.
inline RawBound strictlyAbove(int32_t m) { return static_cast<RawBound>((0u - static_cast<uint32_t>(m)) << 1); }

// The lower bound that extrapolation leaves for a clock found above its constant m.
inline RawBound lowerBoundAbove(int32_t m) { return m >= 0 ? strictlyAbove(m) : rawLessEqualZero; }

// raw + 2c on a finite bound (a shift of the value part), unsigned to avoid overflow.
inline RawBound shiftBound(RawBound r, int32_t c) {
    // Adding 2c moves only the value part, because strictness is the low bit and 2c is even: raw
    // 7, the bound <= 3, shifted by c = 2 gives raw 11, the bound <= 5.
    return static_cast<RawBound>(static_cast<uint32_t>(r) + (static_cast<uint32_t>(c) << 1));
}

// c_ij < -m, in 64 bits so that -m cannot overflow.
inline bool valueBelowNegated(RawBound r, int32_t m) { return int64_t{rawValue(r)} < -int64_t{m}; }

} // namespace

// Delay raises every clock by the same amount, so differences and lower bounds stay valid and only
// column 0 is dropped; the loop starts at 1 to leave [0][0].
void upDbm(RawBound* dbm, uint32_t dim) {
    for (uint32_t i = 1; i < dim; ++i)
        at(dbm, dim, i, 0) = rawInfinity;
}

// A stopped clock i keeps its own upper bound, but each running clock j moves away from it, so x_j
// - x_i loses its bound. Pairs of stopped clocks or of running clocks keep their difference. x_i -
// x_j with i stopped can only shrink, so those entries stay.
void upDbmStopped(RawBound* dbm, uint32_t dim, const uint32_t* stopped) {
    for (uint32_t i = 1; i < dim; ++i) {
        if (testBit(stopped, i)) {
            for (uint32_t j = 1; j < dim; ++j)
                if (j != i && !testBit(stopped, j))
                    at(dbm, dim, j, i) = rawInfinity;
        } else {
            // A running clock loses its upper bound as in upDbm.
            at(dbm, dim, i, 0) = rawInfinity;
        }
    }
}

// A lower bound on x_j is loosened to x_j >= 0, then tightened by each bound on x_i - x_j, because
// x_i cannot go below 0 while going back: x_i - x_j <= -3 keeps x_j at 3 or more.
void downDbm(RawBound* dbm, uint32_t dim) {
    for (uint32_t j = 1; j < dim; ++j) {
        // A raw bound above 0 on 0 - x_j already lets x_j reach 0, so only lower bounds that keep
        // x_j strictly positive are recomputed.
        if (dbm[j] > 0)
            continue;
        dbm[j] = rawLessEqualZero;
        for (uint32_t i = 1; i < dim; ++i) {
            if (dbm[i] >= rawInfinity)
                continue;
            const RawBound r = at(dbm, dim, i, j);
            if (r < dbm[j])
                dbm[j] = r;
        }
    }
}

// Only running clocks go back in time. Their positive lower bounds are first loosened to x >= 0.
// Each running clock i is then tightened through the running clocks j by (0 - x_j) + (x_j - x_i).
// Each stopped clock k finally gets x_k - x_i bounded by its own upper bound plus the new lower
// bound of x_i, since x_k stays while x_i decreases.
void downDbmStopped(RawBound* dbm, uint32_t dim, const uint32_t* stopped) {
    if (dim < 2)
        return;
    for (uint32_t i = 1; i < dim; ++i)
        if (!testBit(stopped, i) && dbm[i] <= 0)
            dbm[i] = rawLessEqualZero;
    for (uint32_t i = 1; i < dim; ++i) {
        if (testBit(stopped, i))
            continue;
        for (uint32_t j = 1; j < dim; ++j) {
            if (testBit(stopped, j) || dbm[j] >= rawInfinity)
                continue;
            const RawBound ji = at(dbm, dim, j, i);
            if (ji >= rawInfinity)
                continue;
            // Both parts are known finite here, so the addition without infinity handling is used.
            const RawBound sum = addFiniteBounds(dbm[j], ji);
            if (sum < dbm[i])
                dbm[i] = sum;
        }
        if (dbm[i] >= rawInfinity)
            continue;
        // dbm[i] must be final before it feeds column i of the stopped clocks, hence this step
        // comes after the tightening loop.
        for (uint32_t k = 1; k < dim; ++k)
            if (testBit(stopped, k))
                at(dbm, dim, k, i) = addBounds(at(dbm, dim, k, 0), dbm[i]);
    }
}

// Row k and column k are rebuilt from the fixed value through x_k - x_i <= value + (0 - x_i) and
// x_i - x_k <= (x_i - 0) - value. [k][0] and [0][k] are written before the loop, so at i = k both
// sums give the diagonal: for value 5, (5, <=) + (-5, <=) is (0, <=).
void resetClockDbm(RawBound* dbm, uint32_t dim, uint32_t k, int32_t value) {
    const RawBound upper = rawBound(value, false);
    // The lower bound is the negation of the strict bound x_k < value, giving 0 - x_k <= -value.
    const RawBound lower = negateBound(rawBound(value, true));
    RawBound* rowK = dbm + static_cast<std::size_t>(k) * dim;
    rowK[0] = upper;
    dbm[k] = lower;
    for (uint32_t i = 1; i < dim; ++i) {
        rowK[i] = addBounds(upper, dbm[i]);
        at(dbm, dim, i, k) = addBounds(at(dbm, dim, i, 0), lower);
    }
}

// Clock k takes over row j and column j. At i = j both differences receive the diagonal <= 0,
// which pins x_k = x_j. The diagonal [k][k] is skipped and keeps its value.
void copyClockDbm(RawBound* dbm, uint32_t dim, uint32_t k, uint32_t j) {
    if (k == j || dim == 0)
        return;
    for (uint32_t i = 0; i < dim; ++i) {
        if (i == k)
            continue;
        at(dbm, dim, k, i) = at(dbm, dim, j, i);
        at(dbm, dim, i, k) = at(dbm, dim, i, j);
    }
}

// Every x_k - x_i rises by c and every x_i - x_k falls by c; at i = k both apply, so the diagonal
// ends unchanged. Infinite entries stay infinite, and -c is formed unsigned to avoid signed
// overflow for the most negative c.
void shiftClockDbm(RawBound* dbm, uint32_t dim, uint32_t k, int32_t c) {
    if (c == 0 || dim == 0)
        return;
    for (uint32_t i = 0; i < dim; ++i) {
        RawBound& up = at(dbm, dim, k, i);
        if (up < rawInfinity)
            up = shiftBound(up, c);
        RawBound& down = at(dbm, dim, i, k);
        if (down < rawInfinity)
            down = shiftBound(down, static_cast<int32_t>(0u - static_cast<uint32_t>(c)));
    }
}

// k == j reduces to a shift and c == 0 to a copy. Otherwise row j shifted by c becomes row k and
// column j shifted by -c becomes column k, so [k][j] is (c, <=) and [j][k] is (-c, <=).
void assignClockSumDbm(RawBound* dbm, uint32_t dim, uint32_t k, uint32_t j, int32_t c) {
    if (k == j) {
        if (c != 0)
            shiftClockDbm(dbm, dim, k, c);
        return;
    }
    if (c == 0) {
        copyClockDbm(dbm, dim, k, j);
        return;
    }
    const int32_t negated = static_cast<int32_t>(0u - static_cast<uint32_t>(c));
    for (uint32_t i = 0; i < dim; ++i) {
        const RawBound up = at(dbm, dim, j, i);
        at(dbm, dim, k, i) = up < rawInfinity ? shiftBound(up, c) : rawInfinity;
        const RawBound down = at(dbm, dim, i, j);
        at(dbm, dim, i, k) = down < rawInfinity ? shiftBound(down, negated) : rawInfinity;
    }
    // The loop also wrote [k][k] from entries of row j or column j, so the diagonal is reset here.
    at(dbm, dim, k, k) = rawLessEqualZero;
}

// Row k becomes infinite, and each x_i - x_k is bounded by x_i's upper bound because x_k >= 0. At
// i = 0 this copies [0][0], which leaves just x_k >= 0 as the lower bound.
void freeClockDbm(RawBound* dbm, uint32_t dim, uint32_t k) {
    for (uint32_t i = 0; i < dim; ++i) {
        if (i == k)
            continue;
        at(dbm, dim, k, i) = rawInfinity;
        at(dbm, dim, i, k) = at(dbm, dim, i, 0);
    }
}

void freeClockUpDbm(RawBound* dbm, uint32_t dim, uint32_t k) {
    for (uint32_t i = 0; i < dim; ++i)
        if (i != k)
            at(dbm, dim, k, i) = rawInfinity;
}

// Copying column 0 uses x_i - x_k <= x_i - 0; [0][k] receives the diagonal, that is x_k >= 0.
void freeClockDownDbm(RawBound* dbm, uint32_t dim, uint32_t k) {
    for (uint32_t i = 0; i < dim; ++i)
        if (i != k)
            at(dbm, dim, i, k) = at(dbm, dim, i, 0);
}

// Starting at index dim keeps row 0, the lower bounds, while every later entry becomes infinite;
// the diagonals of rows 1 onward are then restored.
void freeAllUpDbm(RawBound* dbm, uint32_t dim) {
    const std::size_t total = static_cast<std::size_t>(dim) * dim;
    for (std::size_t p = dim; p < total; ++p)
        dbm[p] = rawInfinity;
    for (uint32_t i = 1; i < dim; ++i)
        at(dbm, dim, i, i) = rawLessEqualZero;
}

// Checks exactly the pattern freeAllUpDbm writes; row 0 beyond [0][0] is not examined, as it holds
// the kept lower bounds.
bool isFreeAllUpDbm(const RawBound* dbm, uint32_t dim) {
    if (dbm[0] != rawLessEqualZero)
        return false;
    for (uint32_t i = 1; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j)
            if (at(dbm, dim, i, j) != (i == j ? rawLessEqualZero : rawInfinity))
                return false;
    return true;
}

// Each x_i - x_j takes x_i's upper bound, valid since x_j >= 0; row 0 takes [0][0], so every lower
// bound becomes x_j >= 0.
void freeAllDownDbm(RawBound* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i) {
        RawBound* row = dbm + static_cast<std::size_t>(i) * dim;
        for (uint32_t j = 1; j < dim; ++j)
            if (j != i)
                row[j] = row[0];
    }
}

// Mismatches are searched in row-major order. A mismatch always has column j >= 1, so a real
// result has a non-zero high half and 0 can mean none: row 2, column 3 gives 0x30002.
uint32_t findNotFreeAllDownDbm(const RawBound* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i) {
        const RawBound* row = dbm + static_cast<std::size_t>(i) * dim;
        for (uint32_t j = 1; j < dim; ++j)
            if (j != i && row[j] != row[0])
                return i | (j << 16);
    }
    return 0;
}

// Swapping columns a and b and then rows a and b relabels both indices, so the new [a][b] is the
// old [b][a].
void swapClocksDbm(RawBound* dbm, uint32_t dim, uint32_t a, uint32_t b) {
    if (a == b)
        return;
    for (uint32_t i = 0; i < dim; ++i)
        std::swap(at(dbm, dim, i, a), at(dbm, dim, i, b));
    RawBound* rowA = dbm + static_cast<std::size_t>(a) * dim;
    RawBound* rowB = dbm + static_cast<std::size_t>(b) * dim;
    for (uint32_t j = 0; j < dim; ++j)
        std::swap(rowA[j], rowB[j]);
}

// Entry-wise maximum. p runs from 1 to dim * dim - 2 because the first and last entries are
// diagonals, equal in both matrices.
void convexHullDbm(RawBound* a, const RawBound* b, uint32_t dim) {
    if (dim < 2)
        return;
    const std::size_t end = static_cast<std::size_t>(dim) * dim - 1;
    for (std::size_t p = 1; p < end; ++p)
        a[p] = a[p] < b[p] ? b[p] : a[p];
}

// Setting the low bit relaxes each finite bound; p starts at 1 to leave [0][0].
void relaxAllDbm(RawBound* dbm, uint32_t dim) {
    const std::size_t total = static_cast<std::size_t>(dim) * dim;
    for (std::size_t p = 1; p < total; ++p)
        if (dbm[p] < rawInfinity)
            dbm[p] |= 1;
}

// A strict finite [k][c] is relaxed unless some m gives a path (x_k - x_m, relaxed) + (x_m - x_c)
// still below the relaxed bound. Closure puts the original bound at or below every such path, so a
// path below the relaxed bound equals the original strict bound exactly. Taking it restores that
// bound, and the search stops.
void relaxUpClockDbm(RawBound* dbm, uint32_t dim, uint32_t k) {
    RawBound* rowK = dbm + static_cast<std::size_t>(k) * dim;
    for (uint32_t c = 0; c < dim; ++c) {
        const RawBound r = rowK[c];
        if (r >= rawInfinity || !isStrictBound(r))
            continue;
        const RawBound relaxed = r | 1;
        rowK[c] = relaxed;
        for (uint32_t m = 0; m < dim; ++m) {
            const RawBound mc = at(dbm, dim, m, c);
            const RawBound km = rowK[m];
            if (mc >= rawInfinity || km >= rawInfinity)
                continue;
            const RawBound t = addFiniteBounds(km | 1, mc);
            if (t < relaxed) {
                rowK[c] = t;
                break;
            }
        }
    }
}

// Mirror of relaxUpClockDbm for column k: a strict [j][k] stays strict only through a path (x_j -
// x_i) + (x_i - x_k, relaxed) still tighter than the relaxed bound.
void relaxDownClockDbm(RawBound* dbm, uint32_t dim, uint32_t k) {
    for (uint32_t j = 0; j < dim; ++j) {
        RawBound& entry = at(dbm, dim, j, k);
        const RawBound r = entry;
        if (r >= rawInfinity || !isStrictBound(r))
            continue;
        const RawBound relaxed = r | 1;
        entry = relaxed;
        for (uint32_t i = 0; i < dim; ++i) {
            const RawBound ji = at(dbm, dim, j, i);
            const RawBound ik = at(dbm, dim, i, k);
            if (ji >= rawInfinity || ik >= rawInfinity)
                continue;
            const RawBound t = addFiniteBounds(ji, ik | 1);
            if (t < relaxed) {
                entry = t;
                break;
            }
        }
    }
}

namespace {

// Makes the non-strict bounds [i][0] (upper) or [0][i] (lower) strict, then re-closes.
bool makeBoundsStrict(RawBound* dbm, uint32_t dim, bool upper) {
    // Without clocks there is no bound to change.
    if (dim < 2)
        return true;
    const std::size_t words = bitVectorWords(dim);
    ClockBits touched(words);
    clearWords(touched.get(), words);
    uint32_t changes = 0;
    uint32_t last = 0;
    for (uint32_t i = 1; i < dim; ++i) {
        RawBound& entry = upper ? at(dbm, dim, i, 0) : dbm[i];
        const RawBound opposite = upper ? dbm[i] : at(dbm, dim, i, 0);
        if (entry >= rawInfinity || isStrictBound(entry))
            continue;
        // Clearing the low bit makes the bound strict: x <= 3 becomes x < 3.
        entry &= ~1;
        // The opposite bound of the same clock decides emptiness. With x < 3, a lower bound x >= 3
        // (0 - x <= -3) is at or below the negation, so no value fits. The zone is then marked
        // empty in [0][0] and false is returned before any closure.
        if (opposite <= negateBound(entry)) {
            dbm[0] = -1;
            return false;
        }
        setBit(touched.get(), i);
        last = i;
        ++changes;
    }
    // The changed entries all pass through the reference clock, so it is marked too, and the
    // touched clocks serve as pivots.
    if (changes >= 2) {
        setBit(touched.get(), 0);
        return closeDbmTouched(dbm, dim, touched.get());
    }
    // One change needs only the incremental closure. With a single clock the only other entry is
    // the opposite bound, already checked above.
    if (changes == 1 && dim != 2) {
        if (upper)
            closeDbmAfterConstraint(dbm, dim, last, 0);
        else
            closeDbmAfterConstraint(dbm, dim, 0, last);
    }
    return true;
}

} // namespace

bool makeLowerBoundsStrictDbm(RawBound* dbm, uint32_t dim) { return makeBoundsStrict(dbm, dim, false); }

bool makeUpperBoundsStrictDbm(RawBound* dbm, uint32_t dim) { return makeBoundsStrict(dbm, dim, true); }

// Both bit vectors are walked in step, bit by bit, until neither word has set bits left; newIndex
// counts positions of the new set and oldIndex those of the old. Old positions 0, 1, 3 and new
// positions 0, 1, 2 give position 2 the new index 2 with indexMap -1. Position 3, only old, just
// advances oldIndex, and the result is 3.
uint32_t buildClockMapping(const uint32_t* oldBits, const uint32_t* newBits, std::size_t words,
                           uint32_t* positionTable, int32_t* indexMap) {
    uint32_t oldIndex = 0;
    uint32_t newIndex = 0;
    for (std::size_t w = 0; w < words; ++w) {
        uint32_t oldWord = oldBits[w];
        uint32_t newWord = newBits[w];
        for (uint32_t b = 0; (oldWord | newWord) != 0; ++b, oldWord >>= 1, newWord >>= 1) {
            if (newWord & 1) {
                positionTable[w * 32 + b] = newIndex;
                // oldIndex is read before it advances below, so it is the old index of this very
                // position.
                indexMap[newIndex] = (oldWord & 1) ? static_cast<int32_t>(oldIndex) : -1;
                ++newIndex;
            }
            if (oldWord & 1)
                ++oldIndex;
        }
    }
    return newIndex;
}

// Kept clocks keep their bounds with each other through indexMap. A new clock r gets x_r >= 0 and
// a row of infinities, and x_j - x_r is bounded by x_j's upper bound. The diagonal is written last
// because kept rows first copy an old entry there.
void remapDbm(RawBound* newDbm, const RawBound* oldDbm, uint32_t newDim, uint32_t oldDim, const int32_t* indexMap) {
    newDbm[0] = rawLessEqualZero;
    if (newDim <= 1)
        return;
    for (uint32_t i = 1; i < newDim; ++i)
        newDbm[i] = indexMap[i] < 0 ? rawLessEqualZero : oldDbm[indexMap[i]];
    for (uint32_t j = 1; j < newDim; ++j) {
        RawBound* row = newDbm + static_cast<std::size_t>(j) * newDim;
        if (indexMap[j] >= 0) {
            const RawBound* oldRow = oldDbm + static_cast<std::size_t>(indexMap[j]) * oldDim;
            row[0] = oldRow[0];
            // x_j - x_r for a new clock r: bounded by x_j's upper bound since x_r >= 0.
            for (uint32_t r = 1; r < newDim; ++r)
                row[r] = indexMap[r] < 0 ? oldRow[0] : oldRow[indexMap[r]];
        } else {
            for (uint32_t r = 0; r < newDim; ++r)
                row[r] = rawInfinity;
        }
        row[j] = rawLessEqualZero;
    }
}

// indexMap gets one slot per bit position of the vectors, which bounds the number of new clocks.
// For a new dimension of 0 or 1 only [0][0] is written.
uint32_t shrinkExpandDbm(const RawBound* oldDbm, RawBound* newDbm, uint32_t oldDim, const uint32_t* oldBits,
                         const uint32_t* newBits, std::size_t words, uint32_t* positionTable) {
    ScratchArray<int32_t, 1024> indexMap(words * 32);
    const uint32_t newDim = buildClockMapping(oldBits, newBits, words, positionTable, indexMap.get());
    newDbm[0] = rawLessEqualZero;
    if (newDim > 1)
        remapDbm(newDbm, oldDbm, newDim, oldDim, indexMap.get());
    return newDim;
}

// Several rules apply. A lower bound beyond max[i] becomes x_i > max[i], or x_i >= 0 for a
// negative constant. An entry x_i - x_j above max[i] becomes infinite, and one below -max[j]
// becomes (-max[j], <). For a column j marked noBoundMarker, x_i - x_j falls back to x_i's upper
// bound. With max = {0, 5, 3}, x_1 <= 7 becomes infinite and x_1 - x_2 <= -4 becomes x_1 - x_2 <
// -3.
void extrapolateMaxDbm(RawBound* dbm, uint32_t dim, const int32_t* max) {
    if (dim < 2)
        return;
    bool close = false;
    for (uint32_t i = 1; i < dim; ++i) {
        if (valueBelowNegated(dbm[i], max[i])) {
            dbm[i] = lowerBoundAbove(max[i]);
            // Re-closing is requested only when the clock carries a constant, matching the pivots
            // closeAfterExtrapolation uses.
            close |= max[i] != noBoundMarker;
        }
    }
    for (uint32_t i = 1; i < dim; ++i) {
        RawBound* row = dbm + static_cast<std::size_t>(i) * dim;
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == i)
                continue;
            if (max[j] == noBoundMarker) {
                // The marker test comes first, so a marked column is rewritten whatever its
                // current bound.
                row[j] = row[0];
            } else if (row[j] < rawInfinity && rawValue(row[j]) > max[i]) {
                row[j] = rawInfinity;
                close |= max[i] != noBoundMarker;
            } else if (valueBelowNegated(row[j], max[j])) {
                row[j] = strictlyAbove(max[j]);
                close = true;
            }
        }
    }
    if (close)
        closeAfterExtrapolation(dbm, dim, max, max);
}

// Same as extrapolateMaxDbm with the constants split. An entry x_i - x_j is dropped when above
// lower[i], while lower bounds and entries below -upper[j] are cut at upper[j].
void extrapolateLUDbm(RawBound* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper) {
    if (dim < 2)
        return;
    bool close = false;
    for (uint32_t i = 1; i < dim; ++i) {
        if (valueBelowNegated(dbm[i], upper[i])) {
            dbm[i] = lowerBoundAbove(upper[i]);
            close |= upper[i] != noBoundMarker;
        }
    }
    for (uint32_t i = 1; i < dim; ++i) {
        RawBound* row = dbm + static_cast<std::size_t>(i) * dim;
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == i)
                continue;
            if (upper[j] == noBoundMarker) {
                row[j] = row[0];
            } else if (row[j] < rawInfinity && rawValue(row[j]) > lower[i]) {
                row[j] = rawInfinity;
                close |= lower[i] != noBoundMarker;
            } else if (valueBelowNegated(row[j], upper[j])) {
                row[j] = strictlyAbove(upper[j]);
                close = true;
            }
        }
    }
    if (close)
        closeAfterExtrapolation(dbm, dim, lower, upper);
}

// A clock whose lower bound exceeds max[i] loses its whole row and its column below row 0, and its
// lower bound becomes x_i > max[i]. Otherwise only its row entries above max[i] are dropped.
// Re-closing follows any drop in the second case, but in the first only when a finite column entry
// was dropped.
void extrapolateLocalMaxDbm(RawBound* dbm, uint32_t dim, const int32_t* max) {
    if (dim < 2)
        return;
    bool close = false;
    for (uint32_t i = 1; i < dim; ++i) {
        RawBound* row = dbm + static_cast<std::size_t>(i) * dim;
        if (valueBelowNegated(dbm[i], max[i])) {
            row[0] = rawInfinity;
            dbm[i] = lowerBoundAbove(max[i]);
            for (uint32_t j = 1; j < dim; ++j) {
                if (j == i)
                    continue;
                row[j] = rawInfinity;
                RawBound& column = at(dbm, dim, j, i);
                close |= column < rawInfinity;
                column = rawInfinity;
            }
        } else {
            for (uint32_t j = 0; j < dim; ++j) {
                if (j != i && row[j] < rawInfinity && rawValue(row[j]) > max[i]) {
                    row[j] = rawInfinity;
                    close = true;
                }
            }
        }
    }
    if (close)
        closeAfterExtrapolation(dbm, dim, max, max);
}

void extrapolateLocalLUDbm(RawBound* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper) {
    if (dim < 2)
        return;
    // Row 0 is read here and changed only below, so whether a column's lower bound
    // lies beyond its upper constant is worked out once, and the rows are then
    // relaxed without branches on the data.
    ScratchArray<uint32_t, 256> beyondUpper(dim);
    for (uint32_t j = 0; j < dim; ++j)
        beyondUpper[j] = valueBelowNegated(dbm[j], upper[j]) ? 1u : 0u;
    // changed collects, over both relax calls of every row, whether a finite entry was dropped;
    // clearing a whole row below does not set it.
    uint32_t changed = 0;
    auto relax = [&](RawBound* row, uint32_t from, uint32_t to, int32_t limit) {
        for (uint32_t j = from; j < to; ++j) {
            const RawBound current = row[j];
            // An entry is dropped when its value exceeds the row's lower constant or its column's
            // clock lies above its upper constant. Only a finite entry that drops counts as a
            // change: x_i - x_j <= 4 with lower[i] = 2 sets changed.
            const uint32_t drop = static_cast<uint32_t>(rawValue(current) > limit) | beyondUpper[j];
            changed |= drop & static_cast<uint32_t>(current < rawInfinity);
            row[j] = drop != 0 ? rawInfinity : current;
        }
    };
    for (uint32_t i = 1; i < dim; ++i) {
        RawBound* row = dbm + static_cast<std::size_t>(i) * dim;
        // A clock above its lower constant keeps none of its upper or difference bounds.
        if (valueBelowNegated(dbm[i], lower[i])) {
            for (uint32_t j = 0; j < dim; ++j)
                if (j != i)
                    row[j] = rawInfinity;
        } else {
            relax(row, 0, i, lower[i]);
            relax(row, i + 1, dim, lower[i]);
        }
    }
    const bool close = changed != 0;
    // Lower bounds are cut only now, after beyondUpper has served every row.
    for (uint32_t i = 1; i < dim; ++i)
        if (valueBelowNegated(dbm[i], upper[i]))
            dbm[i] = lowerBoundAbove(upper[i]);
    if (close)
        closeAfterExtrapolation(dbm, dim, lower, upper);
}

// For each pivot k with a constant, every row j with a finite bound to x_k is tightened through
// row k by relaxRow with that bound. An infinite [j][k] can tighten nothing, so that row is
// skipped.
void closeAfterExtrapolation(RawBound* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper) {
    for (uint32_t k = 0; k < dim; ++k) {
        // A clock without constants has just been freed: it cannot tighten anything.
        if (lower[k] == noBoundMarker && upper[k] == noBoundMarker)
            continue;
        const RawBound* pivot = dbm + static_cast<std::size_t>(k) * dim;
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == k)
                continue;
            RawBound* row = dbm + static_cast<std::size_t>(j) * dim;
            if (row[k] < rawInfinity)
                relaxRow(row, pivot, row[k], dim);
        }
    }
}

} // namespace dbm
