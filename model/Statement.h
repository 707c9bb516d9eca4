#pragma once
// Statements of function bodies. Every statement is held by exactly one block or
// compound statement, which owns it: the builder pushes finished statements onto the
// current block and pops them again to make compound statements from them.
//
// The fields are public: visitors, printers and the builders read them directly.

#include "model/Declarations.h"
#include "model/Expression.h"
#include "model/Symbols.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Mavo {

class StatementVisitor;

class Statement {
public:
    virtual ~Statement() = default;
    // Calls the visitor operation of the statement's own class.
    virtual int32_t dispatch(StatementVisitor& visitor) = 0;
    // True when every run of the statement ends in a return statement.
    virtual bool alwaysReturns() const = 0;
    // The statement as model text, its lines indented by the prefix; no final line break.
    virtual std::string text(const std::string& prefix) const = 0;
};

using statement_ptr = std::unique_ptr<Statement>;

class EmptyStatement : public Statement {
public:
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return false; }
    std::string text(const std::string& prefix) const override;
};

class ExprStatement : public Statement {
public:
    explicit ExprStatement(const expression_t& expr) : expr(expr) {}
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return false; }
    std::string text(const std::string& prefix) const override;

    expression_t expr;
};

class AssertStatement : public Statement {
public:
    explicit AssertStatement(const expression_t& expr) : expr(expr) {}
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return false; }
    std::string text(const std::string& prefix) const override;

    expression_t expr;
};

// Compound statements take over the statements given to their constructors and delete
// them with themselves.
class ForStatement : public Statement {
public:
    ForStatement(const expression_t& init, const expression_t& cond, const expression_t& step, Statement* body)
        : init(init), cond(cond), step(step), body(body) {}
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return false; }
    std::string text(const std::string& prefix) const override;

    expression_t init;
    expression_t cond;
    expression_t step;
    statement_ptr body;
};

// Iterates the symbol over its type; the frame is the scope that declares the symbol.
class IterationStatement : public Statement {
public:
    IterationStatement(const identifier_t& symbol, const scope_t& frame, Statement* body)
        : frame(frame), symbol(symbol), body(body) {}
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return false; }
    std::string text(const std::string& prefix) const override;

    scope_t frame;
    identifier_t symbol;
    statement_ptr body; // null until the builder assigns it
};

class WhileStatement : public Statement {
public:
    WhileStatement(const expression_t& cond, Statement* body) : cond(cond), body(body) {}
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return false; }
    std::string text(const std::string& prefix) const override;

    expression_t cond;
    statement_ptr body;
};

class DoWhileStatement : public Statement {
public:
    DoWhileStatement(Statement* body, const expression_t& cond) : body(body), cond(cond) {}
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return body && body->alwaysReturns(); }
    std::string text(const std::string& prefix) const override;

    statement_ptr body;
    expression_t cond;
};

// Its declarations part stays empty: the locals of a body are symbols of the frames,
// their records sit in the function's record.
class BlockStatement : public Statement, public declarations_t {
public:
    using iterator = std::vector<statement_ptr>::iterator;
    using const_iterator = std::vector<statement_ptr>::const_iterator;

    explicit BlockStatement(const scope_t& frame) : frame(frame) {}
    ~BlockStatement() override;
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override;
    std::string text(const std::string& prefix) const override;

    // The block owns a pushed statement; pop hands the last one back to the caller.
    // pop and back need a non-empty block.
    void push(Statement* statement) { statements.emplace_back(statement); }
    Statement* pop();
    Statement* back() const { return statements.back().get(); }
    bool empty() const { return statements.empty(); }
    std::size_t size() const { return statements.size(); }

    iterator begin() { return statements.begin(); }
    iterator end() { return statements.end(); }
    const_iterator begin() const { return statements.begin(); }
    const_iterator end() const { return statements.end(); }

    std::vector<statement_ptr> statements; // in order of execution
    scope_t frame;                         // the symbols declared in the block

protected:
    // The statement texts, each followed by a line break, without braces.
    std::string blockText(const std::string& prefix) const;
};

// The clauses are the block's statements. A switch does not always return, whatever
// its clauses do.
class SwitchStatement : public BlockStatement {
public:
    SwitchStatement(const scope_t& frame, const expression_t& cond) : BlockStatement(frame), cond(cond) {}
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return false; }
    std::string text(const std::string& prefix) const override;

    expression_t cond;
};

class CaseStatement : public BlockStatement {
public:
    CaseStatement(const scope_t& frame, const expression_t& cond) : BlockStatement(frame), cond(cond) {}
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return false; }
    std::string text(const std::string& prefix) const override;

    expression_t cond; // the case label
};

class DefaultStatement : public BlockStatement {
public:
    explicit DefaultStatement(const scope_t& frame) : BlockStatement(frame) {}
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return false; }
};

class IfStatement : public Statement {
public:
    IfStatement(const expression_t& cond, Statement* thenBranch, Statement* elseBranch = nullptr)
        : cond(cond), thenBranch(thenBranch), elseBranch(elseBranch) {}
    int32_t dispatch(StatementVisitor& visitor) override;
    // The else branch is asked only when the then branch always returns.
    bool alwaysReturns() const override
    {
        return thenBranch && thenBranch->alwaysReturns() && elseBranch && elseBranch->alwaysReturns();
    }
    std::string text(const std::string& prefix) const override;

    expression_t cond;
    statement_ptr thenBranch;
    statement_ptr elseBranch; // null without an else branch
};

class BreakStatement : public Statement {
public:
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return false; }
    std::string text(const std::string& prefix) const override;
};

class ContinueStatement : public Statement {
public:
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return false; }
    std::string text(const std::string& prefix) const override;
};

class ReturnStatement : public Statement {
public:
    ReturnStatement() = default;
    explicit ReturnStatement(const expression_t& value) : value(value) {}
    int32_t dispatch(StatementVisitor& visitor) override;
    bool alwaysReturns() const override { return true; }
    std::string text(const std::string& prefix) const override;

    expression_t value; // empty for a return without a value
};

// One operation per statement class; the result is what dispatch passes back.
class StatementVisitor {
public:
    virtual ~StatementVisitor() = default;
    virtual int32_t onEmptyStatement(EmptyStatement* stat) = 0;
    virtual int32_t onExprStatement(ExprStatement* stat) = 0;
    virtual int32_t onAssertStatement(AssertStatement* stat) = 0;
    virtual int32_t onForStatement(ForStatement* stat) = 0;
    virtual int32_t onIterationStatement(IterationStatement* stat) = 0;
    virtual int32_t onWhileStatement(WhileStatement* stat) = 0;
    virtual int32_t onDoWhileStatement(DoWhileStatement* stat) = 0;
    virtual int32_t onBlockStatement(BlockStatement* stat) = 0;
    virtual int32_t onSwitchStatement(SwitchStatement* stat) = 0;
    virtual int32_t onCaseStatement(CaseStatement* stat) = 0;
    virtual int32_t onDefaultStatement(DefaultStatement* stat) = 0;
    virtual int32_t onIfStatement(IfStatement* stat) = 0;
    virtual int32_t onBreakStatement(BreakStatement* stat) = 0;
    virtual int32_t onContinueStatement(ContinueStatement* stat) = 0;
    virtual int32_t onReturnStatement(ReturnStatement* stat) = 0;
};

} // namespace Mavo
