// The peephole optimiser: after each emitted instruction it rewrites the last few
// instructions of the window. It never looks before the window, so it never joins code
// across a jump target or a start address. Every rule that starts over leaves the code
// shorter, so a run ends.

#include "compiler/Optimiser.h"

#include "compiler/Program.h"

#include <cmath>
#include <cstring>

#include "base/Exceptions.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

namespace {

// Results of the rule functions. NoRule lets optimise try the next, shorter pattern. Stop ends the
// pass after a rewrite. Again runs every rule once more on the new window end, so one rewrite can
// enable another: Push 5 then LoadN 1 becomes Push 5 then Load, and the next round turns that into
// Lid 5.
enum Outcome { NoRule = -1, Stop = 0, Again = 1 };

// Every double whose magnitude is at least 2^52 is already a whole number, so the ceil and floor
// folds return such values unchanged, infinities included.
constexpr double twoTo52 = 4503599627370496.0;

int32_t wrap(int64_t value)
{
    // Keeps the low 32 bits as a signed value, so 2^32 + 7 gives 7 and 2^31 gives -2^31. Going
    // through unsigned types makes the truncation well defined.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Aborts folding of the expression. The default range runs from 0 to the largest int32 and is used
// when the caller passes no source range.
[[noreturn]] void foldError(const char* message, int32_t start = 0, int32_t end = 2147483647)
{
    throw CannotEvaluateExpression(message, start, end);
}

// The integer binary operators that foldInteger evaluates when both operands are Push constants.
bool isIntegerFoldable(Opcode op)
{
    switch (op) {
    case Opcode::Plus: case Opcode::Minus: case Opcode::Mult: case Opcode::BitAnd: case Opcode::BitOr:
    case Opcode::BitXor: case Opcode::And: case Opcode::Xor: case Opcode::Less: case Opcode::LessEqual:
    case Opcode::Equal: case Opcode::Min: case Opcode::Max:
        return true;
    default:
        return false;
    }
}

// The double binary operators that foldDouble evaluates when both operands are DoublePush
// constants.
bool isDoubleFoldable(Opcode op)
{
    switch (op) {
    case Opcode::DoublePlus: case Opcode::DoubleMinus: case Opcode::DoubleMul: case Opcode::DoubleDiv:
    case Opcode::DoublePow: case Opcode::DoubleMin: case Opcode::DoubleMax:
        return true;
    default:
        return false;
    }
}

// The one-argument double functions that foldUnary evaluates on a DoublePush constant.
bool isUnaryFoldable(Opcode op)
{
    switch (op) {
    case Opcode::DoubleFAbs: case Opcode::DoubleExp: case Opcode::DoubleLn: case Opcode::DoubleLog:
    case Opcode::DoubleSqrt: case Opcode::DoubleSin: case Opcode::DoubleCos: case Opcode::DoubleCeil:
    case Opcode::DoubleFloor:
        return true;
    default:
        return false;
    }
}

// Instructions that leave 0 or 1, so a double negation after them changes nothing.
bool leavesTruthValue(Opcode op)
{
    switch (op) {
    case Opcode::Not: case Opcode::And: case Opcode::Xor: case Opcode::Less: case Opcode::LessEqual:
    case Opcode::Equal: case Opcode::DoubleEQ: case Opcode::DoubleLT: case Opcode::DoubleLE:
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t foldInteger(Opcode op, int32_t a, int32_t b)
{
    // Plus, Minus and Mult compute in uint32_t, so overflow wraps and is not undefined: 2147483647
    // + 1 folds to -2147483648. And and Xor treat any non-zero value as true, so And(2, 5) is 1
    // and Xor(2, 5) is 0.
    const auto ua = static_cast<uint32_t>(a);
    const auto ub = static_cast<uint32_t>(b);
    switch (op) {
    case Opcode::Plus: return static_cast<int32_t>(ua + ub);
    case Opcode::Minus: return static_cast<int32_t>(ua - ub);
    case Opcode::Mult: return static_cast<int32_t>(ua * ub);
    case Opcode::BitAnd: return a & b;
    case Opcode::BitOr: return a | b;
    case Opcode::BitXor: return a ^ b;
    case Opcode::And: return a != 0 && b != 0;
    case Opcode::Xor: return (a != 0) != (b != 0);
    case Opcode::Less: return a < b;
    case Opcode::LessEqual: return a <= b;
    case Opcode::Equal: return a == b;
    case Opcode::Min: return a < b ? a : b;
    case Opcode::Max: return a > b ? a : b;
    default: throw Bug("Unexpected operator");
    }
}

double foldDouble(Opcode op, double a, double b)
{
    switch (op) {
    case Opcode::DoublePlus: return a + b;
    case Opcode::DoubleMinus: return a - b;
    case Opcode::DoubleMul: return a * b;
    case Opcode::DoubleDiv:
        // Both 0.0 and -0.0 compare equal to zero, so either divisor raises the error and no
        // infinity or NaN is folded in.
        if (b == 0.0)
            foldError("Division by zero");
        return a / b;
    case Opcode::DoublePow:
        // A negative base needs a whole exponent. pow(-2, 3) folds to -8, while pow(-8, 0.5) or a
        // NaN exponent raises the error. A non-negative base accepts any exponent.
        if (a < 0 && (std::isnan(b) || b != std::trunc(b)))
            foldError("Bad value for pow");
        return std::pow(a, b);
    // If either operand is NaN the comparison is false, and both min and max return a.
    case Opcode::DoubleMin: return a > b ? b : a;
    case Opcode::DoubleMax: return b > a ? b : a;
    default: throw Bug("Unexpected operator");
    }
}

double foldUnary(Opcode op, double c)
{
    switch (op) {
    case Opcode::DoubleFAbs: return std::fabs(c);
    case Opcode::DoubleExp: return std::exp(c);
    case Opcode::DoubleLn:
        // Zero and negative arguments raise the error for ln and log, and negative ones for sqrt.
        // A NaN argument passes these checks because comparisons with NaN are false.
        if (c <= 0)
            foldError("ln of non-positive");
        return std::log(c);
    case Opcode::DoubleLog:
        if (c <= 0)
            foldError("log of non-positive");
        return std::log10(c);
    case Opcode::DoubleSqrt:
        if (c < 0)
            foldError("sqrt of negative");
        return std::sqrt(c);
    case Opcode::DoubleSin: return std::sin(c);
    case Opcode::DoubleCos: return std::cos(c);
    case Opcode::DoubleCeil: return std::fabs(c) >= twoTo52 ? c : std::ceil(c);
    case Opcode::DoubleFloor: return std::fabs(c) >= twoTo52 ? c : std::floor(c);
    default: throw Bug("Unexpected operator");
    }
}

// A read-only view of one window instruction: its address, its decoded opcode, and accessors for
// its operand words and its source range.
struct Program::InstructionView {
    const Program* program;
    uint32_t address;
    Opcode op;

    int32_t operand(int k) const
    {
        // Operand k sits k + 1 words after the opcode word. The casts recover the 32-bit value
        // that was stored sign-extended.
        return static_cast<int32_t>(static_cast<int64_t>(program->code[address + 1 + static_cast<uint32_t>(k)]));
    }
    double constant() const
    {
        // A double spans two operand words, low half first. The shift discards the sign extension
        // of the high word, and the mask discards that of the low word, so a low half stored as
        // 0xFFFFFFFF80000000 contributes only 0x80000000.
        const uint64_t bits = (program->code[address + 2] << 32) | (program->code[address + 1] & 0xffffffffULL);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    uint64_t range() const { return program->ranges[address]; }
    bool is(Opcode other) const { return op == other; }
};

// The instruction at window entry i, counted back from the end: 1 is the last one.
Program::InstructionView Program::instructionAt(size_t fromEnd) const
{
    // Precondition: the window holds at least fromEnd entries. optimise checks the window size
    // before each group of rules.
    const uint32_t address = currentWindow[currentWindow.size() - fromEnd];
    return {this, address, static_cast<Opcode>(opcodeAt(address))};
}

void Program::emitDoublePush(uint64_t range, double value)
{
    uint64_t bits;
    // Splits the bit pattern into two 32-bit operands, low half then high half, which constant()
    // joins back together.
    std::memcpy(&bits, &value, sizeof bits);
    emit(range, Opcode::DoublePush,
         {static_cast<int32_t>(static_cast<uint32_t>(bits)), static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))});
}

void Program::rewriteOpcode(uint32_t address, Opcode op)
{
    // Replaces the opcode in place and keeps its operand words. The new opcode's stack effect is
    // accounted with its first operand so the stacks have room for it; the old opcode's effect
    // stays counted.
    code[address] = entry(op);
    account(op, operandCount(opcodeNumber(op)) >= 1
                    ? static_cast<int32_t>(static_cast<int64_t>(code[address + 1]))
                    : 0);
}

void Program::setOperand(uint32_t address, int32_t value)
{
    // Writes a raw operand word, sign-extended as emit does, without accounting. Every caller here
    // changes a Push constant, whose stack effect does not depend on the value.
    code[address] = static_cast<uint64_t>(static_cast<int64_t>(value));
}

// Tries the longest patterns first. A four-instruction match ends the pass at once; otherwise the
// three-instruction rules run, then the power rules, then the two- and one-instruction rules. An
// Again outcome restarts the loop on the new window end.
void Program::optimise()
{
    for (;;) {
        const size_t n = currentWindow.size();
        if (n == 0)
            return;
        if (n >= 4 && optimiseFour())
            return;
        int outcome = NoRule;
        // optimisePower also reads three window entries, so it runs under the same size guard as
        // optimiseThree.
        if (n >= 3) {
            outcome = optimiseThree();
            if (outcome == NoRule)
                outcome = optimisePower();
        }
        if (outcome == NoRule && n >= 2)
            outcome = optimiseTwo();
        if (outcome == NoRule)
            outcome = optimiseOne();
        if (outcome != Again)
            return;
    }
}

bool Program::optimiseFour()
{
    // Three Push constants followed by ClockConstraint collapse into one instruction that carries
    // i, j and a combined word, using the first Push's source range.
    const InstructionView x4 = instructionAt(4), x3 = instructionAt(3), x2 = instructionAt(2), x1 = instructionAt(1);
    if (!(x4.is(Opcode::Push) && x3.is(Opcode::Push) && x2.is(Opcode::Push) && x1.is(Opcode::ClockConstraint)))
        return false;
    const int32_t i = x4.operand(0), j = x3.operand(0), b = x2.operand(0), s = x1.operand(0);
    // The combined word is b shifted left by one, with its low bit set when s is zero: b = 5 with
    // s = 0 gives 11, and with s = 3 gives 10.
    const auto raw = static_cast<int32_t>((static_cast<uint32_t>(b) << 1) | (s == 0 ? 1u : 0u));
    const uint64_t range = x4.range();
    truncate(x4.address);
    emit(range, Opcode::ClockConstraintImmediate, {i, j, raw});
    return true;
}

int Program::optimiseThree()
{
    const InstructionView x3 = instructionAt(3), x2 = instructionAt(2), x1 = instructionAt(1);
    if (x3.is(Opcode::Push) && x2.is(Opcode::Push)) {
        const int32_t a = x3.operand(0), b = x2.operand(0);
        // Push a; Push b; op folds into the first Push and drops everything after it, so Push 3;
        // Push 4; Less becomes Push 1. Again then lets the result combine with earlier code.
        if (isIntegerFoldable(x1.op)) {
            setOperand(x3.address + 1, foldInteger(x1.op, a, b));
            truncate(x2.address);
            return Again;
        }
        // Rational2Double of two constants becomes a DoublePush of a/b, so 1 and 4 give 0.25. A
        // zero denominator raises the error with the first Push's range.
        if (x1.is(Opcode::Rational2Double)) {
            if (b == 0)
                foldError("Division by zero", rangeStart(x3.range()), rangeEnd(x3.range()));
            const uint64_t range = x3.range();
            truncate(x3.address);
            emitDoublePush(range, static_cast<double>(a) / static_cast<double>(b));
            return Again;
        }
        // Push a; Push b; Store becomes the single instruction StoreI with operands a and b.
        if (x1.is(Opcode::Store)) {
            const uint64_t range = x3.range();
            truncate(x3.address);
            emit(range, Opcode::StoreI, {a, b});
            return Stop;
        }
    }
    // Push and Lid each take two words, so a Swap of two of them is done at compile time: their
    // words are exchanged and the Swap is dropped.
    if (x1.is(Opcode::Swap) && (x3.is(Opcode::Push) || x3.is(Opcode::Lid)) &&
        (x2.is(Opcode::Push) || x2.is(Opcode::Lid))) {
        const uint64_t opcodeWord = code[x3.address], operandWord = code[x3.address + 1];
        code[x3.address] = code[x2.address];
        code[x3.address + 1] = code[x2.address + 1];
        code[x2.address] = opcodeWord;
        code[x2.address + 1] = operandWord;
        truncate(x1.address);
        return Again;
    }
    // A second Not restores the 0 or 1 that x3 left, so both Nots are removed.
    if (x2.is(Opcode::Not) && x1.is(Opcode::Not) && leavesTruthValue(x3.op)) {
        truncate(x2.address);
        return Stop;
    }
    // Two double constants under a foldable operator become one DoublePush. A fold error
    // propagates out of emit.
    if (x3.is(Opcode::DoublePush) && x2.is(Opcode::DoublePush) && isDoubleFoldable(x1.op)) {
        const double folded = foldDouble(x1.op, x3.constant(), x2.constant());
        const uint64_t range = x3.range();
        truncate(x3.address);
        emitDoublePush(range, folded);
        return Stop;
    }
    return NoRule;
}

int Program::optimisePower()
{
    const InstructionView x3 = instructionAt(3), x2 = instructionAt(2), x1 = instructionAt(1);
    // x3 is read only for the source range that the replacement instructions receive.
    const uint64_t range = x3.range();
    if (x2.is(Opcode::DoublePush) && x1.is(Opcode::DoublePow)) {
        const double c = x2.constant();
        // Raising to the power 1 leaves the base, so the constant and the DoublePow are both
        // removed.
        if (c == 1.0) {
            truncate(x2.address);
            return Stop;
        }
        if (c == 0.5) {
            truncate(x2.address);
            emit(range, Opcode::DoubleSqrt);
            return Stop;
        }
        // An exponent equal to the double nearest one third becomes a cube root.
        if (c == 0.3333333333333333) {
            truncate(x2.address);
            emit(range, Opcode::DoubleCbrt);
            return Stop;
        }
        // A whole exponent within int32 range moves to the integer stack: DoublePush 3.0;
        // DoublePow becomes Push 3; DoublePowInt. Fractional, NaN and out-of-range exponents keep
        // DoublePow.
        if (c >= -2147483648.0 && c <= 2147483647.0 && c == std::trunc(c)) {
            truncate(x2.address);
            emit(range, Opcode::Push, {static_cast<int32_t>(c)});
            emit(range, Opcode::DoublePowInt);
            return Stop;
        }
        return NoRule;
    }
    if (x2.is(Opcode::Push) && x2.operand(0) == 1 && x1.is(Opcode::DoublePowInt)) {
        truncate(x2.address);
        return Stop;
    }
    // The identities x*1, x/1, x+0 and x-0 remove both the constant and the operator, leaving x.
    if (x2.is(Opcode::DoublePush) && x2.constant() == 1.0 && (x1.is(Opcode::DoubleMul) || x1.is(Opcode::DoubleDiv))) {
        truncate(x2.address);
        return Stop;
    }
    if (x2.is(Opcode::DoublePush) && x2.constant() == 0.0 &&
        (x1.is(Opcode::DoublePlus) || x1.is(Opcode::DoubleMinus))) {
        truncate(x2.address);
        return Stop;
    }
    return NoRule;
}

int Program::optimiseTwo()
{
    const InstructionView x2 = instructionAt(2), x1 = instructionAt(1);
    // Rules for a Push constant followed by one instruction. A break falls through to the fusion
    // rules below.
    if (x2.is(Opcode::Push)) {
        const int32_t c = x2.operand(0);
        switch (x1.op) {
        case Opcode::Load:
            // Push index; Load becomes Lid index, which has the same two-word shape. Again lets
            // optimiseOne replace a static variable with its value.
            rewriteOpcode(x2.address, Opcode::Lid);
            truncate(x1.address);
            return Again;
        case Opcode::UnaryMinus:
            // Negating in unsigned arithmetic wraps, so -2147483648 stays -2147483648.
            setOperand(x2.address + 1, static_cast<int32_t>(0u - static_cast<uint32_t>(c)));
            truncate(x1.address);
            return Again;
        case Opcode::Not:
            setOperand(x2.address + 1, c == 0 ? 1 : 0);
            truncate(x1.address);
            return Again;
        case Opcode::Plus:
        case Opcode::Minus:
            // Adding or subtracting the constant 0 removes both instructions and leaves the left
            // operand.
            if (c != 0)
                break;
            truncate(x2.address);
            return Stop;
        case Opcode::Mult:
            if (c != 1)
                break;
            truncate(x2.address);
            return Stop;
        case Opcode::Array: {
            // An index inside [0, operand 0) becomes a constant offset added to the base: index 2
            // with operand 1 equal to 3 becomes Push 6; Plus. Indexes outside that range keep the
            // Array instruction.
            if (c < 0 || c >= x1.operand(0))
                break;
            const int32_t offset = wrap(static_cast<int64_t>(c) * x1.operand(1));
            const uint64_t range = x2.range();
            truncate(x2.address);
            emit(range, Opcode::Push, {offset});
            emit(range, Opcode::Plus);
            return Stop;
        }
        case Opcode::Copy: {
            const uint64_t range = x2.range();
            // Push c; Copy becomes Push c twice. The Copy is dropped and a second Push is emitted.
            truncate(x1.address);
            emit(range, Opcode::Push, {c});
            return Stop;
        }
        // Int2Double of a constant becomes a DoublePush of the same value; every int32 is exact as
        // a double.
        case Opcode::Int2Double: {
            const uint64_t range = x2.range();
            truncate(x2.address);
            emitDoublePush(range, static_cast<double>(c));
            return Stop;
        }
        default:
            break;
        }
    }
    struct Fusion {
        Opcode load, store, replacement;
    };
    static constexpr Fusion singleFusions[] = {
        {Opcode::Load, Opcode::Store, Opcode::AssignN},
        {Opcode::DoubleLoad, Opcode::DoubleStore, Opcode::DoubleAssignN},
    };
    // A single Load then Store, or DoubleLoad then DoubleStore, becomes the counted assignment
    // with count 1.
    for (const Fusion& fusion : singleFusions) {
        if (x2.is(fusion.load) && x1.is(fusion.store)) {
            const uint64_t range = x2.range();
            truncate(x2.address);
            emit(range, fusion.replacement, {1});
            return Stop;
        }
    }
    if (x2.is(Opcode::ClockLoad) && x1.is(Opcode::ClockStore)) {
        const uint64_t range = x2.range();
        truncate(x2.address);
        emit(range, Opcode::ClockCopy);
        return Stop;
    }
    static constexpr Fusion countedFusions[] = {
        {Opcode::LoadN, Opcode::StoreN, Opcode::AssignN},
        {Opcode::DoubleLoadN, Opcode::DoubleStoreN, Opcode::DoubleAssignN},
        {Opcode::ClockLoadN, Opcode::ClockStoreN, Opcode::ClockCopyN},
    };
    // Counted load/store pairs fuse only when their counts match. rewriteOpcode keeps the shared
    // count word as the operand of the fused instruction.
    for (const Fusion& fusion : countedFusions) {
        if (x2.is(fusion.load) && x1.is(fusion.store) && x2.operand(0) == x1.operand(0)) {
            rewriteOpcode(x2.address, fusion.replacement);
            truncate(x1.address);
            return Stop;
        }
    }
    // StoreI followed by Pop becomes the one instruction StoreIPop.
    if (x2.is(Opcode::StoreI) && x1.is(Opcode::Pop)) {
        rewriteOpcode(x2.address, Opcode::StoreIPop);
        truncate(x1.address);
        return Stop;
    }
    // A double constant under a foldable one-argument function is folded. A fold error propagates
    // out of emit.
    if (x2.is(Opcode::DoublePush) && isUnaryFoldable(x1.op)) {
        const double folded = foldUnary(x1.op, x2.constant());
        const uint64_t range = x2.range();
        truncate(x2.address);
        emitDoublePush(range, folded);
        return Stop;
    }
    return NoRule;
}

int Program::optimiseOne()
{
    const InstructionView x1 = instructionAt(1);
    // A Lid of a variable that is static and not dynamic is replaced by its value, evaluated with
    // no state. A negative or unknown index keeps the Lid.
    if (x1.is(Opcode::Lid)) {
        const int32_t index = x1.operand(0);
        Variable* variable = index >= 0 ? system->variableAt(static_cast<uint64_t>(index)) : nullptr;
        if (variable == nullptr || !variable->isStatic() || variable->dynamic)
            return NoRule;
        const int32_t value = variable->evaluate(nullptr);
        const uint64_t range = x1.range();
        truncate(x1.address);
        emit(range, Opcode::Push, {value});
        return Stop;
    }
    struct Single {
        Opcode counted, single;
    };
    static constexpr Single singles[] = {
        {Opcode::LoadN, Opcode::Load},         {Opcode::DoubleLoadN, Opcode::DoubleLoad},
        {Opcode::ClockLoadN, Opcode::ClockLoad}, {Opcode::StoreN, Opcode::Store},
        {Opcode::DoubleStoreN, Opcode::DoubleStore}, {Opcode::ClockStoreN, Opcode::ClockStore},
    };
    // A counted instruction with count 1 becomes its single form. Truncating just past the opcode
    // word drops the count word, and Again lets the pair rules see the new opcode.
    for (const Single& single : singles) {
        if (x1.is(single.counted) && x1.operand(0) == 1) {
            code[x1.address] = entry(single.single);
            truncate(x1.address + 1);
            return Again;
        }
    }
    return NoRule;
}
