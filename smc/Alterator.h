#pragma once
// One progression step of an MITL formula: the formula that the rest of a run still
// has to satisfy after one observed state and the model time that passed from it to
// the next. Rewritten nodes are new and share the operands that did not change; an
// expanded quantifier is the one node updated in place, so that it keeps the instance
// set of its first visit.

#include <cstdint>
#include <vector>

#include "runtime/MitlExpr.h"
#include "smc/MitlFold.h"

class ConcreteState;

class Alterator final : public MitlFold<Alterator, MitlRef> {
public:
    Alterator() = default;
    Alterator(const Alterator&) = delete;
    Alterator& operator=(const Alterator&) = delete;
    ~Alterator() = default;

    // The formula progressed by the state and the delay, with a reference of its own.
    // The state's quantifier variables are changed by the visit.
    MitlRef alter(const MitlRef& formula, ConcreteState& state, double delta);

    // The constants are shared: nothing ever changes them.
    static const MitlRef& trueFormula();
    static const MitlRef& falseFormula();

private:
    friend class MitlFold<Alterator, MitlRef>;
    MitlRef on(const base::ObjectRef<MitlConj>& node);
    MitlRef on(const base::ObjectRef<MitlDisj>& node);
    MitlRef on(const base::ObjectRef<MitlUntil>& node);
    MitlRef on(const base::ObjectRef<MitlRelease>& node);
    MitlRef on(const base::ObjectRef<MitlAtom>& node);
    MitlRef on(const base::ObjectRef<MitlNext>& node);
    MitlRef on(const base::ObjectRef<MitlTrue>& node);
    MitlRef on(const base::ObjectRef<MitlFalse>& node);
    MitlRef on(const base::ObjectRef<MitlExists>& node);
    MitlRef on(const base::ObjectRef<MitlForall>& node);

    // The simplifying forms of a conjunction and a disjunction of progressed operands.
    static MitlRef conjunction(const MitlRef& left, const MitlRef& right);
    static MitlRef disjunction(const MitlRef& left, const MitlRef& right);
    // existential: the rules of an existential quantifier, else the universal ones.
    template <typename Node>
    MitlRef quantifier(const base::ObjectRef<Node>& node, bool existential);

    ConcreteState* state = nullptr; // not owned
    // Removal marks of the instances of the quantifiers being visited, nested ones
    // above their parent's; kept so that a step allocates no mark list.
    std::vector<uint8_t> marks;
    double delta = 0.0;
};
