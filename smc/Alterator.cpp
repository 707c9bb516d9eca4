/*
 * Progresses an MITL formula over one observed step. alter stores the observed state and the
 * elapsed delay, and fold dispatches to the on overloads. Those overloads evaluate atoms against
 * the state, shift interval bounds by the delay, and simplify through shared true and false
 * constants. A quantifier is expanded on its first visit into a new node with one instance per
 * live slot of its template; on later visits its instances are progressed in place and neutral
 * ones pruned. marks is used as a stack: each quantifier works in its own segment above any
 * enclosing one.
 */
#include "smc/Alterator.h"

#include "runtime/ConcreteState.h"

namespace {

// The interval shifted by the delay; its lower end does not go below 0.
template <typename Node>
MitlRef shifted(const Node& node, double delta) {
    // For example, lower 2, upper 5 and delay 3 give lower 0 and upper 2.
    const double lower = node.lower - delta > 0 ? node.lower - delta : 0.0;
    return MitlRef(new Node(node.left, node.right, lower, node.upper - delta));
}

} // namespace

const MitlRef& Alterator::trueFormula() {
    // A function-local static, so every caller shares the one constant, built on first use.
    static const MitlRef constant(new MitlTrue());
    return constant;
}

const MitlRef& Alterator::falseFormula() {
    static const MitlRef constant(new MitlFalse());
    return constant;
}

MitlRef Alterator::alter(const MitlRef& formula, ConcreteState& observed, double elapsed) {
    state = &observed;
    delta = elapsed;
    // The alterator keeps no formula alive between steps.
    return fold(formula);
}

MitlRef Alterator::conjunction(const MitlRef& left, const MitlRef& right) {
    // False is tested before true, so false with true gives false; a true operand drops out and
    // the other is returned unchanged.
    if (left->isFalse() || right->isFalse())
        return falseFormula();
    if (left->isTrue() && right->isTrue())
        return trueFormula();
    if (left->isTrue())
        return right;
    if (right->isTrue())
        return left;
    return MitlRef(new MitlConj(left, right));
}

MitlRef Alterator::disjunction(const MitlRef& left, const MitlRef& right) {
    if (left->isTrue() || right->isTrue())
        return trueFormula();
    if (left->isFalse() && right->isFalse())
        return falseFormula();
    if (left->isFalse())
        return right;
    if (right->isFalse())
        return left;
    return MitlRef(new MitlDisj(left, right));
}

MitlRef Alterator::on(const base::ObjectRef<MitlConj>& node) {
    // Both operands are visited even when the first decides: a quantifier in the
    // second is expanded all the same.
    const MitlRef left = fold(node->left);
    const MitlRef right = fold(node->right);
    return conjunction(left, right);
}

MitlRef Alterator::on(const base::ObjectRef<MitlDisj>& node) {
    const MitlRef left = fold(node->left);
    const MitlRef right = fold(node->right);
    return disjunction(left, right);
}

MitlRef Alterator::on(const base::ObjectRef<MitlUntil>& node) {
    // For example, upper 4 and delay 5 give -1, which means the interval ended inside the delay.
    const double remaining = node->upper - delta;
    // With lower above 0 the right operand is never folded here. With lower 0 or below, the result
    // is the folded right operand alone once the interval has ended, and right or (left and the
    // shifted until) otherwise.
    if (node->lower > 0) {
        if (remaining >= 0) {
            // phi1 now, and the shifted until from the next state on.
            const MitlRef left = fold(node->left);
            return left->isFalse() ? falseFormula() : conjunction(left, shifted(*node, delta));
        } else {
            // The whole interval lies within the delay.
            return falseFormula();
        }
    } else if (remaining < 0) {
        return fold(node->right);
    } else {
        const MitlRef right = fold(node->right);
        const MitlRef left = fold(node->left);
        const MitlRef pending = left->isFalse() ? falseFormula() : conjunction(left, shifted(*node, delta));
        return disjunction(right, pending);
    }
}

