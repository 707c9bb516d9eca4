// The byte-code machine.
//
// Direct threading: an opcode word holds the address of its handler below, so each
// handler ends by jumping to the address in the next opcode word. The integer top is
// kept in a register apart from the stack array.
//
// Depth. The stacks have room above their capacity for everything that straight-line
// code can push, and below position 0 for everything it can pop (Program::account).
// Between two transfers of control no instruction runs twice, so it is enough to check
// the positions where control jumps, calls, returns or halts: a run that goes beyond the
// capacity (deep recursion) or below its bottom fails there, and memory outside the
// arrays is never touched. Doubles missing because floating-point work was skipped on a
// symbolic state are not an error: the double position is put back to the bottom.

#include "compiler/Interpreter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/Exceptions.h"
#include "compiler/Program.h"
#include "model/Symbols.h"
#include "model/Template.h"
#include "runtime/CannotEvaluateExpression.h"
#include "runtime/PublicState.h"
#include "runtime/System.h"
#include "runtime/Variable.h"

namespace {

// Doubles of magnitude at least 2^52 have no fractional bits in IEEE 754 double precision, so
// isWhole and keepLarge treat them as whole without calling a rounding function.
constexpr double twoTo52 = 4503599627370496.0;
// op_doubleDiv treats a divisor within this distance of zero, of either sign, as division by zero:
// 1e-17 fails, 1e-15 does not.
constexpr double divisionEpsilon = 2.220446049250313e-16;  // 2^-52
// The smallest positive normal double; op_doubleErf rejects nonzero finite values smaller than it
// in magnitude.
constexpr double smallestNormal = 2.2250738585072014e-308;
// Value of frame while no call is active. op_return fails when frame holds it, and a saved link
// equal to it ends the chain of frames.
constexpr int32_t noFrame = -1;

// Maps a variable index to its Variable. A negative index never reaches variableAt, and both a
// negative index and a null lookup throw Bug, so every caller may dereference the result without a
// check.
Variable* variableOf(System* system, int32_t index)
{
    Variable* variable = index >= 0 ? system->variableAt(static_cast<uint64_t>(index)) : nullptr;
    if (variable == nullptr)
        throw Bug("No variable with index " + std::to_string(index));
    return variable;
}

// Adds in unsigned arithmetic so an overflowing index wraps instead of being undefined: INT32_MAX
// + 1 gives INT32_MIN, which variableOf then rejects as negative.
int32_t addIndex(int32_t base, int32_t k)
{
    return static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(k));
}

// Message for a setValue or setDoubleValue that refused a value; double stores pass the value
// truncated to int32 for display.
std::string assignmentMessage(int32_t value, const Variable* variable)
{
    return "Assignment of value '" + std::to_string(value) + "' to variable '" + variable->getName() +
           "' is out of range";
}

