/*
 * Filters successors by comparing each item's transition with one interned transition, which is
 * the empty transition until setTransition is called.
 */
#include "engine/FilterSuccessorByTransition.h"

#include "runtime/EdgeVector.h"
#include "runtime/SymbolicState.h"

FilterSuccessorByTransition::FilterSuccessorByTransition() : wanted(emptyTransition()) {}

void FilterSuccessorByTransition::setTransition(Edge* const* transition)
{
    wanted = EdgeVector::intern(transition);
}

bool FilterSuccessorByTransition::put(storage::Successor* item)
{
    if (item == nullptr)
        return false;
    if (EdgeVector::equals(item->transition, wanted))
        return sink->put(item);
    item->state->recycle();
    return false;
}
