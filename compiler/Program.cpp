/*
 * Holds a compiled program's code and sizes its integer and double stacks. emit appends an
 * instruction and its source ranges, records its address in the window the peephole optimiser
 * rewrites, and accounts its stack effect. growStacks then keeps room for the demand, plus the
 * reach above and the drop below. currentAddress, reserve, Halt and Return clear the window, so
 * later code is never joined to earlier code; mark and rewind bracket scratch code. makeExpression
 * turns a finished fragment into a shared constant, the variable itself, or a ProgramExpression.
 * The constructor fills the dispatch table before any emit, because opcode words come from it.
 */
#include "compiler/Program.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Exceptions.h"
#include "compiler/ProgramExpression.h"
#include "runtime/Expression.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

namespace {

// Noted once at start-up: present with any value, also an empty one, switches it off.
const bool optimiserDisabled = std::getenv("KORVAN_DISABLE_OPTIMISER") != nullptr;

// Orders doubles by value with +0.0 and -0.0 equal, and puts every NaN after all numbers
// as one key, so that a NaN constant cannot break the map's ordering.
struct DoubleKeyLess {
    bool operator()(double a, double b) const {
        if (std::isnan(a))
            return false;
        if (std::isnan(b))
            return true;
        return a < b;
    }
};

// Shared by every program: a constant of one value is one object.
std::map<int32_t, base::ObjectRef<Constant>>& integerConstants() {
    // A function-local static, created on first use and kept for the rest of the run.
    static std::map<int32_t, base::ObjectRef<Constant>> cache;
    return cache;
}
std::map<double, base::ObjectRef<DoubleConstant>, DoubleKeyLess>& doubleConstants() {
    static std::map<double, base::ObjectRef<DoubleConstant>, DoubleKeyLess> cache;
    return cache;
}

struct StackEffect {
    // Upper bounds on the values an instruction pushes and pops on each stack. They are summed
    // over every accounted instruction.
    uint64_t intPush = 0, intPop = 0, doublePush = 0, doublePop = 0;
};

// The most an instruction can push onto and pop from each stack; n is its count operand.
StackEffect grossEffect(Opcode op, int32_t operand) {
    // A zero or negative count operand counts as no elements.
    const uint64_t n = operand > 0 ? static_cast<uint64_t>(operand) : 0;
    const int number = opcodeNumber(op);
    if ((number >= 60 && number <= 99 && number != 75) || (number >= 103 && number <= 105) ||
        (number >= 113 && number <= 120))
        return {0, 0, 1, 3};  // double functions and draws: at most three in, one out
    // Opcodes numbered 106 to 112 push one integer and pop up to two doubles.
    if (number >= 106 && number <= 112)
        return {1, 0, 0, 2};
    switch (op) {
    case Opcode::Push:
    case Opcode::Lid:
    case Opcode::StoreI:
    case Opcode::ClockConstraintImmediate:
        return {1, 0, 0, 0};
    case Opcode::LoadN:
        // LoadN pops one value and pushes n, while StoreN pops n values plus one more and pushes
        // one.
        return {n, 1, 0, 0};
    case Opcode::StoreN:
        return {1, n + 1, 0, 0};
    case Opcode::Copy:
    case Opcode::Call:
        return {2, 1, 0, 0};
    case Opcode::Swap:
        return {2, 2, 0, 0};
    case Opcode::ClockConstraint:
        return {1, 3, 0, 0};
    case Opcode::Pop:
    case Opcode::JumpIfZero:
    case Opcode::Assert:
        return {0, 1, 0, 0};
    case Opcode::ClockLoad:
    case Opcode::DoubleLoad:
    case Opcode::Int2Double:
        return {0, 1, 1, 0};
    case Opcode::ClockLoadN:
    case Opcode::DoubleLoadN:
        return {0, 1, n, 0};
    case Opcode::ClockStore:
    case Opcode::DoubleStore:
        return {1, 1, 0, 1};
    case Opcode::ClockStoreN:
    case Opcode::DoubleStoreN:
        return {1, 1, 0, n};
    case Opcode::DoublePush:
        return {0, 0, 1, 0};
    case Opcode::DoublePlus:
    case Opcode::DoubleMinus:
    case Opcode::DoubleMul:
    case Opcode::DoubleDiv:
    case Opcode::DoubleNeg:
    case Opcode::DoubleMin:
    case Opcode::DoubleMax:
        return {0, 0, 1, 2};
    case Opcode::DoubleRet:
        return {0, 0, 0, 1};
    case Opcode::Rational2Double:
        return {0, 2, 1, 0};
    case Opcode::DoublePowInt:
    case Opcode::DoubleLDExp:
        return {0, 1, 1, 1};
    case Opcode::Double2Int:
    case Opcode::DoubleILogB:
        return {1, 0, 0, 1};
    case Opcode::DoubleEQ:
    case Opcode::DoubleLT:
    case Opcode::DoubleLE:
        return {1, 0, 0, 2};
    case Opcode::Jump:
    case Opcode::Halt:
    case Opcode::Return:
    case Opcode::StoreIPop:
    case Opcode::Nop:
    case Opcode::Spawn:  // checks its own arguments
        return {};
    default:
        // Integer operations: at most three in (cexpr has its own row), one out.
        return {1, 3, 0, 0};
    }
}

template <typename T>
void regrow(std::vector<T>& storage, T*& origin, uint64_t& below, uint64_t wantBelow, uint64_t wantAbove) {
    const uint64_t above = storage.size() - below;
    if (wantBelow <= below && wantAbove <= above)
        return;
    // Geometric growth keeps the copies rare while code is being emitted.
    const uint64_t newBelow = wantBelow <= below ? below : std::max(wantBelow, below * 2);
    const uint64_t newAbove = wantAbove <= above ? above : std::max(wantAbove, above * 2);
    // The first test catches unsigned wrap-around of the sum, the second a size the vector cannot
    // hold.
    if (newBelow + newAbove < newBelow || newBelow + newAbove > storage.max_size())
        throw std::bad_array_new_length();
    std::vector<T> grown(newBelow + newAbove);
    std::copy(storage.begin(), storage.end(), grown.begin() + static_cast<ptrdiff_t>(newBelow - below));
    storage.swap(grown);
    below = newBelow;
    origin = storage.data() + below;
}

} // namespace