// NaN fails the range test as well, so NaN and every value outside [-2^31, 2^31) map to INT32_MIN:
// 3e9 gives INT32_MIN, -2.7 gives -2.
int32_t toInt32(double x)
{
    if (!(x >= -2147483648.0 && x < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);  // truncates toward zero
}

// op_doublePow lets a negative base through only with a whole exponent. NaN is never whole;
// infinities pass the first test because their magnitude exceeds 2^52; 3.0 passes the trunc test
// and 2.5 fails it.
bool isWhole(double b)
{
    if (std::isnan(b))
        return false;
    return std::fabs(b) >= twoTo52 || b == std::trunc(b);
}

// Square-and-multiply over the bits of |n|, taken as unsigned so the magnitude of INT32_MIN (2^31)
// fits. For x = 3, n = 5 (binary 101): result 3, square 9, then 81, result 3 * 81 = 243. A
// negative n returns the reciprocal; n = 0 returns 1.0 for any x.
double powInt(double x, int32_t n)
{
    uint32_t bits = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    double result = 1.0;
    double square = x;
    while (bits != 0) {
        if (bits & 1u)
            result *= square;
        square *= square;
        bits >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}

// Turns the fpclassify category into the fixed integer code that op_doubleClassify pushes; normal
// values take the default branch.
int32_t classify(double x)
{
    switch (std::fpclassify(x)) {
    case FP_NAN: return 0x100;
    case FP_INFINITE: return 0x500;
    case FP_ZERO: return 0x4000;
    case FP_SUBNORMAL: return 0x4400;
    default: return 0x400;
    }
}

// Applies f only below 2^52 in magnitude and returns larger values, infinities included,
// unchanged; NaN fails the comparison and so goes through f.
double keepLarge(double x, double (*f)(double))
{
    return std::fabs(x) >= twoTo52 ? x : f(x);
}

// Unpacks a packed range word into the start and end pair that state calls take.
Mavo::source_range_t sourceRange(uint64_t range)
{
    return {rangeStart(range), rangeEnd(range)};
}

} // namespace

// Apart from the machine's loop: its locals need destructors, which a threaded jump
// out of their scope would skip.
void Program::spawn(int32_t templateNumber, const int32_t* arguments, int32_t count, PublicState* state,
                    uint64_t range)
{
    // The vector owns its own copy of the count arguments, in the order they lie on the stack, so
    // spawnProcess may grow or move the stack array that arguments points into.
    const std::vector<int32_t> values(arguments, arguments + count);
    compiler->spawnProcess(templateNumber, values, state, range);
}

// Looks up the source range recorded for the instruction at address, falling back to noSourceRange
// past the end of ranges, and always throws.
void Program::fail(const std::string& message, size_t address) const
{
    const uint64_t range = address < ranges.size() ? ranges[address] : noSourceRange;
    throw CannotEvaluateExpression(message, rangeStart(range), rangeEnd(range));
}

// One copy only: the dispatch entries are addresses inside this function, so a clone
// specialised for the filling call would hand out addresses of code that runs nowhere.
[[gnu::noinline, gnu::noclone]] int32_t Program::execute(PublicState* state, int64_t start)
{
    // In opcode order.
    static void* const handlers[opcodeCount] = {
        &&op_push, &&op_load, &&op_loadN, &&op_lid, &&op_plus, &&op_minus, &&op_mult, &&op_div, &&op_mod,
        &&op_band, &&op_bor, &&op_bxor, &&op_blsh, &&op_brsh, &&op_and, &&op_xor, &&op_lt, &&op_le, &&op_eq,
        &&op_min, &&op_max, &&op_store, &&op_storeN, &&op_storeI, &&op_storeIPop, &&op_assignN, &&op_increment,
        &&op_compareN, &&op_uminus, &&op_not, &&op_copy, &&op_pop, &&op_swap, &&op_clockLoad, &&op_clockStore,
        &&op_clockLoadN, &&op_clockStoreN, &&op_clockCopy, &&op_clockCopyN, &&op_cexpr, &&op_cexpri, &&op_array,
        &&op_jmp, &&op_jmpz, &&op_halt, &&op_call, &&op_return, &&op_assert, &&op_doublePush, &&op_doubleStore,
        &&op_doublePlus, &&op_doubleMinus, &&op_doubleMul, &&op_doubleDiv, &&op_doubleNeg, &&op_doubleLoad,
        &&op_int2Double, &&op_doubleRet, &&op_rational2Double, &&op_abs, &&op_doubleFAbs, &&op_doubleFMod,
        &&op_doubleFMA, &&op_doubleFMax, &&op_doubleFMin, &&op_doubleFDim, &&op_doubleExp, &&op_doubleExp2,
        &&op_doubleExpM1, &&op_doubleLn, &&op_doubleLog, &&op_doubleLog10, &&op_doubleLog2, &&op_doubleLog1P,
        &&op_doublePow, &&op_doublePowInt, &&op_doubleSqrt, &&op_doubleCbrt, &&op_doubleHypot, &&op_doubleSin,
        &&op_doubleCos, &&op_doubleTan, &&op_doubleASin, &&op_doubleACos, &&op_doubleATan, &&op_doubleATan2,
        &&op_doubleSinH, &&op_doubleCosH, &&op_doubleTanH, &&op_doubleASinH, &&op_doubleACosH, &&op_doubleATanH,
        &&op_doubleErf, &&op_doubleErfc, &&op_doubleTGamma, &&op_doubleLGamma, &&op_doubleCeil, &&op_doubleFloor,
        &&op_doubleTrunc, &&op_doubleRound, &&op_double2Int, &&op_doubleLDExp, &&op_doubleILogB, &&op_doubleLogB,
        &&op_doubleNextAfter, &&op_doubleCopySign, &&op_doubleClassify, &&op_doubleIsFinite, &&op_doubleIsInf,
        &&op_doubleIsNaN, &&op_doubleIsNormal, &&op_doubleSignBit, &&op_doubleIsUnordered, &&op_doubleRandom,
        &&op_doubleRandomArcsine, &&op_doubleRandomBeta, &&op_doubleRandomGamma, &&op_doubleRandomNormal,
        &&op_doubleRandomPoisson, &&op_doubleRandomWeibull, &&op_doubleRandomTri, &&op_opSpawn, &&op_opExit,
        &&op_opNumOf, &&op_opDynamicEval, &&op_opDynProcessIndex, &&op_doubleEQ, &&op_doubleLT, &&op_doubleLE,
        &&op_doubleMin, &&op_doubleMax, &&op_doubleLoadN, &&op_doubleStoreN, &&op_doubleAssignN, &&op_nop,
    };

    // A negative start is the filling call: it stores each handler label's address in
    // dispatchTable and the reverse mapping in entryMap. It must come before any real run, because
    // opcode words hold these addresses and NEXT jumps to them directly.
    if (start < 0) {
        entryMap.clear();
        for (int32_t op = 0; op < opcodeCount; ++op) {
            dispatchTable[op] = reinterpret_cast<uint64_t>(handlers[op]);
            entryMap[dispatchTable[op]] = op;
        }
        // entryMap is keyed by address, so two labels with one address collapse into one key and
        // the size falls short of opcodeCount.
        if (entryMap.size() != static_cast<size_t>(opcodeCount))
            throw Bug("Two opcodes share one dispatch entry");
        return 0;
    }

    // start indexes code words, so it must name a word inside code.
    if (static_cast<uint64_t>(start) >= code.size())
        throw Bug("Run from an address outside the program");

    // A run started while another run of this program waits for a call-out begins
    // above the waiting run's values; the scope puts the mark back however this run ends.
    struct RunScope {
        // The program whose marks are put back, and the marks as they stood when this run began.
        Program& program;
        int32_t savedInt, savedDouble;
        ~RunScope()
        {
            // Put back on normal return and on every exception thrown by fail or a Bug, so a
            // failed nested run leaves the waiting run's mark as it was.
            program.activeIntTop = savedInt;
            program.activeDoubleTop = savedDouble;
        }
    } scope{*this, activeIntTop, activeDoubleTop};

    // A negative activeIntTop means no run is waiting, so this run starts at position 0 of both
    // stacks; otherwise it starts at the marks CALL_OUT set.
    const int32_t base = activeIntTop < 0 ? 0 : activeIntTop;
    // The sign of activeIntTop decides both bases because CALL_OUT always sets the two marks
    // together.
    const int32_t doubleBase = activeIntTop < 0 ? 0 : activeDoubleTop;

    // The code base, stack pointers and limits are cached in locals and read again after every
    // call-out, which may replace the arrays.
    System* const sys = system;
    const uint64_t* codeBase = code.data();
    const uint64_t* pc = codeBase + start;
    int32_t* is = intStack;
    double* ds = doubleStack;
    int32_t intLimit = static_cast<int32_t>(intCapacity);
    int32_t doubleLimit = static_cast<int32_t>(doubleCapacityCount);
    // p is the next free array slot and top is held outside the array. The first push saves the
    // dummy 0 at is[base], so results start at is[base + 1].
    int32_t p = base;
    int32_t top = 0;
    int32_t dp = doubleBase;
    // frame is the slot holding the current call's link to the caller's frame, or noFrame outside
    // any call.
    int32_t frame = noFrame;
    // Double work runs without a state or on a concrete state; on a symbolic state it is skipped
    // until op_int2Double or op_doubleRet sets fp.
    bool fp = state == nullptr || state->getConcreteState() != nullptr;

    // A nested run whose starting marks are already past capacity fails before it executes
    // anything.
    if (base > intLimit || doubleBase > doubleLimit)
        fail("Stack overflow", static_cast<size_t>(start));

// In each handler pc points one word past the opcode, at its first operand; a handler with
// operands moves pc past them before NEXT.
#define NEXT goto* reinterpret_cast<void*>(*pc++)
// Address of the current opcode; correct only while pc still points at the first operand, which is
// why some handlers save it first.
#define HERE static_cast<size_t>(pc - 1 - codeBase)
// Operand word k as a signed 32-bit value; only the low 32 bits of the word are kept.
#define OPERAND(k) static_cast<int32_t>(static_cast<int64_t>(pc[k]))
// Saves the old top into the array and makes the new value the top.
#define PUSH(value)             \
    do {                        \
        const int32_t v_ = (value); \
        is[p++] = top;          \
        top = v_;               \
    } while (0)
// Drops the top and reloads it from the array slot below.
#define POP() (top = is[--p])
// Value of the variable with index i on the state; throws Bug for an unknown index.
#define VAL(i) variableOf(sys, (i))->evaluate(state)
// Range of the current instruction, for calls on the state that report positions.
#define RANGE_HERE sourceRange(ranges[HERE])
// Clock, constraint and dynamic-process instructions need a state and throw Bug without one.
#define REQUIRE_STATE()                                     \
    do {                                                    \
        if (state == nullptr)                               \
            throw Bug("Instruction needs a state to run on"); \
    } while (0)
    // Checks the depths where control is transferred; see the file comment.
#define CHECK_DEPTH(address)                          \
    do {                                              \
        if (p > intLimit || dp > doubleLimit)         \
            fail("Stack overflow", (address));        \
        if (p < base)                                 \
            fail("Stack underflow", (address));       \
        if (dp < doubleBase)                          \
            dp = doubleBase;                          \
    } while (0)
// a is the deeper operand and b the top, so op_minus computes second-from-top minus top; both are
// consumed and the result becomes top.
#define BINARY(expr)            \
    do {                        \
        const int32_t b = top;  \
        const int32_t a = is[--p]; \
        top = (expr);           \
        NEXT;                   \
    } while (0)
// Replaces the double top in place; when fp is false the double stack is left as it was.
#define DOUBLE_UNARY(expr)      \
    do {                        \
        if (fp) {               \
            const double x = ds[dp - 1]; \
            ds[dp - 1] = (expr); \
        }                       \
        NEXT;                   \
    } while (0)
// Pops b, replaces a with the result; when fp is false neither operand is consumed.
#define DOUBLE_BINARY(expr)     \
    do {                        \
        if (fp) {               \
            const double b = ds[--dp]; \
            const double a = ds[dp - 1]; \
            ds[dp - 1] = (expr); \
        }                       \
        NEXT;                   \
    } while (0)
// Pops a double and pushes an integer result; when fp is false it pushes 0 so the integer stack
// has the same depth either way.
#define DOUBLE_TEST(expr)       \
    do {                        \
        if (fp) {               \
            const double x = ds[--dp]; \
            PUSH(expr);         \
        } else {                \
            PUSH(0);            \
        }                       \
        NEXT;                   \
    } while (0)
// Fails with the current instruction's source range when cond holds.
#define DOUBLE_CHECK(cond, message) \
    do {                            \
        if (cond)                   \
            fail(message, HERE);    \
    } while (0)

    // Hands control to code outside the machine that may run this program again or
    // emit into it (moving the code and the stacks).
#define CALL_OUT(statement)                                      \
    do {                                                         \
        const ptrdiff_t offset_ = pc - codeBase;                 \
        is[p] = top;                                             \
        activeIntTop = p + 1;                                    \
        activeDoubleTop = dp;                                    \
        statement;                                               \
        activeIntTop = scope.savedInt;                           \
        activeDoubleTop = scope.savedDouble;                     \
        codeBase = code.data();                                  \
        pc = codeBase + offset_;                                 \
        is = intStack;                                           \
        ds = doubleStack;                                        \
        intLimit = static_cast<int32_t>(intCapacity);            \
        doubleLimit = static_cast<int32_t>(doubleCapacityCount); \
    } while (0)

    // Starts execution by jumping to the handler of the opcode at start.
    NEXT;

// The value is the operand word; ++pc steps past it.
op_push:
    PUSH(OPERAND(0));
    ++pc;
    NEXT;
// top holds a variable index and is replaced by that variable's value.
op_load:
    top = VAL(top);
    NEXT;
// top holds the first of n consecutive indices i. When n <= 0 the index is popped and nothing is
// pushed. For n = 3, i = 10: top becomes v10, then v11 and v12 are pushed, leaving v12 on top and
// v10 deepest.
op_loadN: {
    const int32_t n = OPERAND(0);
    ++pc;
    const int32_t i = top;
    if (n <= 0) {
        POP();
        NEXT;
    }
    top = VAL(i);
    for (int32_t k = 1; k < n; ++k)
        PUSH(VAL(addIndex(i, k)));
    NEXT;
}
// Pushes the value of the variable whose index is the operand.
op_lid:
    PUSH(VAL(OPERAND(0)));
    ++pc;
    NEXT;
// Integer add, subtract and multiply wrap modulo 2^32 through unsigned arithmetic instead of
// overflowing.
op_plus:
    BINARY(static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)));
