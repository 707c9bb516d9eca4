#pragma once
// Raw bounds: one bound of a difference constraint x_i - x_j (< or <=) c held in one
// 32-bit integer r = 2c + s, s = 1 for a non-strict and s = 0 for a strict bound.
// Raw bounds order like plain integers, the smaller one being the tighter constraint.
//
// Sums are computed in unsigned arithmetic and converted back: within the range the
// callers guarantee (finite sums below infinity) the result is the plain signed sum,
// and outside it the result wraps instead of being undefined.

#include <cstddef>
#include <cstdint>

namespace dbm {

using RawBound = int32_t;

// (< infinity): the loosest bound; its value part is rawInfinityValue.
inline constexpr RawBound rawInfinity = 0x7ffffffe;
inline constexpr int32_t rawInfinityValue = 0x3fffffff;
// (0, <=) and (0, <).
inline constexpr RawBound rawLessEqualZero = 1;
inline constexpr RawBound rawLessZero = 0;
// In a vector of extrapolation constants: the clock is compared with no constant.
inline constexpr int32_t noBoundMarker = -1073741823;

constexpr RawBound rawBound(int32_t value, bool strict) {
    return static_cast<RawBound>((static_cast<uint32_t>(value) << 1) | (strict ? 0u : 1u));
}
constexpr int32_t rawValue(RawBound r) { return r >> 1; }
constexpr bool isStrictBound(RawBound r) { return (r & 1) == 0; }
constexpr bool isFiniteBound(RawBound r) { return r < rawInfinity; }

// a (+) b for two finite bounds: non-strict only when both are.
constexpr RawBound addFiniteBounds(RawBound a, RawBound b) {
    return static_cast<RawBound>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) -
                                 static_cast<uint32_t>((a | b) & 1));
}
// a (+) b, infinity when either is infinity.
constexpr RawBound addBounds(RawBound a, RawBound b) {
    return (a == rawInfinity || b == rawInfinity) ? rawInfinity : addFiniteBounds(a, b);
}
// 1 - r: the opposite constraint with the strictness flipped. Bounds r on x_i - x_j
// and q on x_j - x_i contradict exactly when q <= negateBound(r).
constexpr RawBound negateBound(RawBound r) {
    return static_cast<RawBound>(1u - static_cast<uint32_t>(r));
}

// x_i - x_j bounded by the raw bound.
struct DbmConstraint {
    uint32_t i;
    uint32_t j;
    RawBound bound;
};

// Relation codes of zones, federations and states; Equal is Superset | Subset.
enum relation_t : uint32_t {
    Different = 0,
    Superset = 1,
    Subset = 2,
    Equal = 3,
};

// "Different", "Superset", "Subset", "Equal"; "Error" for any other number.
const char* relationName(uint32_t code);

// Words of a bit vector with one bit per clock of a zone of dimension dim.
constexpr std::size_t bitVectorWords(uint32_t dim) { return (static_cast<std::size_t>(dim) + 31) >> 5; }
// Words of a bit matrix with one bit per entry of a zone of dimension dim.
constexpr std::size_t bitMatrixWords(uint32_t dim) {
    return (static_cast<std::size_t>(dim) * dim + 31) >> 5;
}

} // namespace dbm
