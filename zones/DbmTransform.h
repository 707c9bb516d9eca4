#pragma once
// Transformations of one zone held as a raw matrix (see zones/Dbm.h): delay and past,
// assignments, freeing, swapping, hull, strictness, change of the clock set and the
// extrapolations. All work in place on caller memory, allocate nothing on the heap,
// take a closed non-empty matrix and leave it closed unless said otherwise.
//
// Bound vectors of the extrapolations hold dim constants, element 0 for the reference
// clock; noBoundMarker marks a clock compared with no constant, which every
// extrapolation frees entirely.

#include "zones/RawBound.h"

#include <cstddef>
#include <cstdint>

namespace dbm {

// Delay: every upper bound becomes infinity.
void upDbm(RawBound* dbm, uint32_t dim);
// Delay in which the clocks marked in stopped keep their value.
void upDbmStopped(RawBound* dbm, uint32_t dim, const uint32_t* stopped);
// Past (delay backwards), clocks staying non-negative.
void downDbm(RawBound* dbm, uint32_t dim);
// Past in which the clocks marked in stopped keep their value.
void downDbmStopped(RawBound* dbm, uint32_t dim, const uint32_t* stopped);

// x_k := value.
void resetClockDbm(RawBound* dbm, uint32_t dim, uint32_t k, int32_t value);
// x_k := x_j.
void copyClockDbm(RawBound* dbm, uint32_t dim, uint32_t k, uint32_t j);
// x_k := x_k + c. A negative c may move the zone below 0; the caller decides.
void shiftClockDbm(RawBound* dbm, uint32_t dim, uint32_t k, int32_t c);
// x_k := x_j + c.
void assignClockSumDbm(RawBound* dbm, uint32_t dim, uint32_t k, uint32_t j, int32_t c);

// x_k loses every constraint but x_k >= 0.
void freeClockDbm(RawBound* dbm, uint32_t dim, uint32_t k);
// x_k loses its upper bounds and the bounds on x_k - x_j.
void freeClockUpDbm(RawBound* dbm, uint32_t dim, uint32_t k);
// x_k loses its lower bounds.
void freeClockDownDbm(RawBound* dbm, uint32_t dim, uint32_t k);
// Only the lower bounds of all clocks remain.
void freeAllUpDbm(RawBound* dbm, uint32_t dim);
bool isFreeAllUpDbm(const RawBound* dbm, uint32_t dim);
// Only the upper bounds of all clocks remain.
void freeAllDownDbm(RawBound* dbm, uint32_t dim);
// First entry (row | column << 16) that differs from what freeAllDownDbm writes; 0 when none.
uint32_t findNotFreeAllDownDbm(const RawBound* dbm, uint32_t dim);

// Exchanges the roles of the clocks a and b.
void swapClocksDbm(RawBound* dbm, uint32_t dim, uint32_t a, uint32_t b);
// a := the smallest zone holding a and b (entrywise maximum).
void convexHullDbm(RawBound* a, const RawBound* b, uint32_t dim);

// Every strict finite bound becomes non-strict.
void relaxAllDbm(RawBound* dbm, uint32_t dim);
// Strict bounds of row k (column k) become non-strict unless another path keeps them strict.
void relaxUpClockDbm(RawBound* dbm, uint32_t dim, uint32_t k);
void relaxDownClockDbm(RawBound* dbm, uint32_t dim, uint32_t k);
// Non-strict lower (upper) bounds become strict, then closure; false, with the mark, when empty.
bool makeLowerBoundsStrictDbm(RawBound* dbm, uint32_t dim);
bool makeUpperBoundsStrictDbm(RawBound* dbm, uint32_t dim);

// Change of the clock set. The bit vectors (words words each) mark the clock positions
// of the old and the new set; position 0 must be in both. positionTable (32 entries per
// word) receives the new index of every position of the new set, indexMap (one entry
// per new clock) the old index of each new clock or -1 for a clock that is new.
// Returns the new dimension.
uint32_t buildClockMapping(const uint32_t* oldBits, const uint32_t* newBits, std::size_t words,
                           uint32_t* positionTable, int32_t* indexMap);
// Writes the zone over the new clock set; new clocks are free (x >= 0 only).
void remapDbm(RawBound* newDbm, const RawBound* oldDbm, uint32_t newDim, uint32_t oldDim, const int32_t* indexMap);
// buildClockMapping then remapDbm; returns the new dimension.
uint32_t shrinkExpandDbm(const RawBound* oldDbm, RawBound* newDbm, uint32_t oldDim, const uint32_t* oldBits,
                         const uint32_t* newBits, std::size_t words, uint32_t* positionTable);

// The four extrapolations (max bounds; lower/upper bounds; and their local variants,
// which also free the clocks above their bound). Each re-closes only when it changed
// something that may break the closed form. Never empties a zone.
void extrapolateMaxDbm(RawBound* dbm, uint32_t dim, const int32_t* max);
void extrapolateLUDbm(RawBound* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper);
void extrapolateLocalMaxDbm(RawBound* dbm, uint32_t dim, const int32_t* max);
void extrapolateLocalLUDbm(RawBound* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper);
// Floyd-Warshall without the emptiness test, skipping as pivots the clocks that carry
// no constant in either vector.
void closeAfterExtrapolation(RawBound* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper);

} // namespace dbm
