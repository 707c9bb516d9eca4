/*
 * Builds and evaluates clock predicates over a state. ClockExpr holds a conjunction of difference
 * constraints and turns it into a raw-bound list, either once when every operand is an exact
 * Constant or on each evaluation. It hands the list to the state's constrainAll or to a
 * federation. AndExpr and OrExpr short-circuit; on a symbolic state OrExpr keeps the union of the
 * zone parts where each side holds. The make functions join predicates, and makeZonePredicate
 * turns a federation back into a predicate and its text.
 */
#include "runtime/ClockExpr.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <typeinfo>

#include "base/Exceptions.h"
#include "runtime/ExpressionVisitor.h"
#include "runtime/PublicState.h"
#include "runtime/SymbolicState.h"
#include "zones/ClockAccessor.h"
#include "zones/Federation.h"
#include "zones/MinimalGraph.h"

namespace {

// Constraint lists of ordinary guards fit here, so evaluation allocates nothing.
constexpr std::size_t inlineConstraints = 16;

// Compares the dynamic type exactly, so an object of a class derived from Constant does not count.
bool isExactlyConstant(const ExpressionRef& expression) { return typeid(*expression) == typeid(Constant); }

void addSets(Expression& to, const Expression& from) {
    to.reads.insert(from.reads.begin(), from.reads.end());
    to.writes.insert(from.writes.begin(), from.writes.end());
}

} // namespace

ClockExpr::ClockExpr(const Constraint& constraint) : Expression(false, true), constraints{constraint} {
    reads = constraint.reads;
}

ClockExpr::ClockExpr(const ClockExpr& other) : Expression(other), constraints(other.constraints) {}

void ClockExpr::accept(ExpressionVisitor& visitor) { visitor.visitClockExpr(*this); }

// By De Morgan, the negation is a left-nested disjunction of the negated constraints: for c1, c2,
// c3 it is (¬c1 || ¬c2) || ¬c3.
ExpressionRef ClockExpr::negate() {
    ExpressionRef result(new ClockExpr(constraints.front().negate()));
    for (std::size_t k = 1; k < constraints.size(); ++k)
        result = ExpressionRef(new OrExpr(result, ExpressionRef(new ClockExpr(constraints[k].negate()))));
    return result;
}

// Writes one raw bound per constraint to out, which must have room for all of them. Each bound
// keeps its strictness, except a lower bound (i is 0) when lowerBoundsNonStrict is set, as
// constrainZone asks.
void ClockExpr::computeList(PublicState* state, dbm::DbmConstraint* out, bool lowerBoundsNonStrict) const {
    for (const Constraint& c : constraints) {
        const uint32_t i = static_cast<uint32_t>(c.i->evaluate(state));
        const uint32_t j = static_cast<uint32_t>(c.j->evaluate(state));
        const int32_t bound = c.bound->evaluate(state);
        *out++ = {i, j, dbm::rawBound(bound, c.strict && !(lowerBoundsNonStrict && i == 0))};
    }
}

// Precomputes the list only when every index and bound is an exact Constant; only then is
// computeList called without a state. fixedList is assigned only after the whole list is built.
bool ClockExpr::tryFix() {
    for (const Constraint& c : constraints)
        if (!isExactlyConstant(c.i) || !isExactlyConstant(c.j) || !isExactlyConstant(c.bound))
            return false;
    auto list = std::make_unique<dbm::DbmConstraint[]>(constraints.size());
    computeList(nullptr, list.get(), false);
    fixedList = std::move(list);
    return true;
}

template <typename Apply>
bool ClockExpr::withComputedList(PublicState* state, bool lowerBoundsNonStrict, Apply apply) const {
    // The whole list is computed before it is applied, so an evaluation error leaves
    // the state or zone as it was.
    const std::size_t count = constraints.size();
    if (count <= inlineConstraints) {
        std::array<dbm::DbmConstraint, inlineConstraints> list;
        computeList(state, list.data(), lowerBoundsNonStrict);
        return apply(list.data(), count);
    }
    std::vector<dbm::DbmConstraint> list(count);
    computeList(state, list.data(), lowerBoundsNonStrict);
    return apply(list.data(), count);
}

int32_t ClockExpr::evaluate(PublicState* state) {
    // The strategy is chosen on the first evaluation and kept until addConstraints resets it.
    if (strategy == Strategy::undecided)
        strategy = tryFix() ? Strategy::fixed : Strategy::perEvaluation;
    if (strategy == Strategy::fixed)
        return state->constrainAll(fixedList.get(), constraints.size()) ? 1 : 0;
    const bool holds = withComputedList(state, false, [state](const dbm::DbmConstraint* list, std::size_t count) {
        return state->constrainAll(list, count);
    });
    return holds ? 1 : 0;
}

