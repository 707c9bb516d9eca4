/*
 * Tests the compiler's predicate and expression builders. CompilerPredicatesTest loads a model
 * with two clocks and integer, array, bool and double variables. Its describe() renders a built
 * predicate as text: clock constraints as i-j<c or i-j<=c with clock names, And, Or and Sum nodes
 * as nested calls, byte-code snippets and constants as their stateless value, and the supplied
 * deadlock expression as D. DeadlockPredicateTest builds deadlock formulas by hand.
 * CompilerQuantifierExpressionTest covers dynamic foreach and sum over template T, and the
 * compiling of progress measures. The last pair of tests reruns this binary with
 * KORVAN_COMPILE_ONLY set to check the compile-only listing lines.
 */
#include "CompilerTestFixture.h"

#include <unistd.h>

#include <cstdlib>

#include "base/Exceptions.h"
#include "compiler/CompileError.h"
#include "compiler/CompilerSwitches.h"
#include "compiler/ProgramExpression.h"
#include "runtime/ClockBoundExpr.h"
#include "runtime/ClockExpr.h"
#include "runtime/DynamicSumExpression.h"
#include "runtime/ForeachExpr.h"
#include "model/Template.h"

namespace {

// The clocks x and y make clock constraints, while k, a, b and d give clock-free snippets fixed
// values, for example a[k] == 6 with k = 2.
const char* const predicateModel = "clock x, y;\nint k = 2;\nint a[3] = {4, 5, 6};\nbool b = true;\n"
                                   "double d = 1.5;\nprocess P() { state A; init A; }\nsystem P;\n";

class CompilerPredicatesTest : public CompilerTest {
protected:
    void SetUp() override
    {
        load(predicateModel);
        // A distinct constant is passed as the deadlock expression, so describe() can spot it by
        // pointer.
        deadlock = new Constant(42);
    }

    // Finds the clock variable whose index matches. Any other index, such as the 0 in "x-0<3",
    // prints as its number.
    std::string clockName(int32_t index)
    {
        for (const char* name : {"x", "y"}) {
            auto* clock = dynamic_cast<ClockVariable*>(system().findVariable(name));
            if (clock && clock->clock == index)
                return name;
        }
        return std::to_string(index);
    }

    // The structure of a built predicate: clock constraints as i-j<c or i-j<=c with
    // clock names, byte-code snippets as their value without a state.
    std::string describe(const ExpressionRef& e)
    {
        // Pointer comparison, so only the very object passed to compilePredicate prints as D.
        if (e.get() == deadlock.get())
            return "D";
        if (auto* clockExpr = dynamic_cast<ClockExpr*>(e.get())) {
            std::string text;
            for (const Constraint& c : clockExpr->getConstraints()) {
                // Constraints are joined by &, and i, j and bound are each evaluated with no
                // state. For example, "!(x < 3)" gives 0-x<=-3, which means x >= 3.
                text += (text.empty() ? "" : "&") + clockName(c.i->evaluate(nullptr)) + "-" +
                        clockName(c.j->evaluate(nullptr)) + (c.strict ? "<" : "<=") +
                        std::to_string(c.bound->evaluate(nullptr));
            }
            return text;
        }
        if (auto* a = dynamic_cast<AndExpr*>(e.get()))
            return "and(" + describe(a->left) + "," + describe(a->right) + ")";
        if (auto* o = dynamic_cast<OrExpr*>(e.get()))
            return "or(" + describe(o->left) + "," + describe(o->right) + ")";
        if (auto* s = dynamic_cast<SumExpr*>(e.get())) {
            std::string text;
            for (const ExpressionRef& term : s->getTerms())
                text += (text.empty() ? "" : ",") + describe(term);
            return "sum(" + text + ")";
        }
        // Snippets and constants print as "=" followed by their value, evaluated with no state as
        // in the tests below.
        if (dynamic_cast<ProgramExpression*>(e.get()) || dynamic_cast<Constant*>(e.get()))
            return "=" + std::to_string(e->evaluate(nullptr));
        // Any other node kind prints as "?", so an unexpected shape shows up in the failure
        // message.
        return "?";
    }

