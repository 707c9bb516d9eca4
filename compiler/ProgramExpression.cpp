/*
 * Runs one stretch of Program byte code as an expression. evaluate executes from the stored start
 * address and reads the result off the program's stack; a failure is rethrown carrying the state's
 * trace number.
 */
#include "compiler/ProgramExpression.h"

#include "compiler/Program.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/SymbolicState.h"

ProgramExpression::ProgramExpression(Program* program, uint32_t start, const std::set<uint32_t>& reads,
                                     const std::set<uint32_t>& writes)
    : program(program), start(start)
{
    this->reads = reads;
    this->writes = writes;
}

ProgramExpression::~ProgramExpression() = default;

int32_t ProgramExpression::evaluate(PublicState* state)
{
    int32_t position;
    try {
        position = program->execute(state, start);
    } catch (CannotEvaluateExpression& error) {
        // The error names the state by its trace number, so the user can find it in
        // the trace.
        SymbolicState* symbolic = state != nullptr ? state->getSymbolicState() : nullptr;
        // -1 when there is no state or no symbolic state behind it, so the number is always set
        // before the rethrow.
        error.stateNumber = symbolic != nullptr ? symbolic->storeIndex : -1;
        throw CannotEvaluateExpression(error);
    }
    // A zero position from execute means nothing is left on the stack, so the stack is not read.
    return position == 0 ? 0 : program->stackValue(position);
}
