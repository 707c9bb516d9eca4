/*
 * Provides the single shared parse state and the scoped save and restore of its position counter
 * around one document's parses.
 */
#include "frontend/parser/ParseState.h"

namespace Mavo {

ParseState& parseState()
{
    static ParseState state;
    return state;
}

const char* ParseState::keepText(const char* text, size_t length)
{
    // A deque does not move stored strings when appending, so pointers returned earlier stay valid
    // as more names are kept.
    return texts.emplace_back(text, length).c_str();
}

DocumentPositions::DocumentPositions(PositionTable& table) : table(table), outer(parseState().position)
{
    parseState().position = static_cast<int32_t>(table.nextPosition());
}

DocumentPositions::~DocumentPositions()
{
    table.setNextPosition(static_cast<uint32_t>(parseState().position));
    parseState().position = outer;
}

void startFragment(ParserBuilder& builder, const std::string& path)
{
    ParseState& s = parseState();
    s.position = advanced(s.position, 1);
    s.line = 1;
    s.fragmentOffset = 0;
    s.path = path;
    builder.notePosition(s.position, 0, 1, s.path);
}

} // namespace Mavo
