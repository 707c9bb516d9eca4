/*
 * Tests the statement visitors over bodies built in one TimedAutomataSystem.
 * AbstractStatementVisitor's default walk reaches each simple statement and answers with the last
 * result. ExpressionVisitor receives every expression in a set order. Other visitors collect
 * changed symbols, dependencies and dynamic constructs, and floating-point use is detected in
 * statements and through function calls. BodyTest declares the globals once, and its function
 * helper declares a global function with an empty body that each test fills. Several tests reuse
 * one visitor across dispatches, so counters and flags carry over from one call to the next.
 */
#include "model/StatementVisitors.h"
#include "model/TimedAutomataSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Mavo;

// One fixed source range shared by every node built here.
constexpr source_range_t at{3, 9};

type_t basic(node_kind_t kind) { return type_t::makeBasic(kind, at); }

// Builds bodies over the symbols of one document: globals x, y, z, c, d (a double) and
// the loop counter i, with a function record for each body under test.
class BodyTest : public ::testing::Test {
protected:
    BodyTest()
    {
        declarations_t& globals = doc.globalDeclarations();
        // Each global is declared without an initialiser, and only its symbol is kept.
        x = doc.addVariable(globals, intType, "x", {}).symbol;
        y = doc.addVariable(globals, intType, "y", {}).symbol;
        z = doc.addVariable(globals, intType, "z", {}).symbol;
        c = doc.addVariable(globals, basic(TYPE_BOOL), "c", {}).symbol;
        d = doc.addVariable(globals, doubleType, "d", {}).symbol;
        i = doc.addVariable(globals, intType, "i", {}).symbol;
    }

    expression_t id(const identifier_t& symbol) const { return expression_t::makeIdentifier(symbol, at); }
    expression_t num(int32_t value) const { return expression_t::makeInt(value, at); }
    expression_t real(double value) const { return expression_t::makeDouble(value, at); }
    expression_t bin(node_kind_t kind, const expression_t& a, const expression_t& b) const
    {
        // The result is always typed int, so a double operand has to be found from the operands,
        // not from this type.
        return expression_t::makeBinary(kind, a, b, at, intType);
    }
    expression_t assign(const identifier_t& target, const expression_t& value) const
    {
        return expression_t::makeBinary(ASSIGN, id(target), value, at, target.type());
    }
    expression_t call(const function_rec_t& function, const std::vector<expression_t>& arguments = {}) const
    {
        std::vector<expression_t> subs{id(function.symbol)};
        subs.insert(subs.end(), arguments.begin(), arguments.end());
        // The first sub-expression is the function's identifier and the arguments follow; the call
        // is typed with child type 0 of the function's type.
        return expression_t::makeList(FUNCALL, subs, at, function.symbol.type().childType(0));
    }

    // A global function whose body is an empty block over a frame of its own.
    function_rec_t& function(const std::string& name, const type_t& result = type_t::makeBasic(TYPE_INT))
    {
        function_rec_t* record = nullptr;
        // The record comes back through the out-parameter, and its body is then replaced by a
        // fresh empty block over a child of the global scope.
        doc.declareFunction(doc.globalDeclarations(), type_t::makeFunction(result, {}, {}, at), name, record);
        record->body = std::make_unique<BlockStatement>(doc.globalDeclarations().scope.makeChild());
        return *record;
    }

    BlockStatement* block() const { return new BlockStatement(doc.globals.scope.makeChild()); }
    BlockStatement* block(const std::vector<Statement*>& statements) const
    {
        BlockStatement* result = block();
        for (Statement* statement : statements) {
            result->push(statement);
        }
        return result;
    }
    Statement* stat(const expression_t& expr) const { return new ExprStatement(expr); }

    TimedAutomataSystem doc;
    type_t intType = basic(TYPE_INT);
    type_t doubleType = basic(TYPE_DOUBLE);
    identifier_t x, y, z, c, d, i;
};

// ---- the default traversal ----

// Numbers the simple statements it meets, from 1, and answers with that number.
class LeafNumbering : public AbstractStatementVisitor {
public:
    // Called for simple statements; it returns the running count of those seen, so a dispatch
    // result shows which one was visited last.
    int32_t onLeafStatement(Statement* stat) override
    {
        if (dynamic_cast<EmptyStatement*>(stat)) {
            seen.push_back("empty");
        } else if (dynamic_cast<ExprStatement*>(stat)) {
            seen.push_back("expr");
        } else if (dynamic_cast<AssertStatement*>(stat)) {
            seen.push_back("assert");
        } else if (dynamic_cast<BreakStatement*>(stat)) {
            seen.push_back("break");
        } else if (dynamic_cast<ContinueStatement*>(stat)) {
            seen.push_back("continue");
        } else if (dynamic_cast<ReturnStatement*>(stat)) {
            seen.push_back("return");
        } else {
            seen.push_back("other");
        }
        return static_cast<int32_t>(seen.size());
    }

