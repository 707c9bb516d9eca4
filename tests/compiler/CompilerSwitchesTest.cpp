/*
 * Tests three things: the compiler switches taken from three environment variables, the text
 * listing built by CompileOnlyRecords, and the statement visitor's refusal of break, continue,
 * switch, case and default. The SwitchEnvironment fixture saves and unsets the variables before
 * each test and puts them back afterwards. compilerSwitches() and compileOnlyRecords() are each
 * shown to return one object on every call. The switches in that object keep the values they had
 * at the start, whatever the environment later holds.
 */
#include "compiler/CompilerStatementVisitor.h"
#include "compiler/CompilerSwitches.h"

#include "base/Exceptions.h"
#include "model/Statement.h"
#include "model/StatementVisitors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The order matches the saved array, index by index.
const char* const switchNames[] = {"KORVAN_DEBUG_VM", "KORVAN_COMPILE_ONLY", "KORVAN_FORCE_FULL_PRIORITY_ORDER"};

// Restores the three variables as they were.
class SwitchEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(switchNames[i]);
            // A null pointer marks an unset variable, so TearDown can tell unset from
            // set-but-empty.
            saved[i] = value ? std::make_unique<std::string>(value) : nullptr;
            unsetenv(switchNames[i]);
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i) {
            if (saved[i]) {
                // The third argument 1 overwrites any value a test left behind.
                setenv(switchNames[i], saved[i]->c_str(), 1);
            } else {
                unsetenv(switchNames[i]);
            }
        }
    }

    std::unique_ptr<std::string> saved[3];
};

TEST_F(SwitchEnvironment, AbsentVariablesLeaveEverySwitchOff)
{
    const CompilerSwitches switches = CompilerSwitches::fromEnvironment();
    EXPECT_FALSE(switches.debugVm);
    EXPECT_FALSE(switches.compileOnly);
    EXPECT_FALSE(switches.fullPriorityOrder);
}

TEST_F(SwitchEnvironment, PresentVariableTurnsItsSwitchOnWhateverItsValue)
{
    // The empty string and "0" still turn the switch on, because only the variable's presence
    // counts.
    for (const char* value : {"", "0", "yes"}) {
        setenv("KORVAN_DEBUG_VM", value, 1);
        const CompilerSwitches debug = CompilerSwitches::fromEnvironment();
        EXPECT_TRUE(debug.debugVm) << "value '" << value << "'";
        EXPECT_FALSE(debug.compileOnly);
        EXPECT_FALSE(debug.fullPriorityOrder);
    }
    unsetenv("KORVAN_DEBUG_VM");
    setenv("KORVAN_COMPILE_ONLY", "", 1);
    EXPECT_TRUE(CompilerSwitches::fromEnvironment().compileOnly);
    setenv("KORVAN_FORCE_FULL_PRIORITY_ORDER", "", 1);
    EXPECT_TRUE(CompilerSwitches::fromEnvironment().fullPriorityOrder);
}

TEST_F(SwitchEnvironment, SwitchesNotedAtStartIgnoreLaterChanges)
{
    // The result is taken before the variables are set, so any later read matching it shows the
    // switches were fixed earlier.
    const CompilerSwitches atStart = compilerSwitches();
    for (int i = 0; i < 3; ++i) {
        setenv(switchNames[i], "", 1);
    }
    EXPECT_EQ(compilerSwitches().debugVm, atStart.debugVm);
    EXPECT_EQ(compilerSwitches().compileOnly, atStart.compileOnly);
    EXPECT_EQ(compilerSwitches().fullPriorityOrder, atStart.fullPriorityOrder);
    EXPECT_EQ(&compilerSwitches(), &compilerSwitches());
}

TEST(CompileOnlyRecords, ExpressionLineHoldsAddressSetsAndText)
{
    CompileOnlyRecords records;
    // Each line is address:reads:writes:text, with the address sets sorted and comma-joined, so
    // {5, 3} becomes 3,5 and {7, 2} becomes 2,7; an empty set leaves its field blank.
    records.addExpression(12, {3}, {}, "x > 0");
    records.addExpression(14, {5, 3}, {}, "y == x");
    records.addExpression(20, {}, {}, "true");
    records.addExpression(31, {1, 2}, {7, 2}, "z = 1");
    EXPECT_EQ(records.expressions.str(), "12:3::x > 0\n14:3,5::y == x\n20:::true\n31:1,2:2,7:z = 1\n");
}

TEST(CompileOnlyRecords, LocationAndEdgeLinesAreColonSeparated)
{
    CompileOnlyRecords records;
    records.addLocation(4, 0, 17);
    // Each field is written as given, including a negative update of -1.
    records.addEdge(1, 4, 5, 20, 22, -1);
    EXPECT_EQ(records.locations.str(), "4:0:17\n");
    EXPECT_EQ(records.edges.str(), "1:4:5:20:22:-1\n");
}

