/*
 * Tests the code the compiler emits for dynamic-process constructs without real instances.
 * FakeInstances is set as the program's dynamic-process support: it records spawns, exits and
 * member evaluations and serves a chosen list of live process numbers. Each member evaluation
 * returns the index of the global k, whose value is 5, so a sum grows by 5 per instance.
 * Expressions are emitted at the end of code, ended with Halt and run on a concrete test state
 * created on first use.
 */
#include "CompilerTestFixture.h"

#include "base/Exceptions.h"
#include "compiler/Interpreter.h"
#include "model/Statement.h"
#include "model/Template.h"

namespace {

struct FakeInstances : DynamicProcessSupport {
    void spawnProcess(int32_t t, const std::vector<int32_t>& arguments, PublicState*, uint64_t) override
    {
        spawned.push_back(t);
        spawnArguments = arguments;
    }
    void exitInstance(PublicState&, int32_t process) override { exited.push_back(process); }
    // Both ignore the template and serve live; at throws for an index past its end.
    int32_t instanceCount(PublicState&, int32_t) override { return static_cast<int32_t>(live.size()); }
    int32_t instanceAt(PublicState&, int32_t, int32_t k) override { return live.at(static_cast<size_t>(k)); }
    // Every member expression reads the cell at memberCell.
    int32_t evaluateProcessExpression(PublicState&, int32_t process, int32_t expression) override
    {
        evaluated.emplace_back(process, expression);
        // Returns a cell index, not a value: the emitted code loads that cell next.
        return memberCell;
    }

    std::vector<int32_t> spawned, exited, live;
    std::vector<int32_t> spawnArguments;
    std::vector<std::pair<int32_t, int32_t>> evaluated;
    int32_t memberCell = 0;
};

const char* const dynamicModel = "int k = 5;\ndynamic T(int a);\n"
                                 "process T(int a) { int v; state A; init A; }\n"
                                 "process P() { state A; init A; }\nsystem P;\n";

class CompilerDynamicTest : public CompilerTest {
protected:
    void SetUp() override
    {
        load(dynamicModel);
        // The document's dynamic templates are handed to the system for these tests and cleared
        // again in TearDown.
        system().dynamicTemplates = document.dynamicTemplateVector();
        program().setCompiler(&support);
        // k starts at 5, so each member read yields 5.
        support.memberCell = static_cast<int32_t>(system().findVariable("k")->globalIndex);
    }
    void TearDown() override
    {
        if (compiler) {
            system().dynamicTemplates.clear();
        }
    }

    // The constructs over T, built as the front end builds them.
    Mavo::expression_t id(const Mavo::identifier_t& symbol) { return Mavo::expression_t::makeIdentifier(symbol, at); }
    Mavo::type_t basic(Mavo::node_kind_t kind) { return Mavo::type_t::makeBasic(kind); }
    Mavo::expression_t templateName() { return id(document.findDynamicTemplate("T")->symbol); }
    Mavo::expression_t bound() { return id(boundSymbol); }
    Mavo::expression_t member()
    {
        const Mavo::scope_t& locals = document.findDynamicTemplate("T")->declarations.scope;
        Mavo::identifier_t v;
        for (uint32_t i = 0; i < locals.symbolCount(); ++i) {
            if (locals.symbolAt(i).name() == "v") {
                v = locals.symbolAt(i);
            }
        }
        return Mavo::expression_t::makeBinary(Mavo::PROCESS_MEMBER, id(v), bound(), at, basic(Mavo::TYPE_INT));
    }
    Mavo::expression_t memberEquals(int32_t value)
    {
        return Mavo::expression_t::makeBinary(Mavo::EQ, member(), Mavo::expression_t::makeInt(value, at), at,
                                              basic(Mavo::TYPE_BOOL));
    }
    Mavo::expression_t over(Mavo::node_kind_t kind, const Mavo::expression_t& body)
    {
        return Mavo::expression_t::makeTernary(kind, bound(), templateName(), body, at, body.type());
    }
    Mavo::expression_t numof()
    {
        return Mavo::expression_t::makeUnary(Mavo::NUMOF, templateName(), at, basic(Mavo::TYPE_INT));
    }

    int32_t run(const std::string& text) { return run(parse(text)); }
    int32_t run(const Mavo::expression_t& e)
    {
        const uint32_t start = program().currentAddress();
        compiler->emitValue(e);
        program().emit(noSourceRange, Opcode::Halt);
        return program().stackValue(program().execute(&state(), start));
    }
    TestState& state()
    {
        if (!concrete) {
            // Created lazily, so tests that only emit code never build a state.
            concrete = std::make_unique<TestState>(&system(), TestState::Concrete, 2);
        }
        return *concrete;
    }

