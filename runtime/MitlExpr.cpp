/*
 * Gives the formula nodes their atom collection, visitor dispatch and printing; printing is fully
 * bracketed infix without spaces, with atoms shown as their source text.
 */
#include "runtime/MitlExpr.h"

#include "base/Exceptions.h"

void MitlExpr::getReads() const
{
    throw Bug("getReads should not be called on MitlExpressions");
}

void MitlBinary::collectAtoms(std::list<ExpressionRef>& atoms) const
{
    // Left first, so atoms come out in the same order as they print.
    left->collectAtoms(atoms);
    right->collectAtoms(atoms);
}

// The visitor gets a counted reference, so the node outlives a visitor that drops the
// last other reference to it while it works.
void MitlConj::accept(MitlVisitor& visitor) { visitor.visitConj(base::ObjectRef<MitlConj>(this)); }
void MitlDisj::accept(MitlVisitor& visitor) { visitor.visitDisj(base::ObjectRef<MitlDisj>(this)); }
void MitlUntil::accept(MitlVisitor& visitor) { visitor.visitUntil(base::ObjectRef<MitlUntil>(this)); }
void MitlRelease::accept(MitlVisitor& visitor) { visitor.visitRelease(base::ObjectRef<MitlRelease>(this)); }
void MitlAtom::accept(MitlVisitor& visitor) { visitor.visitAtom(base::ObjectRef<MitlAtom>(this)); }
void MitlNext::accept(MitlVisitor& visitor) { visitor.visitNext(base::ObjectRef<MitlNext>(this)); }
void MitlTrue::accept(MitlVisitor& visitor) { visitor.visitTrue(base::ObjectRef<MitlTrue>(this)); }
void MitlFalse::accept(MitlVisitor& visitor) { visitor.visitFalse(base::ObjectRef<MitlFalse>(this)); }
void MitlExists::accept(MitlVisitor& visitor) { visitor.visitExists(base::ObjectRef<MitlExists>(this)); }
void MitlForall::accept(MitlVisitor& visitor) { visitor.visitForall(base::ObjectRef<MitlForall>(this)); }

void MitlConj::print(std::ostream& out) const
{
    out << "(";
    left->print(out);
    // The escaped literal prints /\, so a conjunction of atoms x>1 and y<2 prints (x>1/\y<2).
    out << "/\\";
    right->print(out);
    out << ")";
}

void MitlDisj::print(std::ostream& out) const
{
    out << "(";
    left->print(out);
    out << "\\/";
    right->print(out);
    out << ")";
}

void MitlInterval::printWith(std::ostream& out, const char* op) const
{
    out << "(";
    left->print(out);
    // The op string carries the opening bracket: an until over [0;5] prints (aU[0;5]b), with the
    // bounds in default double format.
    out << op << lower << ";" << upper << "]";
    right->print(out);
    out << ")";
}

void MitlNext::print(std::ostream& out) const
{
    out << "(X ";
    operand->print(out);
    out << ")";
}

MitlAtom::MitlAtom(const ExpressionRef& expression, const Mavo::expression_t& source)
    : expression(expression), source(source)
{
    // Copies the compiled predicate's trivial and convex flags; the expression must not be null.
    trivial = expression->trivial;
    convex = expression->convex;
}

void MitlAtom::print(std::ostream& out) const { out << source.text(false); }

void MitlQuantifier::addInstance(int32_t value, const MitlRef& formula)
{
    // Pushing both lists together keeps them parallel; any call, even with an empty formula, marks
    // the quantifier expanded.
    instances.push_back(formula);
    values.push_back(value);
    expanded = true;
}

void MitlQuantifier::printWith(std::ostream& out, const char* separator) const
{
    out << "(";
    for (const MitlRef& instance : instances) {
        // An empty instance formula prints as (NULL).
        if (instance) {
            instance->print(out);
        } else {
            out << "(NULL)";
        }
        out << separator;
    }
    out << "=";
}

void MitlForall::print(std::ostream& out) const
{
    // An expanded forall with no instances is true and prints as (true) with a line end.
    if (isTrue()) {
        out << "(true)" << std::endl;
        return;
    }
    printWith(out, "&&");
}
