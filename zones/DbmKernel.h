#pragma once
// The row relaxation shared by every closure of the zone library (internal header).

#include "zones/RawBound.h"

#include <cstddef>
#include <cstdint>

namespace dbm::detail {

// row[c] := min(row[c], via (+) pivot[c]) for every column whose pivot entry is finite;
// via must be finite. Written without branches on the data so that it vectorises: the
// sum with an infinite pivot entry may wrap, but it is then never chosen.
inline void relaxRow(RawBound* row, const RawBound* pivot, RawBound via, uint32_t dim) {
    for (uint32_t c = 0; c < dim; ++c) {
        const RawBound p = pivot[c];
        const RawBound current = row[c];
        const RawBound sum = addFiniteBounds(via, p);
        row[c] = (p < rawInfinity && sum < current) ? sum : current;
    }
}

inline void setBit(uint32_t* bits, uint32_t k) { bits[k >> 5] |= 1u << (k & 31); }
inline bool testBit(const uint32_t* bits, uint32_t k) { return (bits[k >> 5] >> (k & 31)) & 1u; }

// One Floyd-Warshall step with pivot k: every other row relaxed through row k, each
// followed by the test of its diagonal entry. False at the first negative diagonal
// entry; marks nothing.
inline bool closeThrough(RawBound* dbm, uint32_t dim, uint32_t k) {
    const RawBound* pivot = dbm + static_cast<std::size_t>(k) * dim;
    for (uint32_t j = 0; j < dim; ++j) {
        if (j == k)
            continue;
        RawBound* row = dbm + static_cast<std::size_t>(j) * dim;
        const RawBound via = row[k];
        if (via < rawInfinity)
            relaxRow(row, pivot, via, dim);
        if (row[j] < rawLessEqualZero)
            return false;
    }
    return true;
}

} // namespace dbm::detail
