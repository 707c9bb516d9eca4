/*
 * Tests the optimiser that rewrites instructions as they are emitted into a Program. Each test
 * emits short sequences and compares the resulting mnemonics, listings, source ranges and
 * execution results. The fixture registers a state variable, a declared constant, a floating-point
 * variable and a dynamic constant, so the load rules have known indices to act on. Each test that
 * expects optimised code skips itself when KORVAN_DISABLE_OPTIMISER is present. One test reruns
 * this binary with that variable set to an empty value, so that the switched-off test actually
 * runs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/Program.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "ProgramTestSupport.h"

namespace {

// Builds a push of one integer constant, carried as the single operand word of a Push.
Instr push(int32_t c) { return {Opcode::Push, {c}}; }
Instr op(Opcode o) { return {o}; }

// Each test gets a new System and Program. Index 0 is an ordinary state variable, 1 the declared
// constant 42 and 2 a floating-point variable, and a constant sits at the first dynamic index; the
// load rules in the table depend on these indices.
class OptimiserTest : public ::testing::Test {
protected:
    OptimiserTest()
    {
        system->addStateVariable("v", 0, 10, 0, false);  // 0
        system->addConstant(42, false);                    // 1
        system->addFPVariable("f", 0.0, false);            // 2
        system->addConstant(7, true);                      // the first dynamic index
    }

    // Emits each instruction in order so the optimiser sees them one by one, then returns the
    // mnemonics joined by semicolons. The program keeps earlier code, so a second call in one test
    // would also list the first call's output.
    std::string optimised(const std::vector<Instr>& code)
    {
        for (const Instr& instruction : code)
            emitInstruction(*program, instruction);
        return mnemonicsOf(*program);
    }

    // The message and range of the folding error that emitting the code raises.
    std::string foldingError(const std::vector<Instr>& code, int32_t* start = nullptr)
    {
        // A fresh program keeps code emitted earlier in the test from joining this sequence.
        // Instruction k gets the range k+1 to k+2, so the error's start tells which instruction it
        // points at; for example, start 2 means the second one.
        program = new Program(system.get());
        try {
            for (size_t k = 0; k < code.size(); ++k)
                emitInstruction(*program, code[k], packRange(int32_t(k) + 1, int32_t(k) + 2));
        } catch (const CannotEvaluateExpression& e) {
            EXPECT_EQ(e.stateNumber, -1);
            EXPECT_EQ(e.text, "");
            if (start)
                *start = e.start;
            else {
                // Without a start pointer the error must span 0 to INT_MAX rather than the range
                // of any emitted instruction.
                EXPECT_EQ(e.start, 0);
                EXPECT_EQ(e.end, 2147483647);
            }
            return e.what();
        }
        // No error message matches this sentinel, so a sequence that folds without error fails the
        // comparison visibly.
        return "(no error)";
    }

    // Declared before program so it is initialised first; program's initialiser passes
    // system.get(), which would otherwise not be constructed yet.
    base::ObjectRef<System> system{new System()};
    base::ObjectRef<Program> program{new Program(system.get())};
};

// std::getenv returns a non-null pointer even for an empty value, so the mere presence of the
// variable switches these tests off, as the child run below relies on.
TEST_F(OptimiserTest, ConstantArithmeticFoldsIntoOnePush)
{
    if (std::getenv("KORVAN_DISABLE_OPTIMISER"))
        GTEST_SKIP() << "the optimiser is switched off";
    // Folds step by step: push 1, push 2, plus becomes push 3, then push 3, push 3, mult becomes
    // push 9.
    optimised({push(1), push(2), op(Opcode::Plus), push(3), op(Opcode::Mult)});
    EXPECT_EQ(listing(*program), "0: 0 9 \t\t\tpush 9\n");
}

// Run again by the next test in a process of its own, with the switch present but empty.
TEST_F(OptimiserTest, SwitchedOffKeepsTheCodeAsEmitted)
{
    if (!std::getenv("KORVAN_DISABLE_OPTIMISER"))
        GTEST_SKIP() << "runs with KORVAN_DISABLE_OPTIMISER set";
    optimised({push(1), push(2), op(Opcode::Plus), push(3), op(Opcode::Mult)});
    // Unchanged code: each push takes two words and each operator one, giving addresses 0, 2, 4, 5
    // and 7.
    EXPECT_EQ(listing(*program), "0: 0 1 \t\t\tpush 1\n"
                                 "2: 0 2 \t\t\tpush 2\n"
                                 "4: 4 \t\t\tplus\n"
                                 "5: 0 3 \t\t\tpush 3\n"
                                 "7: 6 \t\t\tmult\n");
}

// Reruns this binary as a child with the variable set but empty and only the switched-off test
// selected. The child must report exactly one passed test; a skipped test counts as zero passed,
// so the check fails if an empty value is not treated as set.
TEST(OptimiserSwitch, AnEmptyEnvironmentVariableSwitchesTheOptimiserOff)
{
    // Keeps the child from starting another child.
    if (std::getenv("KORVAN_DISABLE_OPTIMISER"))
        GTEST_SKIP() << "this is the child run";
    char self[4096];
    // readlink does not terminate the path, so one byte is kept free for the terminator written
    // after the length check.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    // Removing the sharding variables stops the child from running only its own shard, where the
    // one selected test could be absent. stderr is merged so that grep sees all of the child's
    // output.
    const std::string command = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX KORVAN_DISABLE_OPTIMISER= '") + self +
                                "' --gtest_filter=OptimiserTest.SwitchedOffKeepsTheCodeAsEmitted"
                                " 2>&1 | grep -q '\\[  PASSED  \\] 1 test'";
    // std::system returns the pipeline's status, which is grep's exit status: zero only when the
    // passed line was found.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

struct RuleCase {
    const char* name;
    std::vector<Instr> code;
    const char* result;
};

// Mixes the fixture into the parameterised test so each row runs on its own new System and
// Program.
class OptimiserRules : public OptimiserTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(OptimiserRules, RewriteTheEndOfTheWindow)
{
    if (std::getenv("KORVAN_DISABLE_OPTIMISER"))
        GTEST_SKIP();
    EXPECT_EQ(optimised(GetParam().code), GetParam().result);
}

// Integer division and shifts are left for the machine, INT_MAX plus 1 wraps to INT_MIN, and
// logical and comparison folds give 0 or 1. push 3 indexed with second Array operand 2 becomes
// push 6; plus, or push 106 with base 100 in front. Index 1 loads become push 42, but index 0 and
// the dynamic constant stay. Power rules need load, constant and pow together: exponent 2 gives
// doublePowInt, 0.5 doubleSqrt, 1 vanishes and 1e10 stays. The lambda names each test after its
// name field, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, OptimiserRules,
    ::testing::Values(
        RuleCase{"integerDivisionIsLeftToTheMachine", {push(7), push(0), op(Opcode::Div)}, "push 7; push 0; div"},
        RuleCase{"shiftsAreLeftToTheMachine", {push(1), push(40), op(Opcode::ShiftLeft)}, "push 1; push 40; blsh"},
        RuleCase{"foldingWraps", {push(INT_MAX), push(1), op(Opcode::Plus)}, "push -2147483648"},
        RuleCase{"logicalFoldGivesTruth", {push(5), push(0), op(Opcode::Xor)}, "push 1"},
        RuleCase{"comparisonFold", {push(5), push(3), op(Opcode::LessEqual)}, "push 0"},
        RuleCase{"badIndexStays", {push(5), {Opcode::Array, {4, 1, 0}}}, "push 5; array 4 1 0"},
        RuleCase{"constantIndexBecomesAnOffset", {push(3), {Opcode::Array, {4, 2, 0}}}, "push 6; plus"},
        RuleCase{"constantIndexFoldsIntoTheBase", {push(100), push(3), {Opcode::Array, {4, 2, 0}}}, "push 106"},
        RuleCase{"declaredConstantBecomesItsValue", {{Opcode::Lid, {1}}}, "push 42"},
        RuleCase{"ordinaryVariableStays", {{Opcode::Lid, {0}}}, "lid 0"},
        RuleCase{"constantOfADynamicTemplateStays", {{Opcode::Lid, {int32_t(System::dynamicIndexBase)}}},
                 "lid 1073741824"},
        RuleCase{"pushLoadBecomesLid", {push(0), op(Opcode::Load)}, "lid 0"},
        RuleCase{"pushLoadOfAConstantBecomesItsValue", {push(1), op(Opcode::Load)}, "push 42"},
        RuleCase{"unaryMinusOfAConstant", {push(4), op(Opcode::UnaryMinus)}, "push -4"},
        RuleCase{"unaryMinusOfTheSmallestWraps", {push(INT_MIN), op(Opcode::UnaryMinus)}, "push -2147483648"},
        RuleCase{"notOfZero", {push(0), op(Opcode::Not)}, "push 1"},
        RuleCase{"notOfNonZero", {push(5), op(Opcode::Not)}, "push 0"},
        RuleCase{"plusZeroGoes", {{Opcode::Lid, {0}}, push(0), op(Opcode::Plus)}, "lid 0"},
        RuleCase{"minusZeroGoes", {{Opcode::Lid, {0}}, push(0), op(Opcode::Minus)}, "lid 0"},
        RuleCase{"timesOneGoes", {{Opcode::Lid, {0}}, push(1), op(Opcode::Mult)}, "lid 0"},
        RuleCase{"loadStoreBecomesAssign", {{Opcode::Lid, {0}}, op(Opcode::Load), op(Opcode::Store)}, "lid 0; assignN 1"},
        RuleCase{"doubleLoadStoreBecomesAssign", {{Opcode::Lid, {0}}, op(Opcode::DoubleLoad), op(Opcode::DoubleStore)},
                 "lid 0; doubleAssignN 1"},
        RuleCase{"clockLoadStoreBecomesCopy", {{Opcode::Lid, {0}}, op(Opcode::ClockLoad), op(Opcode::ClockStore)},
                 "lid 0; clockCopy"},
        RuleCase{"copyOfAConstantPushesItAgain", {push(3), op(Opcode::Copy)}, "push 3; push 3"},
        RuleCase{"loadNStoreNBecomesAssignN", {{Opcode::Lid, {0}}, {Opcode::LoadN, {2}}, {Opcode::StoreN, {2}}},
                 "lid 0; assignN 2"},
        RuleCase{"loadNStoreNOfOtherCountsStay", {{Opcode::Lid, {0}}, {Opcode::LoadN, {2}}, {Opcode::StoreN, {3}}},
                 "lid 0; loadN 2; storeN 3"},
        RuleCase{"doubleLoadNStoreNBecomesAssignN",
                 {{Opcode::Lid, {0}}, {Opcode::DoubleLoadN, {2}}, {Opcode::DoubleStoreN, {2}}}, "lid 0; doubleAssignN 2"},
        RuleCase{"clockLoadNStoreNBecomesCopyN", {{Opcode::Lid, {0}}, {Opcode::ClockLoadN, {2}}, {Opcode::ClockStoreN, {2}}},
                 "lid 0; clockCopyN2"},
        RuleCase{"storeNOfOneBecomesStore", {{Opcode::StoreN, {1}}}, "store"},
        RuleCase{"storeNOfTwoStays", {{Opcode::StoreN, {2}}}, "storeN 2"},
        RuleCase{"loadNOfOneBecomesLoad", {{Opcode::Lid, {0}}, {Opcode::LoadN, {1}}}, "lid 0; load"},
        RuleCase{"countedFormsOfOne",
                 {{Opcode::DoubleLoadN, {1}}, {Opcode::ClockLoadN, {1}}, {Opcode::DoubleStoreN, {1}}, {Opcode::ClockStoreN, {1}}},
                 "doubleLoad; clockLoad; doubleStore; clockStore"},
        RuleCase{"storeOfConstantsBecomesStoreIPop", {push(0), push(5), op(Opcode::Store), op(Opcode::Pop)}, "storeIPop 0 5"},
        RuleCase{"integerToDoubleOfAConstant", {push(3), op(Opcode::Int2Double)}, "doublePush 3"},
        RuleCase{"rationalOfConstants", {push(1), push(4), op(Opcode::Rational2Double)}, "doublePush 0.25"},
        RuleCase{"clockConstraintOfConstants", {push(1), push(2), push(5), {Opcode::ClockConstraint, {0}}}, "cexpri 1 2 11"},
        RuleCase{"strictClockConstraintOfConstants", {push(1), push(2), push(-5), {Opcode::ClockConstraint, {1}}},
                 "cexpri 1 2 -10"},
        RuleCase{"swapOfPushAndLidExchangesThem", {{Opcode::Lid, {0}}, push(3), op(Opcode::Swap)}, "push 3; lid 0"},
        RuleCase{"doubleNegationOfATruthValueGoes",
                 {{Opcode::Lid, {0}}, push(1), op(Opcode::Less), op(Opcode::Not), op(Opcode::Not)}, "lid 0; push 1; lt"},
        RuleCase{"doubleNegationOfAnyValueStays", {{Opcode::Lid, {0}}, op(Opcode::Not), op(Opcode::Not)}, "lid 0; not; not"},
        RuleCase{"doubleFold", {doublePush(2), doublePush(3), op(Opcode::DoublePow)}, "doublePush 8"},
        RuleCase{"powOfNegativeByWhole", {doublePush(-8), doublePush(3), op(Opcode::DoublePow)}, "doublePush -512"},
        RuleCase{"doubleMinFold", {doublePush(2), doublePush(-3), op(Opcode::DoubleMin)}, "doublePush -3"},
        RuleCase{"doubleDivisionFold", {doublePush(1), doublePush(8), op(Opcode::DoubleDiv)}, "doublePush 0.125"},
        RuleCase{"logFoldsBaseTen", {doublePush(100), op(Opcode::DoubleLog)}, "doublePush 2"},
        RuleCase{"sqrtFolds", {doublePush(2.25), op(Opcode::DoubleSqrt)}, "doublePush 1.5"},
        RuleCase{"floorFolds", {doublePush(-1.5), op(Opcode::DoubleFloor)}, "doublePush -2"},
        RuleCase{"cosFolds", {doublePush(0), op(Opcode::DoubleCos)}, "doublePush 1"},
        RuleCase{"squareBecomesAnIntegerPower",
                 {{Opcode::Lid, {2}}, op(Opcode::DoubleLoad), doublePush(2), op(Opcode::DoublePow)},
                 "lid 2; doubleLoad; push 2; doublePowInt"},
        RuleCase{"halfPowerBecomesSqrt", {{Opcode::Lid, {2}}, op(Opcode::DoubleLoad), doublePush(0.5), op(Opcode::DoublePow)},
                 "lid 2; doubleLoad; doubleSqrt"},
        RuleCase{"thirdPowerBecomesCbrt",
                 {{Opcode::Lid, {2}}, op(Opcode::DoubleLoad), doublePush(0.3333333333333333), op(Opcode::DoublePow)},
                 "lid 2; doubleLoad; doubleCbrt"},
        RuleCase{"powerOfOneGoes", {{Opcode::Lid, {2}}, op(Opcode::DoubleLoad), doublePush(1), op(Opcode::DoublePow)},
                 "lid 2; doubleLoad"},
        RuleCase{"powerBeyondIntegersStays", {{Opcode::Lid, {2}}, op(Opcode::DoubleLoad), doublePush(1e10), op(Opcode::DoublePow)},
                 "lid 2; doubleLoad; doublePush 1e+10; doublePow"},
        RuleCase{"integerPowerOfOneGoes", {{Opcode::Lid, {2}}, op(Opcode::DoubleLoad), push(1), op(Opcode::DoublePowInt)},
                 "lid 2; doubleLoad"},
        RuleCase{"timesOneGoesForDoubles", {{Opcode::Lid, {2}}, op(Opcode::DoubleLoad), doublePush(1), op(Opcode::DoubleMul)},
                 "lid 2; doubleLoad"},
        RuleCase{"minusMinusZeroGoes", {{Opcode::Lid, {2}}, op(Opcode::DoubleLoad), doublePush(-0.0), op(Opcode::DoubleMinus)},
                 "lid 2; doubleLoad"},
        RuleCase{"powerRulesNeedThreeInstructions", {doublePush(2), op(Opcode::DoublePow)}, "doublePush 2; doublePow"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// currentAddress, mark and reserve each end the window, so nothing after them folds with the code
// before. Without the first break, push 1, push 2, plus would fold into push 3.
TEST_F(OptimiserTest, NothingIsJoinedAcrossAClearedWindow)
{
    if (std::getenv("KORVAN_DISABLE_OPTIMISER"))
        GTEST_SKIP();
    emitAll(*program, {push(1)});
    program->currentAddress();
    emitAll(*program, {push(2), op(Opcode::Plus)});
    program->mark();
    emitAll(*program, {push(5), op(Opcode::Plus)});
    // reserve leaves a nop, and push 3; store after it stays as emitted.
    program->reserve(noSourceRange, 1);
    emitAll(*program, {push(3), op(Opcode::Store)});
    EXPECT_EQ(mnemonicsOf(*program), "push 1; push 2; plus; push 5; plus; nop; push 3; store");
}

TEST_F(OptimiserTest, FoldingErrorsStopTheCompilation)
{
    if (std::getenv("KORVAN_DISABLE_OPTIMISER"))
        GTEST_SKIP();
    EXPECT_EQ(foldingError({doublePush(1), doublePush(0), op(Opcode::DoubleDiv)}), "Division by zero");
    // Negative zero counts as a zero divisor too.
    EXPECT_EQ(foldingError({doublePush(1), doublePush(-0.0), op(Opcode::DoubleDiv)}), "Division by zero");
    EXPECT_EQ(foldingError({doublePush(-1), doublePush(0.5), op(Opcode::DoublePow)}), "Bad value for pow");
    EXPECT_EQ(foldingError({doublePush(0), op(Opcode::DoubleLn)}), "ln of non-positive");
    EXPECT_EQ(foldingError({doublePush(-1), op(Opcode::DoubleLog)}), "log of non-positive");
    EXPECT_EQ(foldingError({doublePush(-1), op(Opcode::DoubleSqrt)}), "sqrt of negative");
    int32_t start = -1;
    // Lid 0 gets range 1 to 2 and push 1 gets range 2 to 3. A start of 2 therefore shows that the
    // error takes the range of the folded pair's first push, not that of the conversion at 4.
    EXPECT_EQ(foldingError({{Opcode::Lid, {0}}, push(1), push(0), op(Opcode::Rational2Double)}, &start),
              "Division by zero");
    EXPECT_EQ(start, 2) << "the range of the first push";
}

TEST_F(OptimiserTest, ReplacementsCarryTheRangeOfTheCodeTheyReplace)
{
    if (std::getenv("KORVAN_DISABLE_OPTIMISER"))
        GTEST_SKIP();
    emitInstruction(*program, push(1), packRange(10, 11));
    emitInstruction(*program, push(2), packRange(20, 21));
    emitInstruction(*program, push(5), packRange(30, 31));
    emitInstruction(*program, {Opcode::ClockConstraint, {0}}, packRange(40, 41));
    // The folded cexpri at address 0 keeps the range of the first push it replaced.
    EXPECT_EQ(program->location(0), packRange(10, 11));
    // Ends the window so the lid after it is not joined with the cexpri.
    program->currentAddress();
    emitInstruction(*program, {Opcode::Lid, {2}}, packRange(1, 2));
    emitInstruction(*program, op(Opcode::DoubleLoad), packRange(3, 4));
    emitInstruction(*program, doublePush(2), packRange(5, 6));
    emitInstruction(*program, op(Opcode::DoublePow), packRange(7, 8));
    // The power rule's new code takes the range of the instruction before the constant.
    EXPECT_EQ(mnemonicsOf(*program), "cexpri 1 2 11; lid 2; doubleLoad; push 2; doublePowInt");
    // cexpri takes four words and lid two, so doubleLoad sits at 6, the new push at 7 and
    // doublePowInt at 9. Both new instructions take range 3 to 4, not the range 5 to 6 of the
    // doublePush they replace.
    EXPECT_EQ(program->location(7), packRange(3, 4));
    EXPECT_EQ(program->location(9), packRange(3, 4));
}

TEST_F(OptimiserTest, OptimisedCodeComputesWhatTheEmittedCodeDoes)
{
    if (std::getenv("KORVAN_DISABLE_OPTIMISER"))
        GTEST_SKIP();
    // The constant 42 plus 3 * (4 - -2).
    const uint32_t start = program->currentAddress();
    // push 1; load becomes push 42, and push 2 with unary minus becomes push -2. Then 4 - -2 is 6,
    // 3 * 6 is 18 and 42 + 18 is 60.
    emitAll(*program, {push(1), op(Opcode::Load), push(3), push(4), push(2), op(Opcode::UnaryMinus), op(Opcode::Minus),
                       op(Opcode::Mult), op(Opcode::Plus), op(Opcode::Halt)});
    EXPECT_EQ(mnemonicsOf(*program), "push 60; halt");
    // A null state is enough because the folded code reads no variables. execute returns the stack
    // position of the top value.
    const int32_t position = program->execute(nullptr, start);
    EXPECT_EQ(program->stackValue(position), 60);
}

} // namespace
