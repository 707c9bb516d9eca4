/*
 * Compiles the functions of one model and runs them through the compiler fixture. Most checks
 * evaluate call expressions, covering loops, ranged iteration, default values of locals, structs,
 * doubles, void calls and assert. Other tests look at the code emitted for an empty iteration,
 * check that a void call used as a statement leaves the stacks as they were, and check the cell
 * layout of a function symbol. The last two show that break is refused and that a program
 * expression of an assignment yields the target's address.
 */
#include "CompilerTestFixture.h"

#include "base/Exceptions.h"
#include "model/Statement.h"
#include "runtime/CannotEvaluateExpression.h"

namespace {

// Worked values: sumTo(4) is 1+2+3+4 = 10 and iterate() is 2+3+4 = 9. defaults() gives 295 = 3*100
// + 0*10 - 5, so each ranged local starts at 0 when its range holds 0 and at its lower bound
// otherwise.
const char* const functionModel =
    "typedef struct { int x; bool y; } S;\n"
    "int a = 7; int calls;\n"
    "int sumTo(int n) { int s = 0; int i; for (i = 1; i <= n; i++) s += i; return s; }\n"
    "int countDown(int n) { int c = 0; while (n > 0) { n--; c++; } return c; }\n"
    "int doWhile(int limit) { int c = 0; do { c++; } while (c < limit); return c; }\n"
    "int clampLow(int v) { if (v < 0) v = 0; return v; }\n"
    "int sign(int v) { if (v < 0) { return -1; } else { if (v == 0) return 0; } return 1; }\n"
    "int iterate() { int s = 0; for (i : int[2, 4]) s += i; return s; }\n"
    "int iterateNothing() { int s = 0; for (i : int[3, 1]) s += 100; return s; }\n"
    "int iterateOnce() { int s = 0; for (i : int[2, 2]) s += i * 10; return s; }\n"
    "int defaults() { int[3, 5] above; int[-5, 5] around; int[-5, -2] below; return above * 100 + around * 10 + below; }\n"
    "int fresh() { int c; c++; return c; }\n"
    "bool truth() { bool f; return f; }\n"
    "S makeS(int v) { S r; r.x = v; r.y = true; return r; }\n"
    "double half(double h) { return h / 2; }\n"
    "double doubles() { double r[2]; r[1] = 2.5; return r[0] + r[1]; }\n"
    "void nothing() { calls++; }\n"
    "int useVoid() { nothing(); nothing(); return 5; }\n"
    "int checked(bool b) { assert(b); return 1; }\n"
    "process P() { state A; init A; }\nsystem P;\n";

TEST_F(CompilerTest, StatementsRunAsWritten)
{
    load(functionModel);
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"sumTo(4)", 10},        {"sumTo(0)", 0},      {"countDown(3)", 3}, {"countDown(-2)", 0},
        {"doWhile(0)", 1},       {"doWhile(3)", 3},    {"clampLow(-4)", 0}, {"clampLow(6)", 6},
        {"sign(-3)", -1},        {"sign(0)", 0},       {"sign(9)", 1},      {"iterate()", 9},
        {"iterateNothing()", 0}, {"iterateOnce()", 20}, {"defaults()", 295}, {"fresh()", 1},
        {"fresh()", 1},          {"truth()", 0},       {"makeS(4).x", 4},   {"makeS(4).y", 1},
        {"useVoid()", 5},        {"checked(true)", 1},
    };
    for (const Case& c : cases) {
        // The streamed text names the failing case, since every case shares one assertion.
        EXPECT_EQ(value(c.text), c.expected) << c.text;
    }
    // Only useVoid calls nothing, and it does so twice, so calls ends at 2.
    EXPECT_EQ(variable("calls"), 2);
    // With a = 7, half gives 3.5, so the int argument is divided as a double.
    EXPECT_DOUBLE_EQ(doubleValue("half(a)"), 3.5);
    // A local array of doubles starts at 0.0 in every element.
    EXPECT_DOUBLE_EQ(doubleValue("doubles()"), 2.5);
    EXPECT_THROW(value("checked(false)"), CannotEvaluateExpression);
}