void ClockExpr::addConstraints(const ClockExpr& other) {
    // The constraint list is about to change, so the precomputed list and the chosen strategy no
    // longer apply.
    fixedList.reset();
    strategy = Strategy::undecided;
    // Indexed after one reservation, so that appending an expression to itself is sound.
    const std::size_t added = other.constraints.size();
    constraints.reserve(constraints.size() + added);
    for (std::size_t k = 0; k < added; ++k)
        constraints.push_back(other.constraints[k]);
    reads.insert(other.reads.begin(), other.reads.end());
}

// Constrains the given federation instead of the state, with lower bounds made non-strict; the
// state only serves to evaluate indices and bounds.
bool ClockExpr::constrainZone(PublicState* state, dbm::fed_t& federation) const {
    return withComputedList(state, true, [&federation](const dbm::DbmConstraint* list, std::size_t count) {
        return federation.constrainAll(list, count);
    });
}

AndExpr::AndExpr(const ExpressionRef& left, const ExpressionRef& right)
    : Expression(left->trivial && right->trivial, left->convex && right->convex), left(left), right(right) {
    reads = left->reads;
    reads.insert(right->reads.begin(), right->reads.end());
}

void AndExpr::accept(ExpressionVisitor& visitor) {
    left->accept(visitor);
    right->accept(visitor);
    visitor.visitAnd(*this);
}

ExpressionRef AndExpr::negate() {
    ExpressionRef notLeft = left->negate();
    ExpressionRef notRight = right->negate();
    return ExpressionRef(new OrExpr(notLeft, notRight));
}

int32_t AndExpr::evaluate(PublicState* state) {
    if (left->evaluate(state) == 0)
        return 0;
    return right->evaluate(state) != 0 ? 1 : 0;
}

// Trivial when both operands are, but convex only when the left operand is trivial and the right
// convex.
OrExpr::OrExpr(const ExpressionRef& left, const ExpressionRef& right)
    : Expression(left->trivial && right->trivial, left->trivial && right->convex), left(left), right(right) {
    reads = left->reads;
    reads.insert(right->reads.begin(), right->reads.end());
}

void OrExpr::accept(ExpressionVisitor& visitor) {
    left->accept(visitor);
    right->accept(visitor);
    visitor.visitOr(*this);
}

// ¬(a || b) becomes ¬a && ¬b through makeClockConjunction, so two ClockExpr operands yield a
// single ClockExpr holding both negated lists.
ExpressionRef OrExpr::negate() {
    ExpressionRef notRight = right->negate();
    ExpressionRef notLeft = left->negate();
    return makeClockConjunction(notLeft, notRight);
}

namespace {

int32_t either(Expression& first, Expression& second, PublicState* state) {
    if (first.evaluate(state) != 0)
        return 1;
    return second.evaluate(state) != 0 ? 1 : 0;
}

} // namespace

int32_t OrExpr::evaluate(PublicState* state) {
    // A trivial operand is tried first; when it holds, the other is never evaluated.
    if (left->trivial)
        return either(*left, *right, state);
    if (right->trivial)
        return either(*right, *left, state);
    // Operands act on the symbolic state itself, not on a decorator that passed it.
    if (SymbolicState* symbolic = state->getSymbolicState())
        return evaluateOnZone(*symbolic, symbolic->zone);
    return either(*left, *right, state);
}

// Each operand constrains zone in place. The zone is saved, the left side is applied and kept as
// leftPart, the zone is restored, and the right side is applied. The result is the union of both
// parts, or leftPart alone when the right fails, and the answer is 1. When the left fails, the
// zone and answer are the right side's alone, with its answer not normalised.
int32_t OrExpr::evaluateOnZone(PublicState& state, dbm::fed_t& zone) {
    const dbm::fed_t before = zone;
    if (left->evaluate(&state) == 0) {
        zone = before;
        return right->evaluate(&state);
    }
    const dbm::fed_t leftPart = zone;
    zone = before;
    if (right->evaluate(&state) != 0)
        zone.unionWith(leftPart);
    else
        zone = leftPart;
    return 1;
}

SumExpr::SumExpr() : Expression(true, true) {}

void SumExpr::accept(ExpressionVisitor& visitor) {
    for (const ExpressionRef& term : terms)
        term->accept(visitor);
    visitor.visitSum(*this);
}

ExpressionRef SumExpr::negate() { throw Bug("SumExpr cannot be negated."); }

// Terms are added as unsigned values, so the sum wraps modulo 2^32 instead of overflowing as a
// signed int.
int32_t SumExpr::evaluate(PublicState* state) {
    uint32_t sum = 0;
    for (const ExpressionRef& term : terms)
        sum += static_cast<uint32_t>(term->evaluate(state));
    return static_cast<int32_t>(sum);
}

// The sum stays convex only while every earlier term is trivial, and then takes the new term's
// convexity; once a non-trivial term is in, any later term makes it non-convex.
void SumExpr::addTerm(const ExpressionRef& term) {
    convex = trivial ? term->convex : false;
    trivial = trivial && term->trivial;
    addSets(*this, *term);
    // Pushed to the front, so visits and evaluation run from the newest term to the oldest.
    terms.push_front(term);
}

