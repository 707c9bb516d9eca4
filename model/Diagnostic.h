#pragma once

#include "model/PositionTable.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Mavo {

// One error or warning, resolved through the position table when it is recorded.
struct diag_entry_t {
    position_entry_t start; // the entry that holds startPos
    position_entry_t end;   // the entry that holds endPos
    uint32_t startPos;
    uint32_t endPos;
    std::string message; // as a rule message keys ("$...") with the names they refer to
    std::string context; // the activity in which the problem was found; empty for the parser

    // Resolves both ends (the end first) and forms the entry. Throws what the table
    // throws, in which case nothing is formed.
    static diag_entry_t make(const PositionTable& positions, uint32_t startPos, uint32_t endPos,
                             const std::string& message, const std::string& context);

    uint32_t startLine() const { return start.line; }
    uint32_t startColumn() const { return startPos - start.position; }
    uint32_t endLine() const { return end.line; }
    uint32_t endColumn() const { return endPos - end.position; }
};

// "<message>[ in <path>] at line L column C to line L column C", no line end. Columns
// are unsigned differences, so a position before its entry wraps around.
std::ostream& operator<<(std::ostream& out, const diag_entry_t& entry);

} // namespace Mavo
