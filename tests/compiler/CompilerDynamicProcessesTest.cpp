/*
 * Tests dynamic instances on a fully compiled model. The fixture compiles withFunction, takes its
 * initial concrete state, spawns instances of T through the compiler and fires edges on that
 * state. Quantifier and count expressions over T are built directly as expression trees and
 * compiled into snippets before any spawn, each ended with Halt. The snippets are rerun after each
 * change, so their results follow the live instances.
 */
#include <gtest/gtest.h>

#include <memory>

#include "CompiledSystem.h"
#include "runtime/ConcreteState.h"
#include "runtime/Edge.h"
#include "runtime/Process.h"
#include "compiler/Program.h"
#include "model/Template.h"
#include "runtime/Variable.h"

namespace {

// T adds its argument to its own v (initially 7) through a reference-parameter function, then adds
// v to the global total. An instance with argument 3 thus ends at 10.
const char* const withFunction = R"(
int total;
dynamic T(int a);
process T(int a) {
  int v = 7;
  void bump(int &r) { r = r + a; }
  state A, B;
  init A;
  trans A -> B { assign bump(v), total = total + v; };
}
process P() { state S; init S; }
system P;
)";

class DynamicInstances : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<CompiledSystem>(withFunction);
        state.reset(model->system().createInitialConcreteState());
    }
    Process& spawn(int32_t argument)
    {
        // Template 0 is T, and the new process is read from the last slot of T's instance record,
        // so each call returns the newest instance.
        model->compiler().spawnDynamicInstance(0, {argument}, state.get(), noSourceRange);
        const DynamicTemplateRecord& record = state->getInstances()->at(0);
        return *model->system().processAt(static_cast<uint64_t>(record.slots.back()));
    }
    void step(Process& process, size_t edge = 0)
    {
        // A path of one edge, ended by nullptr, runs that edge's updates on the shared state.
        Edge* const path[] = {process.edges.at(edge).get(), nullptr};
        model->system().executeUpdates(state.get(), path);
    }
    int32_t evaluate(const std::string& text)
    {
        // Compiled after spawns, showing that new code can still be added.
        const ExpressionRef e = model->compiler().compileExpression(model->parse(text), false);
        return e->evaluate(state.get());
    }
    // The constructs over T as the property parser makes them, compiled before any
    // spawn as properties are; each runs as a snippet on the state.
    Mavo::expression_t over(Mavo::node_kind_t kind, const Mavo::expression_t& body)
    {
        // A ternary node of the quantifier kind holding the bound variable, the template it ranges
        // over and the body, typed as the body.
        return Mavo::expression_t::makeTernary(kind, bound(), templateName(), body, at, body.type());
    }
    Mavo::expression_t templateName()
    {
        return Mavo::expression_t::makeIdentifier(model->document().findDynamicTemplate("T")->symbol, at);
    }
    Mavo::expression_t bound() { return Mavo::expression_t::makeIdentifier(boundSymbol, at); }
    // Finds v among T's local declarations and wraps it as a member access on the bound instance.
    Mavo::expression_t member()
    {
        const Mavo::scope_t& locals = model->document().findDynamicTemplate("T")->declarations.scope;
        Mavo::identifier_t v;
        for (uint32_t i = 0; i < locals.symbolCount(); ++i) {
            if (locals.symbolAt(i).name() == "v") {
                v = locals.symbolAt(i);
            }
        }
        return Mavo::expression_t::makeBinary(Mavo::PROCESS_MEMBER, Mavo::expression_t::makeIdentifier(v, at), bound(),
                                              at, Mavo::type_t::makeBasic(Mavo::TYPE_INT));
    }
    Mavo::expression_t compare(Mavo::node_kind_t kind, int32_t value)
    {
        return Mavo::expression_t::makeBinary(kind, member(), Mavo::expression_t::makeInt(value, at), at,
                                              Mavo::type_t::makeBasic(Mavo::TYPE_BOOL));
    }
    uint32_t snippet(const Mavo::expression_t& e)
    {
        Program& program = model->program();
        const uint32_t start = program.currentAddress();
        // emitValue leaves the result on the stack, and run reads it from the stack position that
        // execute returns.
        model->compiler().emitValue(e);
        program.emit(noSourceRange, Opcode::Halt);
        return start;
    }
    int32_t run(uint32_t start) { return model->program().stackValue(model->program().execute(state.get(), start)); }

    const Mavo::source_range_t at{1, 2};
    const Mavo::scope_t quantifierScope = Mavo::scope_t::makeRoot();
    // The bound variable lives in a root scope of its own, apart from the model's scopes.
    const Mavo::identifier_t boundSymbol =
        Mavo::identifier_t::make(quantifierScope, Mavo::type_t::makeBasic(Mavo::PROCESS_VAR), "t", nullptr);
    int32_t total() { return model->system().findVariable("total")->getValue(state.get()); }

    std::unique_ptr<CompiledSystem> model;
    std::unique_ptr<ConcreteState> state;
};

} // namespace

TEST_F(DynamicInstances, AFunctionWithAReferenceParameterWorksOnEachInstancesOwnValues)
{
    Process& three = spawn(3);
    Process& five = spawn(5);
    ASSERT_NE(&three, &five);
    step(three);
    // Three's v becomes 7 + 3 = 10 and total 10. Five's v becomes 7 + 5 = 12 and total 22, while
    // three's v stays 10.
    EXPECT_EQ(three.ownVariables[0]->getValue(state.get()), 10);
    EXPECT_EQ(total(), 10);
    step(five);
    EXPECT_EQ(five.ownVariables[0]->getValue(state.get()), 12);
    EXPECT_EQ(three.ownVariables[0]->getValue(state.get()), 10);
    EXPECT_EQ(total(), 22);
    // Compiling goes on after the spawns.
    EXPECT_EQ(evaluate("total > 20"), 1);
    EXPECT_EQ(evaluate("total - 2"), 20);
}

TEST_F(DynamicInstances, QuantifiersSumsAndCountsRangeOverTheLiveInstances)
{
    const uint32_t count = snippet(Mavo::expression_t::makeUnary(Mavo::NUMOF, templateName(), at,
                                                                 Mavo::type_t::makeBasic(Mavo::TYPE_INT)));
    const uint32_t sum = snippet(over(Mavo::SUM_DYNAMIC, member()));
    const uint32_t all = snippet(over(Mavo::FORALL_DYNAMIC, compare(Mavo::GT, 7)));
    const uint32_t some = snippet(over(Mavo::EXISTS_DYNAMIC, compare(Mavo::GT, 7)));
    // Before any spawn the count and sum are 0, forall holds vacuously and exists fails.
    EXPECT_EQ(run(count), 0);
    EXPECT_EQ(run(sum), 0);
    EXPECT_EQ(run(all), 1);
    EXPECT_EQ(run(some), 0);
    Process& three = spawn(3);
    spawn(5);
    step(three);
    // Two instances live, but only three was stepped, so the vs are 10 and 7 and the sum is 17.
    // Not every v exceeds 7, but one does.
    EXPECT_EQ(run(count), 2);
    EXPECT_EQ(run(sum), 17);
    EXPECT_EQ(run(all), 0);
    EXPECT_EQ(run(some), 1);
    // Removing three leaves only five, whose v is 7, so the sum is 7 and no v exceeds 7.
    model->compiler().exitInstance(*state, three.index);
    EXPECT_EQ(run(count), 1);
    EXPECT_EQ(run(sum), 7);
    EXPECT_EQ(run(all), 0);
    EXPECT_EQ(run(some), 0);
}