    ExpressionRef deadlock;
};

// One row per formula: the source text and the describe() shape expected for it.
struct PredicateCase {
    const char* text;
    const char* shape;
};

TEST_F(CompilerPredicatesTest, PredicatesKeepTheirClockStructure)
{
    // Negation is pushed into the clock constraints. A quantifier over a clock body unrolls one
    // term per value: forall becomes a conjunction of constraints and exists an Or chain. Over the
    // empty range int[3,2], forall gives 1 and exists gives 0.
    const PredicateCase cases[] = {
        // Clock-free formulas are one snippet, whatever their operators.
        {"k > 1 && b", "=1"},
        {"!(k > 1) || a[k] == 6", "=1"},
        {"forall (i : int[0,2]) a[i] > 3", "=1"},
        {"x < 3 && y <= 4", "x-0<3&y-0<=4"},
        {"x < 3 || k == 2", "or(x-0<3,=1)"},
        {"!(x < 3)", "0-x<=-3"},
        {"!(x < 3 || y > 1)", "0-x<=-3&y-0<=1"},
        {"forall (i : int[3,2]) x < i", "=1"},
        {"exists (i : int[3,2]) x < i", "=0"},
        {"forall (i : int[1,1]) x < i", "x-0<1"},
        {"forall (i : int[0,2]) x - y <= i", "x-y<=0&x-y<=1&x-y<=2"},
        {"exists (i : int[0,2]) x > i", "or(or(0-x<0,0-x<-1),0-x<-2)"},
    };
    for (const PredicateCase& c : cases) {
        // The failure message names the formula text that produced the wrong shape.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(compiler->compilePredicate(parse(c.text), deadlock)), c.shape);
    }
}

TEST_F(CompilerPredicatesTest, ConjunctionBuildsItsSecondOperandFirst)
{
    // The left operand y < k + 1 is a clock constraint whose bound k + 1 is its own snippet. The
    // right operand k > 1 is a separate snippet.
    const ExpressionRef e = compiler->compilePredicate(parse("y < k + 1 && k > 1"), deadlock);
    auto* a = dynamic_cast<AndExpr*>(e.get());
    ASSERT_NE(a, nullptr) << describe(e);
    auto* second = dynamic_cast<ProgramExpression*>(a->right.get());
    auto* clockSide = dynamic_cast<ClockExpr*>(a->left.get());
    ASSERT_TRUE(second && clockSide);
    auto* bound = dynamic_cast<ProgramExpression*>(clockSide->getConstraints().front().bound.get());
    ASSERT_NE(bound, nullptr);
    // The right operand's snippet starts at a lower address than the left operand's bound, so the
    // second operand is compiled first.
    EXPECT_LT(second->getStart(), bound->getStart());
}

// Formulas with the deadlock atom, which only queries may hold, built as the query
// builder builds them.
class DeadlockPredicateTest : public CompilerPredicatesTest {
protected:
    // The fixed range {7, 15} is the position that the refusal test expects in its CompileError.
    Mavo::expression_t dead() { return Mavo::expression_t::makeDeadlock(Mavo::source_range_t{7, 15}); }
    Mavo::expression_t node(Mavo::node_kind_t kind, const Mavo::expression_t& a, const Mavo::expression_t& b)
    {
        // Reusing the deadlock node's type gives the combined node a formula type.
        return Mavo::expression_t::makeBinary(kind, a, b, Mavo::source_range_t{1, 20}, dead().type());
    }
    Mavo::expression_t negation(const Mavo::expression_t& a)
    {
        return Mavo::expression_t::makeUnary(Mavo::NOT, a, Mavo::source_range_t{1, 20}, dead().type());
    }
    // A parsed quantifier rebuilt with another kind and body, typed as a formula.
    Mavo::expression_t quantifier(const char* text, Mavo::node_kind_t kind, bool withDeadlock)
    {
        const Mavo::expression_t parsed = parse(text);
        // parsed[0] is the quantifier binding and parsed[1] its body. With withDeadlock set, the
        // body becomes deadlock || body.
        const Mavo::expression_t body = withDeadlock ? node(Mavo::OR, dead(), parsed[1]) : parsed[1];
        return Mavo::expression_t::makeBinary(kind, parsed[0], body, parsed.sourceRange(), dead().type());
    }
};

TEST_F(DeadlockPredicateTest, DeadlockAtomIsTheSuppliedExpressionAtEachOccurrence)
{
    // exists over [0,1] repeats D in each unrolled term. The SUM kind lists its terms with i = 1
    // before i = 0 and gives 0 over an empty range.
    const std::pair<Mavo::expression_t, const char*> cases[] = {
        {dead(), "D"},
        {node(Mavo::OR, dead(), parse("x > 1")), "or(D,0-x<-1)"},
        {node(Mavo::AND, parse("k == 2"), dead()), "and(=1,D)"},
        {quantifier("exists (i : int[0,1]) x > i", Mavo::EXISTS, true), "or(or(D,0-x<0),or(D,0-x<-1))"},
        {quantifier("forall (i : int[0,1]) x > i", Mavo::SUM, false), "sum(0-x<-1,0-x<0)"},
        {quantifier("forall (i : int[3,2]) x > i", Mavo::SUM, false), "=0"},
    };
    for (const auto& [formula, shape] : cases) {
        SCOPED_TRACE(shape);
        EXPECT_EQ(describe(compiler->compilePredicate(formula, deadlock)), shape);
    }
}

TEST_F(DeadlockPredicateTest, NegatedDeadlockIsTheNegationOfTheSuppliedExpression)
{
    // Negation wraps the supplied expression in a new node. With the constant 42 as the deadlock
    // expression, the result evaluates to 0.
    const ExpressionRef e = compiler->compilePredicate(negation(dead()), deadlock);
    EXPECT_NE(e.get(), deadlock.get());
    EXPECT_EQ(e->evaluate(nullptr), 0);
}

TEST_F(DeadlockPredicateTest, DeadlockWithoutASuppliedExpressionIsRefusedAtItsPosition)
{
    for (const Mavo::expression_t& formula :
         {dead(), node(Mavo::OR, parse("x > 1"), dead()), negation(dead()),
          quantifier("exists (i : int[0,1]) x > i", Mavo::EXISTS, true)}) {
        try {
            // An empty ExpressionRef means no deadlock expression was supplied. Every formula
            // here, nested or not, must throw at the deadlock node's own range, 7 to 15.
            compiler->compilePredicate(formula, ExpressionRef());
            ADD_FAILURE() << "accepted " << formula.text(false);
        } catch (const CompileError& error) {
            EXPECT_STREQ(error.what(), "$Cannot_build_expression");
            EXPECT_EQ(error.start, 7);
            EXPECT_EQ(error.end, 15);
        }
    }
}

TEST_F(CompilerPredicatesTest, ComparisonsCarryTheirOwnSourceRange)
{
    const Mavo::expression_t formula = parse("k == 2 || x < 3");
    const ExpressionRef e = compiler->compilePredicate(formula, deadlock);
    // The Or node keeps the whole formula's range, while its right operand x < 3 keeps the
    // narrower range of its own subexpression.
    EXPECT_EQ(e->range.start, formula.sourceRange().start);
    EXPECT_EQ(e->range.end, formula.sourceRange().end);
    auto* o = dynamic_cast<OrExpr*>(e.get());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->right->range.start, formula[1].sourceRange().start);
    EXPECT_EQ(o->right->range.end, formula[1].sourceRange().end);
    EXPECT_NE(formula[1].sourceRange().start, formula.sourceRange().start);
}

