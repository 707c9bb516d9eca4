/*
 * Evaluates the query predicate on each successor's state. Satisfying successors are passed to the
 * sink; the rest are recycled. A missing predicate raises a Bug.
 */
#include "engine/QueryFilter.h"

#include "base/Exceptions.h"
#include "runtime/SymbolicState.h"
#include "storage/ConfigurationKeys.h"

void QueryFilter::setProperty(const char* key, void* value)
{
    if (key == storage::VERIFIER_EXPRESSION)
        predicate = static_cast<Expression*>(value);
}

bool QueryFilter::put(storage::Successor* item)
{
    if (item == nullptr)
        return true;
    SymbolicState* state = item->state;
    bool satisfied;
    try {
        if (!predicate)
            throw Bug("Query filter without a predicate");
        satisfied = predicate->evaluate(state) != 0;
    } catch (...) {
        // The filter owns the state once put is called, so it returns the state to the pool before
        // rethrowing.
        state->recycle();
        throw;
    }
    if (!satisfied) {
        state->recycle();
        return false;
    }
    return sink->put(item);
}

pipeline::Connectable* createQueryFilter(FilterConfiguration&) { return new QueryFilter; }