op_minus:
    BINARY(static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
op_mult:
    BINARY(static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)));
// top still holds the divisor here, since BINARY has not yet popped. The quotient truncates toward
// zero: -7 / 2 = -3.
op_div:
    if (top == 0)
        fail("Division by zero", HERE);
    // The smallest integer divided by -1 wraps to itself.
    BINARY(b == -1 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a / b);
// b == -1 gives 0 without evaluating a % b, whose INT32_MIN case would be undefined. The remainder
// takes the dividend's sign: -7 % 2 = -1.
op_mod:
    if (top == 0)
        fail("Division by zero", HERE);
    BINARY(b == -1 ? 0 : a % b);
op_band:
    BINARY(a & b);
op_bor:
    BINARY(a | b);
op_bxor:
    BINARY(a ^ b);
// The count keeps only its low five bits, so a count of 33 shifts by 1; shifting as unsigned keeps
// bits moved into the sign from being undefined.
op_blsh:
    if (top < 0)
        fail("Left shift count is negative", HERE);
    BINARY(static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)));
op_brsh:
    if (top < 0)
        fail("Right shift count is negative", HERE);
    BINARY(a >> (b & 31));
// Logical operators and comparisons yield 0 or 1.
op_and:
    BINARY(a != 0 && b != 0);