    std::vector<std::string> seen;
};

TEST_F(BodyTest, DefaultTraversalAnswersWithTheLastStatementVisited)
{
    LeafNumbering visitor;
    std::unique_ptr<BlockStatement> empty(block());
    // An empty block visits no simple statement and answers 0.
    EXPECT_EQ(empty->dispatch(visitor), 0);

    std::unique_ptr<Statement> withElse(new IfStatement(id(c), stat(num(1)), block({stat(num(2)), stat(num(3))})));
    // The if visits 1, then 2 and 3 in the else block, and answers with the last.
    EXPECT_EQ(withElse->dispatch(visitor), 3); // the else branch's last statement
    std::unique_ptr<Statement> withoutElse(new IfStatement(id(c), stat(num(1))));
    // The visitor is reused, so the then statement here is the fourth simple statement seen.
    EXPECT_EQ(withoutElse->dispatch(visitor), 4);

    std::unique_ptr<Statement> loop(new WhileStatement(id(c), block({stat(num(1)), new BreakStatement()})));
    // The expression statement is fifth and the break sixth.
    EXPECT_EQ(loop->dispatch(visitor), 6);
    std::unique_ptr<Statement> pending(new IterationStatement(i, doc.globals.scope.makeChild(), nullptr));
    // The answer is 0, not the running count, because nothing was visited.
    EXPECT_EQ(pending->dispatch(visitor), 0); // an iteration whose body is not read yet
}

TEST_F(BodyTest, OverridingTheLeafOperationSeesEverySimpleStatementOnly)
{
    std::unique_ptr<BlockStatement> body(block());
    body->push(new EmptyStatement());
    body->push(new ForStatement(num(0), id(c), num(1), block({stat(id(x)), new ContinueStatement()})));
    body->push(new IterationStatement(i, doc.globals.scope.makeChild(), block({new AssertStatement(id(c))})));
    body->push(new DoWhileStatement(stat(id(y)), id(c)));
    auto* sw = new SwitchStatement(doc.globals.scope.makeChild(), id(x));
    auto* first = new CaseStatement(doc.globals.scope.makeChild(), num(1));
    first->push(new BreakStatement());
    auto* other = new DefaultStatement(doc.globals.scope.makeChild());
    other->push(stat(id(z)));
    sw->push(first);
    sw->push(other);
    body->push(sw);
    body->push(new IfStatement(id(c), new ReturnStatement(), new ReturnStatement(num(1))));

    LeafNumbering visitor;
    // The heads of for, do-while, switch and if are not statements, so only the 9 simple ones are
    // numbered, and the second return in the else branch answers last.
    EXPECT_EQ(body->dispatch(visitor), 9);
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"empty", "expr", "continue", "assert", "expr", "break", "expr",
                                                      "return", "return"}));
}

// Sees the block operation of every block-like statement, then walks on by default.
class BlockRecorder : public AbstractStatementVisitor {
public:
    int32_t onBlockStatement(BlockStatement* stat) override
    {
        if (dynamic_cast<SwitchStatement*>(stat)) {
            seen.push_back("switch");
        } else if (dynamic_cast<CaseStatement*>(stat)) {
            seen.push_back("case");
        } else if (dynamic_cast<DefaultStatement*>(stat)) {
            seen.push_back("default");
        } else {
            seen.push_back("block");
        }
        // Calling the base operation keeps the default walk going into the children.
        return AbstractStatementVisitor::onBlockStatement(stat);
    }

    std::vector<std::string> seen;
};

TEST_F(BodyTest, SwitchCaseAndDefaultGoThroughTheBlockOperation)
{
    std::unique_ptr<BlockStatement> body(block());
    auto* sw = new SwitchStatement(doc.globals.scope.makeChild(), id(x));
    auto* first = new CaseStatement(doc.globals.scope.makeChild(), num(1));
    first->push(block({stat(id(y))}));
    sw->push(first);
    sw->push(new DefaultStatement(doc.globals.scope.makeChild()));
    body->push(sw);

    BlockRecorder visitor;
    body->dispatch(visitor);
    // The order is pre-order: the outer block, the switch, the case, the block inside the case,
    // and then the default.
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"block", "switch", "case", "block", "default"}));
}

// ---- expressions of a tree ----

class ExpressionRecorder : public ExpressionVisitor {
public:
    void onExpression(expression_t expr) override { seen.push_back(expr.isNull() ? "<none>" : expr.text(false)); }

    std::vector<std::string> seen;
};

