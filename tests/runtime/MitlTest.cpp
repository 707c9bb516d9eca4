/*
 * Checks the MITL formula nodes: how each prints, when quantifiers count as true or false, which
 * atoms collectAtoms gathers and in what order, and how hasNext searches. It also checks that
 * formulas refuse to act as state predicates and that accept makes one visitor call per node.
 * Atoms are built from a test Expression whose evaluate returns a fixed value, paired with a Mavo
 * comparison whose text is what print shows. The order of collected atoms can therefore be read
 * off their values.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "base/Exceptions.h"
#include "model/Expression.h"
#include "runtime/MitlExpr.h"

namespace {

// A predicate standing for a compiled atom; its value tells the atoms apart.
class Atom : public Expression {
public:
    // The flags are passed straight to Expression; negate keeps them and flips the sign of value.
    Atom(int32_t value, bool trivial, bool convex) : Expression(trivial, convex), value(value) {}
    void accept(ExpressionVisitor&) override {}
    ExpressionRef negate() override { return ExpressionRef(new Atom(-value, trivial, convex)); }
    int32_t evaluate(PublicState*) override { return value; }
    const int32_t value;
};

Mavo::expression_t comparison(const char* name, Mavo::node_kind_t kind, int32_t bound)
{
    const auto nowhere = Mavo::source_range_t::unpositioned();
    // One root scope is made once and shared by every identifier this helper builds.
    static const Mavo::scope_t scope = Mavo::scope_t::makeRoot();
    Mavo::identifier_t symbol = Mavo::identifier_t::make(scope, Mavo::type_t::makeBasic(Mavo::TYPE_INT), name, nullptr);
    // Builds a bool-typed comparison of the identifier with the bound; for example, ("y", EQ, 1)
    // prints as y == 1 inside formulas.
    return Mavo::expression_t::makeBinary(kind, Mavo::expression_t::makeIdentifier(symbol, nowhere),
                                          Mavo::expression_t::makeInt(bound, nowhere), nowhere,
                                          Mavo::type_t::makeBasic(Mavo::TYPE_BOOL));
}

MitlRef atom(int32_t value, const char* name = "x", Mavo::node_kind_t kind = Mavo::GT, int32_t bound = 0)
{
    // The predicate is trivial and not convex, and value is what tells the atoms apart.
    return MitlRef(new MitlAtom(ExpressionRef(new Atom(value, true, false)), comparison(name, kind, bound)));
}

std::string printed(const MitlRef& f)
{
    std::ostringstream out;
    f->print(out);
    return out.str();
}

base::ObjectRef<Variable> boundVariable() { return base::ObjectRef<Variable>(new StateMetaVariable(-1, -1, 2147483647, "EXISTS", 0)); }

std::vector<int32_t> atomValues(const MitlRef& f)
{
    std::list<ExpressionRef> atoms;
    f->collectAtoms(atoms);
    std::vector<int32_t> values;
    for (const ExpressionRef& e : atoms) {
        // Each atom is a test Atom, so evaluating it with no state just returns its distinguishing
        // value.
        values.push_back(e->evaluate(nullptr));
    }
    return values;
}

TEST(MitlFormula, PrintFormsFollowTheMonitorsNotation)
{
    const MitlRef a = atom(1, "x", Mavo::GT, 0);
    const MitlRef b = atom(2, "y", Mavo::EQ, 1);
    // Binary temporal operators print as "(" lhs, the operator, "[lower;upper]", rhs ")" with no
    // spaces, and the release case shows non-integral bounds printed as given.
    EXPECT_EQ(printed(MitlRef(new MitlUntil(a, b, 0, 5))), "(x > 0U[0;5]y == 1)");
    EXPECT_EQ(printed(MitlRef(new MitlRelease(a, b, 1.5, 2))), "(x > 0R[1.5;2]y == 1)");
    EXPECT_EQ(printed(MitlRef(new MitlConj(a, MitlRef(new MitlTrue())))), "(x > 0/\\(true))");
    EXPECT_EQ(printed(MitlRef(new MitlDisj(MitlRef(new MitlFalse()), b))), "((false)\\/y == 1)");
    EXPECT_EQ(printed(MitlRef(new MitlNext(a))), "(X x > 0)");
}

TEST(MitlFormula, QuantifiersPrintTheirInstances)
{
    base::ObjectRef<MitlForall> forall(new MitlForall(boundVariable(), atom(1), 0));
    forall->addInstance(3, atom(1));
    forall->addInstance(4, MitlRef(new MitlTrue()));
    EXPECT_EQ(printed(MitlRef(forall.get())), "(x > 0&&(true)&&=");

    base::ObjectRef<MitlExists> exists(new MitlExists(boundVariable(), atom(1), 0));
    // A null instance is stored as an empty reference and printed as (NULL), and its value 7 is
    // still recorded.
    exists->addInstance(7, MitlRef());
    EXPECT_EQ(printed(MitlRef(exists.get())), "((NULL)||=");
    ASSERT_EQ(exists->instances.size(), 1u);
    EXPECT_FALSE(exists->instances[0]);
    EXPECT_EQ(exists->values, std::vector<int32_t>{7});
}

TEST(MitlFormula, TruthOfQuantifiersDependsOnExpansion)
{
    base::ObjectRef<MitlForall> forall(new MitlForall(boundVariable(), atom(1), 0));
    base::ObjectRef<MitlExists> exists(new MitlExists(boundVariable(), atom(1), 0));
    // Not yet expanded: undecided even without instances.
    EXPECT_FALSE(forall->isTrue());
    EXPECT_FALSE(forall->isFalse());
    EXPECT_FALSE(exists->isTrue());
    EXPECT_FALSE(exists->isFalse());
    EXPECT_EQ(printed(MitlRef(forall.get())), "(=");

    // Once expanded, an empty forall is true and an empty exists is false; forall then prints as
    // (true), while the exists print is unchanged.
    forall->expanded = true;
    exists->expanded = true;
    EXPECT_TRUE(forall->isTrue());
    EXPECT_FALSE(forall->isFalse());
    EXPECT_TRUE(exists->isFalse());
    EXPECT_FALSE(exists->isTrue());
    EXPECT_EQ(printed(MitlRef(forall.get())), "(true)\n");
    EXPECT_EQ(printed(MitlRef(exists.get())), "(=");

    // Any instance, even a plain atom, stops the expanded exists from being false.
    exists->addInstance(1, atom(1));
    EXPECT_FALSE(exists->isFalse());
    EXPECT_TRUE(MitlRef(new MitlTrue())->isTrue());
    EXPECT_TRUE(MitlRef(new MitlFalse())->isFalse());
    EXPECT_FALSE(atom(1)->isTrue());
}

TEST(MitlFormula, CollectAtomsGoesDepthFirstLeftToRightAndSkipsQuantifiers)
{
    // Atoms are gathered depth first with the left operand before the right, and Next is looked
    // through; quantifiers contribute nothing even though they hold an atom.
    EXPECT_EQ(atomValues(MitlRef(new MitlUntil(atom(1), MitlRef(new MitlNext(atom(2))), 0, 5))),
              (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(atomValues(MitlRef(new MitlConj(MitlRef(new MitlDisj(atom(3), atom(4))), atom(5)))),
              (std::vector<int32_t>{3, 4, 5}));
    EXPECT_TRUE(atomValues(MitlRef(new MitlForall(boundVariable(), atom(1), 0))).empty());
    EXPECT_TRUE(atomValues(MitlRef(new MitlExists(boundVariable(), atom(1), 0))).empty());
}

TEST(MitlFormula, HasNextLooksThroughBinaryOperators)
{
    const MitlRef next(new MitlNext(atom(2)));
    // hasNext is found through a conjunction and through the left side of release, but not inside
    // a quantifier or an until of plain atoms.
    EXPECT_TRUE(MitlRef(new MitlConj(atom(1), next))->hasNext());
    EXPECT_TRUE(MitlRef(new MitlRelease(next, atom(1), 0, 1))->hasNext());
    EXPECT_FALSE(MitlRef(new MitlUntil(atom(1), atom(2), 0, 5))->hasNext());
    EXPECT_FALSE(MitlRef(new MitlForall(boundVariable(), next, 0))->hasNext());
    EXPECT_FALSE(atom(1)->hasNext());
}

TEST(MitlFormula, IsNoStatePredicate)
{
    const MitlRef f(new MitlConj(atom(1), atom(2)));
    // A formula negates to itself and evaluates to 0 with no state, and asking for its reads is a
    // Bug.
    EXPECT_EQ(f->negate().get(), f.get());
    EXPECT_EQ(f->evaluate(nullptr), 0);
    EXPECT_FALSE(f->isStatic());
    EXPECT_FALSE(f->trivial);
    try {
        f->getReads();
        FAIL() << "no Bug";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "getReads should not be called on MitlExpressions");
    }
}

TEST(MitlFormula, AtomCopiesTheFlagsOfItsPredicate)
{
    // This predicate is non-trivial and convex, the reverse of the helper's atoms, so the copied
    // flags are visible.
    const MitlRef a(new MitlAtom(ExpressionRef(new Atom(1, false, true)), comparison("x", Mavo::LT, 2)));
    EXPECT_FALSE(a->trivial);
    EXPECT_TRUE(a->convex);
    EXPECT_FALSE(a->timeDependent);
}

// Records which operation each node calls.
class Recorder : public MitlVisitor {
public:
    void visitConj(const base::ObjectRef<MitlConj>&) override { calls += "conj "; }
    void visitDisj(const base::ObjectRef<MitlDisj>&) override { calls += "disj "; }
    void visitUntil(const base::ObjectRef<MitlUntil>&) override { calls += "until "; }
    void visitRelease(const base::ObjectRef<MitlRelease>&) override { calls += "release "; }
    // The atom's entry carries its reference count at visit time, which shows how many holders
    // share it.
    void visitAtom(const base::ObjectRef<MitlAtom>& node) override { calls += "atom" + std::to_string(node->refCount()) + " "; }
    void visitNext(const base::ObjectRef<MitlNext>&) override { calls += "next "; }
    void visitTrue(const base::ObjectRef<MitlTrue>&) override { calls += "true "; }
    void visitFalse(const base::ObjectRef<MitlFalse>&) override { calls += "false "; }
    void visitExists(const base::ObjectRef<MitlExists>&) override { calls += "exists "; }
    void visitForall(const base::ObjectRef<MitlForall>&) override { calls += "forall "; }
    std::string calls;
};

TEST(MitlFormula, AcceptCallsTheOperationOfItsClassWithoutDescending)
{
    Recorder recorder;
    const MitlRef a = atom(1);
    // Every node here is built on the same atom a.
    const MitlRef nodes[] = {
        MitlRef(new MitlConj(a, a)),     MitlRef(new MitlDisj(a, a)),  MitlRef(new MitlUntil(a, a, 0, 1)),
        MitlRef(new MitlRelease(a, a, 0, 1)), a,                       MitlRef(new MitlNext(a)),
        MitlRef(new MitlTrue()),         MitlRef(new MitlFalse()),     MitlRef(new MitlExists(boundVariable(), a, 0)),
        MitlRef(new MitlForall(boundVariable(), a, 0)),
    };
    // Each node adds exactly one entry, so accept does not descend into children.
    for (const MitlRef& node : nodes) {
        node->accept(recorder);
    }
    // The atom is held by every node above plus the visit's own reference.
    EXPECT_EQ(recorder.calls, "conj disj until release atom" + std::to_string(a->refCount() + 1) +
                                  " next true false exists forall ");
}

} // namespace