Program::Program(System* system) : system(system), generator(std::make_unique<base::RandomGenerator>())
{
    // Two spare slots above the initial capacities, matching the room growStacks keeps.
    intStorage.assign(intCapacity + 2, 0);
    doubleStorage.assign(doubleCapacityCount + 2, 0.0);
    intStack = intStorage.data();
    doubleStack = doubleStorage.data();
    // Fills the dispatch table. entry() and opcodeAt depend on it, so this must come before any
    // emit.
    execute(nullptr, -1);
    if (code.capacity() < 4000)
        code.reserve(4000);
}

Program::~Program()
{
    entryMap.clear();
}

int32_t Program::operandCount(int32_t opcode)
{
    // Numbers outside [0, opcodeCount) raise a Bug instead of indexing past the table.
    if (opcode < 0 || opcode >= opcodeCount)
        throw Bug("Unsupported operation");
    return operandCounts[static_cast<size_t>(opcode)];
}

int32_t Program::opcodeAt(uint32_t address) const
{
    // Reverse lookup from an opcode word to its number. Operand words not found in the map give
    // -1, and code.at throws std::out_of_range past the end.
    auto found = entryMap.find(code.at(address));
    return found == entryMap.end() ? -1 : found->second;
}

void Program::account(Opcode op, int32_t firstOperand)
{
    // Reach and drop only grow: truncated or rewritten code never lowers them, so the stacks stay
    // large enough for every instruction ever accounted.
    const StackEffect effect = grossEffect(op, firstOperand);
    intReach += effect.intPush;
    intDrop += effect.intPop;
    doubleReach += effect.doublePush;
    doubleDrop += effect.doublePop;
    growStacks();
}

