/*
 * Evaluates single-clock expressions on either kind of state. Supremum and infimum first evaluate
 * the clock index, then ask the symbolic zone or, failing that, the concrete valuation, rounding
 * and clamping values into a non-strict raw bound. DoubleClockExpr takes its floating-point bound
 * from the state's result slot.
 */
#include "runtime/ClockBoundExpr.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "base/Exceptions.h"
#include "runtime/ConcreteState.h"
#include "runtime/ExpressionVisitor.h"
#include "runtime/PublicState.h"
#include "runtime/SymbolicState.h"
#include "zones/Federation.h"
#include "zones/RawBound.h"

namespace {

// The non-strict raw bound of a whole number, held within the bounds whose raw form
// fits 32 bits so that no conversion is undefined.
int32_t nonStrictRaw(double whole) {
    // The clamp to -2^30 … 2^30 - 1 sends infinities to the nearer end and NaN to the upper end,
    // so the conversion to int32_t is always defined.
    constexpr double lowest = -1073741824.0;
    constexpr double highest = 1073741823.0;
    const double bound = std::isnan(whole) ? highest : std::clamp(whole, lowest, highest);
    return dbm::rawBound(static_cast<int32_t>(bound), false);
}

} // namespace

ClockSupExpr::ClockSupExpr(const ExpressionRef& clock, std::set<uint32_t> clocks)
    : Expression(false, true), clock(clock), clocks(std::move(clocks)) {
    // Depends on whatever the clock index expression reads.
    reads = clock->reads;
}

void ClockSupExpr::accept(ExpressionVisitor& visitor) { visitor.visitClockSup(*this); }

ExpressionRef ClockSupExpr::negate() { throw Bug("ClockSupExpr cannot be negated."); }

int32_t ClockSupExpr::evaluate(PublicState* state) {
    return evaluateWith(state, &ClockSupExpr::onZone, &ClockSupExpr::onValue);
}

int32_t ClockSupExpr::evaluateWith(PublicState* state, int32_t (*zoneAnswer)(const dbm::fed_t&, uint32_t),
                                   int32_t (*valueAnswer)(double)) {
    // The clock index is evaluated first; a symbolic state is preferred over a concrete one, and a
    // state with neither is a Bug.
    const uint32_t k = static_cast<uint32_t>(clock->evaluate(state));
    if (SymbolicState* symbolic = state->getSymbolicState())
        return zoneAnswer(symbolic->zone, k);
    if (ConcreteState* concrete = state->getConcreteState())
        return valueAnswer(concrete->getValuation()[k]);
    throw Bug("ClockIndexExp cannot be evaluated");
}

int32_t ClockSupExpr::onZone(const dbm::fed_t& zone, uint32_t clock) { return zone.maxUpperBoundRaw(clock); }

// For 2.3 the answer is the non-strict bound of 3.
int32_t ClockSupExpr::onValue(double value) { return nonStrictRaw(std::ceil(value)); }

int32_t ClockInfExpr::evaluate(PublicState* state) {
    return evaluateWith(state, &ClockInfExpr::onZone, &ClockInfExpr::onValue);
}

int32_t ClockInfExpr::onZone(const dbm::fed_t& zone, uint32_t clock) {
    const int32_t r = zone.maxLowerBoundRaw(clock);
    // The empty zone's marker is answered as it is: negating it would overflow.
    if (r == INT32_MIN)
        return r;
    // The lowest bit carries the strictness and the rest is negated in unsigned arithmetic: raw -5
    // has rest -6 and bit 1, which gives 6 | 1 = 7.
    const uint32_t bound = static_cast<uint32_t>(r) & ~1u;
    return static_cast<int32_t>((0u - bound) | (static_cast<uint32_t>(r) & 1u));
}

// For 2.7 the answer is the non-strict bound of 2.
int32_t ClockInfExpr::onValue(double value) { return nonStrictRaw(std::floor(value)); }

DoubleClockExpr::DoubleClockExpr(const ExpressionRef& i, const ExpressionRef& j, const ExpressionRef& bound,
                                 bool strict, bool negatedBound)
    : Expression(false, true), i(i), j(j), bound(bound), strict(strict), negatedBound(negatedBound) {}

void DoubleClockExpr::accept(ExpressionVisitor& visitor) { visitor.visitDoubleClockExpr(*this); }

ExpressionRef DoubleClockExpr::negate() {
    return ExpressionRef(new DoubleClockExpr(j, i, bound, !strict, !negatedBound));
}

int32_t DoubleClockExpr::evaluate(PublicState* state) {
    const uint32_t a = static_cast<uint32_t>(i->evaluate(state));
    const uint32_t b = static_cast<uint32_t>(j->evaluate(state));
    // The bound's integer answer is dropped; only the value it leaves in doubleResult is used.
    bound->evaluate(state);
    double d = state->doubleResult;
    if (negatedBound)
        d = -d;
    return state->constrainDouble(a, b, d, strict) ? 1 : 0;
}

ValueClockExpr::ValueClockExpr(const ExpressionRef& operand) : Expression(false, false), operand(operand) {}

void ValueClockExpr::accept(ExpressionVisitor& visitor) { operand->accept(visitor); }

// The negated operand is wrapped again, so the negation is also evaluated within one delay scan.
ExpressionRef ValueClockExpr::negate() { return ExpressionRef(new ValueClockExpr(operand->negate())); }

int32_t ValueClockExpr::evaluate(PublicState* state) {
    state->beginDelayScan();
    const int32_t result = operand->evaluate(state);
    state->endDelayScan();
    state->doubleResult = static_cast<double>(result);
    return result;
}
