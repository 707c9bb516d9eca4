/*
 * Evaluates guarded progress measures and compares progress vectors component by component. Every
 * comparison reads only as many components as the first vector has and asserts that the second is
 * at least as long.
 */
#include "storage/ProgressExpression.h"

#include <cassert>
#include <ostream>

namespace storage {

ProgressExpression::ProgressExpression(const ExpressionRef& guard, const ExpressionRef& measure)
    : guard(guard), measure(measure)
{
}

void ProgressExpression::accept(ExpressionVisitor& visitor)
{
    guard->accept(visitor);
    measure->accept(visitor);
}

int32_t ProgressExpression::evaluate(PublicState* state)
{
    // A guard value of 0 counts as false; the measure is then not evaluated at all.
    if (guard->evaluate(state) == 0)
        return noProgress;
    return measure->evaluate(state);
}

// True when a[i] >= b[i] for every i; (3,5) against (3,4) is true, and an empty a is always true.
bool isAtLeast(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    assert(b.size() >= a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] < b[i])
            return false;
    return true;
}

// Only a's length counts: (1,2) against (1,2,7) does not differ.
bool differs(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    assert(b.size() >= a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return true;
    return false;
}

// Strict in every component: (3,5) against (3,4) is false because 3 <= 3.
bool isAbove(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    assert(b.size() >= a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] <= b[i])
            return false;
    return true;
}

void incrementAll(std::vector<int32_t>& a)
{
    // Wraps at the top instead of overflowing.
    for (int32_t& value : a)
        value = static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
}

std::ostream& printProgress(std::ostream& out, const std::vector<int32_t>& a)
{
    out << '(';
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i != 0)
            out << ' ';
        out << a[i];
    }
    return out << ')';
}

} // namespace storage
