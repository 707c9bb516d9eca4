/*
 * Forms a diagnostic by resolving both of its source positions to entries of the position table.
 * It also prints the diagnostic as one line: the message, then the path (only when the start entry
 * has one), then the line and column span.
 */
#include "model/Diagnostic.h"

#include <ostream>

namespace Mavo {

diag_entry_t diag_entry_t::make(const PositionTable& positions, uint32_t startPos, uint32_t endPos,
                                const std::string& message, const std::string& context)
{
    const position_entry_t& endEntry = positions.find(endPos);
    const position_entry_t& startEntry = positions.find(startPos);
    return {startEntry, endEntry, startPos, endPos, message, context};
}

std::ostream& operator<<(std::ostream& out, const diag_entry_t& entry)
{
    out << entry.message;
    if (!entry.start.path.empty()) {
        out << " in " << entry.start.path;
    }
    return out << " at line " << entry.startLine() << " column " << entry.startColumn() << " to line "
               << entry.endLine() << " column " << entry.endColumn();
}

} // namespace Mavo
