/*
 * Runs the body once per binding: the bound instance goes into the variable, and the body's own
 * value is ignored.
 */
#include "runtime/ForeachExpr.h"

#include "base/Exceptions.h"
#include "runtime/Variable.h"

ForeachExpr::ForeachExpr(std::string name, Variable* boundVariable, int32_t boundRange, const ExpressionRef& body)
    : Expression(false, false), name(std::move(name)), boundVariable(boundVariable), boundRange(boundRange),
      body(body) {}

int32_t ForeachExpr::evaluate(PublicState* state) {
    if (current < 0)
        throw Bug("Evaluate called before setVal");
    boundVariable->setValue(state, current);
    body->evaluate(state);
    // A repeat evaluation without a new setVal then throws Bug.
    current = -1;
    return 1;
}