op_xor:
    BINARY((a != 0) != (b != 0));
op_lt:
    BINARY(a < b);
op_le:
    BINARY(a <= b);
op_eq:
    BINARY(a == b);
op_min:
    BINARY(a < b ? a : b);
op_max:
    BINARY(a > b ? a : b);
// The value is on top with the variable index beneath; only the value is popped, so the index
// remains as the new top after the store.
op_store: {
    const int32_t x = top;
    POP();
    Variable* variable = variableOf(sys, top);
    if (!variable->setValue(state, x))
        fail(assignmentMessage(x, variable), HERE);
    NEXT;
}
// A negative count is taken as 0. Writing top into is[p] makes the n values contiguous above the
// index: for n = 2, is[p-2] = i, is[p-1] = x0, is[p] = x1. x0 goes to variable i, x1 to i + 1, and
// afterwards the index is top again.
op_storeN: {
    const int32_t n = OPERAND(0) > 0 ? OPERAND(0) : 0;
    is[p] = top;
    const int32_t first = p - n + 1;  // position of x0
    const int32_t i = is[p - n];
    for (int32_t k = 0; k < n; ++k) {
        Variable* variable = variableOf(sys, addIndex(i, k));
        if (!variable->setValue(state, is[first + k]))
            fail(assignmentMessage(is[first + k], variable), HERE);
    }
    p -= n;
    top = is[p];
    ++pc;
    NEXT;
}
// Index and value are both operands; the index is pushed afterwards so the stack ends as it would
// after op_store.
op_storeI: {
    Variable* variable = variableOf(sys, OPERAND(0));
    if (!variable->setValue(state, OPERAND(1)))
        fail(assignmentMessage(OPERAND(1), variable), HERE);
    PUSH(OPERAND(0));
    pc += 2;
    NEXT;
}
// Same as op_storeI without leaving the index on the stack.
op_storeIPop: {
    Variable* variable = variableOf(sys, OPERAND(0));
    if (!variable->setValue(state, OPERAND(1)))
        fail(assignmentMessage(OPERAND(1), variable), HERE);
    pc += 2;
    NEXT;
}
// The source index is on top and the destination index beneath. Values are copied in order k = 0
// to n - 1, each read just before its write, so in overlapping blocks later reads see earlier
// writes. The destination index remains as top.
op_assignN: {
    const int32_t n = OPERAND(0);
    const int32_t s = top;
    POP();
    const int32_t d = top;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t value = VAL(addIndex(s, k));
        Variable* variable = variableOf(sys, addIndex(d, k));
        if (!variable->setValue(state, value))
            fail(assignmentMessage(value, variable), HERE);
    }
    ++pc;
    NEXT;
}
// Pops the amount and adds it to the variable whose index remains as top; addValue refusing the
// sum fails the run.
op_increment: {
    const int32_t x = top;
    POP();
    Variable* variable = variableOf(sys, top);
    if (!variable->addValue(state, x))
        fail("Increment variable '" + variable->getName() + "' is out of range", HERE);
    NEXT;
}
// Pops two base indices and compares n pairs of variable values, stopping at the first unequal
// pair; n <= 0 yields 1.
op_compareN: {
    const int32_t n = OPERAND(0);
    ++pc;
    const int32_t b = top;
    const int32_t a = is[--p];
    int32_t equal = 1;
    for (int32_t k = 0; k < n && equal; ++k)
        equal = VAL(addIndex(a, k)) == VAL(addIndex(b, k));
    top = equal;
    NEXT;
}
// Negates through unsigned arithmetic, so INT32_MIN stays INT32_MIN.
op_uminus:
    top = static_cast<int32_t>(0u - static_cast<uint32_t>(top));
    NEXT;
op_not:
    top = top == 0;
    NEXT;
op_copy:
    PUSH(top);
    NEXT;
op_pop:
    POP();
    NEXT;
// Exchanges top with the value just below it in the array.
op_swap: {
    const int32_t t = top;
    top = is[p - 1];
    is[p - 1] = t;
    NEXT;
}
// top is a clock number. Its value is pushed on the double stack whatever fp is, and then the
// number is popped.
op_clockLoad: {
    REQUIRE_STATE();
    double x = 0;
    state->getClockValue(static_cast<uint32_t>(top), x, RANGE_HERE);
    ds[dp++] = x;
    POP();
    NEXT;
}
// top is a variable index whose value names the clock; the double top is popped and stored, and
// the index remains.
op_clockStore:
    REQUIRE_STATE();
    state->setClockValue(static_cast<uint32_t>(VAL(top)), ds[dp - 1], RANGE_HERE);
    --dp;
    NEXT;
