/*
 * Implements the two traversals declared in the header, both routed through visit(), which hands a
 * statement to the visitor through its dispatch and yields 0 for a null pointer.
 * AbstractStatementVisitor recurses into bodies, branches and block members and sends every simple
 * statement to onLeafStatement. ExpressionVisitor replaces the compound cases so that conditions,
 * loop headers, case labels and block initialisers reach onExpression before the nested statements
 * are walked. The three collectors implement only onExpression, so their visiting order is
 * entirely ExpressionVisitor's.
 */
#include "model/StatementVisitors.h"

namespace Mavo {

namespace {

// A null statement gives 0, the same result as a leaf, so a caller cannot tell a missing body from
// a visited one.
int32_t visit(Statement* statement, StatementVisitor& visitor)
{
    // The builder leaves an iteration's body empty only while it reads it.
    return statement ? statement->dispatch(visitor) : 0;
}

} // namespace

// ---- default traversal ----

int32_t AbstractStatementVisitor::onEmptyStatement(EmptyStatement* stat) { return onLeafStatement(stat); }
int32_t AbstractStatementVisitor::onExprStatement(ExprStatement* stat) { return onLeafStatement(stat); }
int32_t AbstractStatementVisitor::onAssertStatement(AssertStatement* stat) { return onLeafStatement(stat); }
// Only the body is walked here; init, cond and step are left to ExpressionVisitor.
int32_t AbstractStatementVisitor::onForStatement(ForStatement* stat) { return visit(stat->body.get(), *this); }

int32_t AbstractStatementVisitor::onIterationStatement(IterationStatement* stat)
{
    return visit(stat->body.get(), *this);
}

int32_t AbstractStatementVisitor::onWhileStatement(WhileStatement* stat) { return visit(stat->body.get(), *this); }

int32_t AbstractStatementVisitor::onDoWhileStatement(DoWhileStatement* stat)
{
    return visit(stat->body.get(), *this);
}

// The result is the last member's, so an empty block gives 0 and a null last member also gives 0.
int32_t AbstractStatementVisitor::onBlockStatement(BlockStatement* stat)
{
    int32_t result = 0;
    for (const statement_ptr& statement : stat->statements) {
        result = visit(statement.get(), *this);
    }
    return result;
}

// These call onBlockStatement virtually, so an override of onBlockStatement also governs switch,
// case and default; under ExpressionVisitor a default statement therefore has its frame
// initialisers visited too.
int32_t AbstractStatementVisitor::onSwitchStatement(SwitchStatement* stat) { return onBlockStatement(stat); }
int32_t AbstractStatementVisitor::onCaseStatement(CaseStatement* stat) { return onBlockStatement(stat); }
int32_t AbstractStatementVisitor::onDefaultStatement(DefaultStatement* stat) { return onBlockStatement(stat); }

// With an else branch the result is the else branch's; otherwise it is the then branch's.
int32_t AbstractStatementVisitor::onIfStatement(IfStatement* stat)
{
    int32_t result = visit(stat->thenBranch.get(), *this);
    if (stat->elseBranch) {
        result = visit(stat->elseBranch.get(), *this);
    }
    return result;
}

int32_t AbstractStatementVisitor::onBreakStatement(BreakStatement* stat) { return onLeafStatement(stat); }
int32_t AbstractStatementVisitor::onContinueStatement(ContinueStatement* stat) { return onLeafStatement(stat); }
int32_t AbstractStatementVisitor::onReturnStatement(ReturnStatement* stat) { return onLeafStatement(stat); }
// Returns 0; a subclass overrides this one method to act on every simple statement at once.
int32_t AbstractStatementVisitor::onLeafStatement(Statement*) { return 0; }

// ---- expressions of a tree ----

int32_t ExpressionVisitor::onExprStatement(ExprStatement* stat)
{
    onExpression(stat->expr);
    return 0;
}

int32_t ExpressionVisitor::onAssertStatement(AssertStatement* stat)
{
    onExpression(stat->expr);
    return 0;
}

int32_t ExpressionVisitor::onForStatement(ForStatement* stat)
{
    onExpression(stat->init);
    onExpression(stat->cond);
    onExpression(stat->step);
    // init, cond and step are handed in that order and before the body, even though the step runs
    // after it.
    return visit(stat->body.get(), *this);
}

int32_t ExpressionVisitor::onWhileStatement(WhileStatement* stat)
{
    onExpression(stat->cond);
    return visit(stat->body.get(), *this);
}

int32_t ExpressionVisitor::onDoWhileStatement(DoWhileStatement* stat)
{
    onExpression(stat->cond);
    return visit(stat->body.get(), *this);
}

int32_t ExpressionVisitor::onBlockStatement(BlockStatement* stat)
{
    // The initialisers of the block's own variables; a symbol without a record is a
    // parameter. Nested blocks hand theirs when they are visited.
    const scope_t& frame = stat->frame;
    // A block without a frame hands no initialisers and goes straight to its statements.
    const uint32_t count = frame.isNull() ? 0 : frame.symbolCount();
    for (uint32_t i = 0; i < count; ++i) {
        const identifier_t symbol = frame.symbolAt(i);
        // The cast assumes that any user data in a block frame is a variable record.
        if (const auto* variable = static_cast<const variable_rec_t*>(symbol.userDataConst())) {
            onExpression(variable->initialiser);
        }
    }
    for (const statement_ptr& statement : stat->statements) {
        visit(statement.get(), *this);
    }
    // Unlike the default block walk, the member results are dropped and 0 is returned.
    return 0;
}

int32_t ExpressionVisitor::onSwitchStatement(SwitchStatement* stat)
{
    onExpression(stat->cond);
    return onBlockStatement(stat);
}

int32_t ExpressionVisitor::onCaseStatement(CaseStatement* stat)
{
    // The label is handed before the statements that follow it.
    onExpression(stat->cond);
    return onBlockStatement(stat);
}

int32_t ExpressionVisitor::onIfStatement(IfStatement* stat)
{
    onExpression(stat->cond);
    visit(stat->thenBranch.get(), *this);
    if (stat->elseBranch) {
        visit(stat->elseBranch.get(), *this);
    }
    return 0;
}

int32_t ExpressionVisitor::onReturnStatement(ReturnStatement* stat)
{
    onExpression(stat->value);
    return 0;
}

// ---- collectors ----

void CollectChangesVisitor::onExpression(expression_t expr) { expr.gatherWrites(changes); }

void CollectDependenciesVisitor::onExpression(expression_t expr) { expr.gatherReads(dependencies, false); }

void CollectDynamicExpressions::onExpression(expression_t expr)
{
    // Only the handed expression is tested and pushed; its dynamic subexpressions are never pushed
    // on their own.
    if (expr.isDynamicKind() || expr.containsDynamicKind()) {
        expressions.push_back(expr);
    }
}

} // namespace Mavo
