#pragma once
// The last stage of an MITL run: for every state the run delivers it progresses the
// formula by the state delivered before and the time between the two, and raises
// its driver's decided and verdict flags once the formula has become a constant.

#include <memory>

#include "pipeline/Sink.h"
#include "runtime/ConcreteState.h"
#include "runtime/MitlExpr.h"
#include "smc/Alterator.h"
#include "smc/MitlCalculators.h"

class ConcreteMitlQuery : public pipeline::Sink<ConcreteState> {
public:
    ConcreteMitlQuery() = default;
    ConcreteMitlQuery(const ConcreteMitlQuery&) = delete;
    ConcreteMitlQuery& operator=(const ConcreteMitlQuery&) = delete;

    // "verifier:EXPRESSION" alone: the formula to monitor, or none.
    void setProperty(const char* key, void* value) override;
    // One progression step; the verdict flag as it stands after it. An atom that
    // cannot be evaluated throws and leaves formula, flags and previous state as
    // they were.
    bool put(ConcreteState* state) override;

    // The start of a run: the formula and its first observed state.
    void startRun(const MitlRef& formula, const ConcreteState& initial);
    // The end of a run: the next run records its own deepest and widest formulas.
    void endRun();

    const MitlRef& getFormula() const { return formula; }
    const ConcreteState* previousState() const { return previous.get(); }
    const MitlRef& deepestFormula() const { return deepest; }
    const MitlRef& widestFormula() const { return widest; }
    int maximalDepth() const { return maxDepth; }
    int termCount() const { return maxTerms; }
    // The size of the formula after the latest step.
    int currentDepth() const { return depth; }
    int currentTerms() const { return terms; }

    // Set by the driver; none is owned.
    bool* decided = nullptr;
    bool* verdict = nullptr;
    double* delaySource = nullptr;
    bool measure = false;

private:
    MitlRef formula;
    MitlRef deepest;
    MitlRef widest;
    DepthCalculator depthCalculator;
    TermCalculator termCalculator;
    int maxDepth = 0;
    int maxTerms = 0;
    Alterator alterator;
    bool depthRecorded = false;
    bool termsRecorded = false;
    std::unique_ptr<ConcreteState> previous;
    int depth = 0;
    int terms = 0;
};

// The formula of a compiled query expression: an expression that is no MITL formula
// (the constant true of a job without formula) is monitored as an atom.
MitlRef asMitlFormula(Expression* expression);