// Pushes clocks top to top + n - 1 in order, so the last clock ends on top; the range is computed
// once for all of them.
op_clockLoadN: {
    REQUIRE_STATE();
    const int32_t n = OPERAND(0);
    const auto range = RANGE_HERE;
    for (int32_t k = 0; k < n; ++k) {
        double x = 0;
        state->getClockValue(static_cast<uint32_t>(addIndex(top, k)), x, range);
        ds[dp++] = x;
    }
    POP();
    ++pc;
    NEXT;
}
// Variables top + k name the clocks; the deepest of the n doubles goes to the clock named by
// variable top. A negative count is 0. The index remains.
op_clockStoreN: {
    REQUIRE_STATE();
    const int32_t n = OPERAND(0) > 0 ? OPERAND(0) : 0;
    const auto range = RANGE_HERE;
    for (int32_t k = 0; k < n; ++k)
        state->setClockValue(static_cast<uint32_t>(VAL(addIndex(top, k))), ds[dp - n + k], range);
    dp -= n;
    ++pc;
    NEXT;
}
// top holds a clock number and the value beneath a variable index whose value gives the other
// clock; only the number is popped.
op_clockCopy: {
    REQUIRE_STATE();
    const int32_t c = top;
    POP();
    state->copyClock(static_cast<uint32_t>(VAL(top)), static_cast<uint32_t>(c));
    NEXT;
}
// Both clock numbers come from variables: the source block's base index is popped and the other
// base index remains.
op_clockCopyN: {
    REQUIRE_STATE();
    const int32_t n = OPERAND(0);
    const int32_t s = top;
    POP();
    for (int32_t k = 0; k < n; ++k)
        state->copyClock(static_cast<uint32_t>(VAL(addIndex(top, k))), static_cast<uint32_t>(VAL(addIndex(s, k))));
    ++pc;
    NEXT;
}
// The bound on top is doubled and its low bit set when the operand is zero: top 5 gives 10 with a
// nonzero operand and 11 with zero. i and j are popped below it, and the constraint's result 1 or
// 0 replaces all three.
op_cexpr: {
    REQUIRE_STATE();
    const int32_t strict = OPERAND(0);
    ++pc;
    const uint32_t doubled = static_cast<uint32_t>(top) << 1;
    const auto raw = static_cast<int32_t>(strict != 0 ? doubled : doubled | 1u);
    const int32_t j = is[--p];
    const int32_t i = is[--p];
    top = state->constrain(static_cast<uint32_t>(i), static_cast<uint32_t>(j), raw) ? 1 : 0;
    NEXT;
}
// All three arguments are operands; the third is passed as it stands, already encoded.
op_cexpri:
    REQUIRE_STATE();
    PUSH(state->constrain(static_cast<uint32_t>(OPERAND(0)), static_cast<uint32_t>(OPERAND(1)), OPERAND(2)) ? 1 : 0);
    pc += 3;
    NEXT;
// Operands are size, stride and lower bound; top is a zero-based offset checked against size. The
// message adds lower: size 4, lower 1, offset 5 reports value 6 and range 1..4. The base beneath
// is popped and replaced by base + offset * stride, wrapping.
op_array: {
    const int32_t size = OPERAND(0), stride = OPERAND(1), lower = OPERAND(2);
    const int32_t x = top;
    if (x < 0 || x >= size)
        fail("Index value " + std::to_string(int64_t(x) + lower) + " is out of range. Array range = " +
                 std::to_string(lower) + ".." + std::to_string(int64_t(lower) + size - 1),
             HERE);
    const int32_t b = is[--p];
    top = static_cast<int32_t>(static_cast<uint32_t>(b) + static_cast<uint32_t>(x) * static_cast<uint32_t>(stride));
    pc += 3;
    NEXT;
}
// The depth is checked before the jump; the target operand is read as unsigned.
op_jmp:
    CHECK_DEPTH(HERE);
    pc = codeBase + static_cast<uint32_t>(OPERAND(0));
    NEXT;
// Only the taken branch checks depth, since falling through transfers no control; the non-zero
// path steps past the target operand.
op_jmpz: {
    const size_t here = HERE;
    const int32_t x = top;
    POP();
    if (x != 0) {
        ++pc;
        NEXT;
    }
    CHECK_DEPTH(here);
    pc = codeBase + static_cast<uint32_t>(OPERAND(0));
    NEXT;
}
// Writing top into is[p] places the results at is[base + 1] through is[base + count]. Pushing 5
// and halting stores 5 at is[base + 1] and returns 1.
op_halt:
    if (p < base)
        fail("Stack underflow", HERE);
    is[p] = top;
    if (dp < doubleBase)
        dp = doubleBase;
    // The bases are kept for the caller that reads the results after execute returns.
    lastIntBase = base;
    lastDoubleBase = doubleBase;
    doubleStackTop = dp - doubleBase;
    return p - base;
// top holds a variable index whose value is the target. The return address, one past this
// operand-free opcode, takes the slot above, and the caller's frame becomes top, so the next push
// stores it at is[frame].
op_call: {
    const size_t here = HERE;
    const int32_t target = VAL(top);
    if (target < 0 || static_cast<size_t>(target) >= code.size())
        fail("Call of an address outside the program", here);
    is[p++] = static_cast<int32_t>(pc - codeBase);  // the return address replaces f
    top = frame;
    frame = p;
    CHECK_DEPTH(here);
    pc = codeBase + target;
    NEXT;
}
// The returned-from frame is discarded whole, top included: p drops to below the return address
// and top becomes the value that lay beneath the called index.
op_return: {
    const size_t here = HERE;
    // The frame (link and return address) must be intact: a body that popped into it
    // would send control anywhere.
    if (frame == noFrame || p < frame)
        fail("Stack underflow", here);
    // Needed when the body pushed nothing, because the link is then still held in top rather than
    // in is[frame].
    is[p] = top;
    const int32_t link = is[frame];
    const int32_t returnAddress = is[frame - 1];
    // A saved link is either noFrame or a frame within this run below the current one, and the
    // word before the return address must be a call opcode.
    if ((link != noFrame && (link < base + 2 || link >= frame - 1)) || returnAddress < 1 ||
        static_cast<size_t>(returnAddress) >= code.size() ||
        codeBase[returnAddress - 1] != dispatchTable[opcodeNumber(Opcode::Call)])
        fail("Stack underflow", here);
    p = frame - 2;
    top = is[p];
    frame = link;
    CHECK_DEPTH(here);
    pc = codeBase + returnAddress;
    NEXT;
}
// The condition is popped only on success.
op_assert:
    if (top == 0)
        fail("Assertion failure", HERE);
    POP();
    NEXT;
