/*
 * Implements the base expression behaviour and the small trivial expressions. The binding queries
 * refuse with a Bug. Each composite checks at construction that its operands exist and are
 * trivial, and merges their read and write sets into its own. Evaluation runs the operands left to
 * right on the given state.
 */
#include "runtime/Expression.h"

#include <cstdint>

#include "base/Exceptions.h"
#include "runtime/ExpressionVisitor.h"
#include "runtime/PublicState.h"

namespace {

const char* const notBound = "Should not be called on normal expressions";

// Checked before any reference is taken, so a refused operand keeps its count.
const ExpressionRef& trivialOperand(const ExpressionRef& operand, const char* message) {
    // A null operand is refused the same way as a non-trivial one.
    if (!operand || !operand->trivial)
        throw Bug(message);
    return operand;
}

// Makes a composite report every variable its operands read or write, which Edge's dependency sets
// draw on.
void addSets(Expression& to, const Expression& from) {
    to.reads.insert(from.reads.begin(), from.reads.end());
    to.writes.insert(from.writes.begin(), from.writes.end());
}

} // namespace

void Expression::setVal(int32_t) { throw Bug(notBound); }
Variable* Expression::getBoundVariable() const { throw Bug(notBound); }
int32_t Expression::getBoundRange() const { throw Bug(notBound); }
std::string Expression::getBoundName() const { throw Bug(notBound); }

// Negating only wraps; NotExpression::negate unwraps again, so a double negation adds no node.
ExpressionRef TrivialExpression::negate() { return ExpressionRef(new NotExpression(ExpressionRef(this))); }

void Constant::accept(ExpressionVisitor& visitor) { visitor.visitConstant(*this); }

int32_t DoubleConstant::evaluate(PublicState* state) {
    if (state)
        state->doubleResult = value;
    return 0;
}

NotExpression::NotExpression(const ExpressionRef& operand)
    : operand(trivialOperand(operand, "NotExpression used with non-trivial expression.")) {
    addSets(*this, *operand);
}

void NotExpression::accept(ExpressionVisitor& visitor) {
    operand->accept(visitor);
    visitor.visitNot(*this);
}

// Any nonzero operand counts as true: 5 gives 0 and 0 gives 1.
int32_t NotExpression::evaluate(PublicState* state) { return operand->evaluate(state) == 0 ? 1 : 0; }

CommaExpression::CommaExpression(const ExpressionRef& first, const ExpressionRef& second)
    : first(trivialOperand(first, "CommaExpression used with non-trivial expressions.")),
      second(trivialOperand(second, "CommaExpression used with non-trivial expressions.")) {
    addSets(*this, *first);
    addSets(*this, *second);
}

void CommaExpression::accept(ExpressionVisitor& visitor) {
    first->accept(visitor);
    second->accept(visitor);
    visitor.visitComma(*this);
}

int32_t CommaExpression::evaluate(PublicState* state) {
    first->evaluate(state);
    return second->evaluate(state);
}

Product::Product(const ExpressionRef& first, const ExpressionRef& second)
    : first(trivialOperand(first, "Product used with non-trivial expressions.")),
      second(trivialOperand(second, "Product used with non-trivial expressions.")) {
    addSets(*this, *first);
    addSets(*this, *second);
}

void Product::accept(ExpressionVisitor& visitor) {
    first->accept(visitor);
    second->accept(visitor);
    visitor.visitProduct(*this);
}

int32_t Product::evaluate(PublicState* state) {
    // Multiplying as unsigned makes overflow wrap instead of being undefined: 65536 * 65536 yields
    // 0.
    const uint32_t a = static_cast<uint32_t>(first->evaluate(state));
    const uint32_t b = static_cast<uint32_t>(second->evaluate(state));
    return static_cast<int32_t>(a * b);
}
