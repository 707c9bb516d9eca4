#pragma once
// Formulas of metric interval temporal logic, as the statistical checker monitors them
// along simulated runs. They are never evaluated as state predicates: their atoms are.
// The checker rewrites a formula step by step with visitors that build new nodes over
// the existing sub-formulas.

#include <cstdint>
#include <list>
#include <ostream>
#include <vector>

#include "base/Object.h"
#include "model/Expression.h"
#include "runtime/Expression.h"
#include "runtime/Variable.h"

class MitlExpr;
class MitlConj;
class MitlDisj;
class MitlUntil;
class MitlRelease;
class MitlAtom;
class MitlNext;
class MitlTrue;
class MitlFalse;
class MitlExists;
class MitlForall;

using MitlRef = base::ObjectRef<MitlExpr>;

// One operation per node class; a node's accept calls exactly its own and does not
// descend. Visitors are not deleted through this interface.
class MitlVisitor {
public:
    virtual void visitConj(const base::ObjectRef<MitlConj>& node) = 0;
    virtual void visitDisj(const base::ObjectRef<MitlDisj>& node) = 0;
    virtual void visitUntil(const base::ObjectRef<MitlUntil>& node) = 0;
    virtual void visitRelease(const base::ObjectRef<MitlRelease>& node) = 0;
    virtual void visitAtom(const base::ObjectRef<MitlAtom>& node) = 0;
    virtual void visitNext(const base::ObjectRef<MitlNext>& node) = 0;
    virtual void visitTrue(const base::ObjectRef<MitlTrue>& node) = 0;
    virtual void visitFalse(const base::ObjectRef<MitlFalse>& node) = 0;
    virtual void visitExists(const base::ObjectRef<MitlExists>& node) = 0;
    virtual void visitForall(const base::ObjectRef<MitlForall>& node) = 0;

protected:
    ~MitlVisitor() = default;
};

class MitlExpr : public Expression {
public:
    MitlExpr() : Expression(false, false) {}

    void accept(ExpressionVisitor&) override {}
    ExpressionRef negate() override { return ExpressionRef(this); }
    int32_t evaluate(PublicState*) override { return 0; }
    bool isStatic() const override { return false; }

    // The compiled predicates of the atoms, depth first, left before right.
    virtual void collectAtoms(std::list<ExpressionRef>& atoms) const = 0;
    virtual bool isTrue() const { return false; }
    virtual bool isFalse() const { return false; }
    virtual void accept(MitlVisitor& visitor) = 0;
    virtual bool hasNext() const { return false; }
    // A formula is not a state predicate, so it has no read set of its own.
    [[noreturn]] void getReads() const;
    virtual void print(std::ostream& out) const = 0;
};

// Conjunction and disjunction share their shape.
class MitlBinary : public MitlExpr {
public:
    MitlBinary(const MitlRef& left, const MitlRef& right) : left(left), right(right) {}
    void collectAtoms(std::list<ExpressionRef>& atoms) const override;
    bool hasNext() const override { return left->hasNext() || right->hasNext(); }

    const MitlRef left;
    const MitlRef right;
};

class MitlConj : public MitlBinary {
public:
    using MitlBinary::MitlBinary;
    void accept(MitlVisitor& visitor) override;
    void print(std::ostream& out) const override;
};

class MitlDisj : public MitlBinary {
public:
    using MitlBinary::MitlBinary;
    void accept(MitlVisitor& visitor) override;
    void print(std::ostream& out) const override;
};

// left until (or release) right within [lower; upper].
class MitlInterval : public MitlBinary {
public:
    MitlInterval(const MitlRef& left, const MitlRef& right, double lower, double upper)
        : MitlBinary(left, right), lower(lower), upper(upper)
    {
    }

    const double lower;
    const double upper;

protected:
    void printWith(std::ostream& out, const char* op) const;
};

class MitlUntil : public MitlInterval {
public:
    using MitlInterval::MitlInterval;
    void accept(MitlVisitor& visitor) override;
    void print(std::ostream& out) const override { printWith(out, "U["); }
};

class MitlRelease : public MitlInterval {
public:
    using MitlInterval::MitlInterval;
    void accept(MitlVisitor& visitor) override;
    void print(std::ostream& out) const override { printWith(out, "R["); }
};

class MitlNext : public MitlExpr {
public:
    explicit MitlNext(const MitlRef& operand) : operand(operand) {}
    void collectAtoms(std::list<ExpressionRef>& atoms) const override { operand->collectAtoms(atoms); }
    void accept(MitlVisitor& visitor) override;
    bool hasNext() const override { return true; }
    void print(std::ostream& out) const override;

    const MitlRef operand;
};

class MitlAtom : public MitlExpr {
public:
    MitlAtom(const ExpressionRef& expression, const Mavo::expression_t& source);
    void collectAtoms(std::list<ExpressionRef>& atoms) const override { atoms.push_back(expression); }
    void accept(MitlVisitor& visitor) override;
    void print(std::ostream& out) const override;

    const ExpressionRef expression;
    const Mavo::expression_t source;
};

class MitlTrue : public MitlExpr {
public:
    void collectAtoms(std::list<ExpressionRef>&) const override {}
    bool isTrue() const override { return true; }
    void accept(MitlVisitor& visitor) override;
    void print(std::ostream& out) const override { out << "(true)"; }
};

class MitlFalse : public MitlExpr {
public:
    void collectAtoms(std::list<ExpressionRef>&) const override {}
    bool isFalse() const override { return true; }
    void accept(MitlVisitor& visitor) override;
    void print(std::ostream& out) const override { out << "(false)"; }
};

// A quantifier over the active instances of a dynamic template. Until it is expanded
// it is neither true nor false; the checker expands it into one formula per instance.
class MitlQuantifier : public MitlExpr {
public:
    MitlQuantifier(const base::ObjectRef<Variable>& boundVariable, const MitlRef& body, int32_t templateNumber)
        : boundVariable(boundVariable), body(body), templateNumber(templateNumber)
    {
    }
    // The body is left out: it names the bound instance, not a real process.
    void collectAtoms(std::list<ExpressionRef>&) const override {}
    // The formula may be empty.
    void addInstance(int32_t value, const MitlRef& formula);

    bool expanded = false;
    const base::ObjectRef<Variable> boundVariable;
    const MitlRef body;
    const int32_t templateNumber;
    // Parallel lists: the instance formulas and their instance numbers.
    std::vector<MitlRef> instances;
    std::vector<int32_t> values;

protected:
    void printWith(std::ostream& out, const char* separator) const;
};

class MitlExists : public MitlQuantifier {
public:
    using MitlQuantifier::MitlQuantifier;
    bool isFalse() const override { return expanded && instances.empty(); }
    void accept(MitlVisitor& visitor) override;
    void print(std::ostream& out) const override { printWith(out, "||"); }
};

class MitlForall : public MitlQuantifier {
public:
    using MitlQuantifier::MitlQuantifier;
    bool isTrue() const override { return expanded && instances.empty(); }
    void accept(MitlVisitor& visitor) override;
    void print(std::ostream& out) const override;
};