    const Mavo::source_range_t at{1, 2};
    const Mavo::scope_t quantifierScope = Mavo::scope_t::makeRoot();
    const Mavo::identifier_t boundSymbol =
        Mavo::identifier_t::make(quantifierScope, Mavo::type_t::makeBasic(Mavo::PROCESS_VAR), "p", nullptr);
    FakeInstances support;
    std::unique_ptr<TestState> concrete;
};

TEST_F(CompilerDynamicTest, ASpawnStatementLeavesTheStacksAsTheyWere)
{
    // k + 1 is 6, so template 0 is spawned with argument 6. The statement's value is dropped,
    // leaving both the int stack and the double stack at 0.
    Mavo::ExprStatement statement(parse("spawn T(k + 1)"));
    const uint32_t start = program().currentAddress();
    statement.dispatch(*compiler);
    program().emit(noSourceRange, Opcode::Halt);
    EXPECT_EQ(program().execute(&state(), start), 0);
    EXPECT_EQ(program().doubleTop(), 0);
    EXPECT_EQ(support.spawned, std::vector<int32_t>{0});
    EXPECT_EQ(support.spawnArguments, std::vector<int32_t>{6});
}

TEST_F(CompilerDynamicTest, QuantifiersOverNoInstanceDoNotRunTheirBody)
{
    // No live instances: sum is 0, forall holds and count is 0. No member was evaluated, so the
    // bodies never ran.
    EXPECT_EQ(run(over(Mavo::SUM_DYNAMIC, member())), 0);
    EXPECT_EQ(run(over(Mavo::FORALL_DYNAMIC, memberEquals(100))), 1);
    EXPECT_EQ(run(numof()), 0);
    EXPECT_TRUE(support.evaluated.empty());
}

TEST_F(CompilerDynamicTest, QuantifiersVisitEveryLiveInstance)
{
    // Two live processes, 4 and 6. Each member read gives 5, so the sum is 10, and the evaluations
    // are recorded in live order.
    support.live = {4, 6};
    EXPECT_EQ(run(numof()), 2);
    EXPECT_EQ(run(over(Mavo::SUM_DYNAMIC, member())), 10);
    EXPECT_EQ(support.evaluated.size(), 2u);
    EXPECT_EQ(support.evaluated[0].first, 4);
    EXPECT_EQ(support.evaluated[1].first, 6);
    // Every member reads 5, so "equals 5" holds for all and "equals 4" fails.
    EXPECT_EQ(run(over(Mavo::FORALL_DYNAMIC, memberEquals(5))), 1);
    EXPECT_EQ(run(over(Mavo::FORALL_DYNAMIC, memberEquals(4))), 0);

}

TEST_F(CompilerDynamicTest, EveryMemberAccessGetsAnIndexOfItsOwn)
{
    Mavo::template_rec_t* t = document.findDynamicTemplate("T");
    const size_t before = t->dynamicEvaluations.size();
    // The two accesses have the same text, yet each must get its own evaluation entry on T.
    const Mavo::expression_t twice = Mavo::expression_t::makeBinary(Mavo::EQ, member(), member(), at,
                                                                    basic(Mavo::TYPE_BOOL));
    compiler->emitExpression(over(Mavo::EXISTS_DYNAMIC, twice));
    ASSERT_EQ(t->dynamicEvaluations.size(), before + 2);
    EXPECT_NE(t->dynamicEvaluations[before], t->dynamicEvaluations[before + 1]);
    EXPECT_EQ(t->dynamicEvaluations[before].text(), t->dynamicEvaluations[before + 1].text());
}

TEST_F(CompilerDynamicTest, DynamicConstructShapes)
{
    REQUIRE_UNOPTIMISED();
    uint32_t start = program().codeSize();
    compiler->emitExpression(numof());
    EXPECT_EQ(mnemonicsFrom(start), "push 0; opNumOf");
    // The argument and the template number 0 are pushed before opSpawn, and swap then pop removes
    // one stack entry.
    EXPECT_EQ(shape("spawn T(3)"), "push 3; push 0; opSpawn; swap; pop");
    start = program().codeSize();
    compiler->emitExpression(over(Mavo::SUM_DYNAMIC, member()));
    const std::string sum = mnemonicsFrom(start);
    // find equal to rfind means opDynProcessIndex appears at most once.
    EXPECT_EQ(sum.find("opDynProcessIndex"), sum.rfind("opDynProcessIndex")) << sum;
    // Each member read evaluates, loads the returned cell and adds it to the running sum.
    EXPECT_NE(sum.find("opDynamicEval; load; plus"), std::string::npos) << sum;
    // Its cursor and counter are state variables, which only concrete states hold:
    // checked by shape. The body's answer is negated before it can end the search.
    start = program().codeSize();
    compiler->emitExpression(over(Mavo::EXISTS_DYNAMIC, memberEquals(5)));
    const std::string exists = mnemonicsFrom(start);
    // The match must be contiguous, so nothing sits between the comparison with 5 and the
    // conditional jump.
    EXPECT_NE(exists.find("opDynamicEval; load; push 5; eq; not; jmpz"), std::string::npos) << exists;
}

TEST_F(CompilerDynamicTest, ExitOutsideADynamicTemplateIsRefused)
{
    try {
        // An exit emitted outside a dynamic template throws Bug rather than CompileError.
        compiler->emitExpression(Mavo::expression_t::makeExit({1, 2}));
        FAIL() << "no error";
    } catch (const Bug& bug) {
        EXPECT_STREQ(bug.what(), "Attempt to exit statically instantiated component");
    }
}

} // namespace
