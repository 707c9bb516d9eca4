#pragma once
// A trivial expression whose evaluation is given by the test.

#include <functional>
#include <utility>

#include "runtime/Expression.h"
#include "runtime/ExpressionVisitor.h"

class TestExpression : public TrivialExpression {
public:
    explicit TestExpression(std::function<int32_t(PublicState*)> body) : body(std::move(body)) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(PublicState* state) override { return body(state); }

private:
    std::function<int32_t(PublicState*)> body;
};

// A non-trivial expression, as clock constraints are.
class ZoneExpression : public Expression {
public:
    ZoneExpression() : Expression(false, true) {}
    void accept(ExpressionVisitor&) override {}
    ExpressionRef negate() override { return ExpressionRef(this); }
    int32_t evaluate(PublicState*) override { return 1; }
};
