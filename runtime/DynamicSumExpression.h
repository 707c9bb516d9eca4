#pragma once
// The sum of a double-valued body over the active instances of a dynamic template.
// Only concrete states hold instances; the result is left in the state's result slot
// and returned truncated toward zero.

#include <vector>

#include "runtime/Expression.h"

namespace Mavo {
struct template_rec_t;
}

class DynamicSumExpression : public Expression {
public:
    // The template belongs to the model document and boundVariable to the System.
    DynamicSumExpression(const Mavo::template_rec_t* dynamicTemplate, const ExpressionRef& body,
                         Variable* boundVariable);

    void accept(ExpressionVisitor&) override {}
    ExpressionRef negate() override;
    int32_t evaluate(PublicState* state) override;

    // The summation itself over the given instance numbers, in order.
    int32_t sumInstances(PublicState& state, const std::vector<int32_t>& instances);

    const Mavo::template_rec_t* const dynamicTemplate;

private:
    const ExpressionRef body;
    Variable* const boundVariable;
};