// The double's bits come from two operand words, low 32 bits in the first and high in the second;
// both words are skipped even when fp is false.
op_doublePush:
    if (fp) {
        const uint64_t bits = (pc[1] << 32) | (pc[0] & 0xffffffffULL);
        std::memcpy(&ds[dp++], &bits, sizeof bits);
    }
    pc += 2;
    NEXT;
// Pops the double when fp is set and stores it in the variable whose index remains as top.
op_doubleStore:
    if (fp) {
        Variable* variable = variableOf(sys, top);
        const double x = ds[--dp];
        if (!variable->setDoubleValue(state, x))
            fail(assignmentMessage(truncatedInt32(x), variable), HERE);
    }
    NEXT;
op_doublePlus:
    DOUBLE_BINARY(a + b);
op_doubleMinus:
    DOUBLE_BINARY(a - b);
op_doubleMul:
    DOUBLE_BINARY(a * b);
// The divisor is still the double top here, since DOUBLE_BINARY pops it afterwards.
op_doubleDiv:
    if (fp) {
        const double b = ds[dp - 1];
        DOUBLE_CHECK(b >= -divisionEpsilon && b <= divisionEpsilon, "Division by zero");
    }
    DOUBLE_BINARY(a / b);
op_doubleNeg:
    DOUBLE_UNARY(-x);
// The index is popped whether or not the value is pushed.
op_doubleLoad:
    if (fp)
        ds[dp++] = variableOf(sys, top)->getDoubleValue(state);
    POP();
    NEXT;
// Sets fp, so from here double work runs even on a symbolic state.
op_int2Double:
    fp = true;
    ds[dp++] = static_cast<double>(top);
    POP();
    NEXT;
// Also sets fp; without a state the value is taken and dropped.
op_doubleRet: {
    fp = true;
    // Nothing to take when the work that computed it was skipped on a symbolic state.
    const double x = dp > doubleBase ? ds[--dp] : 0.0;
    if (state != nullptr)
        state->doubleResult = x;
    NEXT;
}
// Pops divisor b and dividend a whatever fp is, and pushes a / b as a double only when fp is set.
op_rational2Double: {
    const int32_t b = top;
    POP();
    const int32_t a = top;
    POP();
    if (fp) {
        if (b == 0)
            fail("Division by zero", HERE);
        ds[dp++] = static_cast<double>(a) / static_cast<double>(b);
    }
    NEXT;
}
// Like op_uminus, leaves INT32_MIN unchanged.
op_abs:
    if (top < 0)
        top = static_cast<int32_t>(0u - static_cast<uint32_t>(top));
    NEXT;
op_doubleFAbs:
    DOUBLE_UNARY(std::fabs(x));
op_doubleFMod:
    DOUBLE_BINARY(std::fmod(a, b));
// Computes a * b + c with a deepest and c on top, as one rounded operation.
op_doubleFMA:
    if (fp) {
        const double c = ds[--dp];
        const double b = ds[--dp];
        ds[dp - 1] = std::fma(ds[dp - 1], b, c);
    }
    NEXT;
op_doubleFMax:
    DOUBLE_BINARY(std::fmax(a, b));
op_doubleFMin:
    DOUBLE_BINARY(std::fmin(a, b));
op_doubleFDim:
    DOUBLE_BINARY(std::fdim(a, b));
op_doubleExp:
    DOUBLE_UNARY(std::exp(x));
op_doubleExp2:
    DOUBLE_UNARY(std::exp2(x));
op_doubleExpM1:
    DOUBLE_UNARY(std::expm1(x));
op_doubleLn:
    if (fp)
        DOUBLE_CHECK(ds[dp - 1] <= 0, "Ln of non-positive number");
    DOUBLE_UNARY(std::log(x));
// Checks and computes base 10, the same as op_doubleLog10.
op_doubleLog:
    if (fp)
        DOUBLE_CHECK(ds[dp - 1] <= 0, "Log of non-positive number");
    DOUBLE_UNARY(std::log10(x));
op_doubleLog10:
    if (fp)
        DOUBLE_CHECK(ds[dp - 1] <= 0, "Log10 of non-positive number");
    DOUBLE_UNARY(std::log10(x));
op_doubleLog2:
    if (fp)
        DOUBLE_CHECK(ds[dp - 1] <= 0, "Log2 of non-positive number");
    DOUBLE_UNARY(std::log2(x));
op_doubleLog1P:
    // Rejects -1 and everything below it.
    if (fp)
        DOUBLE_CHECK(ds[dp - 1] <= -1, "Log1p of smaller than -1 number");
    DOUBLE_UNARY(std::log1p(x));
// The base is below the exponent: (-8)^(1/3) fails, (-2)^3 passes.
op_doublePow:
    if (fp)
        DOUBLE_CHECK(ds[dp - 2] < 0 && !isWhole(ds[dp - 1]), "Bad values for pow");
    DOUBLE_BINARY(std::pow(a, b));
