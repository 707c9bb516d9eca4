/*
 * Checks the compiler's entry points outside plain expression emission: element-name formatting,
 * symbol substitution, constant expressions, clock parts of guards, process start values, the
 * compile-only listing and process-expression queries. Each fixture test first compiles a small
 * model with load, then calls one compiler method directly and reads the result back through the
 * system or the program. The compile-only test skips itself unless the switch is on. A second,
 * plain test runs the same binary again with KORVAN_COMPILE_ONLY in its environment, so the
 * listing check runs in every normal test run.
 */
#include "CompilerTestFixture.h"

#include <unistd.h>

#include "compiler/CompilerSwitches.h"
#include "base/Exceptions.h"
#include "runtime/ConcreteState.h"
#include "runtime/Process.h"

namespace {

TEST(CompilerNames, ElementNamesAreFormattedAndCut)
{
    EXPECT_EQ(formatElementName("a", 3), "a[3]");
    EXPECT_EQ(formatElementName("s[1].f", -2), "s[1].f[-2]");
    // A 300-character name plus "[1]" is 303 characters, and the formatted name is cut to 255.
    EXPECT_EQ(formatElementName(std::string(300, 'n'), 1).size(), 255u);
}

TEST_F(CompilerTest, ReplacingASymbolByAnIntegerCopiesOnlyWhatChanges)
{
    load("int v[4];\nprocess P() { state A; init A; }\nsystem P;\n");
    const Mavo::expression_t quantifier = parse("forall (i : int[0, 3]) v[i] + i > 0");
    const Mavo::identifier_t i = quantifier[0].symbol();
    const Mavo::expression_t body = quantifier[1];
    const std::string before = body.text();
    // Substitution builds a new tree: v[i] + i becomes v[2] + 2, and the next check shows that
    // body still prints as it did before.
    const Mavo::expression_t replaced = replaceSymbolByInt(body, i, 2);
    EXPECT_EQ(replaced.text(), "v[2] + 2 > 0");
    EXPECT_EQ(body.text(), before);
    // A null expression comes back null instead of failing.
    EXPECT_TRUE(replaceSymbolByInt(Mavo::expression_t(), i, 2).isNull());
    const Mavo::expression_t leaf = body[0][0][0];  // v
    // A subtree that does not contain the symbol comes back equal to itself, so nothing is copied
    // for it.
    EXPECT_EQ(replaceSymbolByInt(leaf, i, 2), leaf);
}

TEST_F(CompilerTest, ConstantExpressionsAndVariableValues)
{
    load("int a = 6; clock x, y;\nprocess P() { state A; init A; }\nsystem P;\n");
    EXPECT_EQ(compiler->makeConstantExpression(7)->evaluate(nullptr), 7);
    std::set<int32_t> values;
    const auto index = [this](const char* name) {
        return static_cast<uint32_t>(system().findVariable(name)->globalIndex);
    };
    // Each listed variable's current value goes into the set: 6 for a, and for the clock y the
    // clock number it holds, as the expected set shows.
    compiler->collectVariableValues({index("a"), index("y")}, values);
    EXPECT_EQ(values, (std::set<int32_t>{6, static_cast<ClockVariable*>(system().findVariable("y"))->clock}));
}

TEST_F(CompilerTest, ClockPartOfAGuardKeepsTheClockConstraints)
{
    load("int n; clock x;\nprocess P() { state A; init A; }\nsystem P;\n");
    // Only the conjuncts over clocks survive, in their original order. A guard with none gives a
    // null expression, and a surviving pair is typed as a constraint.
    EXPECT_EQ(compiler->clockPartOfGuard(parse("x > 3 && n > 0")).text(), "x > 3");
    EXPECT_EQ(compiler->clockPartOfGuard(parse("n > 0 && x < 5")).text(), "x < 5");
    EXPECT_TRUE(compiler->clockPartOfGuard(parse("n > 0")).isNull());
    const Mavo::expression_t both = compiler->clockPartOfGuard(parse("x > 3 && n > 0 && x < 5"));
    EXPECT_EQ(both.text(), "x > 3 && x < 5");
    EXPECT_EQ(both.type().kind(), Mavo::TYPE_CONSTRAINT);
}

TEST_F(CompilerTest, ProcessVariablesGetTheirInitialValues)
{
    load("process P() { state A; init A; }\nsystem P;\n");
    base::ObjectRef<Process> process(new Process(1, "Q"));
    SystemMetaVariable* own = system().addSystemMetaVariable("own", 0, 10, 4, false);
    SystemMetaVariable* first = system().addSystemMetaVariable("first", 0, 10, 0, false);
    SystemMetaVariable* second = system().addSystemMetaVariable("second", 0, 10, 0, false);
    ClockVariable* clock = system().addClock("c", 2.7, false);
    process->ownVariables = {own};
    process->parameterVariables = {first, second};
    process->clockVariables = {clock};
    // The own variable is moved away from its start value, so the check below proves that the call
    // reset it to 4.
    own->setValue(nullptr, 9);
    TestState state(&system(), TestState::Concrete, 4);
    state.clocks.at(static_cast<size_t>(clock->clock)) = 8.5;
    // Parameters take the given values in order, 3 for first and 5 for second, and the clock's
    // cell, set to 8.5 above, must be overwritten.
    compiler->initialiseProcessVariables(state, *process, {3, 5});
    EXPECT_EQ(own->getValue(nullptr), 4);
    EXPECT_EQ(first->getValue(nullptr), 3);
    EXPECT_EQ(second->getValue(nullptr), 5);
    EXPECT_EQ(state.clocks.at(static_cast<size_t>(clock->clock)), 2.0);
}

// With the compile-only switch, every compiled expression leaves one listing line.
TEST_F(CompilerTest, CompileOnlyRecordsTheExpressionLine)
{
    if (!compilerSwitches().compileOnly)
        GTEST_SKIP() << "runs with KORVAN_COMPILE_ONLY set";
    load("int a; int b;\nprocess P() { state A; init A; }\nsystem P;\n");
    // Only text appended after this point is compared, so records left by earlier compilations do
    // not matter.
    const std::string before = compileOnlyRecords().expressions.str();
    const uint32_t start = program().codeSize();
    compiler->compileProgramExpression(parse("a = b + 1"));
    const std::string a = std::to_string(system().findVariable("a")->globalIndex);
    const std::string b = std::to_string(system().findVariable("b")->globalIndex);
    // The line holds, separated by colons, the code address where emission began, the index of the
    // read variable b, the index of the written variable a, and the source text.
    EXPECT_EQ(compileOnlyRecords().expressions.str().substr(before.size()),
              std::to_string(start) + ":" + b + ":" + a + ":a = b + 1\n");
}

TEST(CompilerCompileOnly, ExpressionLinesAreWrittenWithTheSwitchOn)
{
    if (std::getenv("KORVAN_COMPILE_ONLY"))
        GTEST_SKIP() << "this is the child run";
    // readlink does not terminate its result, so one byte is kept back for the terminator.
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    // The shard variables are removed so the child runs the filtered test and not a slice of the
    // suite. The switch is set to an empty value, which getenv still reports as present, so the
    // child skips this test.
    const std::string command = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX KORVAN_COMPILE_ONLY= '") + self +
                                "' --gtest_filter=CompilerTest.CompileOnlyRecordsTheExpressionLine"
                                " 2>&1 | grep -q '\\[  PASSED  \\] 1 test'";
    // grep -q exits with 0 only if the child printed that exactly one test passed, so a skipped or
    // failed child run makes the status non-zero.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

} // namespace

namespace {

TEST_F(CompilerTest, ProcessExpressionsAndInstancesAreAnsweredForTheMachine)
{
    load("process P() { state A; init A; }\nsystem P;\n");
    // The program hands the machine the compiler itself as its dynamic-process support.
    EXPECT_EQ(program().getCompiler(), static_cast<DynamicProcessSupport*>(compiler.get()));
    base::ObjectRef<Process> process(new Process(1, "Q"));
    process->index = 0;
    process->dynamicExpressions.push_back(compiler->makeConstantExpression(42));
    system().processes.push_back(process.get());
    // The process goes into both lists, at index 0, before the state is built from the system.
    system().processReferences.emplace_back(process.get());
    ConcreteState state(&system());
    EXPECT_EQ(compiler->evaluateProcessExpression(state, 0, 0), 42);
    // Expression index 1 lies past the single expression pushed above, which raises Bug.
    EXPECT_THROW(compiler->evaluateProcessExpression(state, 0, 1), Bug);
    // Without dynamic templates there are no instances.
    EXPECT_EQ(compiler->instanceCount(state, 0), 0);
    // When there is no instance at the asked position, the answer is -1.
    EXPECT_EQ(compiler->instanceAt(state, 0, 0), -1);
}

} // namespace