TEST_F(CompilerPredicatesTest, SnippetsCarryTheirReadWriteAndPossibleIndexSets)
{
    // globalIndex is the slot number used in the reads and writes sets.
    auto index = [this](const char* name) { return static_cast<uint32_t>(system().findVariable(name)->globalIndex); };
    // With k = 2 the value is a[2] + 1 = 7. Because the index is not known at compile time, all
    // three cells of a are listed as read.
    const ExpressionRef read = compiler->compileExpression(parse("a[k] + 1"), false);
    EXPECT_EQ(read->evaluate(nullptr), 7);
    std::set<uint32_t> expected{index("k"), index("a[0]"), index("a[1]"), index("a[2]")};
    EXPECT_EQ(read->reads, expected);
    EXPECT_TRUE(read->writes.empty());

    // The designated variable counts as read even where it is only assigned.
    const ExpressionRef write = compiler->compileExpression(parse("k = 1"), false);
    EXPECT_TRUE(write->reads.count(index("k")));
    EXPECT_EQ(write->writes, std::set<uint32_t>{index("k")});
}

TEST_F(CompilerPredicatesTest, DoubleFlagLeavesTheValueInTheResultSlot)
{
    // A concrete state is needed because the double flag writes the result into the state's
    // doubleResult slot.
    TestState state(&system(), TestState::Concrete);
    const ExpressionRef e = compiler->compileExpression(parse("d * 2"), true);
    e->evaluate(&state);
    EXPECT_DOUBLE_EQ(state.doubleResult, 3.0);
    // An integer expression compiled with the flag also lands there as a double: k * 3 = 6.0.
    const ExpressionRef integer = compiler->compileExpression(parse("k * 3"), true);
    integer->evaluate(&state);
    EXPECT_DOUBLE_EQ(state.doubleResult, 6.0);
}

