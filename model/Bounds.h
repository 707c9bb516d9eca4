#pragma once

#include <cstdint>
#include <limits>

namespace Mavo {

// An interval of 32-bit integers, used by the value-range analysis of the compiler.
// Empty when upper < lower; the canonical empty interval {max, min} is the neutral
// element of join.
struct bounds_t {
    int32_t lower;
    int32_t upper;

    // The canonical empty interval.
    constexpr bounds_t() : lower(std::numeric_limits<int32_t>::max()), upper(std::numeric_limits<int32_t>::min()) {}
    // Kept as given: an interval with upper < lower is empty but not normalised.
    constexpr bounds_t(int32_t lower, int32_t upper) : lower(lower), upper(upper) {}

    static constexpr bounds_t makeEmpty() { return bounds_t(); }
    static constexpr bounds_t singleton(int32_t value) { return {value, value}; }

    constexpr bool operator==(const bounds_t&) const = default;

    // The smallest interval holding both.
    constexpr bounds_t join(const bounds_t& other) const
    {
        return {lower < other.lower ? lower : other.lower, upper > other.upper ? upper : other.upper};
    }
    constexpr bounds_t operator|(const bounds_t& other) const { return join(other); }

    // The intersection.
    constexpr bounds_t meet(const bounds_t& other) const
    {
        return {lower > other.lower ? lower : other.lower, upper < other.upper ? upper : other.upper};
    }
    constexpr bounds_t operator&(const bounds_t& other) const { return meet(other); }

    constexpr bool includes(const bounds_t& other) const { return lower <= other.lower && other.upper <= upper; }
    constexpr bool contains(int32_t value) const { return lower <= value && value <= upper; }
    constexpr bool isEmpty() const { return upper < lower; }

    // The number of integers held. 64 bits wide, so the full 32-bit range counts 2^32
    // instead of wrapping to 0 and passing for empty.
    constexpr int64_t size() const { return isEmpty() ? 0 : int64_t{upper} - int64_t{lower} + 1; }
};

} // namespace Mavo
