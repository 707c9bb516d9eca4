#pragma once
// Evaluates a body for one dynamic-process instance at a time. The caller binds an
// instance number with setVal, evaluates, and reads the instance's value from the
// state's result slot; it does so for each active instance of the template.

#include <string>

#include "runtime/Expression.h"

class ForeachExpr : public Expression {
public:
    // boundVariable belongs to the System; boundRange is a dynamic-template number.
    ForeachExpr(std::string name, Variable* boundVariable, int32_t boundRange, const ExpressionRef& body);

    void accept(ExpressionVisitor&) override {}
    // The quantifier is not a predicate: its negation is itself.
    ExpressionRef negate() override { return ExpressionRef(this); }
    // Binds the instance set by setVal, evaluates the body and answers 1; the binding is
    // used up, so a second evaluation needs a new setVal.
    int32_t evaluate(PublicState* state) override;

    bool isForeach() const override { return true; }
    void setVal(int32_t value) override { current = value; }
    Variable* getBoundVariable() const override { return boundVariable; }
    int32_t getBoundRange() const override { return boundRange; }
    std::string getBoundName() const override { return name; }

    // The body in model syntax: callers label the values they record with it.
    const std::string name;

private:
    int32_t current = -1;  // -1: nothing bound
    Variable* const boundVariable;
    const int32_t boundRange;
    const ExpressionRef body;
};
