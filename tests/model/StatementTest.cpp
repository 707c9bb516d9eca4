/*
 * Tests the statement tree classes: which statements alwaysReturns reports as certain to return,
 * how blocks and compound statements own and delete their sub-statements, and how dispatch routes
 * each class to its own visitor operation. The return cases are a table of factory functions that
 * each build a fresh tree. TracedStatement writes its name into a shared log when destroyed, so
 * tests can see which statements were deleted and in what order. The last test checks that a
 * block's declarations part starts empty beside its own frame.
 */
#include "model/Statement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Mavo;

// An integer literal 1 with no source position, used wherever any expression will do.
expression_t one() { return expression_t::makeInt(1, source_range_t::unpositioned()); }

// Notes its own destruction, so tests can see who deletes what and in which order.
class TracedStatement : public EmptyStatement {
public:
    TracedStatement(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    ~TracedStatement() override { log.push_back(name); }

private:
    // Held by reference, so the vector must outlive every TracedStatement that writes to it.
    std::vector<std::string>& log;
    std::string name;
};

// The block takes ownership of each pushed statement, and the caller owns the returned block.
BlockStatement* blockOf(std::vector<Statement*> statements)
{
    auto* block = new BlockStatement(scope_t::makeRoot());
    for (Statement* statement : statements) {
        block->push(statement);
    }
    return block;
}

// ---- alwaysReturns ----

struct ReturnsCase {
    const char* name;
    // A plain function pointer; the lambdas in the table capture nothing, so they convert to it.
    std::unique_ptr<Statement> (*make)();
    bool expected;
};

// A block is judged by its last statement, so an empty statement after a return gives false. A
// do-while counts because its body runs at least once, but while, for and iteration bodies may
// never run. A switch is false even when every clause returns, and a single case ending in return
// is false too.
const ReturnsCase returnsCases[] = {
    {"return", [] { return std::unique_ptr<Statement>(new ReturnStatement()); }, true},
    {"empty block", [] { return std::unique_ptr<Statement>(blockOf({})); }, false},
    {"block ending in return",
     [] { return std::unique_ptr<Statement>(blockOf({new ExprStatement(one()), new ReturnStatement(one())})); }, true},
    {"block with return before an empty statement",
     [] { return std::unique_ptr<Statement>(blockOf({new ReturnStatement(one()), new EmptyStatement()})); }, false},
    {"if without else",
     [] { return std::unique_ptr<Statement>(new IfStatement(one(), new ReturnStatement(one()))); }, false},
    {"if with both branches returning",
     [] {
         return std::unique_ptr<Statement>(
             new IfStatement(one(), new ReturnStatement(one()), blockOf({new ReturnStatement(one())})));
     },
     true},
    {"if whose else does not return",
     [] {
         return std::unique_ptr<Statement>(new IfStatement(one(), new ReturnStatement(one()), new EmptyStatement()));
     },
     false},
    {"do-while over a returning block",
     [] {
         return std::unique_ptr<Statement>(new DoWhileStatement(blockOf({new ReturnStatement(one())}), one()));
     },
     true},
    {"while over a return",
     [] { return std::unique_ptr<Statement>(new WhileStatement(one(), new ReturnStatement(one()))); }, false},
    {"for over a return",
     [] { return std::unique_ptr<Statement>(new ForStatement(one(), one(), one(), new ReturnStatement(one()))); },
     false},
    {"iteration over a return",
     [] {
         return std::unique_ptr<Statement>(
             new IterationStatement(identifier_t(), scope_t::makeRoot(), new ReturnStatement(one())));
     },
     false},
    {"switch whose every clause returns",
     [] {
         auto* sw = new SwitchStatement(scope_t::makeRoot(), one());
         auto* c = new CaseStatement(scope_t::makeRoot(), one());
         c->push(new ReturnStatement(one()));
         auto* d = new DefaultStatement(scope_t::makeRoot());
         d->push(new ReturnStatement(one()));
         sw->push(c);
         sw->push(d);
         return std::unique_ptr<Statement>(sw);
     },
     false},
    {"case ending in return",
     [] {
         auto* c = new CaseStatement(scope_t::makeRoot(), one());
         c->push(new ReturnStatement(one()));
         return std::unique_ptr<Statement>(c);
     },
     false},
    {"break", [] { return std::unique_ptr<Statement>(new BreakStatement()); }, false},
    {"assert", [] { return std::unique_ptr<Statement>(new AssertStatement(one())); }, false},
};

TEST(StatementTest, AlwaysReturnsByClass)
{
    for (const ReturnsCase& c : returnsCases) {
        // The unique_ptr returned by make is a temporary, so each tree is freed at the end of this
        // statement; the case name is printed only when the check fails.
        EXPECT_EQ(c.make()->alwaysReturns(), c.expected) << c.name;
    }
}

TEST(StatementTest, ReturnWithoutValueHasEmptyValue)
{
    ReturnStatement bare;
    EXPECT_TRUE(bare.value.isNull());
    ReturnStatement valued(one());
    EXPECT_FALSE(valued.value.isNull());
}

// ---- ownership ----

TEST(StatementTest, BlockDeletesItsStatementsLastFirstAndSkipsNull)
{
    // Declared outside the inner scope so it still holds the names after the block is destroyed at
    // the closing brace.
    std::vector<std::string> log;
    {
        BlockStatement block(scope_t::makeRoot());
        block.push(new TracedStatement(log, "a"));
        // A null entry is kept in the block, and destruction passes over it without deleting
        // anything.
        block.push(nullptr);
        block.push(new TracedStatement(log, "b"));
        block.push(new TracedStatement(log, "c"));
    }
    // Deletion runs from the last statement pushed to the first.
    EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(StatementTest, PopHandsTheLastStatementToTheCaller)
{
    std::vector<std::string> log;
    BlockStatement block(scope_t::makeRoot());
    block.push(new TracedStatement(log, "a"));
    Statement* b = new TracedStatement(log, "b");
    block.push(b);
    EXPECT_EQ(block.back(), b);
    // pop removes the last statement and gives it to the caller without deleting it, so the log
    // stays empty until the explicit delete below.
    Statement* popped = block.pop();
    EXPECT_EQ(popped, b);
    EXPECT_EQ(block.size(), 1u);
    EXPECT_TRUE(log.empty());
    delete popped;
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

// Compound statements own their sub-statements, so a whole body is freed with its
// outer block (LeakSanitizer checks the rest of a body).
TEST(StatementTest, CompoundStatementsDeleteTheirSubStatements)
{
    std::vector<std::string> log;
    {
        IfStatement ifStatement(one(), new TracedStatement(log, "then"), new TracedStatement(log, "else"));
        WhileStatement whileStatement(one(), new TracedStatement(log, "while"));
        DoWhileStatement doWhile(new TracedStatement(log, "do"), one());
        ForStatement forStatement(one(), one(), one(), new TracedStatement(log, "for"));
        // Made with a null body that is set afterwards through reset; the iteration still deletes
        // the body it ends up holding.
        IterationStatement iteration(identifier_t(), scope_t::makeRoot(), nullptr);
        iteration.body.reset(new TracedStatement(log, "iteration"));
    }
    // Destruction order across the separate statements is not part of the check, so the names are
    // sorted before comparing.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"do", "else", "for", "iteration", "then", "while"}));
}

TEST(StatementTest, BuilderStyleBodyIsFreedWithItsBlock)
{
    // The way the statement builder assembles a body: push, pop into compounds, assign
    // an iteration's body afterwards.
    scope_t frame = scope_t::makeRoot();
    auto body = std::make_unique<BlockStatement>(frame);
    body->push(new ExprStatement(one()));
    body->push(new ReturnStatement(one()));
    // The return is popped off and then owned by the if that is pushed in its place.
    Statement* thenBranch = body->pop();
    body->push(new IfStatement(one(), thenBranch));
    // Pushed with a null body, like an iteration whose body has not been read yet.
    body->push(new IterationStatement(identifier_t(), frame.makeChild(), nullptr));
    auto* inner = new BlockStatement(frame.makeChild());
    inner->push(new WhileStatement(one(), new BlockStatement(frame.makeChild())));
    body->push(inner);
    // Popping the inner block leaves the iteration as back(), which then takes the block as its
    // body.
    Statement* iterationBody = body->pop();
    static_cast<IterationStatement*>(body->back())->body.reset(iterationBody);
    // What is left is the expression statement, the if and the iteration.
    EXPECT_EQ(body->size(), 3u);
    // The last statement is an iteration, which may never run its body, so the body is not certain
    // to return.
    EXPECT_FALSE(body->alwaysReturns());
}

// ---- dispatch ----

class NamingVisitor : public StatementVisitor {
public:
    int32_t onEmptyStatement(EmptyStatement*) override { return note("empty"); }
    int32_t onExprStatement(ExprStatement*) override { return note("expr"); }
    int32_t onAssertStatement(AssertStatement*) override { return note("assert"); }
    int32_t onForStatement(ForStatement*) override { return note("for"); }
    int32_t onIterationStatement(IterationStatement*) override { return note("iteration"); }
    int32_t onWhileStatement(WhileStatement*) override { return note("while"); }
    int32_t onDoWhileStatement(DoWhileStatement*) override { return note("dowhile"); }
    int32_t onBlockStatement(BlockStatement*) override { return note("block"); }
    int32_t onSwitchStatement(SwitchStatement*) override { return note("switch"); }
    int32_t onCaseStatement(CaseStatement*) override { return note("case"); }
    int32_t onDefaultStatement(DefaultStatement*) override { return note("default"); }
    int32_t onIfStatement(IfStatement*) override { return note("if"); }
    int32_t onBreakStatement(BreakStatement*) override { return note("break"); }
    int32_t onContinueStatement(ContinueStatement*) override { return note("continue"); }
    int32_t onReturnStatement(ReturnStatement*) override { return note("return"); }

    std::vector<std::string> names;

private:
    // Returns ten times the number of calls so far, so the first dispatch answers 10 and the
    // fifteenth 150, showing that dispatch passes the operation's result back.
    int32_t note(const char* name)
    {
        names.push_back(name);
        return static_cast<int32_t>(names.size()) * 10;
    }
};

TEST(StatementTest, DispatchCallsTheOperationOfTheOwnClassAndPassesItsResult)
{
    std::vector<std::unique_ptr<Statement>> all;
    all.emplace_back(new EmptyStatement());
    all.emplace_back(new ExprStatement(one()));
    all.emplace_back(new AssertStatement(one()));
    all.emplace_back(new ForStatement(one(), one(), one(), new EmptyStatement()));
    all.emplace_back(new IterationStatement(identifier_t(), scope_t::makeRoot(), nullptr));
    all.emplace_back(new WhileStatement(one(), new EmptyStatement()));
    all.emplace_back(new DoWhileStatement(new EmptyStatement(), one()));
    all.emplace_back(new BlockStatement(scope_t::makeRoot()));
    all.emplace_back(new SwitchStatement(scope_t::makeRoot(), one()));
    all.emplace_back(new CaseStatement(scope_t::makeRoot(), one()));
    all.emplace_back(new DefaultStatement(scope_t::makeRoot()));
    all.emplace_back(new IfStatement(one(), new EmptyStatement()));
    all.emplace_back(new BreakStatement());
    all.emplace_back(new ContinueStatement());
    all.emplace_back(new ReturnStatement());

    NamingVisitor visitor;
    std::vector<int32_t> results;
    for (auto& statement : all) {
        results.push_back(statement->dispatch(visitor));
    }
    // The names come out in construction order, so switch, case and default each reach their own
    // operation here, not onBlockStatement.
    EXPECT_EQ(visitor.names,
              (std::vector<std::string>{"empty", "expr", "assert", "for", "iteration", "while", "dowhile", "block",
                                        "switch", "case", "default", "if", "break", "continue", "return"}));
    EXPECT_EQ(results.front(), 10);
    EXPECT_EQ(results.back(), 150);
}

TEST(StatementTest, BlockDeclarationsPartStartsEmpty)
{
    BlockStatement block(scope_t::makeRoot());
    // A BlockStatement is also a declarations_t; binding a base reference shows that part on its
    // own.
    const declarations_t& declarations = block;
    EXPECT_TRUE(declarations.scope.isNull());
    EXPECT_TRUE(declarations.variables.empty());
    EXPECT_TRUE(declarations.functions.empty());
    // The frame given to the constructor is kept apart from the declarations scope, which stays
    // null.
    EXPECT_FALSE(block.frame.isNull());
}

} // namespace