TEST_F(CompilerPredicatesTest, SupremumAndInfimumOperandsKnowTheirClocks)
{
    auto clockOf = [this](const char* name) {
        return static_cast<uint32_t>(dynamic_cast<ClockVariable*>(system().findVariable(name))->clock);
    };
    const ExpressionRef sup = compiler->compileClockSup(parse("x"));
    auto* s = dynamic_cast<ClockSupExpr*>(sup.get());
    ASSERT_NE(s, nullptr);
    // The supremum node must not also be an infimum node.
    EXPECT_EQ(dynamic_cast<ClockInfExpr*>(sup.get()), nullptr);
    EXPECT_EQ(s->getClocks(), std::set<uint32_t>{clockOf("x")});

    const ExpressionRef inf = compiler->compileClockInf(parse("y"));
    auto* i = dynamic_cast<ClockInfExpr*>(inf.get());
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->getClocks(), std::set<uint32_t>{clockOf("y")});
    // The infimum node's clock member evaluates to y's clock index.
    EXPECT_EQ(i->clock->evaluate(nullptr), static_cast<int32_t>(clockOf("y")));
}

TEST_F(CompilerPredicatesTest, UnsupportedOperatorIsABug)
{
    try {
        // "x + 1.5" is arithmetic, not a predicate, so buildPredicate throws a Bug naming the
        // operation.
        compiler->buildPredicate(parse("x + 1.5"), deadlock);
        FAIL() << "accepted";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "Operation 0 not supported.");
    }
}

} // namespace

namespace {

// T is the dynamic template that the quantifier tests range over. k = 5 and d = 0.5 give fixed
// values to check against.
const char* const dynamicModel = "int k = 5;\ndouble d = 0.5;\ndynamic T(int a);\n"
                                 "process T(int a) { int v; state A; init A; }\n"
                                 "process P() { state A; init A; }\nsystem P;\n";

class CompilerQuantifierExpressionTest : public CompilerTest {
protected:
    void SetUp() override
    {
        load(dynamicModel);
        system().dynamicTemplates = document.dynamicTemplateVector();
    }
    void TearDown() override
    {
        if (compiler) {
            system().dynamicTemplates.clear();
            // The measures' code holds the program, which holds the System.
            system().progressMeasures.clear();
        }
    }

    // Every node shares the fixed range at, {1, 2}.
    Mavo::expression_t id(const Mavo::identifier_t& symbol) { return Mavo::expression_t::makeIdentifier(symbol, at); }
    Mavo::expression_t member()
    {
        // Scans T's local scope for v. If none is found, v stays default-constructed.
        const Mavo::scope_t& locals = document.findDynamicTemplate("T")->declarations.scope;
        Mavo::identifier_t v;
        for (uint32_t i = 0; i < locals.symbolCount(); ++i) {
            if (locals.symbolAt(i).name() == "v") {
                v = locals.symbolAt(i);
            }
        }
        // Builds p.v, the member v of the process bound to p, typed as an int.
        return Mavo::expression_t::makeBinary(Mavo::PROCESS_MEMBER, id(v), id(boundSymbol), at,
                                              Mavo::type_t::makeBasic(Mavo::TYPE_INT));
    }
    Mavo::expression_t over(Mavo::node_kind_t kind, const Mavo::expression_t& body)
    {
        // A ternary node with bound name, template identifier and body, typed like the body.
        return Mavo::expression_t::makeTernary(kind, id(boundSymbol), id(document.findDynamicTemplate("T")->symbol),
                                               body, at, body.type());
    }

