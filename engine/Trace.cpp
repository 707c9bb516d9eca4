/*
 * Joins two traces under one cursor that walks the first part, then the second, and rests on null
 * once both are spent.
 */
#include "engine/Trace.h"

ConcatTrace::ConcatTrace(const TraceRef& first, const TraceRef& second)
    : first(first), second(second), active(first.get())
{
    skipFinished();
}

void ConcatTrace::reset()
{
    // Both parts are rewound; otherwise a second part left finished by an earlier pass would be
    // skipped at once.
    if (first)
        first->reset();
    if (second)
        second->reset();
    active = first.get();
    skipFinished();
}

void ConcatTrace::next()
{
    if (active == nullptr)
        return;
    active->next();
    skipFinished();
}

void ConcatTrace::skipFinished()
{
    // A null first part counts as finished too, since active then equals first.get().
    if (active == first.get() && (active == nullptr || active->atEnd()))
        active = second.get();
    if (active != nullptr && active == second.get() && active->atEnd())
        active = nullptr;
}

int32_t ConcatTrace::size() const
{
    return (first ? first->size() : 0) + (second ? second->size() : 0);
}

Edge* const* ConcatTrace::current() const
{
    return active ? active->current() : emptyTransition();
}

TraceRef concatTraces(const TraceRef& first, const TraceRef& second)
{
    // Absent and empty sides count alike, so when neither side has transitions the answer may be a
    // null reference.
    const bool firstHas = first && first->size() != 0;
    const bool secondHas = second && second->size() != 0;
    if (firstHas && secondHas)
        return TraceRef(new ConcatTrace(first, second));
    if (firstHas)
        return first;
    return second;
}
