/*
 * Exercises the program's stack machine directly: instructions are emitted apart from any compiler
 * and run with execute on a concrete state, a symbolic state or none. Results are read back from
 * the integer stack, the double stack or the state's doubleResult. Three parameterised tables
 * cover integer results, double results, and evaluation errors with their source range. The other
 * tests cover variables, clocks, jumps, calls, stack limits and dynamic processes, the last
 * through a recording DynamicProcessSupport installed with setCompiler. Every test gets a fresh
 * fixture, so variable indices and state sizes start over each time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "compiler/Interpreter.h"
#include "compiler/Program.h"
#include "compiler/ProgramExpression.h"
#include "model/Symbols.h"
#include "model/Template.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "ProgramTestSupport.h"
#include "TestState.h"

namespace {

// Bounds for the cases at the edge of int32_t.
constexpr int32_t intMin = std::numeric_limits<int32_t>::min();
constexpr int32_t intMax = std::numeric_limits<int32_t>::max();

class MachineTest : public ::testing::Test {
protected:
    // The global index that tests push for Load, Store and Call, or pass as the operand of Lid and
    // StoreIPop.
    int32_t index(const Variable* variable) const { return static_cast<int32_t>(variable->globalIndex); }

    // Runs code emitted apart on the state and answers the value left on top.
    int32_t run(std::initializer_list<Instr> code, PublicState* on)
    {
        // The code goes to a fresh address, followed by a separate Halt. Position 0 means the
        // integer stack is empty and is reported as 0, so an empty stack and a 0 on top look
        // alike; tests that care check the position themselves.
        const uint32_t start = emitApart(*program, code);
        emitApart(*program, {{Opcode::Halt}});
        const int32_t position = program->execute(on, start);
        return position == 0 ? 0 : program->stackValue(position);
    }
    int32_t run(std::initializer_list<Instr> code) { return run(code, &concrete); }

    // The message of the evaluation error that running the code raises.
    std::string failure(std::initializer_list<Instr> code, PublicState* on)
    {
        // Only CannotEvaluateExpression is caught; any other exception leaves the test, and code
        // that runs through gives "(no error)".
        try {
            run(code, on);
        } catch (const CannotEvaluateExpression& e) {
            return e.what();
        }
        return "(no error)";
    }
    std::string failure(std::initializer_list<Instr> code) { return failure(code, &concrete); }

    // In this order: the states take their sizes from the variables.
    base::ObjectRef<System> system{new System()};
    // As the tests index them, x, y and z are integer values 0, 1 and 2 of a state, and a and b
    // are floating-point values 0 and 1. y's range -10..10 is the one the out-of-range cases hit.
    StateVariable* x = system->addStateVariable("x", 0, 255, 0, false);
    StateVariable* y = system->addStateVariable("y", -10, 10, 0, false);
    StateVariable* z = system->addStateVariable("z", 0, 100, 0, false);
    FPVariable* a = system->addFPVariable("a", 0.0, false);
    FPVariable* b = system->addFPVariable("b", 0.0, false);
    ClockVariable* clock = system->addClock("t0", 0, false);
    ClockVariable* clock1 = system->addClock("c", 0, false);
    // Every run, makeExpression and setCompiler in a test act on this one program.
    base::ObjectRef<Program> program{new Program(system.get())};
    // concrete holds values the machine reads and writes. On symbolic, clock constraints are
    // answered from constrainAnswer and recorded in constraints, and floating-point work is
    // skipped.
    TestState concrete{system.get(), TestState::Concrete};
    TestState symbolic{system.get(), TestState::Symbolic};
};

// A Push carrying its constant as the single operand.
Instr push(int32_t c) { return {Opcode::Push, {c}}; }

// One row of the integer table: instructions without a Halt, and the value expected on top of the
// integer stack.
struct IntegerCase {
    const char* name;
    std::vector<Instr> code;
    int32_t result;
};

// Arithmetic wraps instead of failing. intMax + 1 is intMin, and 65536 * 65536 = 2^32 wraps to 0.
// intMin divided or multiplied by -1, negated or passed to Abs stays intMin, while intMin Mod -1
// gives 0.
class IntegerInstructions : public MachineTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerInstructions, LeaveTheirResultOnTop)
{
    // The row's instructions follow start one by one, with a Halt emitted apart; ASSERT_GT stops
    // the test before reading if the stack was left empty.
    const IntegerCase& c = GetParam();
    const uint32_t start = program->currentAddress();
    for (const Instr& instruction : c.code) {
        program->currentAddress();
        emitInstruction(*program, instruction);
    }
    emitApart(*program, {{Opcode::Halt}});
    const int32_t position = program->execute(&concrete, start);
    ASSERT_GT(position, 0);
    EXPECT_EQ(program->stackValue(position), c.result);
}

// Binary operations take the deeper value as the left operand: 5, 3 Minus gives 2, and Swap turns
// 1, 2 into 2, 1 so Minus gives 1. Shift counts are taken modulo 32, so 33 acts as 1 (1 << 1 = 2,
// -8 >> 1 = -4) and 32 as 0. And and Xor treat any non-zero value as true, so 2 and 3 give 1 and
// 0. Double2Int truncates toward zero and gives intMin for NaN and for 3e9.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerInstructions,
    ::testing::Values(
        IntegerCase{"minus", {push(5), push(3), {Opcode::Minus}}, 2},
        IntegerCase{"divTruncatesTowardZero", {push(-7), push(2), {Opcode::Div}}, -3},
        IntegerCase{"modTakesTheDividendsSign", {push(-7), push(2), {Opcode::Mod}}, -1},
        IntegerCase{"smallestDividedByMinusOneWraps", {push(intMin), push(-1), {Opcode::Div}}, intMin},
        IntegerCase{"smallestModMinusOneIsZero", {push(intMin), push(-1), {Opcode::Mod}}, 0},
        IntegerCase{"plusWraps", {push(intMax), push(1), {Opcode::Plus}}, intMin},
        IntegerCase{"minusWraps", {push(intMin), push(1), {Opcode::Minus}}, intMax},
        IntegerCase{"multWraps", {push(65536), push(65536), {Opcode::Mult}}, 0},
        IntegerCase{"multOfSmallestByMinusOneWraps", {push(intMin), push(-1), {Opcode::Mult}}, intMin},
        IntegerCase{"uminusOfSmallestWraps", {push(intMin), {Opcode::UnaryMinus}}, intMin},
        IntegerCase{"absOfSmallestStays", {push(intMin), {Opcode::Abs}}, intMin},
        IntegerCase{"abs", {push(-5), {Opcode::Abs}}, 5},
        IntegerCase{"leftShiftCountsModulo32", {push(1), push(33), {Opcode::ShiftLeft}}, 2},
        IntegerCase{"leftShiftBy32", {push(1), push(32), {Opcode::ShiftLeft}}, 1},
        IntegerCase{"leftShiftIntoTheSignBit", {push(-1), push(31), {Opcode::ShiftLeft}}, intMin},
        IntegerCase{"rightShiftIsArithmetic", {push(-8), push(1), {Opcode::ShiftRight}}, -4},
        IntegerCase{"rightShiftCountsModulo32", {push(-8), push(33), {Opcode::ShiftRight}}, -4},
        IntegerCase{"logicalAnd", {push(2), push(3), {Opcode::And}}, 1},
        IntegerCase{"logicalXorOfTwoTruths", {push(2), push(3), {Opcode::Xor}}, 0},
        IntegerCase{"logicalXor", {push(0), push(3), {Opcode::Xor}}, 1},
        IntegerCase{"bitwiseAnd", {push(6), push(3), {Opcode::BitAnd}}, 2},
        IntegerCase{"bitwiseOr", {push(6), push(3), {Opcode::BitOr}}, 7},
        IntegerCase{"bitwiseXor", {push(6), push(3), {Opcode::BitXor}}, 5},
        IntegerCase{"less", {push(-1), push(0), {Opcode::Less}}, 1},
        IntegerCase{"lessEqual", {push(1), push(0), {Opcode::LessEqual}}, 0},
        IntegerCase{"equal", {push(4), push(4), {Opcode::Equal}}, 1},
        IntegerCase{"min", {push(4), push(-4), {Opcode::Min}}, -4},
        IntegerCase{"max", {push(4), push(-4), {Opcode::Max}}, 4},
        IntegerCase{"not", {push(7), {Opcode::Not}}, 0},
        IntegerCase{"copy", {push(4), {Opcode::Copy}, {Opcode::Plus}}, 8},
        IntegerCase{"swap", {push(1), push(2), {Opcode::Swap}, {Opcode::Minus}}, 1},
        IntegerCase{"pop", {push(1), push(2), {Opcode::Pop}}, 1},
        IntegerCase{"double2IntTruncates", {doublePush(-2.7), {Opcode::Double2Int}}, -2},
        IntegerCase{"double2IntOfNaN", {doublePush(std::nan("")), {Opcode::Double2Int}}, intMin},
        IntegerCase{"double2IntBeyondRange", {doublePush(3e9), {Opcode::Double2Int}}, intMin},
        IntegerCase{"classifyNaN", {doublePush(std::nan("")), {Opcode::DoubleClassify}}, 0x100},
        IntegerCase{"classifyInfinity", {doublePush(-INFINITY), {Opcode::DoubleClassify}}, 0x500},
        IntegerCase{"classifyNormal", {doublePush(1.5), {Opcode::DoubleClassify}}, 0x400},
        IntegerCase{"classifyZero", {doublePush(-0.0), {Opcode::DoubleClassify}}, 0x4000},
        IntegerCase{"classifySubnormal", {doublePush(1e-310), {Opcode::DoubleClassify}}, 0x4400},
        IntegerCase{"signBitOfMinusZero", {doublePush(-0.0), {Opcode::DoubleSignBit}}, 1},
        IntegerCase{"unordered", {doublePush(1), doublePush(std::nan("")), {Opcode::DoubleIsUnordered}}, 1},
        IntegerCase{"doubleEqualWithNaN", {doublePush(std::nan("")), doublePush(std::nan("")), {Opcode::DoubleEQ}}, 0},
        IntegerCase{"doubleLess", {doublePush(1), doublePush(2), {Opcode::DoubleLT}}, 1},
        IntegerCase{"doubleLessEqual", {doublePush(2), doublePush(2), {Opcode::DoubleLE}}, 1},
        IntegerCase{"iLogB", {doublePush(8), {Opcode::DoubleILogB}}, 3}),
    [](const ::testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

// One row of the double table: the value DoubleRet is expected to copy from the top of the double
// stack into the state's doubleResult.
struct DoubleCase {
    const char* name;
    std::vector<Instr> code;
    double result;
};

// FMA multiplies the two deeper values and adds the top: 2 * 3 + 4 = 10. LDExp scales 3 by 2^4 to
// 48, taking the exponent from the integer stack. CopySign gives 3 the sign of -0.0, so -3.
// Dividing 2e-15 by 1e-15 succeeds with 2, while the failure table shows a divisor of 1e-17
// refused.
class DoubleInstructions : public MachineTest, public ::testing::WithParamInterface<DoubleCase> {};

TEST_P(DoubleInstructions, LeaveTheirResultInTheStatesResultSlot)
{
    const DoubleCase& c = GetParam();
    const uint32_t start = program->currentAddress();
    for (const Instr& instruction : c.code) {
        program->currentAddress();
        emitInstruction(*program, instruction);
    }
    emitApart(*program, {{Opcode::DoubleRet}, {Opcode::Halt}});
    // No row expects this value, so a DoubleRet that writes nothing fails the comparison.
    concrete.doubleResult = -12345;
    // Nothing is left on the integer stack, so execute returns position 0.
    EXPECT_EQ(program->execute(&concrete, start), 0);
    // NaN never compares equal, so it is checked with isnan.
    if (std::isnan(c.result))
        EXPECT_TRUE(std::isnan(concrete.doubleResult));
    else
        EXPECT_EQ(concrete.doubleResult, c.result);
    // EXPECT_EQ treats 0.0 and -0.0 as equal; the sign bit tells them apart, as sqrtOfMinusZero
    // and maxKeepsTheDeeperOnEqual need.
    EXPECT_EQ(std::signbit(concrete.doubleResult), std::signbit(c.result));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoubleInstructions,
    ::testing::Values(
        DoubleCase{"divisionByASmallNumberAboveTheThreshold", {doublePush(2e-15), doublePush(1e-15), {Opcode::DoubleDiv}}, 2},
        DoubleCase{"logIsBaseTen", {doublePush(100), {Opcode::DoubleLog}}, 2},
        DoubleCase{"lnIsNatural", {doublePush(100), {Opcode::DoubleLn}}, std::log(100.0)},
        DoubleCase{"sqrtOfMinusZero", {doublePush(-0.0), {Opcode::DoubleSqrt}}, -0.0},
        DoubleCase{"atanhOfOneIsInfinite", {doublePush(1), {Opcode::DoubleATanH}}, INFINITY},
        DoubleCase{"powOfNegativeByWholeNumber", {doublePush(-8), doublePush(3), {Opcode::DoublePow}}, -512},
        DoubleCase{"powOfNegativeByHugeNumberIsWhole", {doublePush(-1), doublePush(1e300), {Opcode::DoublePow}}, 1},
        DoubleCase{"powIntBySquaring", {doublePush(2), push(10), {Opcode::DoublePowInt}}, 1024},
        DoubleCase{"powIntNegativeIsReciprocal", {doublePush(2), push(-2), {Opcode::DoublePowInt}}, 0.25},
        DoubleCase{"powIntOfSmallestExponent", {doublePush(1), push(intMin), {Opcode::DoublePowInt}}, 1},
        DoubleCase{"powIntOfZeroExponent", {doublePush(0), push(0), {Opcode::DoublePowInt}}, 1},
        DoubleCase{"rationalToDouble", {push(7), push(2), {Opcode::Rational2Double}}, 3.5},
        DoubleCase{"int2Double", {push(-3), {Opcode::Int2Double}}, -3},
        DoubleCase{"roundHalvesAwayFromZero", {doublePush(-2.5), {Opcode::DoubleRound}}, -3},
        DoubleCase{"truncKeepsLargeValues", {doublePush(9007199254740993.0), {Opcode::DoubleTrunc}}, 9007199254740993.0},
        DoubleCase{"floor", {doublePush(-1.5), {Opcode::DoubleFloor}}, -2},
        DoubleCase{"ceil", {doublePush(-1.5), {Opcode::DoubleCeil}}, -1},
        DoubleCase{"minKeepsTheDeeperOnNaN", {doublePush(3), doublePush(std::nan("")), {Opcode::DoubleMin}}, 3},
        DoubleCase{"maxKeepsTheDeeperOnEqual", {doublePush(0.0), doublePush(-0.0), {Opcode::DoubleMax}}, 0.0},
        DoubleCase{"min", {doublePush(3), doublePush(-1), {Opcode::DoubleMin}}, -1},
        DoubleCase{"fma", {doublePush(2), doublePush(3), doublePush(4), {Opcode::DoubleFMA}}, 10},
        DoubleCase{"fmod", {doublePush(7), doublePush(3), {Opcode::DoubleFMod}}, 1},
        DoubleCase{"atan2", {doublePush(1), doublePush(1), {Opcode::DoubleATan2}}, std::atan2(1.0, 1.0)},
        DoubleCase{"ldexp", {doublePush(3), push(4), {Opcode::DoubleLDExp}}, 48},
        DoubleCase{"copySign", {doublePush(3), doublePush(-0.0), {Opcode::DoubleCopySign}}, -3},
        DoubleCase{"negate", {doublePush(3), {Opcode::DoubleNeg}}, -3},
        DoubleCase{"erfOfZero", {doublePush(0.0), {Opcode::DoubleErf}}, 0.0}),
    [](const ::testing::TestParamInfo<DoubleCase>& info) { return std::string(info.param.name); });

// One row of the failure table: the instructions and the exact message expected.
struct FailureCase {
    const char* name;
    std::vector<Instr> code;
    const char* message;
};

class FailingInstructions : public MachineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingInstructions, ReportTheirErrorAtTheFailingInstruction)
{
    const FailureCase& c = GetParam();
    const uint32_t start = program->currentAddress();
    for (size_t k = 0; k < c.code.size(); ++k) {
        program->currentAddress();
        // Only the last instruction carries the range, so the error shows whose it is.
        emitInstruction(*program, c.code[k], k + 1 == c.code.size() ? packRange(40, 47) : noSourceRange);
    }
    emitApart(*program, {{Opcode::Halt}});
    // The run must stop with the error, which carries the range 40..47 packed on the last
    // instruction, stateNumber -1 and empty text.
    try {
        program->execute(&concrete, start);
        FAIL() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.start, 40);
        EXPECT_EQ(e.end, 47);
        EXPECT_EQ(e.stateNumber, -1);
        EXPECT_EQ(e.text, "");
    }
}

// Array's operands read as element count, element size and lower bound, as
// ArrayComputesTheElementsIndex shows, and the pushed index counts from that bound. In
// arrayWithLowerBound, 7 is past the five elements and is reported as 7 + 2 = 9 against the range
// 2..6. DoubleDiv refuses 1e-17 and -0.0 as divisors. Sqrt fails even for -1e-300 though
// sqrtOfMinusZero succeeds, and Erf fails for the subnormal 1e-310 though erfOfZero succeeds.
INSTANTIATE_TEST_SUITE_P(
    Table, FailingInstructions,
    ::testing::Values(
        FailureCase{"div", {push(7), push(0), {Opcode::Div}}, "Division by zero"},
        FailureCase{"mod", {push(7), push(0), {Opcode::Mod}}, "Division by zero"},
        FailureCase{"leftShift", {push(1), push(-1), {Opcode::ShiftLeft}}, "Left shift count is negative"},
        FailureCase{"rightShift", {push(1), push(-1), {Opcode::ShiftRight}}, "Right shift count is negative"},
        FailureCase{"assert", {push(0), {Opcode::Assert}}, "Assertion failure"},
        FailureCase{"arrayAbove", {push(100), push(5), {Opcode::Array, {5, 1, 0}}},
                    "Index value 5 is out of range. Array range = 0..4"},
        FailureCase{"arrayWithLowerBound", {push(100), push(7), {Opcode::Array, {5, 1, 2}}},
                    "Index value 9 is out of range. Array range = 2..6"},
        FailureCase{"arrayBelow", {push(100), push(-1), {Opcode::Array, {5, 1, 0}}},
                    "Index value -1 is out of range. Array range = 0..4"},
        FailureCase{"doubleDivByTiny", {doublePush(1), doublePush(1e-17), {Opcode::DoubleDiv}}, "Division by zero"},
        FailureCase{"doubleDivByMinusZero", {doublePush(1), doublePush(-0.0), {Opcode::DoubleDiv}}, "Division by zero"},
        FailureCase{"rationalByZero", {push(1), push(0), {Opcode::Rational2Double}}, "Division by zero"},
        FailureCase{"ln", {doublePush(0), {Opcode::DoubleLn}}, "Ln of non-positive number"},
        FailureCase{"log", {doublePush(-1), {Opcode::DoubleLog}}, "Log of non-positive number"},
        FailureCase{"log10", {doublePush(0), {Opcode::DoubleLog10}}, "Log10 of non-positive number"},
        FailureCase{"log2", {doublePush(0), {Opcode::DoubleLog2}}, "Log2 of non-positive number"},
        FailureCase{"log1p", {doublePush(-1), {Opcode::DoubleLog1P}}, "Log1p of smaller than -1 number"},
        FailureCase{"pow", {doublePush(-8), doublePush(1.0 / 3), {Opcode::DoublePow}}, "Bad values for pow"},
        FailureCase{"powByNaN", {doublePush(-8), doublePush(std::nan("")), {Opcode::DoublePow}}, "Bad values for pow"},
        FailureCase{"sqrt", {doublePush(-1e-300), {Opcode::DoubleSqrt}}, "Sqrt of negative number"},
        FailureCase{"cbrt", {doublePush(-1), {Opcode::DoubleCbrt}}, "Cbrt of negative number"},
        FailureCase{"asin", {doublePush(1.5), {Opcode::DoubleASin}}, "ASin of number outside [-1,1]"},
        FailureCase{"acos", {doublePush(-1.5), {Opcode::DoubleACos}}, "ACos of number outside [-1,1]"},
        FailureCase{"acosh", {doublePush(0.5), {Opcode::DoubleACosH}}, "ACosH of number less than 1"},
        FailureCase{"atanh", {doublePush(1.5), {Opcode::DoubleATanH}}, "ATanH of number outside [-1,1]"},
        FailureCase{"erf", {doublePush(1e-310), {Opcode::DoubleErf}}, "Erf of a subnormal number"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A Halt alone leaves the integer stack empty, so execute returns 0, and an expression made from
// the same start evaluates to 0.
TEST_F(MachineTest, CodeOfOnlyHaltReturnsPositionZeroAndEvaluatesToZero)
{
    const uint32_t start = emitApart(*program, {{Opcode::Halt}});
    EXPECT_EQ(program->execute(&concrete, start), 0);
    const auto expression = program->makeExpression(start, {}, {});
    EXPECT_EQ(expression->evaluate(&concrete), 0);
}

TEST_F(MachineTest, ResultsOfARunStayReadableFromPositionOne)
{
    const uint32_t start = emitApart(*program, {push(4), push(5), doublePush(1.5), doublePush(2.5), {Opcode::Halt}});
    // The run has no state. Integer positions count from 1, since 0 is the empty stack; the double
    // stack is indexed from 0, with doubleTop as its count. Both are still readable after execute
    // returns.
    ASSERT_EQ(program->execute(nullptr, start), 2);
    EXPECT_EQ(program->stackValue(1), 4);
    EXPECT_EQ(program->stackValue(2), 5);
    ASSERT_EQ(program->doubleTop(), 2);
    EXPECT_EQ(program->doubleStackValue(0), 1.5);
    EXPECT_EQ(program->doubleStackValue(1), 2.5);
}

TEST_F(MachineTest, VariablesAreReadAndWritten)
{
    concrete.getIntValues()[0] = 7;  // x
    concrete.getIntValues()[1] = -3; // y
    // Load pops an index and pushes that variable's value; Lid takes the index as its operand
    // instead.
    EXPECT_EQ(run({push(index(x)), {Opcode::Load}}), 7);
    EXPECT_EQ(run({{Opcode::Lid, {index(y)}}}), -3);
    concrete.getIntValues()[2] = 5;
    // loadN leaves x, y and z, z on top: y - z.
    EXPECT_EQ(run({push(index(x)), {Opcode::LoadN, {3}}, {Opcode::Minus}}), -8);
    // Store pops the value and leaves the index on top, which is what run reports.
    EXPECT_EQ(run({push(index(x)), push(9), {Opcode::Store}}), index(x));
    EXPECT_EQ(concrete.getIntValues()[0], 9);
    // StoreIPop takes index and value as operands and leaves nothing behind.
    run({{Opcode::StoreIPop, {index(z), 42}}});
    EXPECT_EQ(concrete.getIntValues()[2], 42);
    // AssignN {1} copies one variable from the index on top (z, 42) to the one below (y). 42 lies
    // outside -10..10, so it fails and y keeps -3.
    EXPECT_EQ(failure({push(index(y)), push(index(z)), {Opcode::AssignN, {1}}}),
              "Assignment of value '42' to variable 'y' is out of range");
    EXPECT_EQ(concrete.getIntValues()[1], -3);
    // The same copy into x, range 0..255, succeeds and leaves x's index.
    EXPECT_EQ(run({push(index(x)), push(index(z)), {Opcode::AssignN, {1}}}), index(x));
    EXPECT_EQ(concrete.getIntValues()[0], 42);
}

TEST_F(MachineTest, LoadNOfNoVariablesOnlyPopsTheIndex)
{
    // With a count of 0 only the index is popped, so the 11 below is on top.
    EXPECT_EQ(run({push(11), push(index(x)), {Opcode::LoadN, {0}}}), 11);
}

TEST_F(MachineTest, StoreOutsideTheRangeNamesValueAndVariable)
{
    EXPECT_EQ(failure({push(index(x)), push(300), {Opcode::Store}}),
              "Assignment of value '300' to variable 'x' is out of range");
    // The failed store leaves x at its initial 0.
    EXPECT_EQ(concrete.getIntValues()[0], 0);
}

TEST_F(MachineTest, StoreNKeepsTheElementsWrittenBeforeTheFailingOne)
{
    // x := 5, y := 50 (outside -10..10), z := 6.
    EXPECT_EQ(failure({push(index(x)), push(5), push(50), push(6), {Opcode::StoreN, {3}}}),
              "Assignment of value '50' to variable 'y' is out of range");
    // Elements are written in order, so x already holds 5 when y fails, and z is never written.
    EXPECT_EQ(concrete.getIntValues()[0], 5);
    EXPECT_EQ(concrete.getIntValues()[1], 0);
    EXPECT_EQ(concrete.getIntValues()[2], 0);
    // With every value in range, x, y and z become 1, 2 and 3, and the index stays on top.
    EXPECT_EQ(run({push(index(x)), push(1), push(2), push(3), {Opcode::StoreN, {3}}}), index(x));
    EXPECT_EQ(concrete.getIntValues(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(MachineTest, IncrementBeyondTheRangeNamesTheVariable)
{
    concrete.getIntValues()[1] = 9;
    // y's upper bound 10 is inclusive, so 9 + 1 succeeds and the next step, to 11, fails.
    EXPECT_EQ(run({push(index(y)), push(1), {Opcode::Increment}}), index(y));
    EXPECT_EQ(concrete.getIntValues()[1], 10);
    EXPECT_EQ(failure({push(index(y)), push(1), {Opcode::Increment}}), "Increment variable 'y' is out of range");
}

TEST_F(MachineTest, CompareNComparesBlocksOfVariables)
{
    concrete.getIntValues() = {1, 2, 1};
    // x, y and z are 1, 2 and 1. One element of x against z is equal (1 = 1), while two from x
    // against two from y compares 1, 2 with 2, 1 and gives 0.
    EXPECT_EQ(run({push(index(x)), push(index(z)), {Opcode::CompareN, {1}}}), 1);
    EXPECT_EQ(run({push(index(x)), push(index(y)), {Opcode::CompareN, {2}}}), 0);
}

TEST_F(MachineTest, ArrayComputesTheElementsIndex)
{
    // The base plus index times element size: 100 + 3 * 5 = 115, with 3 inside 0..3.
    EXPECT_EQ(run({push(100), push(3), {Opcode::Array, {4, 5, 0}}}), 115);
}

TEST_F(MachineTest, DoubleVariablesAreReadAndWritten)
{
    run({push(index(a)), doublePush(2.5), {Opcode::DoubleStore}});
    EXPECT_EQ(concrete.getFPValues()[0], 2.5);
    // DoubleAssignN copies from the index on top to the one below, so b gets a's 2.5.
    run({push(index(b)), push(index(a)), {Opcode::DoubleAssignN, {1}}});
    EXPECT_EQ(concrete.getFPValues()[1], 2.5);
    // DoubleLoadN {2} from a loads a and b; their sum, 5.0, reaches doubleResult through
    // DoubleRet.
    run({push(index(a)), {Opcode::DoubleLoadN, {2}}, {Opcode::DoublePlus}, {Opcode::DoubleRet}});
    EXPECT_EQ(concrete.doubleResult, 5.0);
}

TEST_F(MachineTest, ADoubleStoreIntoAnIntegerVariableOutsideItsRangeFails)
{
    // The double is truncated before the range check: 300.7 is reported as 300, outside 0..255,
    // and 12.9 is stored as 12.
    EXPECT_EQ(failure({push(index(x)), doublePush(300.7), {Opcode::DoubleStore}}),
              "Assignment of value '300' to variable 'x' is out of range");
    run({push(index(x)), doublePush(12.9), {Opcode::DoubleStore}});
    EXPECT_EQ(concrete.getIntValues()[0], 12);
}

TEST_F(MachineTest, ClocksOfAConcreteStateAreReadWrittenAndCopied)
{
    concrete.clocks = {0, 1.5, 0};
    run({push(index(clock1)), doublePush(4.25), {Opcode::ClockStore}});
    EXPECT_EQ(concrete.clocks[1], 4.25);
    run({push(1), {Opcode::ClockLoad}, {Opcode::DoubleRet}});
    EXPECT_EQ(concrete.doubleResult, 4.25);
    // ClockCopy copies the clock given on top into the one below, leaving 4.25 in clocks[0].
    run({push(index(clock)), push(1), {Opcode::ClockCopy}});
    EXPECT_EQ(concrete.clocks[0], 4.25);
}

TEST_F(MachineTest, ClockConstraintsAskTheState)
{
    symbolic.constrainAnswer = false;
    // The symbolic state records each constraint and answers with constrainAnswer. From clocks 1
    // and 0 and bound 5, operand 0 records 11 and operand 1 records 10, while
    // ClockConstraintImmediate records its three operands as given.
    EXPECT_EQ(run({push(1), push(0), push(5), {Opcode::ClockConstraint, {0}}}, &symbolic), 0);
    EXPECT_EQ(run({push(1), push(0), push(5), {Opcode::ClockConstraint, {1}}}, &symbolic), 0);
    symbolic.constrainAnswer = true;
    EXPECT_EQ(run({{Opcode::ClockConstraintImmediate, {0, 1, -7}}}, &symbolic), 1);
    using C = std::tuple<uint32_t, uint32_t, int32_t>;
    EXPECT_EQ(symbolic.constraints, (std::vector<C>{C{1, 0, 11}, C{1, 0, 10}, C{0, 1, -7}}));
}

TEST_F(MachineTest, ClockValuesOfASymbolicStateFailWithTheInstructionsRange)
{
    const uint32_t start = program->currentAddress();
    program->emit(noSourceRange, Opcode::Push, {1});
    program->currentAddress();
    // Only this ClockLoad carries a range, so 3..9 in the error shows the failure is its own: a
    // symbolic state refuses to turn clock c into a double.
    program->emit(packRange(3, 9), Opcode::ClockLoad);
    program->emit(noSourceRange, Opcode::Halt);
    try {
        program->execute(&symbolic, start);
        FAIL() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "SymbolicState: clock: c -> double");
        EXPECT_EQ(e.start, 3);
        EXPECT_EQ(e.end, 9);
    }
}

TEST_F(MachineTest, JumpsFollowTheirTargets)
{
    // y := 0; while (y < 5) y++; leaves y on top.
    const uint32_t start = emitApart(*program, {{Opcode::StoreIPop, {index(y), 0}}});
    const uint32_t loop = emitApart(*program, {{Opcode::Lid, {index(y)}}, push(5), {Opcode::Less}});
    // The loop test ends in a two-slot gap, patched below into a JumpIfZero once the exit address
    // done is known.
    const uint32_t exit = program->reserve(noSourceRange, 2);
    // Increment leaves y's index, which is popped before the backward jump.
    emitApart(*program, {push(index(y)), push(1), {Opcode::Increment}, {Opcode::Pop}, {Opcode::Jump, {int32_t(loop)}}});
    const uint32_t done = emitApart(*program, {{Opcode::Lid, {index(y)}}, {Opcode::Halt}});
    program->patchOpcode(exit, Opcode::JumpIfZero);
    program->patch(exit + 1, static_cast<int32_t>(done));
    const int32_t position = program->execute(&concrete, start);
    EXPECT_EQ(program->stackValue(position), 5);
    EXPECT_EQ(position, 1) << "the loop leaves nothing behind";
}

// Functions: the entry address is the value of a variable.
class FunctionTest : public MachineTest {
protected:
    // Emits the body at a fresh address and a constant holding that address.
    int32_t function(std::initializer_list<Instr> body)
    {
        // Call pops a variable index and enters the address held in that variable, so the constant
        // made here is what callers push.
        const uint32_t entry = emitApart(*program, body);
        return index(system->addConstant(static_cast<int32_t>(entry), false));
    }
};

TEST_F(FunctionTest, ReturnCutsTheStackBackBelowTheFunctionSlot)
{
    // The body pushes 7 and 8 and returns. Return removes them together with the slot that held f,
    // leaving 40 and 2, so Plus gives 42 at position 1.
    const int32_t f = function({push(7), push(8), {Opcode::Return}});
    const uint32_t start = emitApart(*program, {push(40), push(2), push(f), {Opcode::Call}, {Opcode::Plus}, {Opcode::Halt}});
    const int32_t position = program->execute(&concrete, start);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(program->stackValue(1), 42);
}

TEST_F(FunctionTest, NestedCallsReturnToTheirCallers)
{
    // inner stores 3 into z and pops the index. outer calls it, then stores 4 into x and returns
    // with x's index still pushed, yet afterwards the caller's stack holds only its 9.
    const int32_t inner = function({push(index(z)), push(3), {Opcode::Store}, {Opcode::Pop}, {Opcode::Return}});
    const int32_t outer = function({push(inner), {Opcode::Call}, push(index(x)), push(4), {Opcode::Store},
                                    {Opcode::Return}});
    const uint32_t start = emitApart(*program, {push(9), push(outer), {Opcode::Call}, {Opcode::Halt}});
    const int32_t position = program->execute(&concrete, start);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(program->stackValue(1), 9);
    EXPECT_EQ(concrete.getIntValues()[0], 4);
    EXPECT_EQ(concrete.getIntValues()[2], 3);
}

TEST_F(FunctionTest, EndlessRecursionFailsWithAStackOverflow)
{
    // The constant's index is known before it is added, since it will be variables.size(), so the
    // body can push its own index; the assertion confirms it.
    const int32_t self = static_cast<int32_t>(system->variables.size());
    const uint32_t entry = emitApart(*program, {push(self), {Opcode::Call}, {Opcode::Return}});
    ASSERT_EQ(index(system->addConstant(static_cast<int32_t>(entry), false)), self);
    // Each call enters another until the stack is full.
    EXPECT_EQ(failure({push(self), {Opcode::Call}}), "Stack overflow");
    // The machine stays usable.
    EXPECT_EQ(run({push(3)}), 3);
}

TEST_F(MachineTest, ALoopThatKeepsPushingFailsWithAStackOverflow)
{
    const uint32_t start = program->currentAddress();
    // The backward jump pushes 1 again and again until the stack limit is reached.
    emitApart(*program, {push(1), {Opcode::Jump, {int32_t(start)}}});
    try {
        program->execute(&concrete, start);
        FAIL() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Stack overflow");
    }
}

TEST_F(MachineTest, PoppingBelowTheBottomFailsWithAStackUnderflow)
{
    // The second Pop already fails, before Plus is reached.
    EXPECT_EQ(failure({{Opcode::Pop}, {Opcode::Pop}, {Opcode::Plus}}), "Stack underflow");
    EXPECT_EQ(failure({{Opcode::Return}}), "Stack underflow") << "a return without a call";
    const uint32_t start = program->currentAddress();
    emitApart(*program, {{Opcode::Pop}, {Opcode::Pop}, {Opcode::Jump, {int32_t(start)}}});
    // Popping in a loop must stop at the bottom with an error.
    EXPECT_THROW(program->execute(&concrete, start), CannotEvaluateExpression);
}

TEST_F(FunctionTest, AFunctionThatPopsItsFrameCannotReturnIntoTheUnknown)
{
    // The body pops two values from below its own pushes and puts 123456 and 99 in their place;
    // Return still fails with an underflow.
    const int32_t f = function({{Opcode::Pop}, {Opcode::Pop}, push(123456), push(99), {Opcode::Return}});
    EXPECT_EQ(failure({push(f), {Opcode::Call}}), "Stack underflow");
}

// On a purely symbolic state floating-point work is skipped.
TEST_F(MachineTest, ADoubleGuardOnASymbolicStateIsFalse)
{
    // Both states hold a = 1.0 and b = 2.0, so only the kind of state changes the outcome: 1.0 <
    // 2.0 on the concrete one, and 0 on the symbolic one.
    symbolic.getFPValues() = {1.0, 2.0};
    concrete.getFPValues() = {1.0, 2.0};
    const uint32_t start =
        emitApart(*program, {push(index(a)), {Opcode::DoubleLoad}, push(index(b)), {Opcode::DoubleLoad},
                             {Opcode::DoubleLT}, {Opcode::Halt}});
    const auto guard = program->makeExpression(start, {}, {});
    EXPECT_EQ(guard->evaluate(&symbolic), 0);
    EXPECT_EQ(guard->evaluate(&concrete), 1);
}

TEST_F(MachineTest, SkippedDoublesLeaveADefinedResult)
{
    symbolic.doubleResult = 99;
    // The double load is skipped; int2Double switches floating point on and the
    // addition then finds one double where it expects two.
    EXPECT_EQ(run({push(index(a)), {Opcode::DoubleLoad}, push(1), {Opcode::Int2Double}, {Opcode::DoublePlus},
                   {Opcode::DoubleRet}, push(5)},
                  &symbolic),
              5);
    // The mismatched DoublePlus and the DoubleRet after it leave doubleResult at 0 over the preset
    // 99, and the integer run goes on to push 5.
    EXPECT_EQ(symbolic.doubleResult, 0.0);
    symbolic.doubleResult = 99;
    // Nothing at all to return: the result is 0.
    EXPECT_EQ(run({doublePush(2.5), {Opcode::DoubleRet}}, &symbolic), 0);
    EXPECT_EQ(symbolic.doubleResult, 0.0);
    // Double2Int of the skipped push yields 0, so 0 + 1 = 1; without that 0, Plus would run short
    // of operands.
    EXPECT_EQ(run({doublePush(2.5), {Opcode::Double2Int}, push(1), {Opcode::Plus}}, &symbolic), 1);
}

// Implements DynamicProcessSupport by recording each call: spawned templates with their arguments
// and range, exited processes, and evaluated (process, expression) pairs. Instances come from the
// list live, 4 and then 6.
struct DynamicSupport : DynamicProcessSupport {
    void spawnProcess(int32_t t, const std::vector<int32_t>& arguments, PublicState*, uint64_t range) override
    {
        spawned.push_back(t);
        spawnArguments = arguments;
        spawnRange = range;
        // Lets a test run code of its own while Spawn is executing.
        if (onSpawn)
            onSpawn();
    }
    void exitInstance(PublicState&, int32_t process) override { exited.push_back(process); }
    int32_t instanceCount(PublicState&, int32_t) override { return static_cast<int32_t>(live.size()); }
    int32_t instanceAt(PublicState&, int32_t, int32_t k) override { return live.at(static_cast<size_t>(k)); }
    int32_t evaluateProcessExpression(PublicState& state, int32_t process, int32_t expression) override
    {
        evaluated.emplace_back(process, expression);
        // With no nested expression set, every evaluation yields 0.
        return nested ? nested->evaluate(&state) : 0;
    }

    std::vector<int32_t> spawned, exited, live{4, 6};
    std::vector<int32_t> spawnArguments;
    std::vector<std::pair<int32_t, int32_t>> evaluated;
    uint64_t spawnRange = 0;
    base::ObjectRef<Expression> nested;
    std::function<void()> onSpawn;
};

class DynamicProcessTest : public MachineTest {
protected:
    // The template gets two parameters, and Spawn passes that many arguments; setCompiler routes
    // the dynamic instructions to support.
    DynamicProcessTest()
    {
        record.parameters = Mavo::scope_t::makeRoot();
        record.parameters.declare("first", Mavo::type_t());
        record.parameters.declare("second", Mavo::type_t());
        system->dynamicTemplates.push_back(&record);
        program->setCompiler(&support);
    }
    // record dies with this fixture, but the base's system is destroyed later, so its pointer to
    // record is removed first.
    ~DynamicProcessTest() override { system->dynamicTemplates.clear(); }

    Mavo::template_rec_t record;
    DynamicSupport support;
};

TEST_F(DynamicProcessTest, InstructionsOfDynamicProcessesFailOnASymbolicState)
{
    // On a symbolic state each dynamic instruction fails with its own message and never reaches
    // support, as the last check confirms.
    EXPECT_EQ(failure({push(0), {Opcode::NumOf}}, &symbolic), "NumOf is supported only in SMC");
    EXPECT_EQ(failure({push(1), {Opcode::Exit}}, &symbolic), "Exit is supported only in SMC");
    EXPECT_EQ(failure({push(0), push(1), {Opcode::DynamicEval}}, &symbolic),
              "Dynamic processes are supported only in SMC");
    EXPECT_EQ(failure({push(0), push(0), {Opcode::DynProcessIndex}}, &symbolic),
              "Dynamic processes are supported only in SMC");
    system->spawnPermitted = false;
    EXPECT_EQ(failure({push(1), push(2), push(0), {Opcode::Spawn}}, &symbolic), "Spawn is supported only in SMC");
    EXPECT_TRUE(support.spawned.empty() && support.exited.empty() && support.evaluated.empty());
}

TEST_F(DynamicProcessTest, SpawnIsAllowedOnASymbolicStateWhileTheSystemPermitsIt)
{
    system->spawnPermitted = true;
    // Spawn takes the template 0 from the top, keeps the arguments 1 and 2, and pushes one value
    // of its own, popped here, so 2 is on top.
    EXPECT_EQ(run({push(1), push(2), push(0), {Opcode::Spawn}, {Opcode::Pop}}, &symbolic), 2);
    EXPECT_EQ(support.spawned, std::vector<int32_t>{0});
}

TEST_F(DynamicProcessTest, SpawnPassesTheArgumentsInDeclarationOrderAndRestoresTheStack)
{
    system->spawnPermitted = false;
    // 77 lies below the spawn's operands: arguments 10 and 20, then template 0 on top.
    const uint32_t start = emitApart(*program, {push(77), push(10), push(20), push(0)});
    program->currentAddress();
    program->emit(packRange(5, 8), Opcode::Spawn);
    emitApart(*program, {{Opcode::Pop}, {Opcode::Plus}, {Opcode::Plus}, {Opcode::Halt}});
    // The spawn compiles and runs code of its own in the same program meanwhile.
    support.onSpawn = [this] {
        // The nested code is emitted after the outer code and run with no state, then removed with
        // rewind, so the outer run resumes after its own Spawn.
        const uint32_t mark = program->mark();
        for (int k = 0; k < 1100; ++k)
            program->emit(noSourceRange, Opcode::Push, {k});
        program->emit(noSourceRange, Opcode::Halt);
        program->execute(nullptr, mark);
        program->rewind(mark);
    };
    const int32_t position = program->execute(&concrete, start);
    // Arguments arrive in parameter order with the Spawn's range. Once Spawn's own value is
    // popped, 77 + 10 + 20 = 107 shows the outer stack came through the nested run intact.
    EXPECT_EQ(support.spawnArguments, (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(support.spawnRange, packRange(5, 8));
    EXPECT_EQ(program->stackValue(position), 107);
}

TEST_F(DynamicProcessTest, InstancesAreCountedFoundAndEnded)
{
    // NumOf of template 0 gives the number of live instances, 2.
    EXPECT_EQ(run({push(0), {Opcode::NumOf}}), 2);
    // DynProcessIndex takes the position below the template and answers live[1] = 6; -1 and 2 fall
    // outside the two instances and give -1.
    EXPECT_EQ(run({push(1), push(0), {Opcode::DynProcessIndex}}), 6);
    EXPECT_EQ(run({push(-1), push(0), {Opcode::DynProcessIndex}}), -1);
    EXPECT_EQ(run({push(2), push(0), {Opcode::DynProcessIndex}}), -1);
    // Exit pops the process number and passes it to exitInstance.
    EXPECT_EQ(run({push(6), {Opcode::Exit}}), 0);
    EXPECT_EQ(support.exited, std::vector<int32_t>{6});
}

TEST_F(DynamicProcessTest, AProcessExpressionRunKeepsTheWaitingRunsValues)
{
    // The nested code leaves 1 + 1 = 2 on top; the 3 it pushes and pops adds stack traffic of its
    // own that must not disturb the waiting run.
    const uint32_t inner = emitApart(*program, {push(1), push(1), {Opcode::Plus}, push(3), {Opcode::Pop}, {Opcode::Halt}});
    support.nested = program->makeExpression(inner, {}, {});
    // DynamicEval pops the process 4 from the top and the expression 5 below it; the nested result
    // 2 added to the waiting 40 gives 42.
    EXPECT_EQ(run({push(40), push(5), push(4), {Opcode::DynamicEval}, {Opcode::Plus}}), 42);
    EXPECT_EQ(support.evaluated, (std::vector<std::pair<int32_t, int32_t>>{{4, 5}}));
}

TEST_F(MachineTest, RandomDrawsComeFromTheProgramsGenerator)
{
    // Each draw must lie in [0, 10) for the upper bound 10, and over twenty runs the first and
    // last draws must differ.
    const uint32_t start = emitApart(*program, {doublePush(10), {Opcode::DoubleRandom}, {Opcode::DoubleRet}, {Opcode::Halt}});
    std::vector<double> draws;
    for (int k = 0; k < 20; ++k) {
        program->execute(&concrete, start);
        draws.push_back(concrete.doubleResult);
        EXPECT_GE(concrete.doubleResult, 0.0);
        EXPECT_LT(concrete.doubleResult, 10.0);
    }
    EXPECT_NE(draws.front(), draws.back());
    // On a symbolic state nothing is drawn or pushed, so the result is 0.
    symbolic.doubleResult = 99;
    program->execute(&symbolic, start);
    EXPECT_EQ(symbolic.doubleResult, 0.0);
}

} // namespace