MitlRef Alterator::on(const base::ObjectRef<MitlRelease>& node) {
    if (node->lower > 0) {
        // With lower above 0 and the delay within upper, only the bounds are shifted; neither
        // operand is folded.
        if (delta <= node->upper)
            return shifted(*node, delta);
        else
            return fold(node->right);
    } else if (node->upper < delta) {
        return fold(node->right);
    } else {
        // Otherwise the result is right and (left or the shifted release); a true left leaves
        // right alone.
        const MitlRef right = fold(node->right);
        const MitlRef left = fold(node->left);
        const MitlRef discharged = left->isTrue() ? trueFormula() : disjunction(left, shifted(*node, delta));
        return conjunction(right, discharged);
    }
}

MitlRef Alterator::on(const base::ObjectRef<MitlAtom>& node) {
    // Any non-zero value of the expression on the observed state counts as true.
    return node->expression->evaluate(state) != 0 ? trueFormula() : falseFormula();
}

MitlRef Alterator::on(const base::ObjectRef<MitlNext>& node) {
    // What the next state has to satisfy: left for the next step.
    return node->operand;
}

MitlRef Alterator::on(const base::ObjectRef<MitlTrue>&) { return trueFormula(); }

MitlRef Alterator::on(const base::ObjectRef<MitlFalse>&) { return falseFormula(); }

MitlRef Alterator::on(const base::ObjectRef<MitlExists>& node) { return quantifier(node, true); }

MitlRef Alterator::on(const base::ObjectRef<MitlForall>& node) { return quantifier(node, false); }

template <typename Node>
MitlRef Alterator::quantifier(const base::ObjectRef<Node>& node, bool existential) {
    // A decisive instance decides the quantifier; a neutral one drops out.
    const auto decides = [existential](const MitlRef& f) { return existential ? f->isTrue() : f->isFalse(); };
    const auto neutral = [existential](const MitlRef& f) { return existential ? f->isFalse() : f->isTrue(); };
    ConcreteState& observed = *state;

    // On the first visit, a template number out of range or a template with no live slots makes
    // exists false and forall true.
    if (!node->expanded) {
        base::ObjectRef<Node> expanded(new Node(node->boundVariable, node->body, node->templateNumber));
        expanded->expanded = true;
        const std::vector<DynamicTemplateRecord>* records = observed.getInstances();
        const int32_t number = node->templateNumber;
        if (records == nullptr || number < 0 || static_cast<std::size_t>(number) >= records->size() ||
            (*records)[static_cast<std::size_t>(number)].slots.empty())
            return existential ? falseFormula() : trueFormula();
        // A copy: the instance set is the one of this state, fixed from now on.
        const std::vector<int32_t> live = (*records)[static_cast<std::size_t>(number)].slots;
        for (int32_t value : live) {
            node->boundVariable->setValue(&observed, value);
            MitlRef instance = fold(node->body);
            // A decisive instance is returned in place of the whole quantifier, and the partly
            // built expanded node is dropped.
            if (decides(instance))
                return instance;
            if (!neutral(instance))
                expanded->addInstance(value, instance);
        }
        // When every instance was neutral, the expanded node holds no instances.
        return expanded;
    }

    const std::size_t count = node->instances.size();
    // base is the current stack size, so a nested quantifier folded inside this loop works above
    // base and shrinks the stack back to it.
    const std::size_t base = marks.size();
    marks.resize(base + count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        node->boundVariable->setValue(&observed, node->values[i]);
        MitlRef instance = fold(node->instances[i]);
        if (decides(instance)) {
            // The segment is released before returning, leaving the enclosing quantifier's marks
            // as they were.
            marks.resize(base);
            return instance;
        }
        if (neutral(instance))
            marks[base + i] = 1;
        else
            node->instances[i] = std::move(instance);
    }
    // Survivors keep their order, and values move in step with instances. For example, marks 0, 1,
    // 0 keep instances 0 and 2 at positions 0 and 1, and kept ends at 2.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (marks[base + i] != 0)
            continue;
        if (kept != i) {
            node->instances[kept] = std::move(node->instances[i]);
            node->values[kept] = node->values[i];
        }
        ++kept;
    }
    node->instances.resize(kept);
    node->values.resize(kept);
    marks.resize(base);
    // The node itself is returned, changed in place, not a copy.
    return node;
}
