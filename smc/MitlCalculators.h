#pragma once
// The size of an MITL formula as the monitor measures it after every progression
// step: its nesting depth and its number of terminals. Next counts as a terminal for
// the depth (its operand belongs to the next state), and the instances of an
// expanded quantifier count as if chained one inside the other.

#include "runtime/MitlExpr.h"
#include "smc/MitlFold.h"

class DepthCalculator final : public MitlFold<DepthCalculator, int> {
public:
    int depth(const MitlRef& formula) { return fold(formula); }

private:
    friend class MitlFold<DepthCalculator, int>;
    template <typename Node>
    int on(const base::ObjectRef<Node>& node) { return measure(*node); }

    int measure(const MitlBinary& node);
    int measure(const MitlQuantifier& node);
    // Terminals: atoms, the constants and next.
    int measure(const MitlExpr&) { return 1; }
};

class TermCalculator final : public MitlFold<TermCalculator, int> {
public:
    int terms(const MitlRef& formula) { return fold(formula); }

private:
    friend class MitlFold<TermCalculator, int>;
    template <typename Node>
    int on(const base::ObjectRef<Node>& node) { return measure(*node); }

    int measure(const MitlBinary& node);
    int measure(const MitlQuantifier& node);
    int measure(const MitlNext& node) { return terms(node.operand); }
    // Terminals: atoms and the constants.
    int measure(const MitlExpr&) { return 1; }
};
