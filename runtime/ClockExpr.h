#pragma once
// Predicates over clocks. Evaluating one hands its constraints to the state, and the
// state decides what constraining means: a symbolic state narrows its zone, a concrete
// state tests its clock values, a decorator records them. The value is the state's
// answer: non-zero while some clock valuation still satisfies the predicate.

#include <cstdint>
#include <forward_list>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Constraint.h"
#include "runtime/Expression.h"
#include "zones/RawBound.h"

namespace dbm {
class fed_t;
class ClockAccessor;
} // namespace dbm

// A conjunction of difference constraints.
class ClockExpr : public Expression {
public:
    // How an evaluation obtains its list of raw constraints; settled at the first one.
    enum class Strategy { undecided, fixed, perEvaluation };

    explicit ClockExpr(const Constraint& constraint);

    void accept(ExpressionVisitor& visitor) override;
    // The disjunction of the negated constraints.
    ExpressionRef negate() override;
    int32_t evaluate(PublicState* state) override;
    bool normalise() const { return true; }

    // Appends the other's constraints after this one's; only for a new expression that
    // has not been evaluated yet.
    void addConstraints(const ClockExpr& other);
    // Applies the constraints, evaluated on the state, to the federation instead of the
    // state, with every lower bound made non-strict; true when the federation is not
    // empty afterwards.
    bool constrainZone(PublicState* state, dbm::fed_t& federation) const;

    const std::vector<Constraint>& getConstraints() const { return constraints; }
    Strategy getStrategy() const { return strategy; }

private:
    // Starts as a copy of the other's constraints, sets and flags, undecided again.
    ClockExpr(const ClockExpr& other);
    friend ExpressionRef makeClockConjunction(const ExpressionRef& a, const ExpressionRef& b);

    // Fills one raw constraint per constraint, evaluated on the state.
    void computeList(PublicState* state, dbm::DbmConstraint* out, bool lowerBoundsNonStrict) const;
    // Computes the list into a buffer and hands it to apply.
    template <typename Apply>
    bool withComputedList(PublicState* state, bool lowerBoundsNonStrict, Apply apply) const;
    // Builds the constant list when every index and bound is a Constant.
    bool tryFix();

    std::vector<Constraint> constraints;
    std::unique_ptr<dbm::DbmConstraint[]> fixedList;
    Strategy strategy = Strategy::undecided;
};

// left && right; right is evaluated only when left holds.
class AndExpr : public Expression {
public:
    AndExpr(const ExpressionRef& left, const ExpressionRef& right);

    void accept(ExpressionVisitor& visitor) override;
    ExpressionRef negate() override;
    int32_t evaluate(PublicState* state) override;
    bool normalise() const { return true; }

    const ExpressionRef left;
    const ExpressionRef right;
};

// left || right. On a symbolic state with two clock operands the zone becomes the union
// of the parts that satisfy each.
class OrExpr : public Expression {
public:
    OrExpr(const ExpressionRef& left, const ExpressionRef& right);

    void accept(ExpressionVisitor& visitor) override;
    ExpressionRef negate() override;
    int32_t evaluate(PublicState* state) override;
    bool normalise() const { return true; }

    // The zone path: both operands are evaluated on the state whose zone is given, each
    // from the zone as it was, and the zone ends as the union of the two results.
    int32_t evaluateOnZone(PublicState& state, dbm::fed_t& zone);

    const ExpressionRef left;
    const ExpressionRef right;
};

// The sum of the values of its terms, newest term first.
class SumExpr : public Expression {
public:
    SumExpr();

    void accept(ExpressionVisitor& visitor) override;
    ExpressionRef negate() override;
    int32_t evaluate(PublicState* state) override;

    void addTerm(const ExpressionRef& term);

    const std::forward_list<ExpressionRef>& getTerms() const { return terms; }

private:
    std::forward_list<ExpressionRef> terms;
};

// One constraint whose clock indices and raw bound are already numbers.
class SimpleConstraintExpr : public Expression {
public:
    explicit SimpleConstraintExpr(const dbm::DbmConstraint& constraint);

    void accept(ExpressionVisitor& visitor) override;
    // x_j - x_i against the complement of the bound.
    ExpressionRef negate() override;
    int32_t evaluate(PublicState* state) override;
    bool normalise() const { return true; }

    const dbm::DbmConstraint constraint;
};

// The conjunction and the disjunction of two predicates, either of which may be null;
// two ClockExprs join into one new ClockExpr, the first one's constraints first.
ExpressionRef makeClockConjunction(const ExpressionRef& a, const ExpressionRef& b);
ExpressionRef makeClockDisjunction(const ExpressionRef& a, const ExpressionRef& b);

// The constraints of f that g does not already imply, as a disjunction over f's zones
// of conjunctions of single constraints; null when f is empty or when some zone of f
// contributes no constraint. When text is given it receives the same predicate written
// with the clock names, or stays empty when the result is null.
ExpressionRef makeZonePredicate(const dbm::fed_t& f, const dbm::fed_t& g, const dbm::ClockAccessor& names,
                                std::string* text = nullptr);
