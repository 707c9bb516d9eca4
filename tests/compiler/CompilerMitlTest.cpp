/*
 * Tests how the compiler turns MITL formula trees into runtime formula objects. SetUp loads a
 * small model with one dynamic template T and copies the document's dynamic templates onto the
 * system; TearDown empties that list again. The helpers build atom, unary, binary, interval and
 * quantifier nodes the way the query builder does, and each node gets a fresh source range from
 * at(). The tests check node classes, printed forms, interval bounds, atom predicates, the order
 * in which atoms are compiled, the quantifier bindings kept in the compiler's dynamic loop maps,
 * and the Bug raised for malformed trees.
 */
#include "CompilerTestFixture.h"

#include <sstream>

#include "base/Exceptions.h"
#include "compiler/ProgramExpression.h"
#include "model/Template.h"
#include "runtime/ClockExpr.h"
#include "runtime/MitlExpr.h"

namespace {

// The clock x makes atoms such as "x > 0" clock constraints, k = 2 gives integer atoms fixed
// values, and T is the dynamic template that quantifiers range over.
const char* const mitlModel = "clock x;\nint k = 2;\ndynamic T(int a);\n"
                              "process T(int a) { int v; state A; init A; }\n"
                              "process P() { state A; init A; }\nsystem P;\n";

class CompilerMitlTest : public CompilerTest {
protected:
    void SetUp() override
    {
        load(mitlModel);
        system().dynamicTemplates = document.dynamicTemplateVector();
    }
    void TearDown() override
    {
        // The list is cleared only when a compiler exists, so a fixture whose load failed leaves
        // the system alone.
        if (compiler) {
            system().dynamicTemplates.clear();
        }
    }

    // Formula nodes as the query builder makes them, over parsed state formulas.
    Mavo::expression_t atom(const std::string& text) { return unary(Mavo::MITL_ATOM, parse(text)); }
    Mavo::expression_t unary(Mavo::node_kind_t kind, const Mavo::expression_t& e)
    {
        return Mavo::expression_t::makeUnary(kind, e, at(), Mavo::type_t());
    }
    Mavo::expression_t binary(Mavo::node_kind_t kind, const Mavo::expression_t& a, const Mavo::expression_t& b)
    {
        return Mavo::expression_t::makeBinary(kind, a, b, at(), Mavo::type_t());
    }
    Mavo::expression_t interval(Mavo::node_kind_t kind, const Mavo::expression_t& a, const char* lower,
                                const char* upper, const Mavo::expression_t& b)
    {
        // The list order is left operand, lower bound, upper bound, right operand. The bounds are
        // parsed expressions, so "k + 3" with k = 2 gives an upper bound of 5.
        return Mavo::expression_t::makeList(kind, {a, parse(lower), parse(upper), b}, at(), Mavo::type_t());
    }
    // The bound name and the template name of a quantifier over T.
    Mavo::expression_t quantifier(Mavo::node_kind_t kind, const Mavo::expression_t& body)
    {
        const auto nowhere = Mavo::source_range_t::unpositioned();
        // Static, so every quantifier built by this fixture, in any test, binds p in one shared
        // root scope.
        static const Mavo::scope_t scope = Mavo::scope_t::makeRoot();
        const Mavo::identifier_t bound =
            Mavo::identifier_t::make(scope, Mavo::type_t::makeBasic(Mavo::TYPE_PROCESS_VAR), "p", nullptr);
        const Mavo::expression_t name = Mavo::expression_t::makeIdentifier(bound, nowhere);
        const Mavo::expression_t templ =
            Mavo::expression_t::makeIdentifier(document.findDynamicTemplate("T")->symbol, nowhere);
        // The list order is bound name, template identifier, body.
        return Mavo::expression_t::makeList(kind, {name, templ, body}, at(), Mavo::type_t());
    }
    // Every new node gets the next position, so each carries its own range.
    Mavo::source_range_t at()
    {
        // The counter is raised before use, so the first node gets the range {101, 102}.
        ++position;
        return Mavo::source_range_t{position, position + 1};
    }

    static std::string printed(const MitlRef& f)
    {
        std::ostringstream out;
        f->print(out);
        return out.str();
    }

