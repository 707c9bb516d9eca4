#pragma once
// One difference constraint x_i - x_j < c or x_i - x_j <= c of a clock predicate, with
// the clock indices and the bound still expressions: they may depend on the state.
// A plain record held by value in a ClockExpr.

#include <cstdint>
#include <set>
#include <utility>

#include "runtime/Expression.h"

class Constraint {
public:
    Constraint(ExpressionRef i, ExpressionRef j, ExpressionRef bound, bool strict, std::set<uint32_t> iClocks,
               std::set<uint32_t> jClocks, std::pair<int32_t, int32_t> boundInterval, std::set<uint32_t> reads);

    // x_j - x_i against -c, strict exactly when this one is not.
    Constraint negate() const;

    // Index of the first clock (0 is the reference clock).
    ExpressionRef i;
    ExpressionRef j;
    ExpressionRef bound;
    // x_i - x_j < c when set, <= c otherwise.
    bool strict;
    // The clocks that i and j can denote; iClocks is empty when i is the reference clock.
    std::set<uint32_t> iClocks;
    std::set<uint32_t> jClocks;
    // (lower, upper): the values the bound can take.
    std::pair<int32_t, int32_t> boundInterval;
    // What i, j and bound read, and the clocks i and j can denote.
    std::set<uint32_t> reads;
};
