/*
 * Sums a double-valued body over the live instances of a dynamic template in a concrete state.
 * evaluate finds the template's slot list by its dynamic index and copies it; sumInstances then
 * binds each instance number to the bound variable, evaluates the body inside a delay scan and
 * adds up the state's result slot.
 */
#include "runtime/DynamicSumExpression.h"

#include "base/Exceptions.h"
#include "model/Template.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ConcreteState.h"
#include "runtime/PublicState.h"
#include "runtime/Variable.h"

DynamicSumExpression::DynamicSumExpression(const Mavo::template_rec_t* dynamicTemplate, const ExpressionRef& body,
                                           Variable* boundVariable)
    : Expression(false, false), dynamicTemplate(dynamicTemplate), body(body), boundVariable(boundVariable) {
    // Flagged time dependent, so the sum is not treated as fixed across a delay.
    timeDependent = true;
}

ExpressionRef DynamicSumExpression::negate() { throw Bug("Cannot negate a dynamic sum expression"); }

int32_t DynamicSumExpression::evaluate(PublicState* state) {
    // Only concrete states hold the instances of dynamic templates.
    ConcreteState* concrete = state != nullptr ? state->getConcreteState() : nullptr;
    if (concrete == nullptr)
        throw CannotEvaluateExpression("Can not get concrete or process state for SMC", range.start, range.end);
    const std::vector<DynamicTemplateRecord>* records = concrete->getInstances();
    const int32_t number = dynamicTemplate->dynamicIndex;
    // A state without instance records, or without an entry for this template, gives an empty sum:
    // 0 in the result slot and 0 returned.
    if (records == nullptr || number < 0 || static_cast<std::size_t>(number) >= records->size())
        return sumInstances(*state, {});
    // A copy: the summands run byte code, which may change the live instances.
    const std::vector<int32_t> live = (*records)[static_cast<std::size_t>(number)].slots;
    return sumInstances(*state, live);
}

int32_t DynamicSumExpression::sumInstances(PublicState& state, const std::vector<int32_t>& instances) {
    double sum = 0.0;
    for (int32_t instance : instances) {
        boundVariable->setValue(&state, instance);
        // Reset before each summand so that a body leaving no double result adds 0 rather than the
        // previous value; e.g. bodies giving 1.5 and 2.25 sum to 3.75 and return 3.
        state.doubleResult = 0.0;
        state.beginDelayScan();
        body->evaluate(&state);
        state.endDelayScan();
        sum += state.doubleResult;
    }
    state.doubleResult = sum;
    return truncatedInt32(sum);
}
