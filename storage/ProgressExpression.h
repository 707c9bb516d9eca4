#pragma once
// Progress measures of the sweep-line search: the expression of a measure declared
// with a guard, and the comparisons of progress vectors (one value per measure).

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "runtime/Expression.h"

namespace storage {

// The value of a measure that does not apply in a state: the bottom of every measure.
inline constexpr int32_t noProgress = -1073741823;

// A measure that applies only where its guard holds; elsewhere it is noProgress.
class ProgressExpression : public TrivialExpression {
public:
    ProgressExpression(const ExpressionRef& guard, const ExpressionRef& measure);

    // Guard first, then measure.
    void accept(ExpressionVisitor& visitor) override;
    // The measure is not evaluated where the guard is false.
    int32_t evaluate(PublicState* state) override;

    const ExpressionRef guard;
    const ExpressionRef measure;
};

// Componentwise comparisons over the length of the first vector; every progress
// vector of one list has one component per measure.
bool isAtLeast(const std::vector<int32_t>& a, const std::vector<int32_t>& b);
bool differs(const std::vector<int32_t>& a, const std::vector<int32_t>& b);
bool isAbove(const std::vector<int32_t>& a, const std::vector<int32_t>& b);
void incrementAll(std::vector<int32_t>& a);
// "(", the components separated by " ", ")".
std::ostream& printProgress(std::ostream& out, const std::vector<int32_t>& a);

} // namespace storage
