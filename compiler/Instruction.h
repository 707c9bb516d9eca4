#pragma once
// The byte-code instruction set. An instruction is one opcode word followed by as many
// operand words as its opcode takes; the numbering and the operand counts are shared by
// the compiler, the optimiser, the machine and the listing, so they must not change.
//
// Stack effects are written bottom to top, before -> after; I is the integer stack, D the
// double stack. "FP" instructions do nothing (or less) while a run's floating-point
// switch is off, which it is on purely symbolic states.

#include <array>
#include <cstdint>
#include <string_view>

enum class Opcode : int32_t {
    Push = 0,           // c;         I: -> c
    Load = 1,           //            I: i -> val(i)
    LoadN = 2,          // n;         I: i -> val(i) .. val(i+n-1)
    Lid = 3,            // v;         I: -> val(v)
    Plus = 4,           //            I: a b -> a+b (wraps)
    Minus = 5,
    Mult = 6,
    Div = 7,            // truncates toward zero
    Mod = 8,            // sign of the dividend
    BitAnd = 9,
    BitOr = 10,
    BitXor = 11,
    ShiftLeft = 12,
    ShiftRight = 13,    // arithmetic
    And = 14,           // logical, 0 or 1
    Xor = 15,           // logical, 0 or 1
    Less = 16,
    LessEqual = 17,
    Equal = 18,
    Min = 19,
    Max = 20,
    Store = 21,         //            I: i x -> i; V[i] := x
    StoreN = 22,        // n;         I: i x0 .. x(n-1) -> i
    StoreI = 23,        // v x;       I: -> v; V[v] := x
    StoreIPop = 24,     // v x;       V[v] := x
    AssignN = 25,       // n;         I: d s -> d; V[d+k] := val(s+k)
    Increment = 26,     //            I: i x -> i; V[i] += x
    CompareN = 27,      // n;         I: a b -> (blocks equal)
    UnaryMinus = 28,
    Not = 29,
    Copy = 30,          //            I: a -> a a
    Pop = 31,
    Swap = 32,
    ClockLoad = 33,     //            I: c ->        D: -> x
    ClockStore = 34,    //            I: i -> i      D: x ->
    ClockLoadN = 35,    // n
    ClockStoreN = 36,   // n
    ClockCopy = 37,     //            I: i c -> i
    ClockCopyN = 38,    // n;         I: d s -> d
    ClockConstraint = 39,          // s;  I: i j b -> r (strict when s != 0)
    ClockConstraintImmediate = 40, // i j raw; I: -> r
    Array = 41,         // size stride lower; I: base x -> base + x*stride
    Jump = 42,          // a
    JumpIfZero = 43,    // a;         I: x ->
    Halt = 44,
    Call = 45,          //            I: f -> r L
    Return = 46,
    Assert = 47,        //            I: x ->
    DoublePush = 48,    // lo hi;     D: -> x
    DoubleStore = 49,   //            I: i -> i      D: x ->
    DoublePlus = 50,
    DoubleMinus = 51,
    DoubleMul = 52,
    DoubleDiv = 53,
    DoubleNeg = 54,
    DoubleLoad = 55,    //            I: i ->        D: -> x
    Int2Double = 56,    //            I: a ->        D: -> a; switches FP on
    DoubleRet = 57,     //            D: x ->; the run's double result; switches FP on
    Rational2Double = 58,
    Abs = 59,
    DoubleFAbs = 60,
    DoubleFMod = 61,
    DoubleFMA = 62,
    DoubleFMax = 63,
    DoubleFMin = 64,
    DoubleFDim = 65,
    DoubleExp = 66,
    DoubleExp2 = 67,
    DoubleExpM1 = 68,
    DoubleLn = 69,
    DoubleLog = 70,     // base 10
    DoubleLog10 = 71,
    DoubleLog2 = 72,
    DoubleLog1P = 73,
    DoublePow = 74,
    DoublePowInt = 75,  //            I: n ->        D: x -> x^n
    DoubleSqrt = 76,
    DoubleCbrt = 77,
    DoubleHypot = 78,
    DoubleSin = 79,
    DoubleCos = 80,
    DoubleTan = 81,
    DoubleASin = 82,
    DoubleACos = 83,
    DoubleATan = 84,
    DoubleATan2 = 85,
    DoubleSinH = 86,
    DoubleCosH = 87,
    DoubleTanH = 88,
    DoubleASinH = 89,
    DoubleACosH = 90,
    DoubleATanH = 91,
    DoubleErf = 92,
    DoubleErfc = 93,
    DoubleTGamma = 94,
    DoubleLGamma = 95,
    DoubleCeil = 96,
    DoubleFloor = 97,
    DoubleTrunc = 98,
    DoubleRound = 99,
    Double2Int = 100,   //            I: -> (int)x   D: x ->
    DoubleLDExp = 101,  //            I: e ->        D: x -> ldexp(x, e)
    DoubleILogB = 102,
    DoubleLogB = 103,
    DoubleNextAfter = 104,
    DoubleCopySign = 105,
    DoubleClassify = 106,
    DoubleIsFinite = 107,
    DoubleIsInf = 108,
    DoubleIsNaN = 109,
    DoubleIsNormal = 110,
    DoubleSignBit = 111,
    DoubleIsUnordered = 112,
    DoubleRandom = 113,
    DoubleRandomArcsine = 114,
    DoubleRandomBeta = 115,
    DoubleRandomGamma = 116,
    DoubleRandomNormal = 117,
    DoubleRandomPoisson = 118,
    DoubleRandomWeibull = 119,
    DoubleRandomTri = 120,
    Spawn = 121,        //            I: a1 .. ak t -> (restored)
    Exit = 122,         //            I: p -> 0
    NumOf = 123,        //            I: t -> n
    DynamicEval = 124,  //            I: e p -> r
    DynProcessIndex = 125, //         I: k t -> p
    DoubleEQ = 126,     //            I: -> r        D: a b ->
    DoubleLT = 127,
    DoubleLE = 128,
    DoubleMin = 129,
    DoubleMax = 130,
    DoubleLoadN = 131,  // n
    DoubleStoreN = 132, // n
    DoubleAssignN = 133,// n
    Nop = 134,
};

