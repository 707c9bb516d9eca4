/*
 * Checks that a division by zero raised while a ProgramExpression runs reports the symbolic
 * state's storeIndex as its state number. It reports -1 for a negative storeIndex, a concrete
 * state or no state at all.
 */
#include "compiler/ProgramExpression.h"

#include <gtest/gtest.h>

#include <memory>

#include "compiler/Program.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/ConcreteState.h"
#include "runtime/SymbolicState.h"
#include "runtime/System.h"
#include "ProgramTestSupport.h"

namespace {

// The state number of the error that evaluating the expression raises; -2 when none.
int32_t failingStateNumber(Expression& expression, PublicState* state) {
    try {
        expression.evaluate(state);
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
        return e.stateNumber;
    }
    return -2;
}

TEST(ProgramExpression, AFailingEvaluationNamesTheSymbolicStateByItsTraceNumber) {
    base::ObjectRef<System> system{new System()};
    system->addClock("t(0)", 0.0, false);
    base::ObjectRef<Program> program{new Program(system.get())};
    // Integer division by zero is not folded at emit time, so the expression must raise it when
    // run.
    const uint32_t start = emitApart(*program, {{Opcode::Push, {1}}, {Opcode::Push, {0}}, {Opcode::Div}});
    emitApart(*program, {{Opcode::Halt}});
    base::ObjectRef<Expression> expression = program->makeExpression(start, {}, {});
    // A multi-instruction snippet becomes a ProgramExpression rather than a shared constant or a
    // variable.
    ASSERT_NE(dynamic_cast<ProgramExpression*>(expression.get()), nullptr);

    SymbolicState* symbolic = system->newSymbolicState();
    symbolic->storeIndex = 17;
    EXPECT_EQ(failingStateNumber(*expression, symbolic), 17);
    symbolic->storeIndex = -1;
    EXPECT_EQ(failingStateNumber(*expression, symbolic), -1);
    symbolic->recycle();

    ConcreteState concrete(system.get());
    EXPECT_EQ(failingStateNumber(*expression, &concrete), -1);
    EXPECT_EQ(failingStateNumber(*expression, nullptr), -1);
}

} // namespace