// The integer exponent is popped even when fp is false.
op_doublePowInt: {
    const int32_t n = top;
    POP();
    DOUBLE_UNARY(powInt(x, n));
}
op_doubleSqrt:
    if (fp)
        DOUBLE_CHECK(ds[dp - 1] < 0, "Sqrt of negative number");
    DOUBLE_UNARY(std::sqrt(x));
op_doubleCbrt:
    if (fp)
        DOUBLE_CHECK(ds[dp - 1] < 0, "Cbrt of negative number");
    DOUBLE_UNARY(std::cbrt(x));
op_doubleHypot:
    DOUBLE_BINARY(std::hypot(a, b));
op_doubleSin:
    DOUBLE_UNARY(std::sin(x));
op_doubleCos:
    DOUBLE_UNARY(std::cos(x));
op_doubleTan:
    DOUBLE_UNARY(std::tan(x));
op_doubleASin:
    if (fp)
        DOUBLE_CHECK(ds[dp - 1] < -1 || ds[dp - 1] > 1, "ASin of number outside [-1,1]");
    DOUBLE_UNARY(std::asin(x));
op_doubleACos:
    if (fp)
        DOUBLE_CHECK(ds[dp - 1] < -1 || ds[dp - 1] > 1, "ACos of number outside [-1,1]");
    DOUBLE_UNARY(std::acos(x));
op_doubleATan:
    DOUBLE_UNARY(std::atan(x));
op_doubleATan2:
    DOUBLE_BINARY(std::atan2(a, b));
op_doubleSinH:
    DOUBLE_UNARY(std::sinh(x));
op_doubleCosH:
    DOUBLE_UNARY(std::cosh(x));
op_doubleTanH:
    DOUBLE_UNARY(std::tanh(x));
op_doubleASinH:
    DOUBLE_UNARY(std::asinh(x));
op_doubleACosH:
    if (fp)
        DOUBLE_CHECK(ds[dp - 1] < 1, "ACosH of number less than 1");
    DOUBLE_UNARY(std::acosh(x));
op_doubleATanH:
    if (fp)
        DOUBLE_CHECK(ds[dp - 1] < -1 || ds[dp - 1] > 1, "ATanH of number outside [-1,1]");
    DOUBLE_UNARY(std::atanh(x));
// Rejects nonzero finite subnormals only; zero, normal values and infinities pass.
op_doubleErf:
    if (fp) {
        const double x = ds[dp - 1];
        DOUBLE_CHECK(x != 0 && std::isfinite(x) && std::fabs(x) < smallestNormal, "Erf of a subnormal number");
    }
    DOUBLE_UNARY(std::erf(x));
op_doubleErfc:
    DOUBLE_UNARY(std::erfc(x));
op_doubleTGamma:
    DOUBLE_UNARY(std::tgamma(x));
op_doubleLGamma:
    DOUBLE_UNARY(std::lgamma(x));
// Rounding skips values of magnitude 2^52 or more, which are already whole.
op_doubleCeil:
    DOUBLE_UNARY(keepLarge(x, std::ceil));
op_doubleFloor:
    DOUBLE_UNARY(keepLarge(x, std::floor));
op_doubleTrunc:
    DOUBLE_UNARY(keepLarge(x, std::trunc));
op_doubleRound:
    DOUBLE_UNARY(std::round(x));
// Truncates toward zero, so 3.9 pushes 3 and values out of range push INT32_MIN; with fp false it
// pushes 0.
op_double2Int:
    DOUBLE_TEST(toInt32(x));
// The integer exponent is popped even when fp is false.
op_doubleLDExp: {
    const int32_t e = top;
    POP();
    DOUBLE_UNARY(std::ldexp(x, e));
}
op_doubleILogB:
    DOUBLE_TEST(std::ilogb(x));
op_doubleLogB:
    DOUBLE_UNARY(std::logb(x));
op_doubleNextAfter:
    DOUBLE_BINARY(std::nextafter(a, b));
op_doubleCopySign:
    DOUBLE_BINARY(std::copysign(a, b));
op_doubleClassify:
    DOUBLE_TEST(classify(x));
op_doubleIsFinite:
    DOUBLE_TEST(std::isfinite(x) ? 1 : 0);
op_doubleIsInf:
    DOUBLE_TEST(std::isinf(x) ? 1 : 0);
op_doubleIsNaN:
    DOUBLE_TEST(std::isnan(x) ? 1 : 0);
op_doubleIsNormal:
    DOUBLE_TEST(std::isnormal(x) ? 1 : 0);
op_doubleSignBit:
    DOUBLE_TEST(std::signbit(x) ? 1 : 0);
// Pops both doubles and pushes 1 when either is NaN.
op_doubleIsUnordered:
    if (fp) {
        const double b = ds[--dp];
        const double a = ds[--dp];
        PUSH(std::isunordered(a, b) ? 1 : 0);
    } else {
        PUSH(0);
    }
    NEXT;
op_doubleRandom:
    DOUBLE_UNARY(generator->uniformBelow(x));
op_doubleRandomArcsine:
    DOUBLE_BINARY(generator->arcsine(a, b));
op_doubleRandomBeta:
    DOUBLE_BINARY(generator->beta(a, b));
op_doubleRandomGamma:
    DOUBLE_BINARY(generator->gamma(a, b));
op_doubleRandomNormal:
    DOUBLE_BINARY(generator->normal(a, b));
op_doubleRandomPoisson:
    DOUBLE_UNARY(generator->poisson(x));
op_doubleRandomWeibull:
    DOUBLE_BINARY(generator->weibull(a, b));
// The three parameters lie with the first deepest, and the result replaces all of them.
op_doubleRandomTri:
    if (fp) {
        const double c = ds[--dp];
        const double b = ds[--dp];
        ds[dp - 1] = generator->triangular(ds[dp - 1], b, c);
    }
    NEXT;