inline constexpr int32_t opcodeCount = 135;

inline constexpr int32_t opcodeNumber(Opcode op) { return static_cast<int32_t>(op); }

// Operand words per opcode, in opcode order.
inline constexpr std::array<uint8_t, opcodeCount> operandCounts = [] {
    std::array<uint8_t, opcodeCount> counts{};
    for (Opcode op : {Opcode::Push, Opcode::LoadN, Opcode::Lid, Opcode::StoreN, Opcode::AssignN, Opcode::CompareN,
                      Opcode::ClockLoadN, Opcode::ClockStoreN, Opcode::ClockCopyN, Opcode::ClockConstraint,
                      Opcode::Jump, Opcode::JumpIfZero, Opcode::DoubleLoadN, Opcode::DoubleStoreN,
                      Opcode::DoubleAssignN})
        counts[static_cast<size_t>(op)] = 1;
    counts[static_cast<size_t>(Opcode::StoreI)] = 2;
    counts[static_cast<size_t>(Opcode::StoreIPop)] = 2;
    counts[static_cast<size_t>(Opcode::DoublePush)] = 2;
    counts[static_cast<size_t>(Opcode::ClockConstraintImmediate)] = 3;
    counts[static_cast<size_t>(Opcode::Array)] = 3;
    return counts;
}();

// The names the listing writes, in opcode order.
inline constexpr std::array<std::string_view, opcodeCount> mnemonics = {
    "push", "load", "loadN", "lid", "plus", "minus", "mult", "div", "mod", "band",
    "bor", "bxor", "blsh", "brsh", "and", "xor", "lt", "le", "eq", "min",
    "max", "store", "storeN", "storeI", "storeIPop", "assignN", "increment", "compareN", "uminus", "not",
    "copy", "pop", "swap", "clockLoad", "clockStore", "clockLoadN", "clockStoreN", "clockCopy", "clockCopyN", "cexpr",
    "cexpri", "array", "jmp", "jmpz", "halt", "call", "return", "assert", "doublePush", "doubleStore",
    "doublePlus", "doubleMinus", "doubleMul", "doubleDiv", "doubleNeg", "doubleLoad", "int2Double", "doubleRet",
    "rational2Double", "abs",
    "doubleFAbs", "doubleFMod", "doubleFMA", "doubleFMax", "doubleFMin", "doubleFDim", "doubleExp", "doubleExp2",
    "doubleExpM1", "doubleLn",
    "doubleLog", "doubleLog10", "doubleLog2", "doubleLog1P", "doublePow", "doublePowInt", "doubleSqrt", "doubleCbrt",
    "doubleHypot", "doubleSin",
    "doubleCos", "doubleTan", "doubleASin", "doubleACos", "doubleATan", "doubleATan2", "doubleSinH", "doubleCosH",
    "doubleTanH", "doubleASinH",
    "doubleACosH", "doubleATanH", "doubleErf", "doubleErfc", "doubleTGamma", "doubleLGamma", "doubleCeil",
    "doubleFloor", "doubleTrunc", "doubleRound",
    "double2Int", "doubleLDExp", "doubleILogB", "doubleLogB", "doubleNextAfter", "doubleCopySign", "doubleClassify",
    "doubleIsFinite", "doubleIsInf", "doubleIsNaN",
    "doubleIsNormal", "doubleSignBit", "doubleIsUnordered", "doubleRandom", "doubleRandomArcsine", "doubleRandomBeta",
    "doubleRandomGamma", "doubleRandomNormal", "doubleRandomPoisson", "doubleRandomWeibull",
    "doubleRandomTri", "opSpawn", "opExit", "opNumOf", "opDynamicEval", "opDynProcessIndex", "doubleEQ", "doubleLT",
    "doubleLE", "doubleMin",
    "doubleMax", "doubleLoadN", "doubleStoreN", "doubleAssignN", "nop",
};

// The range of code that stands for no particular model text: start 0, end 0x7fffffff.
inline constexpr uint64_t noSourceRange = 0x7fffffff00000000ULL;

inline constexpr uint64_t packRange(int32_t start, int32_t end) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(end)) << 32) | static_cast<uint32_t>(start);
}
inline constexpr int32_t rangeStart(uint64_t range) { return static_cast<int32_t>(static_cast<uint32_t>(range)); }
inline constexpr int32_t rangeEnd(uint64_t range) { return static_cast<int32_t>(static_cast<uint32_t>(range >> 32)); }