SimpleConstraintExpr::SimpleConstraintExpr(const dbm::DbmConstraint& constraint)
    : Expression(false, true), constraint(constraint) {}

void SimpleConstraintExpr::accept(ExpressionVisitor& visitor) { visitor.visitSimpleConstraint(*this); }

ExpressionRef SimpleConstraintExpr::negate() {
    return ExpressionRef(
        new SimpleConstraintExpr({constraint.j, constraint.i, dbm::negateBound(constraint.bound)}));
}

int32_t SimpleConstraintExpr::evaluate(PublicState* state) { return state->constrainAll(&constraint, 1) ? 1 : 0; }

// A null operand stands for no predicate, so the other one is answered, or null when both are
// null. Two ClockExprs are merged into a copy of the first with the second's constraints appended,
// and neither operand changes. Anything else becomes an AndExpr.
ExpressionRef makeClockConjunction(const ExpressionRef& a, const ExpressionRef& b) {
    if (!a)
        return b;
    if (!b)
        return a;
    auto* first = dynamic_cast<ClockExpr*>(a.get());
    auto* second = dynamic_cast<ClockExpr*>(b.get());
    if (first && second) {
        auto* joined = new ClockExpr(*first);
        ExpressionRef result(joined);
        joined->addConstraints(*second);
        return result;
    }
    return ExpressionRef(new AndExpr(a, b));
}

ExpressionRef makeClockDisjunction(const ExpressionRef& a, const ExpressionRef& b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return ExpressionRef(new OrExpr(a, b));
}

namespace {

// The text of one constraint x_i - x_j bounded by the raw bound.
std::string constraintText(uint32_t i, uint32_t j, dbm::RawBound raw, const dbm::ClockAccessor& names) {
    const int32_t value = dbm::rawValue(raw);
    const bool strict = dbm::isStrictBound(raw);
    char number[32];
    std::string text;
    // For i 0, j naming x and a non-strict value -3 the text is x>=3; for i naming x, j naming y
    // and a strict value 5 it is x-y<5.
    if (i == 0) {
        // A lower bound of x_j; -value cannot overflow as value is a halved raw bound.
        text = names.getClockName(j);
        std::snprintf(number, sizeof number, "%s%d", strict ? ">" : ">=", -value);
    } else {
        text = names.getClockName(i);
        if (j != 0) {
            text += "-";
            text += names.getClockName(j);
        }
        std::snprintf(number, sizeof number, "%s%d", strict ? "<" : "<=", value);
    }
    text += number;
    return text;
}

} // namespace

// For each zone of f, analyzeMinimalGraph marks constraints in a bit matrix that
// dropImpliedLowerBounds then works on. Of the marked constraints, only those for which
// g.allowsBeyond answers true are kept. The kept constraints are joined by conjunction within a
// zone and by OrExpr across zones, and text gets (a && b)||(c).
ExpressionRef makeZonePredicate(const dbm::fed_t& f, const dbm::fed_t& g, const dbm::ClockAccessor& names,
                                std::string* text) {
    if (text)
        text->clear();
    const uint32_t dim = f.dimension();
    std::vector<uint32_t> bits(dbm::bitMatrixWords(dim));
    ExpressionRef result;
    std::string resultText;
    for (const dbm::DbmListNode* node = f.head(); node; node = node->next) {
        const dbm::RawBound* m = node->zone.matrix();
        std::fill(bits.begin(), bits.end(), 0u);
        const uint32_t marked = dbm::analyzeMinimalGraph(m, dim, bits.data());
        dbm::dropImpliedLowerBounds(m, dim, bits.data(), marked);

        ExpressionRef predicate;
        std::string predicateText;
        for (uint32_t i = 0; i < dim; ++i) {
            for (uint32_t j = 0; j < dim; ++j) {
                const std::size_t p = static_cast<std::size_t>(i) * dim + j;
                if ((bits[p >> 5] & (1u << (p & 31))) == 0)
                    continue;
                const dbm::RawBound r = m[p];
                if (!g.allowsBeyond(i, j, r))
                    continue;
                ExpressionRef single(new SimpleConstraintExpr({i, j, r}));
                if (!predicate) {
                    predicate = single;
                } else {
                    predicate = makeClockConjunction(predicate, single);
                    predicateText += " && ";
                }
                predicateText += constraintText(i, j, r, names);
            }
        }
        // A zone that keeps no constraint ends the call with a null result and empty text, even
        // when earlier zones produced predicates.
        if (!predicate)
            return ExpressionRef();
        if (!result) {
            result = predicate;
            resultText = "(" + predicateText + ")";
        } else {
            result = ExpressionRef(new OrExpr(result, predicate));
            resultText += "||(" + predicateText + ")";
        }
    }
    if (text)
        *text = std::move(resultText);
    return result;
}
