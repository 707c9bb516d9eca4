#pragma once
// Zones as raw matrices: dim x dim raw bounds in row-major order, entry [i][j] at
// position i * dim + j bounding x_i - x_j, clock 0 the reference clock (always 0).
// Matrices are plain caller-owned memory; these functions allocate nothing on the heap.
//
// Every clock is non-negative: in a closed matrix every row-0 entry is at most (0, <=).
// Closed: no entry can be tightened through a third clock. Empty: some diagonal entry
// is below (0, <=); operations that find a matrix empty and say so mark it with -1 in
// [0][0]. After a false result the other entries are meaningless.
//
// Unless said otherwise an operation takes closed matrices and leaves them closed.
// Callers guarantee indices below dim, bit vectors (bitVectorWords(dim) words, clock k
// at bit k % 32 of word k / 32) with bits only below dim, and finite sums below infinity.

#include "zones/RawBound.h"

#include <cstddef>
#include <cstdint>

namespace dbm {

// The unconstrained zone: row 0 and the diagonal (0, <=), everything else infinity.
void initDbm(RawBound* dbm, uint32_t dim);
bool isInitDbm(const RawBound* dbm, uint32_t dim);

// Full closure (Floyd-Warshall). False, with the mark, when empty.
bool closeDbm(RawBound* dbm, uint32_t dim);
// Closure through the clocks marked in touched only, in increasing order. False when
// empty (no mark). Restores the closed form after tightening entries whose clocks
// are all marked.
bool closeDbmTouched(RawBound* dbm, uint32_t dim, const uint32_t* touched);
// Re-closes a closed matrix in O(dim^2) after [i][j] alone was tightened; the caller
// has already checked [i][j] against [j][i]. Nothing for dim <= 2.
void closeDbmAfterConstraint(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j);
// One closure step with pivot k. False, with the mark, when empty.
bool closeDbmThroughClock(RawBound* dbm, uint32_t dim, uint32_t k);

// Lowers [i][j] to bound without closing and marks i and j in touched; false (no
// mark) on a direct contradiction with [j][i]. Close afterwards with closeDbmTouched.
bool tightenDbmEntry(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j, RawBound bound, uint32_t* touched);
// x_i - x_j bounded by bound, re-closed. False, with the mark, when empty.
bool constrainDbm(RawBound* dbm, uint32_t dim, uint32_t i, uint32_t j, RawBound bound);
// Applies count constraints, re-closing once. False when empty (marked only on a
// direct contradiction between a constraint and the stored opposite entry).
bool constrainDbmAll(RawBound* dbm, uint32_t dim, const DbmConstraint* constraints, std::size_t count);
// As constrainDbmAll with each constraint's clocks read through indexTable.
bool constrainDbmAllIndexed(RawBound* dbm, uint32_t dim, const uint32_t* indexTable,
                            const DbmConstraint* constraints, std::size_t count);
// x_k = value. False when empty; [0][0] = [k][k] = -1 on a direct contradiction.
bool constrainClockEqualsDbm(RawBound* dbm, uint32_t dim, uint32_t k, int32_t value);

// a := a intersected with b, closed. False when empty.
bool intersectDbm(RawBound* a, const RawBound* b, uint32_t dim);
// out := entrywise minimum of a and b with every bound made non-strict, closed.
// Every entry of out is written. False when empty.
bool intersectRelaxedDbm(RawBound* out, const RawBound* a, const RawBound* b, uint32_t dim);
// True when the closed matrices have a common point. Decided by their opposite bounds
// where these contradict or one matrix includes the other; otherwise by closing the
// intersection in scratch space, O(t * dim^2) for t clocks where b is tighter.
bool dbmsIntersect(const RawBound* a, const RawBound* b, uint32_t dim);

// How a relates to b, entrywise (Superset: a includes b).
relation_t relationDbm(const RawBound* a, const RawBound* b, uint32_t dim);
// a included in b, entrywise.
bool isSubsetDbm(const RawBound* a, const RawBound* b, uint32_t dim);

bool isEmptyDbm(const RawBound* dbm, uint32_t dim);
// No diagonal entry above (0, <=).
bool hasValidDiagonalDbm(const RawBound* dbm, uint32_t dim);
bool isClosedDbm(const RawBound* dbm, uint32_t dim);
// Closed, non-empty, and every row-0 entry at most (0, <=).
bool isValidDbm(const RawBound* dbm, uint32_t dim);
// No clock has an upper bound.
bool isUnboundedDbm(const RawBound* dbm, uint32_t dim);
// No clock has a lower bound above 0.
bool hasNoPositiveLowerBound(const RawBound* dbm, uint32_t dim);

// point[k] is the value of clock k (point[0] that of the reference clock). A point may
// exceed a non-strict bound by less than 1e-14; a strict bound must be undercut by
// more than 1e-14.
bool containsPointDbm(const double* point, const RawBound* dbm, uint32_t dim);
bool containsIntPointDbm(const int32_t* point, const RawBound* dbm, uint32_t dim);

} // namespace dbm