TEST_F(CompilerTest, EmptyIterationEmitsNothing)
{
    load(functionModel);
    // The functions are found by walking the root's children by name.
    Symbol* function = compiler->rootSymbol->firstChild.get();
    while (function->name != "iterateNothing") {
        function = function->nextSibling.get();
    }
    // The body: s's initialisation, the return and nothing for the loop.
    const uint32_t start = static_cast<uint32_t>(compiler->getVariable(function->absoluteOffset())->getValue(nullptr));
    // The check runs only with the optimiser off, and only on the code before the first return.
    if (optimiserOff()) {
        const std::string all = mnemonicsFrom(start);
        const std::string code = all.substr(0, all.find("return"));
        EXPECT_EQ(code.find("jmp"), std::string::npos) << code;
        EXPECT_EQ(code.find("increment"), std::string::npos) << code;
    }
}

TEST_F(CompilerTest, AVoidCallAsAStatementLeavesTheStacksAsTheyWere)
{
    load(functionModel);
    Mavo::ExprStatement statement(parse("nothing()"));
    // The statement is compiled at the current address and closed with Halt, so execution starts
    // at the statement and stops right after it.
    const uint32_t start = program().currentAddress();
    statement.dispatch(*compiler);
    program().emit(noSourceRange, Opcode::Halt);
    // A zero result, a zero double top and calls going up by one show the call ran without leaving
    // a value behind.
    EXPECT_EQ(program().execute(nullptr, start), 0);
    EXPECT_EQ(program().doubleTop(), 0);
    EXPECT_EQ(variable("calls"), 1);
}

TEST_F(CompilerTest, FunctionCellsAreLaidOutInOrder)
{
    load(functionModel);
    Symbol* function = compiler->rootSymbol->firstChild.get();
    while (function->name != "sumTo") {
        function = function->nextSibling.get();
    }
    const uint32_t own = function->absoluteOffset();
    Variable* ownCell = compiler->getVariable(own);
    EXPECT_TRUE(ownCell->isStatic());
    EXPECT_EQ(compiler->getVariable(own + 1)->getName(), "return");
    // The parameter is the second child, and the own cell and the return cell take the two offsets
    // before it.
    Symbol* parameter = function->firstChild->nextSibling.get();
    EXPECT_EQ(parameter->name, "n");
    EXPECT_TRUE(parameter->isParameter);
    EXPECT_EQ(parameter->absoluteOffset(), own + 2);
    Symbol* local = parameter->nextSibling.get();
    EXPECT_EQ(local->name, "s");
    EXPECT_FALSE(local->isParameter);
    EXPECT_EQ(local->absoluteOffset(), own + 3);
    // The own cell holds the address at which the body starts; its code ends in a return.
    const auto body = static_cast<uint32_t>(ownCell->getValue(nullptr));
    EXPECT_LT(body, program().codeSize());
}

TEST_F(CompilerTest, BreakStatementIsNotImplemented)
{
    load(functionModel);
    Mavo::BreakStatement statement;
    EXPECT_THROW(statement.dispatch(*compiler), Bug);
}

TEST_F(CompilerTest, ProgramExpressionOfAnAssignmentLeavesTheTargetsAddress)
{
    load(functionModel);
    const ExpressionRef expression = compiler->compileProgramExpression(parse("a = 3"));
    const uint64_t address = system().findVariable("a")->globalIndex;
    // Evaluating the expression performs the store, so a reads 3 afterwards, and the value
    // returned is a's global index.
    EXPECT_EQ(expression->evaluate(nullptr), static_cast<int32_t>(address));
    EXPECT_EQ(variable("a"), 3);
    EXPECT_EQ(compiler->compileProgramExpression(parse("a + 1"))->evaluate(nullptr), 4);
}

} // namespace