    const Mavo::source_range_t at{1, 2};
    const Mavo::scope_t quantifierScope = Mavo::scope_t::makeRoot();
    // p is declared in its own root scope with a process-variable type, separate from the model's
    // scopes.
    const Mavo::identifier_t boundSymbol =
        Mavo::identifier_t::make(quantifierScope, Mavo::type_t::makeBasic(Mavo::PROCESS_VAR), "p", nullptr);
};

TEST_F(CompilerQuantifierExpressionTest, ForeachKeepsItsBindingAndNamesItsBody)
{
    const ExpressionRef e = compiler->compileExpression(over(Mavo::FOREACH_DYNAMIC, member()), true);
    auto* foreach = dynamic_cast<ForeachExpr*>(e.get());
    ASSERT_NE(foreach, nullptr);
    // The foreach node is named by the text of its body, and its bound range is T's dynamic index.
    EXPECT_EQ(foreach->name, member().text(false));
    EXPECT_EQ(foreach->getBoundRange(), document.findDynamicTemplate("T")->dynamicIndex);
    Variable* bound = foreach->getBoundVariable();
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->getName(), "FOREACH");
    EXPECT_NE(dynamic_cast<SystemMetaVariable*>(bound), nullptr);
    // After a foreach, the compiler's loop maps still hold the binding for p.
    EXPECT_EQ(compiler->dynamicLoopVariables.at("p"), bound);
    EXPECT_EQ(compiler->dynamicLoopTemplates.at("p"), document.findDynamicTemplate("T"));
}

TEST_F(CompilerQuantifierExpressionTest, DynamicSumIsTimeDependentAndDropsItsBinding)
{
    const ExpressionRef e = compiler->compileExpression(over(Mavo::SUM_DYNAMIC, member()), false);
    auto* sum = dynamic_cast<DynamicSumExpression*>(e.get());
    ASSERT_NE(sum, nullptr);
    EXPECT_TRUE(sum->timeDependent);
    EXPECT_EQ(sum->dynamicTemplate, document.findDynamicTemplate("T"));
    // After a dynamic sum, both loop maps no longer hold p.
    EXPECT_EQ(compiler->dynamicLoopVariables.count("p"), 0u);
    EXPECT_EQ(compiler->dynamicLoopTemplates.count("p"), 0u);
    ASSERT_FALSE(system().dynamicVariables.empty());
    // The sum appends a new StateVariable named SUM to the system's dynamic variables.
    Variable* created = system().dynamicVariables.back().get();
    EXPECT_EQ(created->getName(), "SUM");
    EXPECT_NE(dynamic_cast<StateVariable*>(created), nullptr);
}

TEST_F(CompilerQuantifierExpressionTest, ForeachOverANonPredicateBodyIsADoubleSnippet)
{
    const Mavo::expression_t body = parse("d * 2");
    const ExpressionRef e = compiler->compileExpression(over(Mavo::FOREACH_DYNAMIC, body), true);
    auto* foreach = dynamic_cast<ForeachExpr*>(e.get());
    ASSERT_NE(foreach, nullptr);
    EXPECT_EQ(foreach->name, "d * 2");
}

TEST_F(CompilerQuantifierExpressionTest, ValuesOfADynamicSumOfNonIntegersDependOnTime)
{
    const Mavo::expression_t parsed = parse("k + 1");
    // The parsed k + 1 is relabelled with the dynamic-sum type. The value is still 5 + 1 = 6, but
    // only the relabelled node is marked time dependent.
    const Mavo::expression_t sumTyped = Mavo::expression_t::makeBinary(
        Mavo::PLUS, parsed[0], parsed[1], parsed.sourceRange(), Mavo::type_t::makeBasic(Mavo::TYPE_DYNAMIC_SUM));
    const ExpressionRef timed = compiler->compileExpression(sumTyped, false);
    EXPECT_TRUE(timed->timeDependent);
    EXPECT_EQ(timed->evaluate(nullptr), 6);
    EXPECT_FALSE(compiler->compileExpression(parsed, false)->timeDependent);
}

