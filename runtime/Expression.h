#pragma once
// Runtime expressions: guards, invariants, updates and property formulas of a compiled
// model, evaluated on a state to a 32-bit integer. A double-valued expression returns
// an integer and leaves its real value in the state's result slot.

#include <cstdint>
#include <set>
#include <string>

#include "base/Object.h"
#include "model/SourceRange.h"

class ExpressionVisitor;
class PublicState;
class Variable;

class Expression;
using ExpressionRef = base::ObjectRef<Expression>;

class Expression : public base::Object {
public:
    Expression(bool trivial, bool convex) : trivial(trivial), convex(convex) {}
    ~Expression() override = default;

    virtual void accept(ExpressionVisitor& visitor) = 0;
    // A counted expression for the negation: new, or an existing one as the class says.
    virtual ExpressionRef negate() = 0;
    // The state may be absent when code runs at compile time on constants.
    virtual int32_t evaluate(PublicState* state) = 0;
    // The value does not depend on the state.
    virtual bool isStatic() const { return false; }

    // Quantifier binding; only the per-instance quantifier answers these.
    virtual bool isForeach() const { return false; }
    virtual void setVal(int32_t value);
    virtual Variable* getBoundVariable() const;
    virtual int32_t getBoundRange() const;
    virtual std::string getBoundName() const;

    // Yields one plain value per state and splits no zone: negation is logical not.
    bool trivial;
    // In every discrete state the satisfying clock valuations form one zone.
    bool convex;
    // An edge guard that uses floating point and involves a clock.
    bool floatingClockGuard = false;
    // The value may change while time passes.
    bool timeDependent = false;
    // Global indices of the variables the expression may read and may assign.
    std::set<uint32_t> reads;
    std::set<uint32_t> writes;
    Mavo::source_range_t range = Mavo::source_range_t::unpositioned();
};

// An expression without clocks: its negation is a NotExpression around it.
class TrivialExpression : public Expression {
public:
    TrivialExpression() : Expression(true, true) {}
    ExpressionRef negate() override;
};

class Constant : public TrivialExpression {
public:
    explicit Constant(int32_t value) : value(value) {}
    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(PublicState*) override { return value; }
    bool isStatic() const override { return true; }

    const int32_t value;
};

// Evaluates to 0 and leaves its value in the state's result slot.
class DoubleConstant : public TrivialExpression {
public:
    explicit DoubleConstant(double value) : value(value) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override;
    bool isStatic() const override { return true; }

    const double value;
};

class NotExpression : public TrivialExpression {
public:
    explicit NotExpression(const ExpressionRef& operand);
    void accept(ExpressionVisitor& visitor) override;
    // The operand itself: not not e is e.
    ExpressionRef negate() override { return operand; }
    int32_t evaluate(PublicState* state) override;

    const ExpressionRef operand;
};

// Evaluates the first operand for its effects, then yields the second.
class CommaExpression : public TrivialExpression {
public:
    CommaExpression(const ExpressionRef& first, const ExpressionRef& second);
    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(PublicState* state) override;

    const ExpressionRef first;
    const ExpressionRef second;
};

// 32-bit product that wraps; both operands are always evaluated, the first first.
class Product : public TrivialExpression {
public:
    Product(const ExpressionRef& first, const ExpressionRef& second);
    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(PublicState* state) override;

    const ExpressionRef first;
    const ExpressionRef second;
};
