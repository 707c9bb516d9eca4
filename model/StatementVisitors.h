#pragma once
// Visitors over function bodies. AbstractStatementVisitor walks nested statements and
// funnels every simple statement into one operation; ExpressionVisitor hands every
// expression of a tree to one operation, and the collectors build on it: the type
// checker fills a function's write and read sets with them, reports the dynamic
// constructs they find, and the compiler asks whether a body computes with doubles.
//
// Collectors add to what their set or list already holds; they never remove.

#include "model/Declarations.h"
#include "model/Expression.h"
#include "model/Statement.h"
#include "model/Symbols.h"

#include <cstdint>
#include <set>
#include <vector>

namespace Mavo {

// Loops, ifs and blocks visit their nested statements; switch, case and default go
// through the block operation; the simple statements end in onLeafStatement. The
// results are those of the last statement visited.
class AbstractStatementVisitor : public StatementVisitor {
public:
    int32_t onEmptyStatement(EmptyStatement* stat) override;
    int32_t onExprStatement(ExprStatement* stat) override;
    int32_t onAssertStatement(AssertStatement* stat) override;
    int32_t onForStatement(ForStatement* stat) override;
    int32_t onIterationStatement(IterationStatement* stat) override;
    int32_t onWhileStatement(WhileStatement* stat) override;
    int32_t onDoWhileStatement(DoWhileStatement* stat) override;
    int32_t onBlockStatement(BlockStatement* stat) override;
    int32_t onSwitchStatement(SwitchStatement* stat) override;
    int32_t onCaseStatement(CaseStatement* stat) override;
    int32_t onDefaultStatement(DefaultStatement* stat) override;
    int32_t onIfStatement(IfStatement* stat) override;
    int32_t onBreakStatement(BreakStatement* stat) override;
    int32_t onContinueStatement(ContinueStatement* stat) override;
    int32_t onReturnStatement(ReturnStatement* stat) override;
    virtual int32_t onLeafStatement(Statement* stat);
};

// Hands every expression of a statement tree to onExpression, in the order the
// statements would evaluate them: a block's variable initialisers first, then its
// statements. Empty expressions are handed too (a missing initialiser or returned
// value); an iteration contributes only its body.
class ExpressionVisitor : public AbstractStatementVisitor {
public:
    int32_t onExprStatement(ExprStatement* stat) override;
    int32_t onAssertStatement(AssertStatement* stat) override;
    int32_t onForStatement(ForStatement* stat) override;
    int32_t onWhileStatement(WhileStatement* stat) override;
    int32_t onDoWhileStatement(DoWhileStatement* stat) override;
    int32_t onBlockStatement(BlockStatement* stat) override;
    int32_t onSwitchStatement(SwitchStatement* stat) override;
    int32_t onCaseStatement(CaseStatement* stat) override;
    int32_t onIfStatement(IfStatement* stat) override;
    int32_t onReturnStatement(ReturnStatement* stat) override;
    virtual void onExpression(expression_t expr) = 0;
};

// Adds every symbol an expression of the tree may write.
class CollectChangesVisitor : public ExpressionVisitor {
public:
    explicit CollectChangesVisitor(symbol_set_t& changes) : changes(changes) {}
    ~CollectChangesVisitor() override {}
    void onExpression(expression_t expr) override;

private:
    symbol_set_t& changes;
};

// Adds every symbol an expression of the tree may read.
class CollectDependenciesVisitor : public ExpressionVisitor {
public:
    explicit CollectDependenciesVisitor(symbol_set_t& dependencies) : dependencies(dependencies) {}
    ~CollectDependenciesVisitor() override {}
    void onExpression(expression_t expr) override;

private:
    symbol_set_t& dependencies;
};

// Appends every handed expression that is or contains a dynamic-process construct,
// once and as a whole.
class CollectDynamicExpressions : public ExpressionVisitor {
public:
    explicit CollectDynamicExpressions(std::vector<expression_t>& expressions) : expressions(expressions) {}
    ~CollectDynamicExpressions() override {}
    void onExpression(expression_t expr) override;

private:
    std::vector<expression_t>& expressions;
};

// Whether the statement computes with doubles (FloatingPointUse.cpp).
bool statementUsesFP(Statement* statement);

} // namespace Mavo

// Raises its flag when some expression of the tree computes with doubles, called
// functions included. Every function body is looked at once per question: a call of a
// function already looked at adds nothing, so recursive functions end the walk.
class FPStatementVisitor : public Mavo::ExpressionVisitor {
public:
    using function_set_t = std::set<const Mavo::function_rec_t*>;

    FPStatementVisitor() : visited(&ownVisited) {}
    // Shares the functions already looked at with the question it is part of.
    explicit FPStatementVisitor(function_set_t& visited) : visited(&visited) {}
    FPStatementVisitor(const FPStatementVisitor&) = delete;
    FPStatementVisitor& operator=(const FPStatementVisitor&) = delete;
    ~FPStatementVisitor() override {}

    void onExpression(Mavo::expression_t expr) override;
    bool usesFP() const { return flag; }

    // The floating-point rule for one expression, sharing the functions looked at.
    static bool involvesFloatingPoint(const Mavo::expression_t& expr, function_set_t& visited);

private:
    bool flag = false;
    function_set_t ownVisited;
    function_set_t* visited;
};