void Program::growStacks()
{
    // Capacity doubles from the demand once demand exceeds it: a demand of 1500 against 1024 gives
    // 3000.
    if (intCapacity < intDemand) {
        if (intDemand > UINT64_MAX / 2)
            throw std::bad_array_new_length();
        intCapacity = intDemand * 2;
    }
    if (doubleCapacityCount < doubleDemandCount) {
        if (doubleDemandCount > UINT64_MAX / 2)
            throw std::bad_array_new_length();
        doubleCapacityCount = doubleDemandCount * 2;
    }
    // Run positions are 32-bit.
    constexpr uint64_t positionLimit = uint64_t(1) << 30;
    if (intCapacity + intReach + intDrop >= positionLimit ||
        doubleCapacityCount + doubleReach + doubleDrop >= positionLimit)
        throw std::bad_array_new_length();
    // Two spare slots above: halt stores the top at the first free position.
    regrow(intStorage, intStack, intBelow, intDrop, intCapacity + intReach + 2);
    regrow(doubleStorage, doubleStack, doubleBelow, doubleDrop, doubleCapacityCount + doubleReach + 2);
}

void Program::emit(uint64_t range, Opcode op, std::initializer_list<int32_t> operands)
{
    // Operand counts are checked here, so every instruction in code has exactly its table's number
    // of operand words, and the optimiser's word offsets rely on that.
    if (static_cast<int32_t>(operands.size()) != operandCount(opcodeNumber(op)))
        throw Bug("Wrong operand count");
    // The window is sorted by address, because each new address is code.size() at the time it is
    // pushed.
    currentWindow.push_back(static_cast<uint32_t>(code.size()));
    ranges.push_back(range);
    code.push_back(entry(op));
    for (int32_t operand : operands) {
        ranges.push_back(range);
        code.push_back(static_cast<uint64_t>(static_cast<int64_t>(operand)));
    }

    // The first operand is the count for counted instructions; it is 0 when there are no operands.
    const int32_t n = operands.size() > 0 ? *operands.begin() : 0;
    switch (op) {
    case Opcode::Push:
    case Opcode::Lid:
    case Opcode::StoreI:
    case Opcode::Copy:
    case Opcode::ClockConstraintImmediate:
    case Opcode::Call:
        intDemand += 1;
        break;
    case Opcode::LoadN:
        intDemand += n > 0 ? static_cast<uint64_t>(n) : 0;
        break;
    case Opcode::ClockLoad:
    case Opcode::DoublePush:
    case Opcode::DoubleLoad:
    case Opcode::Int2Double:
        doubleDemandCount += 1;
        break;
    case Opcode::ClockLoadN:
    case Opcode::DoubleLoadN:
        doubleDemandCount += n > 0 ? static_cast<uint64_t>(n) : 0;
        break;
    default:
        break;
    }
    account(op, n);

    // Halt and Return clear the window, so the optimiser never joins code across them.
    if (op == Opcode::Halt || op == Opcode::Return)
        currentWindow.clear();
    else if (!optimiserDisabled)
        optimise();
}

uint32_t Program::currentAddress()
{
    currentWindow.clear();
    return static_cast<uint32_t>(code.size());
}

void Program::patch(uint32_t address, int32_t value)
{
    // code.at throws for an address past the end.
    code.at(address) = static_cast<uint64_t>(static_cast<int64_t>(value));
    // A count written behind a patched opcode widens the stack room it needs.
    if (address > 0) {
        // If the word before is an opcode with operands, the patched word is its first operand, so
        // that opcode is accounted again with the new count. This only adds room and never
        // releases the earlier accounting.
        const int32_t op = opcodeAt(address - 1);
        if (op >= 0 && operandCounts[static_cast<size_t>(op)] >= 1)
            account(static_cast<Opcode>(op), value);
    }
}

