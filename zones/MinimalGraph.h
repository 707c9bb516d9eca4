#pragma once
// Minimal constraint graphs of closed zones: the smallest set of entries whose closure
// gives back the whole matrix, held as a bit matrix of bitMatrixWords(dim) words
// (entry [i][j] is bit p % 32 of word p / 32 with p = i * dim + j). Zero-weight cycles
// are collapsed into classes of clocks whose pairwise differences are fixed; each
// class keeps a cycle of edges through its members in increasing order.

#include "zones/RawBound.h"

#include <cstdint>

namespace dbm {

// Minimal graph of a closed non-empty matrix of dimension >= 3; returns its size.
uint32_t markMinimalGraph(const RawBound* dbm, uint32_t dim, uint32_t* bits);
// The same for any dimension (dimension 2: [0][1], and [1][0] when finite).
uint32_t analyzeMinimalGraph(const RawBound* dbm, uint32_t dim, uint32_t* bits);
// Clears the row-0 constraints x_i >= 0, which every zone implies; returns the new size.
uint32_t dropImpliedLowerBounds(const RawBound* dbm, uint32_t dim, uint32_t* bits, uint32_t size);
// Adds back the row-0 constraints x_k >= 0 that no other path gives; returns the new size.
uint32_t restoreImpliedLowerBounds(uint32_t* bits, const RawBound* dbm, uint32_t dim, uint32_t size);
// Writes row | column << 16 for each of the first n set bits, in increasing position.
void listMinimalGraphCouples(const uint32_t* bits, uint32_t n, uint32_t* couples, uint32_t dim);

} // namespace dbm