TEST_F(CompilerQuantifierExpressionTest, QuantifierOverANameThatIsNoDynamicTemplateIsABug)
{
    // The template slot holds the variable k, so the template lookup fails with a Bug.
    const Mavo::expression_t e = Mavo::expression_t::makeTernary(Mavo::SUM_DYNAMIC, id(boundSymbol), parse("k"),
                                                                 member(), at, Mavo::type_t::makeBasic(Mavo::TYPE_INT));
    try {
        compiler->compileExpression(e, false);
        FAIL() << "accepted";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "temp should not be nullptr at this time");
    }
}

TEST_F(CompilerQuantifierExpressionTest, ProgressMeasuresAreAppendedInOrderWithTheirGuards)
{
    std::list<Mavo::progress_rec_t> measures;
    // A default expression as the guard means the measure has no guard, and its stored guard is
    // null.
    measures.push_back({Mavo::expression_t(), parse("k")});
    measures.push_back({parse("k > 3"), parse("k * 2")});
    compiler->compileProgressMeasures(measures);
    ASSERT_EQ(system().progressMeasures.size(), 2u);
    EXPECT_FALSE(system().progressMeasures[0].first);
    // The measures keep their order. The first is k = 5; the second has guard k > 3, which is 1,
    // and value k * 2 = 10.
    EXPECT_EQ(system().progressMeasures[0].second->evaluate(nullptr), 5);
    ASSERT_TRUE(system().progressMeasures[1].first);
    EXPECT_EQ(system().progressMeasures[1].first->evaluate(nullptr), 1);
    EXPECT_EQ(system().progressMeasures[1].second->evaluate(nullptr), 10);
    EXPECT_EQ(system().progressMeasures[1].second->range.start, measures.back().measure.sourceRange().start);
    EXPECT_EQ(system().progressMeasures[1].second->range.end, measures.back().measure.sourceRange().end);
}

} // namespace

namespace {

TEST_F(CompilerPredicatesTest, CompileOnlyLinesListSortedSets)
{
    // This test runs only in the child process started by the next test, where the environment
    // switch is set.
    if (!compilerSwitches().compileOnly)
        GTEST_SKIP() << "runs with KORVAN_COMPILE_ONLY set";
    auto index = [this](const char* name) { return std::to_string(system().findVariable(name)->globalIndex); };
    // The listing so far is saved, so only the lines from the two compiles below are compared.
    const std::string before = compileOnlyRecords().expressions.str();
    // The address before each compile is the start address written on that snippet's listing line.
    const uint32_t first = program().currentAddress();
    compiler->compileExpression(parse("a[2] = k"), false);
    const uint32_t second = program().currentAddress();
    compiler->compileExpression(parse("7"), false);
    // Each line reads address:reads:writes:text, with each set sorted and comma-separated. The
    // constant 7 has empty read and write sets.
    EXPECT_EQ(compileOnlyRecords().expressions.str().substr(before.size()),
              std::to_string(first) + ":" + index("k") + "," + index("a[2]") + ":" + index("a[2]") + ":a[2] = k\n" +
                  std::to_string(second) + ":::7\n");
}

TEST(CompilerPredicatesCompileOnly, ListingLinesAreCheckedWithTheSwitchOn)
{
    // The child run has the variable set, even to an empty value, so it skips here instead of
    // starting yet another child.
    if (std::getenv("KORVAN_COMPILE_ONLY"))
        GTEST_SKIP() << "this is the child run";
    char self[4096];
    // readlink does not add a terminator, so one byte is kept free for it.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    // The sharding variables are removed so that the child runs its single filtered test whatever
    // shard the parent is in. KORVAN_COMPILE_ONLY is set to an empty value, and grep succeeds only
    // when the child reports that exactly one test passed.
    const std::string command = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX KORVAN_COMPILE_ONLY= '") + self +
                                "' --gtest_filter=CompilerPredicatesTest.CompileOnlyLinesListSortedSets"
                                " 2>&1 | grep -q '\\[  PASSED  \\] 1 test'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

} // namespace