void Program::patchOpcode(uint32_t address, Opcode op)
{
    code.at(address) = entry(op);
    int32_t n = 0;
    // The next word is read as a count only if it exists and is not itself an opcode word.
    // Otherwise the new opcode is accounted with 0.
    if (operandCount(opcodeNumber(op)) >= 1 && address + 1 < code.size() && opcodeAt(address + 1) < 0)
        n = static_cast<int32_t>(static_cast<int64_t>(code[address + 1]));
    account(op, n);
}

uint32_t Program::reserve(uint64_t range, uint32_t count)
{
    // Clearing the window keeps the nops from joining earlier code. No optimiser rule matches Nop,
    // so all count nops stay, and the last count words start at the first one.
    currentWindow.clear();
    for (uint32_t i = 0; i < count; ++i)
        emit(range, Opcode::Nop);
    return static_cast<uint32_t>(code.size() - count);
}

void Program::truncate(uint32_t address)
{
    // Code and ranges shrink together, one range per word. Window entries at or past the address
    // go, found by binary search in the sorted window.
    if (address < code.size()) {
        code.resize(address);
        ranges.resize(address);
    }
    currentWindow.erase(std::lower_bound(currentWindow.begin(), currentWindow.end(), address), currentWindow.end());
}

uint32_t Program::mark()
{
    // Saved windows form a stack, so mark/rewind pairs may nest.
    savedWindows.push_back(currentWindow);
    currentWindow.clear();
    return static_cast<uint32_t>(code.size());
}

void Program::rewind(uint32_t address)
{
    truncate(address);
    // A rewind with no matching mark just clears the window.
    if (savedWindows.empty()) {
        currentWindow.clear();
        return;
    }
    currentWindow = std::move(savedWindows.back());
    savedWindows.pop_back();
}

base::ObjectRef<Expression> Program::makeExpression(uint32_t start, const std::set<uint32_t>& reads,
                                                     const std::set<uint32_t>& writes)
{
    // Addresses past the end read as -1, so short code matches no pattern.
    auto opcodeOf = [this](uint64_t address) { return address < code.size() ? opcodeAt(static_cast<uint32_t>(address)) : -1; };
    const int32_t first = opcodeOf(start);
    const int32_t third = opcodeOf(uint64_t(start) + 2);
    // Push v followed by Halt is the constant v. Every program shares one Constant object per
    // value.
    if (first == opcodeNumber(Opcode::Push) && third == opcodeNumber(Opcode::Halt)) {
        const auto value = static_cast<int32_t>(static_cast<int64_t>(code[start + 1]));
        auto& slot = integerConstants()[value];
        if (!slot)
            slot = new Constant(value);
        return base::ObjectRef<Expression>(slot.get());
    }
    // A DoublePush has two operand words, so DoubleRet sits three words after start. The bits are
    // rebuilt as in constant().
    if (first == opcodeNumber(Opcode::DoublePush) && opcodeOf(uint64_t(start) + 3) == opcodeNumber(Opcode::DoubleRet)) {
        const uint64_t bits = (code[start + 2] << 32) | (code[start + 1] & 0xffffffffULL);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        auto& slot = doubleConstants()[value];
        if (!slot)
            slot = new DoubleConstant(value);
        return base::ObjectRef<Expression>(slot.get());
    }
    // A Lid followed by Halt is the variable itself when the index names one. Otherwise it falls
    // through to a ProgramExpression.
    if (first == opcodeNumber(Opcode::Lid) && third == opcodeNumber(Opcode::Halt)) {
        const auto index = static_cast<int64_t>(code[start + 1]);
        if (Variable* variable = index >= 0 ? system->variableAt(static_cast<uint64_t>(index)) : nullptr)
            return base::ObjectRef<Expression>(variable);
    }
    return base::ObjectRef<Expression>(new ProgramExpression(this, start, reads, writes));
}
