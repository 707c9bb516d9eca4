/*
 * Tests the Program code store directly: operand counts per opcode, emitted words and source
 * ranges, and how makeExpression turns snippets into shared constants, variables or
 * ProgramExpressions. It also covers the window kept by mark, rewind, truncate and reserve, stack
 * demands and capacities, and the listing format. Code goes in through emit, emitApart and
 * emitAll. It is read back through word, opcodeAt, location, window, printInstruction and execute.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "base/Exceptions.h"
#include "compiler/Program.h"
#include "compiler/ProgramExpression.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "ProgramTestSupport.h"
#include "TestState.h"

namespace {

// system is declared first because program's initialiser passes system.get().
class ProgramTest : public ::testing::Test {
protected:
    base::ObjectRef<System> system{new System()};
    base::ObjectRef<Program> program{new Program(system.get())};
};

TEST(OperandCount, FollowsTheInstructionSet)
{
    const std::pair<Opcode, int32_t> table[] = {
        {Opcode::Push, 1}, {Opcode::Load, 0}, {Opcode::LoadN, 1}, {Opcode::StoreI, 2}, {Opcode::StoreIPop, 2},
        {Opcode::ClockConstraint, 1}, {Opcode::ClockConstraintImmediate, 3}, {Opcode::Array, 3},
        {Opcode::DoublePush, 2}, {Opcode::DoubleRandomTri, 0}, {Opcode::Spawn, 0}, {Opcode::DoubleAssignN, 1},
        {Opcode::Nop, 0}, {Opcode::Halt, 0}, {Opcode::JumpIfZero, 1},
    };
    // mnemonics, indexed by opcode, names the failing opcode in the message.
    for (const auto& [op, count] : table)
        EXPECT_EQ(Program::operandCount(opcodeNumber(op)), count) << mnemonics[static_cast<size_t>(op)];
}

TEST(OperandCount, RefusesANumberBeyondTheInstructionSet)
{
    try {
        // A number outside the instruction set raises Bug with this message instead of returning a
        // count.
        Program::operandCount(135);
        FAIL() << "no error";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Unsupported operation");
    }
    EXPECT_THROW(Program::operandCount(-1), Bug);
}

TEST_F(ProgramTest, OpcodeWordsAreTheDispatchEntriesOfTheirOpcodes)
{
    // Push 5 fills words 0 and 1, the nop word 2 and push 6 words 3 and 4. Words 0 and 3 are
    // therefore both push entries, and word 1 is the operand.
    emitApart(*program, {{Opcode::Push, {5}}, {Opcode::Nop}, {Opcode::Push, {6}}});
    EXPECT_EQ(program->opcodeAt(0), 0);
    EXPECT_EQ(program->opcodeAt(2), 134);
    EXPECT_EQ(program->word(0), program->word(3)) << "one entry per opcode";
    EXPECT_NE(program->word(0), program->word(2));
    EXPECT_EQ(program->word(1), 5u);
    EXPECT_EQ(program->opcodeAt(1), -1) << "an operand word is no entry";
}

// Emits every opcode with as many zero operands as operandCounts gives. The set must end up with
// opcodeCount distinct dispatch words.
TEST_F(ProgramTest, EveryOpcodeHasADispatchEntryOfItsOwn)
{
    std::set<uint64_t> entries;
    for (int32_t number = 0; number < opcodeCount; ++number) {
        // Taking the address first ends the window, so nothing is joined with the previous opcode.
        const uint32_t address = program->currentAddress();
        emitInstruction(*program, {static_cast<Opcode>(number), std::vector<int32_t>(size_t(operandCounts[size_t(number)]), 0)});
        EXPECT_EQ(program->opcodeAt(address), number);
        entries.insert(program->word(address));
    }
    EXPECT_EQ(entries.size(), size_t(opcodeCount));
}

TEST_F(ProgramTest, OperandsAreSignExtendedAndRangesKeptPerWord)
{
    // -2 is stored sign-extended in the 64-bit operand word. The opcode word and both operand
    // words all carry the emit's range.
    program->emit(packRange(3, 9), Opcode::StoreI, {-2, 7});
    EXPECT_EQ(program->word(1), 0xfffffffffffffffeULL);
    for (uint32_t address = 0; address < 3; ++address)
        EXPECT_EQ(program->location(address), packRange(3, 9));
    EXPECT_EQ(rangeStart(packRange(3, 9)), 3);
    EXPECT_EQ(rangeEnd(noSourceRange), 0x7fffffff);
}

// push 7; halt in two programs over one system yields one object. The sets passed for the first
// program are not attached to it, and push 8 yields a different object.
TEST_F(ProgramTest, AConstantSnippetYieldsOneSharedConstantAcrossPrograms)
{
    const uint32_t first = emitApart(*program, {{Opcode::Push, {7}}, {Opcode::Halt}});
    base::ObjectRef<Program> other{new Program(system.get())};
    const uint32_t second = emitApart(*other, {{Opcode::Push, {7}}, {Opcode::Halt}});
    const auto a = program->makeExpression(first, {1}, {2});
    const auto b = other->makeExpression(second, {}, {});
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(dynamic_cast<Constant*>(a.get()), nullptr);
    EXPECT_EQ(a->evaluate(nullptr), 7);
    EXPECT_TRUE(a->reads.empty()) << "the sets belong to the code, not to a shared constant";
    const uint32_t eight = emitApart(*program, {{Opcode::Push, {8}}, {Opcode::Halt}});
    EXPECT_NE(program->makeExpression(eight, {}, {}).get(), a.get());
}

TEST_F(ProgramTest, ASingleVariableSnippetYieldsTheVariableItself)
{
    // Four variables give index 3 a variable, which lid 3; halt then returns itself.
    for (int k = 0; k < 4; ++k)
        system->addStateVariable("v" + std::to_string(k), 0, 10, 0, false);
    const uint32_t start = emitApart(*program, {{Opcode::Lid, {3}}, {Opcode::Halt}});
    EXPECT_EQ(program->makeExpression(start, {}, {}).get(), system->variableAt(3));
}

TEST_F(ProgramTest, ADoubleConstantSnippetKeepsTheExactBitPattern)
{
    // 0.1 has bit 31 of its low half set.
    for (double value : {0.1, -2.75, 1e300}) {
        // Each value must come back bit for bit, and a second makeExpression over the same code
        // must return the same object.
        const uint32_t start = emitApart(*program, {doublePush(value), {Opcode::DoubleRet}, {Opcode::Halt}});
        const auto expression = program->makeExpression(start, {}, {});
        auto* constant = dynamic_cast<DoubleConstant*>(expression.get());
        ASSERT_NE(constant, nullptr);
        EXPECT_EQ(std::memcmp(&constant->value, &value, sizeof value), 0);
        EXPECT_EQ(program->makeExpression(start, {}, {}).get(), constant);
    }
}

TEST_F(ProgramTest, ANaNConstantGetsAConstantOfItsOwn)
{
    // NaN compares unequal to itself, so the test checks object identity and uses isnan rather
    // than comparing values.
    const double nan = std::nan("");
    const uint32_t one = emitApart(*program, {doublePush(1.5), {Opcode::DoubleRet}, {Opcode::Halt}});
    const uint32_t notANumber = emitApart(*program, {doublePush(nan), {Opcode::DoubleRet}, {Opcode::Halt}});
    const auto number = program->makeExpression(one, {}, {});
    const auto first = program->makeExpression(notANumber, {}, {});
    const auto second = program->makeExpression(notANumber, {}, {});
    EXPECT_TRUE(std::isnan(dynamic_cast<DoubleConstant*>(first.get())->value));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_NE(first.get(), number.get());
    EXPECT_EQ(dynamic_cast<DoubleConstant*>(number.get())->value, 1.5);
}

TEST_F(ProgramTest, OtherCodeBecomesAProgramExpressionWithItsSets)
{
    const uint32_t start =
        emitApart(*program, {{Opcode::Push, {6}}, {Opcode::Push, {7}}, {Opcode::Mult}, {Opcode::Halt}});
    // Multiplication leaves code, not a constant, so the expression keeps the given read and write
    // sets. It evaluates to 42, and its negation to 0.
    const auto expression = program->makeExpression(start, {1, 2}, {3});
    auto* code = dynamic_cast<ProgramExpression*>(expression.get());
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->getStart(), start);
    EXPECT_EQ(code->reads, (std::set<uint32_t>{1, 2}));
    EXPECT_EQ(code->writes, (std::set<uint32_t>{3}));
    EXPECT_TRUE(code->trivial);
    EXPECT_FALSE(code->isStatic());
    EXPECT_EQ(code->evaluate(nullptr), 42);
    const auto negation = expression->negate();
    EXPECT_EQ(negation->evaluate(nullptr), 0);
}

// The expression still evaluates after the last named reference to scratch has gone out of scope.
TEST_F(ProgramTest, AProgramLivesWhileItsExpressionsDo)
{
    base::ObjectRef<Expression> expression;
    {
        base::ObjectRef<Program> scratch{new Program(system.get())};
        const uint32_t start = emitApart(*scratch, {{Opcode::Push, {2}}, {Opcode::Push, {3}}, {Opcode::Plus}, {Opcode::Halt}});
        expression = scratch->makeExpression(start, {}, {});
    }
    EXPECT_EQ(expression->evaluate(nullptr), 5);
}

TEST_F(ProgramTest, MarkAndRewindRestoreCodeRangesAndWindow)
{
    emitAll(*program, {{Opcode::Lid, {0}}});
    system->addStateVariable("v", 0, 10, 0, false);
    const uint32_t before = program->codeSize();
    const auto window = program->window();
    const uint64_t demand = program->integerDemand();

    // mark returns the current code size and empties the window for what follows.
    const uint32_t mark = program->mark();
    EXPECT_EQ(mark, before);
    EXPECT_TRUE(program->window().empty());
    emitAll(*program, {{Opcode::Push, {4}}, {Opcode::Push, {5}}, {Opcode::Halt}}, packRange(1, 2));
    // Two pushes leave the top of the stack at position 2, which execute returns.
    EXPECT_EQ(program->execute(nullptr, mark), 2);
    // rewind drops the code after the mark and restores the window saved there, but keeps the
    // raised integer demand.
    program->rewind(mark);

    EXPECT_EQ(program->codeSize(), before);
    EXPECT_EQ(program->window(), window);
    EXPECT_EQ(program->integerDemand(), demand + 2) << "demands are never lowered";
    // The restored window still joins with what follows.
    emitAll(*program, {{Opcode::Push, {1}}, {Opcode::Store}});
    EXPECT_EQ(mnemonicsOf(*program), "lid 0; push 1; store") << listing(*program);
}

TEST_F(ProgramTest, TruncateKeepsTheWindowBelowTheCut)
{
    // The push is emitted apart at 0 and the three lids at 2, 4 and 6. The window lists start
    // addresses, and truncating at 4 drops the entries at 4 and 6.
    emitApart(*program, {{Opcode::Push, {1}}});
    emitAll(*program, {{Opcode::Lid, {1}}, {Opcode::Lid, {2}}, {Opcode::Lid, {3}}});
    EXPECT_EQ(program->window(), (std::vector<uint32_t>{0, 2, 4, 6}));
    program->truncate(4);
    EXPECT_EQ(program->window(), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(program->codeSize(), 4u);
}

// halt and return empty the window. currentAddress returns the code size and empties the window
// too, because that address may become a jump target.
TEST_F(ProgramTest, HaltAndReturnAndJumpTargetsClearTheWindow)
{
    emitAll(*program, {{Opcode::Push, {1}}, {Opcode::Halt}});
    EXPECT_TRUE(program->window().empty());
    emitAll(*program, {{Opcode::Push, {1}}, {Opcode::Return}});
    EXPECT_TRUE(program->window().empty());
    emitAll(*program, {{Opcode::Push, {1}}});
    EXPECT_EQ(program->currentAddress(), program->codeSize());
    EXPECT_TRUE(program->window().empty());
}

TEST_F(ProgramTest, ReserveLeavesNopsToPatch)
{
    emitAll(*program, {{Opcode::Push, {1}}});
    // After push 1 in words 0 and 1, reserve adds two nops at 2 and 3, which stay in the window.
    // Patching turns them into a jump to address 6.
    const uint32_t slot = program->reserve(packRange(4, 5), 2);
    EXPECT_EQ(slot, 2u);
    EXPECT_EQ(program->codeSize(), 4u);
    EXPECT_EQ(program->window(), (std::vector<uint32_t>{2, 3}));
    program->patchOpcode(slot, Opcode::Jump);
    program->patch(slot + 1, 6);
    emitAll(*program, {{Opcode::Push, {2}}, {Opcode::Halt}});
    EXPECT_EQ(mnemonicsOf(*program), "push 1; jmp 6; push 2; halt");
    // Execution runs push 1, jumps over push 2 at 4 and 5 to the halt at 6, and returns position
    // 1.
    EXPECT_EQ(program->execute(nullptr, 0), 1);
    EXPECT_EQ(program->stackValue(1), 1) << "the jump skipped push 2";
}

TEST_F(ProgramTest, StacksGrowToTwiceTheDemandAndKeepTheirValues)
{
    // Integer stacks start with capacity 1024 and double stacks with 512, each with demand 1.
    EXPECT_EQ(program->integerCapacity(), 1024u);
    EXPECT_EQ(program->doubleCapacity(), 512u);
    EXPECT_EQ(program->integerDemand(), 1u);
    EXPECT_EQ(program->doubleDemand(), 1u);
    const uint32_t start = program->currentAddress();
    // 1023 pushes bring the demand to 1024, which still fits the capacity.
    for (int32_t k = 0; k < 1023; ++k) {
        program->currentAddress();
        program->emit(noSourceRange, Opcode::Push, {k});
    }
    program->emit(noSourceRange, Opcode::Halt);
    EXPECT_EQ(program->integerDemand(), 1024u);
    EXPECT_EQ(program->integerCapacity(), 1024u);
    ASSERT_EQ(program->execute(nullptr, start), 1023);

    // Emitted past the halt, this push never runs, but it raises the demand to 1025. The capacity
    // grows to twice that, 2050, while the values from the run stay in place.
    program->emit(noSourceRange, Opcode::Push, {-1});  // the 1024th push
    EXPECT_EQ(program->integerDemand(), 1025u);
    EXPECT_EQ(program->integerCapacity(), 2050u);
    for (int32_t k = 0; k < 1023; ++k)
        ASSERT_EQ(program->stackValue(k + 1), k);

    program->currentAddress();
    // A count of 600 raises the double demand from 1 to 601 and the capacity to 1202.
    program->emit(noSourceRange, Opcode::DoubleLoadN, {600});
    EXPECT_EQ(program->doubleDemand(), 601u);
    EXPECT_EQ(program->doubleCapacity(), 1202u);
}

TEST_F(ProgramTest, LoadNWithANegativeCountRaisesNoDemand)
{
    // A negative count adds nothing, so the demand stays at its starting value of 1.
    program->emit(noSourceRange, Opcode::LoadN, {-5});
    EXPECT_EQ(program->integerDemand(), 1u);
}

// Listing.
TEST_F(ProgramTest, ListingAlignsTheReadableFormAtColumn24)
{
    // Six load and pop pairs fill addresses 0 to 11, so the push lands at the two-digit address
    // 12.
    for (int k = 0; k < 6; ++k)
        emitApart(*program, {{Opcode::Load}, {Opcode::Pop}});
    ASSERT_EQ(program->codeSize(), 12u);
    emitApart(*program, {{Opcode::Push, {5}}, doublePush(1.0)});
    std::ostringstream line;
    program->printInstruction(line, 12);
    // The left part "12: 0 5 " is 8 characters, so two tabs reach column 24; "14: 48 0 1072693248
    // " is 20 characters and needs one.
    EXPECT_EQ(line.str(), "12: 0 5 \t\tpush 5\n");
    line.str("");
    program->printInstruction(line, 14);
    EXPECT_EQ(line.str(), "14: 48 0 1072693248 \tdoublePush 1\n");
}

TEST_F(ProgramTest, ListingBreaksTheLineAfterALongLeftPart)
{
    // Left parts of 21, 23 and 24 characters.
    emitApart(*program, {{Opcode::ClockConstraintImmediate, {1, 2, -123456789}},
                         {Opcode::ClockConstraintImmediate, {10, 2, -1234567890}},
                         {Opcode::ClockConstraintImmediate, {10, 20, -1234567890}}});
    // A left part of 24 characters already reaches column 24, so a newline and three tabs come
    // before the readable form.
    EXPECT_EQ(listing(*program), "0: 40 1 2 -123456789 \tcexpri 1 2 -123456789\n"
                                 "4: 40 10 2 -1234567890 \tcexpri 10 2 -1234567890\n"
                                 "8: 40 10 20 -1234567890 \n\t\t\tcexpri 10 20 -1234567890\n");
}

TEST_F(ProgramTest, ListingWritesEachOperandForm)
{
    emitApart(*program, {{Opcode::StoreI, {7, 3}},
                         {Opcode::Halt},
                         {Opcode::ClockCopyN, {2}},
                         {Opcode::Call},
                         {Opcode::Array, {4, 2, -1}},
                         {Opcode::JumpIfZero, {0}},
                         doublePush(0.1)});
    // Covers each operand form: two plain words, none, and a count written straight after
    // clockCopyN. It also has call with a trailing space, a negative array operand, and
    // doublePush's two halves with the low one printed as a negative signed number.
    EXPECT_EQ(listing(*program), "0: 23 7 3 \t\tstoreI 7 3\n"
                                 "3: 44 \t\t\thalt\n"
                                 "4: 38 2 \t\tclockCopyN2\n"
                                 "6: 45 \t\t\tcall \n"
                                 "7: 41 4 2 -1 \t\tarray 4 2 -1\n"
                                 "11: 43 0 \t\tjmpz 0\n"
                                 "13: 48 -1717986918 1069128089 \n\t\t\tdoublePush 0.1\n");
}

TEST_F(ProgramTest, ListingOfEmptyCodeIsEmptyAndAnOperandWordIsRefused)
{
    EXPECT_EQ(listing(*program), "");
    emitApart(*program, {{Opcode::Push, {-5}}});
    std::ostringstream out;
    // Address 1 is push's operand word, not the start of an instruction, so printing from it
    // raises Bug.
    EXPECT_THROW(program->printInstruction(out, 1), Bug);
}

} // namespace
