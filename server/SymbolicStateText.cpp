/*
 * Reads the three parts in order into members cleared first, so a false return leaves only what
 * was read before the input ended. A last line with no newline also counts as the input ending.
 */
#include "server/SymbolicStateText.h"

#include "server/ReplyFraming.h"

#include <istream>

bool SymbolicStateText::read(std::istream& in)
{
    locations.clear();
    constraints.clear();
    values.clear();

    if (!skipToBlockEnd(in, &locations))
        return false;
    for (;;) {
        std::string line;
        if (!std::getline(in, line) || in.eof())
            return false;
        if (line == ".")
            break;
        Constraint& entry = constraints.emplace_back();
        entry.firstLine = std::move(line);
        if (!skipToBlockEnd(in, &entry.rest))
            return false;
    }
    return skipToBlockEnd(in, &values);
}