// On a symbolic state spawning needs spawnPermitted. top is the dynamic template number, its k
// arguments lie beneath it, and all of them stay on the stack after the spawn.
op_opSpawn: {
    const size_t here = HERE;
    if (state != nullptr && state->getConcreteState() == nullptr && !sys->spawnPermitted)
        fail("Spawn is supported only in SMC", here);
    const int32_t t = top;
    if (t < 0 || static_cast<size_t>(t) >= sys->dynamicTemplates.size() || compiler == nullptr)
        throw Bug("Spawn of an unknown dynamic template");
    const Mavo::template_rec_t* templateRecord = sys->dynamicTemplates[static_cast<size_t>(t)];
    const auto k = static_cast<int32_t>(templateRecord->parameters.isNull() ? 0 : templateRecord->parameters.symbolCount());
    // The k arguments occupy is[p - k] to is[p - 1] and must lie within this run.
    if (p - k < base)
        fail("Stack underflow", here);
    // The last argument lies just below t.
    CALL_OUT(spawn(t, is + p - k, k, state, ranges[here]));
    // Top is read again from the array, which the call-out may have replaced.
    top = is[p];
    NEXT;
}
// Ends the process numbered by top and replaces it with 0.
op_opExit:
    if (!fp)
        fail("Exit is supported only in SMC", HERE);
    REQUIRE_STATE();
    if (compiler == nullptr)
        throw Bug("No support for dynamic processes");
    compiler->exitInstance(*state, top);
    top = 0;
    NEXT;
// Replaces the template number on top with its count of live instances.
op_opNumOf:
    if (!fp)
        fail("NumOf is supported only in SMC", HERE);
    REQUIRE_STATE();
    if (compiler == nullptr)
        throw Bug("No support for dynamic processes");
    top = compiler->instanceCount(*state, top);
    NEXT;
// The process number is on top and the expression number beneath; both are consumed and the value
// replaces them. The call-out lets the evaluation run this program again above the current values.
op_opDynamicEval: {
    if (!fp)
        fail("Dynamic processes are supported only in SMC", HERE);
    REQUIRE_STATE();
    if (compiler == nullptr)
        throw Bug("No support for dynamic processes");
    const int32_t process = top;
    POP();
    const int32_t expression = top;
    int32_t value = 0;
    CALL_OUT(value = compiler->evaluateProcessExpression(*state, process, expression));
    top = value;
    NEXT;
}
// Pops the template number and replaces the position beneath with the process number; a position
// outside the live count yields -1, so with two live instances position 2 gives -1.
op_opDynProcessIndex: {
    if (!fp)
        fail("Dynamic processes are supported only in SMC", HERE);
    REQUIRE_STATE();
    if (compiler == nullptr)
        throw Bug("No support for dynamic processes");
    const int32_t t = top;
    POP();
    const int32_t k = top;
    top = k < 0 || k >= compiler->instanceCount(*state, t) ? -1 : compiler->instanceAt(*state, t, k);
    NEXT;
}
// Double comparisons pop both operands and push 1 or 0, pushing 0 when fp is false.
op_doubleEQ:
    if (fp) {
        const double b = ds[--dp];
        const double a = ds[--dp];
        PUSH(a == b ? 1 : 0);
    } else {
        PUSH(0);
    }
    NEXT;
op_doubleLT:
    if (fp) {
        const double b = ds[--dp];
        const double a = ds[--dp];
        PUSH(a < b ? 1 : 0);
    } else {
        PUSH(0);
    }
    NEXT;
op_doubleLE:
    if (fp) {
        const double b = ds[--dp];
        const double a = ds[--dp];
        PUSH(a <= b ? 1 : 0);
    } else {
        PUSH(0);
    }
    NEXT;
// With a NaN operand both comparisons are false, so min and max both return a, the deeper operand.
op_doubleMin:
    DOUBLE_BINARY(a > b ? b : a);
op_doubleMax:
    DOUBLE_BINARY(b > a ? b : a);
// Pushes variables top to top + n - 1 in order when fp is set; the index is popped either way.
op_doubleLoadN: {
    const int32_t n = OPERAND(0);
    ++pc;
    if (fp) {
        for (int32_t k = 0; k < n; ++k)
            ds[dp++] = variableOf(sys, addIndex(top, k))->getDoubleValue(state);
    }
    POP();
    NEXT;
}
// The deepest of the n doubles goes to variable top; the index remains, and a negative count is 0.
op_doubleStoreN: {
    const int32_t n = OPERAND(0) > 0 ? OPERAND(0) : 0;
    if (fp) {
        for (int32_t k = 0; k < n; ++k) {
            Variable* variable = variableOf(sys, addIndex(top, k));
            const double x = ds[dp - n + k];
            if (!variable->setDoubleValue(state, x))
                fail(assignmentMessage(truncatedInt32(x), variable), HERE);
        }
        dp -= n;
    }
    ++pc;
    NEXT;
}
// Pops the source base and copies n double values into the block whose index remains as top,
// reading each just before its write.
op_doubleAssignN: {
    const int32_t n = OPERAND(0);
    const int32_t s = top;
    POP();
    if (fp) {
        for (int32_t k = 0; k < n; ++k) {
            const double x = variableOf(sys, addIndex(s, k))->getDoubleValue(state);
            Variable* variable = variableOf(sys, addIndex(top, k));
            if (!variable->setDoubleValue(state, x))
                fail(assignmentMessage(truncatedInt32(x), variable), HERE);
        }
    }
    ++pc;
    NEXT;
}
op_nop:
    NEXT;

#undef NEXT
#undef HERE
#undef OPERAND
#undef PUSH
#undef POP
#undef VAL
#undef RANGE_HERE
#undef REQUIRE_STATE
#undef CHECK_DEPTH
#undef BINARY
#undef DOUBLE_UNARY
#undef DOUBLE_BINARY
#undef DOUBLE_TEST
#undef DOUBLE_CHECK
#undef CALL_OUT
}
