// Whether an expression or a body computes with doubles; the compiler asks it to decide
// how to evaluate. A call counts with the body of its function. Each body is looked at
// once per question: a function met again (a recursive one, or one called twice) adds
// nothing new, since the first look already counts whatever its body uses.

#include "model/Declarations.h"
#include "model/Expression.h"
#include "model/StatementVisitors.h"

#include <algorithm>

using Mavo::expression_t;
using Mavo::function_rec_t;
using Mavo::identifier_t;

bool FPStatementVisitor::involvesFloatingPoint(const expression_t& expr, function_set_t& visited)
{
    if (expr.isNull()) {
        return false;
    }
    if (expr.type().isKind(Mavo::TYPE_DOUBLE)) {
        return true;
    }
    const int32_t kind = expr.kind();
    // Every builtin function computes with doubles except abs.
    if (kind > Mavo::ABS_F && kind <= Mavo::LAST_BUILTIN) {
        return true;
    }
    const uint32_t count = std::min<uint32_t>(expr.subCount(), static_cast<uint32_t>(expr.nodePtr()->subs.size()));
    if (kind == Mavo::FUNCALL && count > 0) {
        const identifier_t callee = expr[0].designatedSymbol();
        if (!callee.isNull() && callee.type().isKind(Mavo::TYPE_FUNCTION)) {
            const auto* function = static_cast<const function_rec_t*>(callee.userDataConst());
            if (function && function->body && visited.insert(function).second) {
                FPStatementVisitor bodyVisitor(visited);
                function->body->dispatch(bodyVisitor);
                if (bodyVisitor.usesFP()) {
                    return true;
                }
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (involvesFloatingPoint(expr[i], visited)) {
            return true;
        }
    }
    return false;
}

void FPStatementVisitor::onExpression(expression_t expr)
{
    // The flag only rises; every further expression is still looked at.
    if (involvesFloatingPoint(expr, *visited)) {
        flag = true;
    }
}

namespace Mavo {

bool statementUsesFP(Statement* statement)
{
    FPStatementVisitor visitor;
    if (statement) {
        statement->dispatch(visitor);
    }
    return visitor.usesFP();
}

bool expression_t::involvesFloatingPoint() const
{
    FPStatementVisitor::function_set_t visited;
    return FPStatementVisitor::involvesFloatingPoint(*this, visited);
}

} // namespace Mavo
