/*
 * Writes the byte-code listing. print walks the code vector, stepping past each instruction's
 * opcode word plus its operand count. printInstruction writes the address, opcode number and raw
 * operands, pads to a tab column, then writes a readable form chosen per opcode.
 */
#include "compiler/ProgramListing.h"

#include <cstring>
#include <ostream>
#include <sstream>

#include "base/Exceptions.h"

namespace {

int64_t operandValue(uint64_t word)
{
    return static_cast<int64_t>(word);
}

} // namespace

void Program::printInstruction(std::ostream& out, uint32_t address) const
{
    const int32_t number = opcodeAt(address);
    const int32_t count = operandCount(number);  // refuses what is no opcode word
    const auto op = static_cast<Opcode>(number);
    auto operand = [&](int k) { return operandValue(code.at(address + 1 + k)); };

    std::ostringstream left;
    left << address << ": " << number << " ";
    for (int k = 0; k < count; ++k)
        left << operand(k) << " ";
    const std::string leftText = left.str();
    out << leftText;
    // Left text longer than 23 characters goes on a line of its own, with the readable form three
    // tabs in. Otherwise tabs pad to column 24; e.g. 10 characters give (23 - 10) / 8 + 1 = 2
    // tabs, reaching 16 and then 24.
    if (leftText.size() > 23)
        out << "\n\t\t\t";
    else
        out << std::string((23 - leftText.size()) / 8 + 1, '\t');

    const std::string_view mnemonic = mnemonics[static_cast<size_t>(number)];
    switch (op) {
    case Opcode::Call:
        out << "call ";
        break;
    case Opcode::ClockCopyN:
        out << mnemonic << operand(0);
        break;
    case Opcode::StoreI:
    case Opcode::StoreIPop:
        out << mnemonic << " " << operand(0) << " " << operand(1);
        break;
    case Opcode::ClockConstraintImmediate:
    case Opcode::Array:
        out << mnemonic << " " << operand(0) << " " << operand(1) << " " << operand(2);
        break;
    case Opcode::DoublePush: {
        // A double's 64 bits span two operand words, low half first; the high word is shifted up
        // and the low word masked to 32 bits before they are combined and reinterpreted.
        const uint64_t bits = (code.at(address + 2) << 32) | (code.at(address + 1) & 0xffffffffULL);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        std::ostringstream text;  // the stream's default format, whatever the caller set
        text << value;
        out << "doublePush " << text.str();
        break;
    }
    default:
        out << mnemonic;
        if (count == 1)
            out << " " << operand(0);
        break;
    }
    out << "\n";
}

std::ostream& Program::print(std::ostream& out) const
{
    for (size_t address = 0; address < code.size();) {
        printInstruction(out, static_cast<uint32_t>(address));
        address += 1 + static_cast<size_t>(operandCount(opcodeAt(static_cast<uint32_t>(address))));
    }
    return out;
}