TEST_F(BodyTest, ExpressionsAreHandedInStatementOrderWithInitialisersFirst)
{
    function_rec_t& f = function("f");
    BlockStatement& body = *f.body;
    // Declared straight in the frame with no variable record, so it hands over no initialiser.
    body.frame.declare("p", intType); // a parameter: no record, nothing handed
    doc.addVariableToFunction(f, body.frame, intType, "a", num(1));
    doc.addVariableToFunction(f, body.frame, intType, "b", {});

    body.push(stat(assign(x, num(1))));
    body.push(new AssertStatement(bin(GT, id(x), num(0))));
    BlockStatement* loopBody = block({stat(assign(y, id(i)))});
    // This local belongs to the loop block, so its initialiser 7 comes after the for head and
    // before the block's statement.
    doc.addVariableToFunction(f, loopBody->frame, intType, "inner", num(7));
    body.push(new ForStatement(assign(i, num(0)), bin(LT, id(i), num(3)),
                               expression_t::makeUnary(POST_INCREMENT, id(i), at, intType), loopBody));
    body.push(new WhileStatement(id(c), stat(expression_t::makeUnary(POST_INCREMENT, id(y), at, intType))));
    body.push(new DoWhileStatement(block({stat(assign(z, num(2)))}), bin(LT, id(z), num(5))));
    body.push(new IfStatement(id(c), stat(assign(x, num(2))), stat(assign(x, num(3)))));
    auto* sw = new SwitchStatement(doc.globals.scope.makeChild(), id(x));
    auto* first = new CaseStatement(doc.globals.scope.makeChild(), num(1));
    first->push(stat(assign(y, num(1))));
    first->push(new BreakStatement());
    auto* other = new DefaultStatement(doc.globals.scope.makeChild());
    other->push(stat(assign(y, num(2))));
    sw->push(first);
    sw->push(other);
    body.push(sw);
    body.push(new IterationStatement(i, doc.globals.scope.makeChild(), block({stat(assign(z, num(3)))})));
    body.push(new ReturnStatement());

    ExpressionRecorder visitor;
    // The walk answers 0.
    EXPECT_EQ(body.dispatch(visitor), 0);
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{
                                "1", "<none>",                              // initialisers of a and b
                                "x = 1", "x > 0",                           // expression, assert
                                "i = 0", "i < 3", "i++", "7", "y = i",      // for head, then its block
                                "c", "y++",                                 // while
                                "z < 5", "z = 2",                           // do-while: condition first
                                "c", "x = 2", "x = 3",                      // if
                                "x", "1", "y = 1", "y = 2",                 // switch, case, default
                                "z = 3",                                    // iteration: body only
                                "<none>"}));                                // return without value
}

// ---- collectors ----

TEST_F(BodyTest, ChangesAndDependenciesOfABody)
{
    function_rec_t& g = function("g");
    // g's write and read sets stand for its body, so calling g changes d and depends on i.
    g.writeSet.insert(d);
    g.readSet.insert(i);
    function_rec_t& f = function("f");
    doc.addVariableToFunction(f, f.body->frame, intType, "local", id(z));
    f.body->push(stat(assign(x, bin(PLUS, id(y), num(1)))));
    f.body->push(new IfStatement(id(c), stat(expression_t::makeUnary(PRE_INCREMENT, id(z), at, intType))));
    f.body->push(new ReturnStatement(call(g)));

    // c is put in beforehand; the collector adds to the set without clearing it.
    symbol_set_t changes{c}; // collectors add to what is there
    CollectChangesVisitor changesVisitor(changes);
    f.body->dispatch(changesVisitor);
    // x is assigned, z is pre-incremented and d comes from g's write set. Reading z into the local
    // is not a change, and the local itself is not reported.
    EXPECT_EQ(changes, (symbol_set_t{x, z, c, d}));

    symbol_set_t dependencies;
    CollectDependenciesVisitor dependenciesVisitor(dependencies);
    f.body->dispatch(dependenciesVisitor);
    // The assigned x counts as a dependency along with the read y, z and c, the called g and g's
    // read set entry i; g's write set entry d does not.
    EXPECT_EQ(dependencies, (symbol_set_t{x, y, z, c, g.symbol, i}));
}

