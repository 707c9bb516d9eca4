#pragma once
// The byte code of one compiled model together with the machine's stacks.
//
// Code is an array of 64-bit words. An opcode word holds the address of the machine's
// code for that opcode (direct threading), so a run needs no decoding; an operand word
// holds a 32-bit value sign-extended. A parallel array keeps the source range of every
// word. The stacks are sized while code is emitted, from the pushes of every instruction
// ever emitted, so a run allocates nothing.

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/RandomGenerator.h"
#include "compiler/Instruction.h"

class System;
class Expression;
class PublicState;
class DynamicProcessSupport;

class Program : public base::Object {
public:
    explicit Program(System* system);
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Bug "Unsupported operation" for a number outside the instruction set.
    static int32_t operandCount(int32_t opcode);

    // Appends one instruction with exactly operandCount(op) operands, grows the stacks to
    // the new demand and optimises the end of the code.
    void emit(uint64_t range, Opcode op, std::initializer_list<int32_t> operands = {});
    // The address of the next instruction. The compiler takes it as a jump target or a
    // start address, so nothing emitted later is joined with what came before.
    uint32_t currentAddress();
    void patch(uint32_t address, int32_t value);
    void patchOpcode(uint32_t address, Opcode op);
    // Emits count nops to be overwritten later; returns the first one's address.
    uint32_t reserve(uint64_t range, uint32_t count);
    void truncate(uint32_t address);
    // Brackets scratch code: mark saves the window, rewind drops the scratch code and
    // restores it. Demands stay raised.
    uint32_t mark();
    void rewind(uint32_t address);

    // A constant or a single variable is handed out as itself; other code becomes a
    // ProgramExpression. The caller receives a counted reference.
    base::ObjectRef<Expression> makeExpression(uint32_t start, const std::set<uint32_t>& reads,
                                               const std::set<uint32_t>& writes);

    std::ostream& print(std::ostream& out) const;
    void printInstruction(std::ostream& out, uint32_t address) const;

    // Runs from start until halt and answers the integer-stack position of the top value
    // (0 when nothing was pushed). A negative start only fills the dispatch table.
    int32_t execute(PublicState* state, int64_t start);

    // Rewrites the end of the window (peephole optimisation).
    void optimise();

    // Results of the last run: integers at positions 1 up to the answered position, doubles
    // from 0 below doubleTop().
    int32_t stackValue(int32_t position) const { return intStack[lastIntBase + position]; }
    double doubleStackValue(int32_t position) const { return doubleStack[lastDoubleBase + position]; }
    int32_t doubleTop() const { return doubleStackTop; }

    uint64_t integerCapacity() const { return intCapacity; }
    uint64_t doubleCapacity() const { return doubleCapacityCount; }
    uint64_t integerDemand() const { return intDemand; }
    uint64_t doubleDemand() const { return doubleDemandCount; }

    uint32_t codeSize() const { return static_cast<uint32_t>(code.size()); }
    uint64_t word(uint32_t address) const { return code[address]; }
    uint64_t location(uint32_t address) const { return ranges[address]; }
    // The opcode number of the opcode word at the address.
    int32_t opcodeAt(uint32_t address) const;
    const std::vector<uint32_t>& window() const { return currentWindow; }

    System* getSystem() const { return system; }
    DynamicProcessSupport* getCompiler() const { return compiler; }
    void setCompiler(DynamicProcessSupport* c) { compiler = c; }
    base::RandomGenerator& random() { return *generator; }

private:
    struct InstructionView;
    InstructionView instructionAt(size_t windowIndex) const;
    uint64_t entry(Opcode op) const { return dispatchTable[static_cast<size_t>(op)]; }
    void account(Opcode op, int32_t firstOperand);
    void rewriteOpcode(uint32_t address, Opcode op);
    void setOperand(uint32_t address, int32_t value);
    [[noreturn]] void fail(const std::string& message, size_t address) const;
    void spawn(int32_t templateNumber, const int32_t* arguments, int32_t count, PublicState* state, uint64_t range);
    void growStacks();
    void emitDoublePush(uint64_t range, double value);
    bool optimiseFour();
    int optimiseThree();
    int optimisePower();
    int optimiseTwo();
    int optimiseOne();

    uint64_t dispatchTable[opcodeCount] = {};
    std::map<uint64_t, int32_t> entryMap;
    // Not counted: the System holds the code's expressions, which hold this Program.
    System* system;
    std::vector<uint64_t> code;
    std::vector<uint64_t> ranges;

    // The stacks. Besides the capacity that the demands ask for, each array keeps room
    // above for the most that straight-line code can push and below for the most it can
    // pop, so a run only checks its depth where control jumps (see the machine).
    std::vector<int32_t> intStorage;
    std::vector<double> doubleStorage;
    int32_t* intStack = nullptr;
    double* doubleStack = nullptr;
    int32_t doubleStackTop = 0;
    uint64_t intCapacity = 1024;
    uint64_t doubleCapacityCount = 512;
    uint64_t intDemand = 1;
    uint64_t doubleDemandCount = 1;
    uint64_t intReach = 0, intDrop = 0, doubleReach = 0, doubleDrop = 0;
    uint64_t intBelow = 0, doubleBelow = 0;  // room kept below position 0
    // Where the last run started, so that a run nested in another (a process expression or
    // a spawn) keeps the outer run's values.
    int32_t lastIntBase = 0;
    int32_t lastDoubleBase = 0;
    // The first free slots of a run that waits for a call-out; -1 when none waits.
    int32_t activeIntTop = -1;
    int32_t activeDoubleTop = 0;

    std::vector<uint32_t> currentWindow;
    std::vector<std::vector<uint32_t>> savedWindows;
    std::unique_ptr<base::RandomGenerator> generator;
    DynamicProcessSupport* compiler = nullptr;  // not counted
};
