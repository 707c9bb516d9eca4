/*
 * Narrows the bounds of sup and inf queries. A state that meets the job's first expression updates
 * one record for each further expression. The state reaches the result sink only when every
 * record's lower and upper ends are equal. ReachabilitySup raises the lower end, and
 * ReachabilityInf lowers the upper end, comparing clock bounds by their raw encoding.
 */
#include "engine/ReachabilitySupInf.h"

#include "base/Exceptions.h"
#include "engine/AbstractJob.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"

void ReachabilitySup::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_SUP_FEEDBACK)
        bounds = static_cast<SupInfBound*>(value);
    else if (key == storage::VERIFIER_JOB)
        job = static_cast<AbstractJob*>(value);
}

bool ReachabilitySup::observe(storage::Successor* item)
{
    if (job == nullptr)
        throw Bug("A sup or inf search runs without its job");
    SymbolicState* state = item->state;
    // Expression 0 is the query's condition; a state failing it changes no record.
    if (job->getExpression(0)->evaluate(state) == 0)
        return false;
    const int32_t count = job->expressionCount();
    if (count >= 2 && bounds == nullptr)
        throw Bug("A sup or inf search runs without its bound records");
    // With the condition alone (count 1) the loop is empty, so the first satisfying state passes.
    bool settled = true;
    for (int32_t i = 1; i < count; ++i) {
        const ExpressionRef expression = job->getExpression(i);
        SupInfBound& bound = bounds[i - 1];
        update(bound, expression->evaluate(state), *expression);
        if (bound.lower != bound.upper)
            settled = false;
    }
    return settled;
}

bool ReachabilitySup::put(storage::Successor* item)
{
    bool forward = false;
    try {
        forward = observe(item);
    } catch (...) {
        item->state->recycle();
        throw;
    }
    if (forward)
        return sink->put(item);
    item->state->recycle();
    return false;
}

void ReachabilitySup::update(SupInfBound& bound, int32_t value, Expression&) const
{
    // A tie also marks the record found.
    if (value >= bound.lower) {
        bound.lower = value;
        bound.found = true;
    }
}

void ReachabilityInf::update(SupInfBound& bound, int32_t value, Expression& expression) const
{
    if (dynamic_cast<ClockSupExpr*>(&expression) != nullptr) {
        // Raw bounds order a strict bound below the non-strict one of the same value,
        // but the non-strict one is attained: on a tie it is the infimum to keep.
        const int32_t reached = value >> 1;
        const int32_t held = bound.upper >> 1;
        // Example: upper 10 (< 5) against value 11 (<= 5) gives 5 on both sides and 11 is
        // non-strict, so upper becomes 11. A later 10 against 11 keeps 11 but still sets found.
        if (reached < held || (reached == held && (value & 1) != 0))
            bound.upper = value;
        if (reached <= held)
            bound.found = true;
        return;
    }
    if (value <= bound.upper) {
        bound.upper = value;
        bound.found = true;
    }
}
