/*
 * Monitors an MITL property along a random run. The query expression becomes a formula, and each
 * put progresses it with the Alterator by the previous state and the delay read from delaySource.
 * It also records the depth and size of the formulas seen, and sets the verdict once the formula
 * reduces to true or false. startRun must come before the first put, which otherwise throws.
 */
#include "smc/ConcreteMitlQuery.h"

#include "base/Exceptions.h"
#include "storage/ConfigurationKeys.h"

// A null expression gives an empty reference, and a non-MITL expression is wrapped as an atom.
MitlRef asMitlFormula(Expression* expression) {
    if (expression == nullptr)
        return MitlRef();
    if (auto* formula = dynamic_cast<MitlExpr*>(expression))
        return MitlRef(formula);
    return MitlRef(new MitlAtom(ExpressionRef(expression), Mavo::expression_t()));
}

void ConcreteMitlQuery::setProperty(const char* key, void* value) {
    if (key == storage::VERIFIER_EXPRESSION)
        formula = asMitlFormula(static_cast<Expression*>(value));
}

void ConcreteMitlQuery::startRun(const MitlRef& start, const ConcreteState& initial) {
    formula = start;
    deepest = start;
    previous = std::make_unique<ConcreteState>(initial);
}

void ConcreteMitlQuery::endRun() {
    depthRecorded = false;
    termsRecorded = false;
}

bool ConcreteMitlQuery::put(ConcreteState* state) {
    if (!formula || !previous)
        throw Bug("The MITL monitor has no run to follow");
    // Without a delay source the formula is progressed as if no time passed.
    const double delta = delaySource != nullptr ? *delaySource : 0.0;
    formula = alterator.alter(formula, *previous, delta);
    depth = depthCalculator.depth(formula);
    terms = termCalculator.terms(formula);
    if (measure) {
        // Ties go to the later formula.
        if (!depthRecorded || depth >= maxDepth) {
            deepest = formula;
            maxDepth = depth;
            depthRecorded = true;
        }
        if (!termsRecorded || terms >= maxTerms) {
            widest = formula;
            maxTerms = terms;
            termsRecorded = true;
        }
    }
    if (formula->isTrue()) {
        if (verdict != nullptr)
            *verdict = true;
        if (decided != nullptr)
            *decided = true;
    } else if (formula->isFalse()) {
        if (verdict != nullptr)
            *verdict = false;
        if (decided != nullptr)
            *decided = true;
    }
    // The current state is copied, because the next put progresses the formula by it.
    previous = std::make_unique<ConcreteState>(*state);
    // True only once a true verdict is held. A false or undecided formula gives false.
    return verdict != nullptr && *verdict;
}
