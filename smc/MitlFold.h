#pragma once
// A visit of an MITL formula that answers one value per node. The derived class
// (Derived) supplies an `on` overload for the node classes it tells apart; the
// dispatch and the hand-over of the value live here once.

#include <utility>

#include "runtime/MitlExpr.h"

template <typename Derived, typename Result>
class MitlFold : public MitlVisitor {
public:
    // The value of the formula; the visitor keeps nothing of it afterwards.
    Result fold(const MitlRef& formula) {
        formula->accept(*this);
        return std::move(result);
    }

    void visitConj(const base::ObjectRef<MitlConj>& node) final { result = self().on(node); }
    void visitDisj(const base::ObjectRef<MitlDisj>& node) final { result = self().on(node); }
    void visitUntil(const base::ObjectRef<MitlUntil>& node) final { result = self().on(node); }
    void visitRelease(const base::ObjectRef<MitlRelease>& node) final { result = self().on(node); }
    void visitAtom(const base::ObjectRef<MitlAtom>& node) final { result = self().on(node); }
    void visitNext(const base::ObjectRef<MitlNext>& node) final { result = self().on(node); }
    void visitTrue(const base::ObjectRef<MitlTrue>& node) final { result = self().on(node); }
    void visitFalse(const base::ObjectRef<MitlFalse>& node) final { result = self().on(node); }
    void visitExists(const base::ObjectRef<MitlExists>& node) final { result = self().on(node); }
    void visitForall(const base::ObjectRef<MitlForall>& node) final { result = self().on(node); }

protected:
    ~MitlFold() = default;

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    Result result{};
};
