/*
 * Tests of the compile driver through CompiledSystem. Channel priority declarations become a
 * matrix queried through above, and evaluation and size errors during compilation become the
 * expected exceptions. System flags are taken from the document. Behaviour selected by environment
 * switches is tested in a child process with EXPECT_EXIT: compileWithSwitches prints one outcome
 * line and ends with status 7, so the death-test regex can match it. The SwitchedCompilation
 * fixture restores the sanitizer options and clears the switches after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "CompiledSystem.h"
#include "compiler/CompileError.h"
#include "runtime/ChannelPriority.h"
#include "runtime/RuntimeError.h"

namespace {

// Appended to each declaration string, so every model has a template and a system line.
const char* const processes = "\nprocess P() { state A; init A; }\nsystem P;\n";

// Whether channel a (0: the default level) lies above channel b.
bool above(System& system, uint32_t a, uint32_t b)
{
    // Sized from the global channel table, so this can only be called after the model has been
    // compiled.
    ChannelPriorityMatrix matrix(system.channelPriorities, static_cast<uint32_t>(ChannelTable::channels.size()));
    return matrix.test(a, b);
}

// Compiles in a child process with the switches set (they are noted when a process
// starts); the compile error's message or "returned" goes to standard error, as does
// everything written to standard output.
void compileWithSwitches(const std::string& model, void (*report)(System&) = nullptr)
{
    // Standard output now goes to standard error, so listings and report lines reach the stream
    // that EXPECT_EXIT matches.
    dup2(2, 1);
    try {
        CompiledSystem compiled(model);
        if (report != nullptr) {
            report(compiled.system());
        }
        std::fprintf(stderr, "returned\n");
    } catch (const CompileError& e) {
        std::fprintf(stderr, "CompileError %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception %s\n", e.what());
    }
    std::fflush(stderr);
    // A fixed status 7 tells a normal return apart from a compile-only run, which exits by itself
    // with status 0.
    std::exit(7);
}

class SwitchedCompilation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The threadsafe style re-runs the test binary for the child, so switches set in the test
        // body are present when the child starts.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The current options are kept so TearDown can restore them after withoutLeakCheck
        // overwrites them.
        if (const char* options = std::getenv("ASAN_OPTIONS")) {
            savedSanitizerOptions = options;
        }
    }
    // The listing ends the process with everything still allocated, some of it in
    // mapped memory that the leak checker does not scan.
    void withoutLeakCheck() { setenv("ASAN_OPTIONS", "detect_leaks=0", 1); }

    // Empty when ASAN_OPTIONS was unset, so TearDown removes it rather than setting it.
    std::optional<std::string> savedSanitizerOptions;
    void TearDown() override
    {
        if (savedSanitizerOptions) {
            setenv("ASAN_OPTIONS", savedSanitizerOptions->c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
        // All three switches are cleared so they cannot carry over into later tests in this
        // process.
        for (const char* name : {"KORVAN_COMPILE_ONLY", "KORVAN_DEBUG_VM", "KORVAN_FORCE_FULL_PRIORITY_ORDER"}) {
            unsetenv(name);
        }
    }
};

} // namespace

TEST(ChannelPriorities, AModelWithoutPrioritiesHasNoMatrix)
{
    CompiledSystem model(std::string("chan a, b;") + processes);
    // With no priority declaration the flag stays off and no matrix entries are stored.
    EXPECT_FALSE(model.system().usesPriorities);
    EXPECT_TRUE(model.system().channelPriorities.empty());
}

TEST(ChannelPriorities, ALaterGroupLiesAboveTheEarlierAndTheDefaultLevelStaysApart)
{
    CompiledSystem model(std::string("chan a, b, c; chan priority a, b < c;") + processes);
    System& system = model.system();
    EXPECT_TRUE(system.usesPriorities);
    // Channels are numbered from 1 in declaration order (a = 1, b = 2, c = 3). c's group comes
    // later, so it is above a and b; a and b share a group, so neither is above the other.
    EXPECT_TRUE(above(system, 3, 1));
    EXPECT_TRUE(above(system, 3, 2));
    EXPECT_FALSE(above(system, 1, 3));
    EXPECT_FALSE(above(system, 1, 2));
    // Channel 0 is the default level. The declaration never mentions default, so nothing is
    // ordered against it.
    for (uint32_t c = 1; c <= 3; ++c) {
        EXPECT_FALSE(above(system, 0, c));
        EXPECT_FALSE(above(system, c, 0));
    }
}

TEST(ChannelPriorities, ChannelsNotNamedTakeTheDefaultLevel)
{
    CompiledSystem model(std::string("chan a, b, c; chan priority default < a;") + processes);
    System& system = model.system();
    // default < a puts a above the default level, and b and c take that level. So a is above both,
    // while b and c are not ordered.
    EXPECT_TRUE(above(system, 1, 0));
    EXPECT_TRUE(above(system, 1, 2));
    EXPECT_TRUE(above(system, 1, 3));
    EXPECT_FALSE(above(system, 2, 3));
    EXPECT_FALSE(above(system, 2, 1));
}

TEST(ChannelPriorities, InconsistentDeclarationsAreACompileErrorWithoutPosition)
{
    try {
        // a < b and b < a contradict each other. The error has no source position: it starts at 0
        // and ends at the largest int.
        CompiledSystem model(std::string("chan a, b; chan priority a < b; chan priority b < a;") + processes);
        FAIL() << "no error";
    } catch (const CompileError& e) {
        // rfind from position 0 checks only that the message starts with the key.
        EXPECT_EQ(std::string(e.what()).rfind("$Inconsistent_priorities_for_channels", 0), 0u) << e.what();
        EXPECT_EQ(e.start, 0);
        EXPECT_EQ(e.end, 2147483647);
    }
}

TEST(Driver, AnEvaluationErrorDuringCompilationIsACompileErrorAtItsRange)
{
    try {
        // 10 / z fails when the initialiser is evaluated, and the error carries a real range
        // inside the source.
        CompiledSystem model(std::string("const int z = 0;\nint[0,10] n = 10 / z;") + processes);
        FAIL() << "no error";
    } catch (const CompileError& e) {
        EXPECT_NE(std::string(e.what()), "");
        EXPECT_GT(e.start, 0);
        EXPECT_LT(e.end, 2147483647);
    }
}

TEST(Driver, TooManyLocationsAreRefusedEvenWhenTheCountWouldOverflow)
{
    // The first range has 16777217 values. The second multiplies two ranges of 2^32 values each, a
    // product of 2^64 that does not fit in 64 bits, and must still be refused with the same
    // message.
    for (const char* parameters :
         {"const int[0,16777216] a", "const int[-2147483648,2147483647] a, const int[-2147483648,2147483647] b"}) {
        try {
            CompiledSystem model(std::string("process P(") + parameters + ") { state A; init A; }\nsystem P;\n");
            ADD_FAILURE() << "no error for " << parameters;
        } catch (const RuntimeError& e) {
            EXPECT_STREQ(e.what(), "Cannot handle systems with more than 16777216 locations");
        }
    }
}

TEST(Driver, TheSystemTakesItsFlagsFromTheDocument)
{
    CompiledSystem model(R"(
broadcast chan b;
clock x;
process P() { state A; init A; trans A -> A { guard x > 1; sync b!; }; }
process Q() { state A; init A; trans A -> A { guard x > 1; sync b?; }; }
system P, Q;
)");
    // A broadcast sync on clock-guarded edges sets broadcastClockGuards. No urgent channel or
    // clock rate appears, so the other two flags stay false.
    EXPECT_TRUE(model.system().broadcastClockGuards);
    EXPECT_FALSE(model.system().urgentClockGuards);
    EXPECT_FALSE(model.system().hasClockRates);
}

TEST_F(SwitchedCompilation, FullPriorityOrderRefusesTwoDeclarations)
{
    // With full priority order forced, only one priority declaration is allowed, and the second is
    // refused.
    setenv("KORVAN_FORCE_FULL_PRIORITY_ORDER", "", 1);
    EXPECT_EXIT(compileWithSwitches(std::string("chan a, b; chan priority a < b; chan priority a;") + processes),
                ::testing::ExitedWithCode(7), "CompileError \\$Priority_declaration_must_be_on_single_line");
}

TEST_F(SwitchedCompilation, FullPriorityOrderPlacesTheDefaultLevelBelowTheHead)
{
    setenv("KORVAN_FORCE_FULL_PRIORITY_ORDER", "", 1);
    // Prints the relations that the regex below expects: a and b both above the default level,
    // default not above a, and priorityLevels equal to 1.
    auto report = [](System& system) {
        std::fprintf(stderr, "a over default %d, default over a %d, b over default %d, total %d\n",
                     above(system, 1, 0), above(system, 0, 1), above(system, 2, 0), system.priorityLevels);
    };
    EXPECT_EXIT(compileWithSwitches(std::string("chan a, b; chan priority a < b;") + processes, report),
                ::testing::ExitedWithCode(7), "a over default 1, default over a 0, b over default 1, total 1\nreturned");
}

TEST_F(SwitchedCompilation, CompileOnlyWritesTheListingAndEndsWithStatusZero)
{
    setenv("KORVAN_COMPILE_ONLY", "", 1);
    // The listing run exits with memory still held, so leak checking is turned off for the child.
    withoutLeakCheck();
    // With compile-only set, the child writes the layout, instructions, processes, locations,
    // edges and expressions sections, then exits with 0 before reaching the status 7 exit. n has
    // index 1 and range 0..3, and locations A and B are numbered 3 and 4.
    EXPECT_EXIT(compileWithSwitches(R"(
int[0,3] n;
process P() { state A { n < 3 }, B; init A; trans A -> B { guard n > 0; assign n = 1; }; }
system P;
)"),
                ::testing::ExitedWithCode(0),
                "\nlayout\n#index:const:value\n.*\n1:var:0:3:0:0:n\n.*\ninstructions\n#address: opcode\n.*"
                "\nprocesses\n#index:initial:name\n0:3:P\n\nlocations\n#index:process:invariant\n3:0:[0-9]+\n4:0:[0-9]+\n"
                "\nedges\n#process:source:target:guard:sync:update\n0:3:4:[0-9]+:[0-9]+:[0-9]+\n"
                "\nexpressions\n#address:reads:writes:text\n.*n > 0\n");
}

TEST_F(SwitchedCompilation, WithBothListingsOnlyTheDebugListingIsWrittenAndCompilationReturns)
{
    setenv("KORVAN_COMPILE_ONLY", "", 1);
    setenv("KORVAN_DEBUG_VM", "", 1);
    // With the debug switch also set, only the debug listing appears and compilation returns, so
    // the child ends by printing "returned" and exits with 7.
    EXPECT_EXIT(compileWithSwitches(std::string("int[0,3] n;") + processes), ::testing::ExitedWithCode(7),
                "\nname: '', array: 0 to 0.*\n1:var:0:3:0:0:n\n.*\nreturned\n");
}