TEST(CompileOnlyRecords, ListingWritesItsSectionsInOrder)
{
    CompileOnlyRecords records;
    // The initial locations pair with the process names in the order they are added, so 3 goes
    // with P and 6 with Q.
    records.addInitialLocation(3);
    records.addInitialLocation(6);
    records.addLocation(3, 0, 10);
    records.addEdge(0, 3, 4, 11, 12, 13);
    records.addExpression(11, {2}, {}, "x < 2");
    std::ostringstream out;
    // The two callbacks supply the layout body and the instruction body. Each section is its name,
    // its header lines and its rows, and sections are separated by a blank line.
    records.writeListing(
        out, [](std::ostream& o) { o << "0:const:1\n1:clock:0:t(0)\n"; },
        [](std::ostream& o) { o << "0:\t1\thalt\n"; }, {"P", "Q"});
    EXPECT_EQ(out.str(),
              "layout\n"
              "#index:const:value\n"
              "#index:clock:nr:name\n"
              "#index:var:min:max:init:nr:name\n"
              "#index:meta:min:max:init:nr:name\n"
              "#index:cost\n"
              "#index:location:flags:name\n"
              "#index:meta:min:max:name\n"
              "0:const:1\n"
              "1:clock:0:t(0)\n"
              "\n"
              "instructions\n"
              "#address: opcode\n"
              "0:\t1\thalt\n"
              "\n"
              "processes\n"
              "#index:initial:name\n"
              "0:3:P\n"
              "1:6:Q\n"
              "\n"
              "locations\n"
              "#index:process:invariant\n"
              "3:0:10\n"
              "\n"
              "edges\n"
              "#process:source:target:guard:sync:update\n"
              "0:3:4:11:12:13\n"
              "\n"
              "expressions\n"
              "#address:reads:writes:text\n"
              "11:2::x < 2\n");
}

TEST(CompileOnlyRecords, ListingWithoutExpressionsEndsWithTheirHeader)
{
    CompileOnlyRecords records;
    std::ostringstream out;
    // With null callbacks and no processes, every section is still written, and the listing ends
    // on the expressions header with no blank line after it.
    records.writeListing(out, nullptr, nullptr, {});
    const std::string text = out.str();
    const std::string tail = "expressions\n#address:reads:writes:text\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(CompileOnlyRecords, ProcessWithoutInitialLocationIsAnInternalError)
{
    CompileOnlyRecords records;
    std::ostringstream out;
    // One process name but no initial location added makes the listing fail.
    EXPECT_THROW(records.writeListing(out, nullptr, nullptr, {"P"}), Bug);
}

TEST(CompileOnlyRecordsDeathTest, ListingEndsTheProcessWithStatusZero)
{
    // The threadsafe style runs the death test in a fresh process, which must exit with status 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(compileOnlyRecords().writeListingAndExit(nullptr, nullptr, {}), ::testing::ExitedWithCode(0), "");
}

TEST(CompileOnlyRecords, ProcessWideRecordsAreOneObject)
{
    EXPECT_EQ(&compileOnlyRecords(), &compileOnlyRecords());
}

// The code generator's statement visits, with the supported ones doing nothing.
class RecordingCompiler : public CompilerStatementVisitor {
public:
    // Every supported statement returns 0, so only the unsupported ones can throw.
    int32_t onEmptyStatement(Mavo::EmptyStatement*) override { return 0; }
    int32_t onExprStatement(Mavo::ExprStatement*) override { return 0; }
    int32_t onAssertStatement(Mavo::AssertStatement*) override { return 0; }
    int32_t onForStatement(Mavo::ForStatement*) override { return 0; }
    int32_t onIterationStatement(Mavo::IterationStatement*) override { return 0; }
    int32_t onWhileStatement(Mavo::WhileStatement*) override { return 0; }
    int32_t onDoWhileStatement(Mavo::DoWhileStatement*) override { return 0; }
    int32_t onBlockStatement(Mavo::BlockStatement* block) override
    {
        // Every child is visited, so an unsupported statement nested in a block still reaches its
        // handler.
        for (auto& statement : block->statements) {
            statement->dispatch(*this);
        }
        return 0;
    }
    int32_t onIfStatement(Mavo::IfStatement*) override { return 0; }
    int32_t onReturnStatement(Mavo::ReturnStatement*) override { return 0; }
};

TEST(UnsupportedStatements, FailCompilationWithNotImplemented)
{
    // Switch, case and default need a scope to be built; a root scope serves.
    const Mavo::scope_t frame = Mavo::scope_t::makeRoot();
    std::unique_ptr<Mavo::Statement> statements[] = {
        std::make_unique<Mavo::BreakStatement>(),
        std::make_unique<Mavo::ContinueStatement>(),
        std::make_unique<Mavo::SwitchStatement>(frame, Mavo::expression_t()),
        std::make_unique<Mavo::CaseStatement>(frame, Mavo::expression_t()),
        std::make_unique<Mavo::DefaultStatement>(frame),
    };
    RecordingCompiler compiler;
    for (auto& statement : statements) {
        // Reached directly and through the statement-visitor base.
        Mavo::StatementVisitor& base = compiler;
        // Both pointers refer to the same object, so the Bug must come out whichever static type
        // the dispatch goes through.
        for (Mavo::StatementVisitor* visitor : {static_cast<Mavo::StatementVisitor*>(&compiler), &base}) {
            try {
                statement->dispatch(*visitor);
                ADD_FAILURE() << "compiled an unsupported statement";
            } catch (const Bug& e) {
                EXPECT_STREQ(e.what(), "Not implemented");
            }
        }
    }
}

TEST(UnsupportedStatements, BreakInsideAFunctionBodyFailsTheBody)
{
    Mavo::BlockStatement body(Mavo::scope_t::makeRoot());
    // The empty statement compiles, and the following break throws out of the block's loop.
    body.push(new Mavo::EmptyStatement());
    body.push(new Mavo::BreakStatement());
    RecordingCompiler compiler;
    EXPECT_THROW(body.dispatch(compiler), Bug);
}

} // namespace
