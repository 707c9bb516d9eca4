/*
 * Query sinks at the end of a run chain. ConcreteQuery tests each state against a goal expression.
 * When the goal holds, it raises the driver's run-done and goal-reached flags through stored
 * pointers. ConcreteValue evaluates an expression at each state and keeps the last, smallest and
 * largest values; reset restores NaN, +infinity and -infinity.
 */
#include "smc/QuerySinks.h"

#include "base/Exceptions.h"
#include "storage/ConfigurationKeys.h"

void ConcreteQuery::setProperty(const char* key, void* value) {
    if (key == storage::VERIFIER_EXPRESSION)
        goal = static_cast<Expression*>(value);
}

bool ConcreteQuery::put(ConcreteState* state) {
    // A missing goal never ends a run, and any nonzero result counts as the goal holding.
    if (!goal || goal->evaluate(state) == 0)
        return false;
    if (runDone != nullptr)
        *runDone = true;
    if (goalReached != nullptr)
        *goalReached = true;
    return true;
}

void ConcreteValue::setProperty(const char* key, void* value) {
    if (key == storage::VERIFIER_EXPRESSION)
        expression = static_cast<Expression*>(value);
}

bool ConcreteValue::put(ConcreteState* state) {
    if (!expression)
        return true;
    // The integer result is used only as a clock index; for a plain expression the value is read
    // from the state's doubleResult after evaluation.
    const int32_t result = expression->evaluate(state);
    double v;
    if (isClock) {
        const ClockValuation& valuation = state->getValuation();
        // A negative index or one past the end throws: with 3 valuation entries, index 3 throws
        // Bug.
        if (result < 0 || static_cast<std::size_t>(result) >= valuation.count())
            throw Bug("The observed clock names no clock of the state");
        v = valuation[static_cast<std::size_t>(result)];
    } else {
        v = state->doubleResult;
    }
    last = v;
    // Starting from +infinity and -infinity, the first value becomes both minimum and maximum. A
    // NaN fails both tests and changes neither, though it still becomes last.
    if (v < minimum)
        minimum = v;
    if (v > maximum)
        maximum = v;
    return true;
}

void ConcreteValue::reset() {
    last = std::numeric_limits<double>::quiet_NaN();
    minimum = std::numeric_limits<double>::infinity();
    maximum = -std::numeric_limits<double>::infinity();
}