    int32_t position = 100;
};

TEST_F(CompilerMitlTest, EachNodeKindBecomesItsFormulaObject)
{
    // The lower bound "2" compiles to 2.0 and the upper bound "k + 3" to 2 + 3 = 5.0.
    const MitlRef until = compiler->compileMitlFormula(interval(Mavo::MITL_UNTIL, atom("x > 0"), "2", "k + 3", atom("k == 1")));
    auto* u = dynamic_cast<MitlUntil*>(until.get());
    ASSERT_NE(u, nullptr);
    EXPECT_DOUBLE_EQ(u->lower, 2.0);
    EXPECT_DOUBLE_EQ(u->upper, 5.0);
    // The printed form puts U and the bounds between the operands with no spaces, as in [2;5].
    EXPECT_EQ(printed(until), "(x > 0U[2;5]k == 1)");

    const MitlRef release = compiler->compileMitlFormula(interval(Mavo::MITL_RELEASE, atom("k > 1"), "0", "1", atom("x < 4")));
    ASSERT_NE(dynamic_cast<MitlRelease*>(release.get()), nullptr);
    EXPECT_EQ(printed(release), "(k > 1R[0;1]x < 4)");

    const MitlRef mixed = compiler->compileMitlFormula(
        binary(Mavo::MITL_DISJ, unary(Mavo::MITL_NEXT, atom("k == 2")), binary(Mavo::MITL_CONJ, atom("x <= 1"), atom("true"))));
    EXPECT_EQ(printed(mixed), "((X k == 2)\\/(x <= 1/\\true))");
    auto* d = dynamic_cast<MitlDisj*>(mixed.get());
    ASSERT_NE(d, nullptr);
    EXPECT_NE(dynamic_cast<MitlNext*>(d->left.get()), nullptr);
    EXPECT_NE(dynamic_cast<MitlConj*>(d->right.get()), nullptr);
}

TEST_F(CompilerMitlTest, AtomsHoldTheirCompiledPredicatesAndEveryNodeItsRange)
{
    const Mavo::expression_t formula = binary(Mavo::MITL_CONJ, atom("x > 3"), atom("k == 2"));
    const MitlRef f = compiler->compileMitlFormula(formula);
    // The root and each atom keep the distinct range that at() gave their own node.
    EXPECT_EQ(f->range.start, formula.sourceRange().start);
    auto* c = dynamic_cast<MitlConj*>(f.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->left->range.start, formula[0].sourceRange().start);
    EXPECT_EQ(c->right->range.start, formula[1].sourceRange().start);
    auto* left = dynamic_cast<MitlAtom*>(c->left.get());
    auto* right = dynamic_cast<MitlAtom*>(c->right.get());
    ASSERT_TRUE(left && right);
    // "x > 3" involves a clock, so it becomes a non-trivial ClockExpr. "k == 2" has no clock,
    // evaluates to 1 with no state and is marked trivial.
    EXPECT_NE(dynamic_cast<ClockExpr*>(left->expression.get()), nullptr);
    EXPECT_FALSE(left->trivial);
    EXPECT_EQ(right->expression->evaluate(nullptr), 1);
    EXPECT_TRUE(right->trivial);
}

TEST_F(CompilerMitlTest, AtomsAreCompiledLeftBeforeRight)
{
    const MitlRef f = compiler->compileMitlFormula(
        interval(Mavo::MITL_UNTIL, atom("k > 1"), "0", "3", binary(Mavo::MITL_DISJ, atom("k < 5"), atom("k != 4"))));
    // collectAtoms lists the three atoms in text order: k > 1, k < 5, k != 4.
    std::list<ExpressionRef> atoms;
    f->collectAtoms(atoms);
    ASSERT_EQ(atoms.size(), 3u);
    // Starting at -1 lets a snippet at address 0 pass the first comparison.
    int64_t previous = -1;
    for (const ExpressionRef& a : atoms) {
        auto* snippet = dynamic_cast<ProgramExpression*>(a.get());
        ASSERT_NE(snippet, nullptr);
        // Rising start addresses show that each atom's byte code is emitted after the one to its
        // left.
        EXPECT_GT(static_cast<int64_t>(snippet->getStart()), previous);
        previous = snippet->getStart();
    }
}

TEST_F(CompilerMitlTest, QuantifiersBindTheirVariableForTheBody)
{
    const MitlRef forall = compiler->compileMitlFormula(quantifier(Mavo::MITL_FORALL, atom("k > 0")));
    auto* f = dynamic_cast<MitlForall*>(forall.get());
    ASSERT_NE(f, nullptr);
    // The bound variable is named after the quantifier kind, and its template number is T's
    // dynamic index.
    EXPECT_EQ(f->boundVariable->getName(), "FORALL");
    EXPECT_EQ(f->templateNumber, document.findDynamicTemplate("T")->dynamicIndex);
    EXPECT_FALSE(f->expanded);
    // The compiler maps the bound name p to the new variable.
    EXPECT_EQ(compiler->dynamicLoopVariables.at("p"), f->boundVariable.get());

    // A later quantifier with the same bound name replaces the binding.
    const MitlRef exists = compiler->compileMitlFormula(quantifier(Mavo::MITL_EXISTS, atom("k > 0")));
    auto* e = dynamic_cast<MitlExists*>(exists.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->boundVariable->getName(), "EXISTS");
    EXPECT_EQ(compiler->dynamicLoopVariables.at("p"), e->boundVariable.get());
    EXPECT_EQ(compiler->dynamicLoopTemplates.at("p"), document.findDynamicTemplate("T"));
}

TEST_F(CompilerMitlTest, QuantifierOverANameThatIsNoDynamicTemplateIsABug)
{
    const Mavo::expression_t good = quantifier(Mavo::MITL_EXISTS, atom("k > 0"));
    const Mavo::expression_t bad =
        Mavo::expression_t::makeList(Mavo::MITL_EXISTS, {good[0], parse("k"), good[2]}, at(), Mavo::type_t());
    const size_t variables = system().dynamicVariables.size();
    try {
        compiler->compileMitlFormula(bad);
        FAIL() << "accepted";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "temp should not be nullptr at this time");
    }
    // The dynamic variable is created before the template lookup fails, so the list still grows by
    // one.
    EXPECT_EQ(system().dynamicVariables.size(), variables + 1);
}

TEST_F(CompilerMitlTest, OtherNodesAreNotMitlFormulas)
{
    try {
        // The second operand is not wrapped in MITL_ATOM, so compiling it throws instead of
        // producing an atom.
        compiler->compileMitlFormula(binary(Mavo::MITL_CONJ, atom("k > 0"), parse("k > 1")));
        FAIL() << "accepted";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "Not an MITL formula");
    }
}

} // namespace
