#pragma once
// Expressions about single clocks: the supremum and infimum of a clock in a state as a
// raw bound, a clock constraint with a floating-point bound, and the value of a clock
// predicate as a floating-point value.

#include <cstdint>
#include <set>
#include <string>

#include "runtime/Expression.h"

namespace dbm {
class fed_t;
}

// The supremum of one clock: on a zone the loosest upper bound over its zones, on clock
// values the non-strict bound of the value rounded up.
class ClockSupExpr : public Expression {
public:
    ClockSupExpr(const ExpressionRef& clock, std::set<uint32_t> clocks);

    void accept(ExpressionVisitor& visitor) override;
    ExpressionRef negate() override;
    int32_t evaluate(PublicState* state) override;
    bool normalise() const { return true; }

    // The clocks that the clock expression can denote.
    const std::set<uint32_t>& getClocks() const { return clocks; }

    // The answers on a zone and on a clock value. INT32_MIN for an empty zone; a value
    // whose bound lies beyond the range of raw bounds, an infinite value and NaN give
    // the bound at the end of the range (NaN counting as the upper end).
    static int32_t onZone(const dbm::fed_t& zone, uint32_t clock);
    static int32_t onValue(double value);

    const ExpressionRef clock;

protected:
    // The value of the clock expression and the answer of the state's zone or values.
    int32_t evaluateWith(PublicState* state, int32_t (*zoneAnswer)(const dbm::fed_t&, uint32_t),
                         int32_t (*valueAnswer)(double));

private:
    std::set<uint32_t> clocks;
};

// The infimum of one clock, with the strictness of the zone's lower bound kept; on clock
// values the non-strict bound of the value rounded down.
class ClockInfExpr : public ClockSupExpr {
public:
    using ClockSupExpr::ClockSupExpr;

    int32_t evaluate(PublicState* state) override;

    static int32_t onZone(const dbm::fed_t& zone, uint32_t clock);
    static int32_t onValue(double value);
};

// x_i - x_j < d or <= d with a floating-point bound d, which the bound expression leaves
// in the state's result slot.
class DoubleClockExpr : public Expression {
public:
    DoubleClockExpr(const ExpressionRef& i, const ExpressionRef& j, const ExpressionRef& bound, bool strict,
                    bool negatedBound);

    void accept(ExpressionVisitor& visitor) override;
    // x_j - x_i against -d, strict exactly when this one is not.
    ExpressionRef negate() override;
    int32_t evaluate(PublicState* state) override;

    const ExpressionRef i;
    const ExpressionRef j;
    const ExpressionRef bound;
    const bool strict;
    // -d is used instead of d.
    const bool negatedBound;
};

// The value of a predicate as a floating-point value, evaluated inside one delay scan so
// that a decorator computing delay windows sees the whole predicate at once.
class ValueClockExpr : public Expression {
public:
    explicit ValueClockExpr(const ExpressionRef& operand);

    // The operand's visit operations only.
    void accept(ExpressionVisitor& visitor) override;
    ExpressionRef negate() override;
    int32_t evaluate(PublicState* state) override;

    bool isForeach() const override { return operand->isForeach(); }
    void setVal(int32_t value) override { operand->setVal(value); }
    Variable* getBoundVariable() const override { return operand->getBoundVariable(); }
    int32_t getBoundRange() const override { return operand->getBoundRange(); }
    std::string getBoundName() const override { return operand->getBoundName(); }

    const ExpressionRef operand;
};