TEST_F(BodyTest, DynamicConstructsAreCollectedOnceAsAWhole)
{
    scope_t parameters = scope_t::makeRoot();
    template_rec_t& dynamic = doc.declareDynamicTemplate("Worker", parameters);
    // A SPAWN over the dynamic template, then stored into x by an assignment.
    const expression_t spawn = expression_t::makeList(SPAWN, {id(dynamic.symbol)}, at, intType);
    const expression_t stored = assign(x, spawn);

    std::unique_ptr<BlockStatement> body(block());
    body->push(stat(assign(y, num(1))));
    body->push(stat(stored));
    body->push(new IfStatement(id(c), stat(expression_t::makeExit(at))));

    // Starts with a placeholder to show the visitor appends after what is already there.
    std::vector<expression_t> found{num(0)};
    CollectDynamicExpressions visitor(found);
    body->dispatch(visitor);
    ASSERT_EQ(found.size(), 3u);
    // The whole assignment statement expression is collected once, not the spawn nested inside it;
    // the plain y = 1 is not collected.
    EXPECT_EQ(found[1], stored); // the assignment, not the spawn inside it
    EXPECT_EQ(found[2].kind(), EXIT);
}

// ---- floating point ----

TEST_F(BodyTest, CalledFunctionsCountWithTheirBodies)
{
    function_rec_t& setsDouble = function("setsDouble", basic(TYPE_VOID));
    setsDouble.body->push(stat(assign(d, real(1.5))));
    std::unique_ptr<BlockStatement> caller(block({stat(call(setsDouble))}));
    // setsDouble is void and its call has no double operand, so the answer comes from the called
    // body, which assigns a double.
    EXPECT_TRUE(statementUsesFP(caller.get()));

    const expression_t absolute = expression_t::makeUnary(ABS_F, id(y), at, intType);
    std::unique_ptr<BlockStatement> integral(block({stat(assign(x, absolute)), new ReturnStatement(id(x))}));
    // abs applied to an int involves no floating point.
    EXPECT_FALSE(statementUsesFP(integral.get()));

    // The flag stays raised by an earlier statement.
    std::unique_ptr<BlockStatement> mixed(block({stat(assign(d, real(2.0))), stat(assign(x, num(1)))}));
    FPStatementVisitor visitor;
    mixed->dispatch(visitor);
    // The later integer assignment does not clear the flag raised by the first statement.
    EXPECT_TRUE(visitor.usesFP());
}

TEST_F(BodyTest, RecursiveFunctionsGetAnAnswer)
{
    // f calls itself; g and h call each other, and h takes a square root on the way.
    function_rec_t& f = function("f");
    f.body->push(new ReturnStatement(bin(PLUS, call(f), num(1))));
    function_rec_t& g = function("g");
    function_rec_t& h = function("h");
    g.body->push(new ReturnStatement(call(h)));
    h.body->push(stat(call(g)));
    h.body->push(new ReturnStatement(
        bin(GT, expression_t::makeUnary(SQRT_F, id(y), at, intType), num(1))));
    function_rec_t& k = function("k");
    function_rec_t& l = function("l");
    k.body->push(new ReturnStatement(call(l)));
    l.body->push(new ReturnStatement(bin(PLUS, call(k), call(l))));

    // A function calling itself still gets a definite answer, false here.
    EXPECT_FALSE(call(f).involvesFloatingPoint());
    EXPECT_FALSE(statementUsesFP(f.body.get()));
    // The square root in h reaches g through their mutual calls.
    EXPECT_TRUE(call(g).involvesFloatingPoint());
    EXPECT_TRUE(statementUsesFP(g.body.get()));
    EXPECT_TRUE(statementUsesFP(h.body.get()));
    EXPECT_FALSE(call(k).involvesFloatingPoint());
    // k and l call each other and themselves with only integer work, and still get false.
    EXPECT_FALSE(statementUsesFP(l.body.get()));
}

TEST_F(BodyTest, FloatingPointRuleOfExpressions)
{
    function_rec_t& plain = function("plain");
    plain.body->push(new ReturnStatement(num(1)));
    function_rec_t& noBody = function("noBody");
    // Resetting the body leaves a function with no body to inspect.
    noBody.body.reset();

    struct Case {
        const char* what;
        expression_t expr;
        bool expected;
    };
    // fabs and the random draw count as floating point even when typed int, unlike abs. A call
    // with no body gives false, and a double argument makes a call true even when the function
    // itself is integer.
    const std::vector<Case> cases = {
        {"empty", expression_t(), false},
        {"double constant", real(0.5), true},
        {"int arithmetic", bin(PLUS, id(x), num(1)), false},
        {"double operand", bin(PLUS, id(x), id(d)), true},
        {"abs on int", expression_t::makeUnary(ABS_F, id(x), at, intType), false},
        {"fabs typed int", expression_t::makeUnary(FABS_F, id(x), at, intType), true},
        {"random draw typed int", expression_t::makeUnary(RANDOM_F, num(5), at, intType), true},
        {"call of an integer function", call(plain), false},
        {"call without a body", call(noBody), false},
        {"double argument to an integer function", call(plain, {id(d)}), true},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(row.expr.involvesFloatingPoint(), row.expected) << row.what;
    }
}

} // namespace
