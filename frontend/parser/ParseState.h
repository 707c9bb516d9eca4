#pragma once

// The process-wide state that the scanner and the parser share. One parse runs at a
// time and no builder callback starts another, so a single instance serves; keeping
// every field here makes plain what a parse sets up and what outlives it.

#include "frontend/ParserBuilder.h"
#include "model/PositionTable.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace Mavo {

// Semantic value of a token or a grammar symbol: a name, a natural number or a double.
union parser_value_t {
    int32_t number;
    double floating;
    const char* text;
};

struct ParseState {
    // Set by the entry points for each parse.
    ParserBuilder* builder = nullptr;
    int32_t syntax = 0;
    int32_t startToken = 0;

    // Positions: within one document the counter only grows (see DocumentPositions).
    int32_t position = 0;
    int32_t fragmentOffset = 0;
    int32_t line = 1;
    std::string path;
    int32_t tokenStart = 0;
    int32_t tokenEnd = std::numeric_limits<int32_t>::max();

    // Value of the last name or number token.
    parser_value_t value{};
    // Names handed to the parser live here until their input is closed, so the
    // grammar can pass them to the builder after more tokens have been read.
    std::deque<std::string> texts;

    // Carried by the grammar between rules: the source of the last edge written with
    // one, and the open index-type dimensions of each declarator being read.
    std::string lastSource;
    std::vector<uint32_t> indexTypeCounts;

    const char* keepText(const char* text, size_t length);
};

ParseState& parseState();

// Adds without signed overflow: the counter wraps instead of invoking undefined
// behaviour after two gigabytes of text in one process.
inline int32_t advanced(int32_t value, int32_t n)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(n));
}

// Parses into one document count on from where that document's last parse ended, so
// that its position table stays ordered whatever other documents (a model that was
// refused, a scenario query's private copy) were parsed in between. The counter the
// process had before is restored at the end of the scope.
class DocumentPositions {
public:
    explicit DocumentPositions(PositionTable& table);
    ~DocumentPositions();
    DocumentPositions(const DocumentPositions&) = delete;
    DocumentPositions& operator=(const DocumentPositions&) = delete;

private:
    PositionTable& table;
    int32_t outer;
};

// Starts a fragment at the path: one position of its own, line 1, offset 0.
void startFragment(ParserBuilder& builder, const std::string& path);

// Runs the grammar over the current input: 0 accepted, 1 recovery failed, 2 stack exhausted.
int runParser();

} // namespace Mavo
