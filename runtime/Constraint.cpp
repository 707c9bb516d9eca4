/*
 * Builds constraints and their negations. Negating swaps i and j along with their clock sets,
 * multiplies the bound expression by -1, and flips strictness.
 */
#include "runtime/Constraint.h"

#include <utility>

namespace {

// Wraps instead of overflowing on the most negative value.
int32_t negated(int32_t value) { return static_cast<int32_t>(0u - static_cast<uint32_t>(value)); }

} // namespace

Constraint::Constraint(ExpressionRef i, ExpressionRef j, ExpressionRef bound, bool strict, std::set<uint32_t> iClocks,
                       std::set<uint32_t> jClocks, std::pair<int32_t, int32_t> boundInterval,
                       std::set<uint32_t> reads)
    : i(std::move(i)), j(std::move(j)), bound(std::move(bound)), strict(strict), iClocks(std::move(iClocks)),
      jClocks(std::move(jClocks)), boundInterval(boundInterval), reads(std::move(reads)) {}

// The bound interval [lo, hi] becomes [-hi, -lo]; [2, 5] gives [-5, -2]. The most negative value
// wraps to itself.
Constraint Constraint::negate() const {
    ExpressionRef minusBound(new Product(ExpressionRef(new Constant(-1)), bound));
    return Constraint(j, i, minusBound, !strict, jClocks, iClocks,
                      {negated(boundInterval.second), negated(boundInterval.first)}, reads);
}
