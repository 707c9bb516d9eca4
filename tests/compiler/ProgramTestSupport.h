#pragma once
// Building byte code by hand in tests.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/Program.h"

struct Instr {
    Opcode op;
    std::vector<int32_t> operands = {};
};

inline void emitInstruction(Program& program, const Instr& instruction, uint64_t range = noSourceRange)
{
    const auto& o = instruction.operands;
    switch (o.size()) {
    case 0: program.emit(range, instruction.op); break;
    case 1: program.emit(range, instruction.op, {o[0]}); break;
    case 2: program.emit(range, instruction.op, {o[0], o[1]}); break;
    default: program.emit(range, instruction.op, {o[0], o[1], o[2]}); break;
    }
}

// Emits through the optimiser, as the compiler does.
inline void emitAll(Program& program, std::initializer_list<Instr> code, uint64_t range = noSourceRange)
{
    for (const Instr& instruction : code)
        emitInstruction(program, instruction, range);
}

// Emits every instruction after a cleared window, so the optimiser joins nothing: the
// machine then runs exactly this code.
inline uint32_t emitApart(Program& program, std::initializer_list<Instr> code, uint64_t range = noSourceRange)
{
    const uint32_t start = program.currentAddress();
    for (const Instr& instruction : code) {
        program.currentAddress();
        emitInstruction(program, instruction, range);
    }
    return start;
}

// The two operand words of a doublePush of the value.
inline Instr doublePush(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return {Opcode::DoublePush,
            {static_cast<int32_t>(static_cast<uint32_t>(bits)), static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))}};
}

inline std::string listing(const Program& program)
{
    std::ostringstream out;
    program.print(out);
    return out.str();
}

// The right-hand parts of the listing, one mnemonic form per line, joined by "; ".
inline std::string mnemonicsOf(const Program& program)
{
    std::istringstream lines(listing(program));
    std::string line, result;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        const size_t tab = line.find_last_of('\t');
        if (tab == std::string::npos)  // a long left part puts the right part on the next line
            continue;
        const std::string right = line.substr(tab + 1);
        result += (result.empty() ? "" : "; ") + right;
    }
    return result;
}
