/*
 * Gives each statement class its dispatch and lets a block own its statements. dispatch calls the
 * visitor operation for the statement's class and passes back its result. push takes a statement
 * over, pop hands the last one back to the caller, and the destructor deletes whatever is left.
 */
#include "model/Statement.h"

namespace Mavo {

// Each call hands the visitor the statement with its own static type, so the visitor gets the
// class without a cast.
int32_t EmptyStatement::dispatch(StatementVisitor& visitor) { return visitor.onEmptyStatement(this); }
int32_t ExprStatement::dispatch(StatementVisitor& visitor) { return visitor.onExprStatement(this); }
int32_t AssertStatement::dispatch(StatementVisitor& visitor) { return visitor.onAssertStatement(this); }
int32_t ForStatement::dispatch(StatementVisitor& visitor) { return visitor.onForStatement(this); }
int32_t IterationStatement::dispatch(StatementVisitor& visitor) { return visitor.onIterationStatement(this); }
int32_t WhileStatement::dispatch(StatementVisitor& visitor) { return visitor.onWhileStatement(this); }
int32_t DoWhileStatement::dispatch(StatementVisitor& visitor) { return visitor.onDoWhileStatement(this); }
int32_t BlockStatement::dispatch(StatementVisitor& visitor) { return visitor.onBlockStatement(this); }
int32_t SwitchStatement::dispatch(StatementVisitor& visitor) { return visitor.onSwitchStatement(this); }
int32_t CaseStatement::dispatch(StatementVisitor& visitor) { return visitor.onCaseStatement(this); }
int32_t DefaultStatement::dispatch(StatementVisitor& visitor) { return visitor.onDefaultStatement(this); }
int32_t IfStatement::dispatch(StatementVisitor& visitor) { return visitor.onIfStatement(this); }
int32_t BreakStatement::dispatch(StatementVisitor& visitor) { return visitor.onBreakStatement(this); }
int32_t ContinueStatement::dispatch(StatementVisitor& visitor) { return visitor.onContinueStatement(this); }
int32_t ReturnStatement::dispatch(StatementVisitor& visitor) { return visitor.onReturnStatement(this); }

BlockStatement::~BlockStatement()
{
    // Last first, as the statements were stacked.
    while (!statements.empty()) {
        // Each pop_back deletes that statement through its unique_ptr. A compound statement
        // deletes its own bodies along with it.
        statements.pop_back();
    }
}

Statement* BlockStatement::pop()
{
    // Released before pop_back so that the removed entry is empty and the statement survives. The
    // caller owns it from then on.
    Statement* last = statements.back().release();
    statements.pop_back();
    return last;
}

// An empty block, and a block whose last statement is null, both count as not returning.
bool BlockStatement::alwaysReturns() const
{
    // Only the last statement is asked; a return before it does not count.
    return !statements.empty() && statements.back() && statements.back()->alwaysReturns();
}

} // namespace Mavo
