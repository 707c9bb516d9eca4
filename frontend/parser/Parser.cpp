/*
 * Maps each entry point onto a scanner input and one grammar run. The input object sets the shared
 * parse state (builder, syntax flag, start token, path) and owns the buffer while runParser works,
 * and the grammar's result is folded to 0 or -1. The position helpers move the same shared
 * counters the scanner moves, so texts read without the parser get positions in the same sequence.
 */
#include "frontend/parser/Parser.h"

#include "frontend/parser/ParseState.h"
#include "frontend/parser/Scanner.h"

#include "Grammar.hpp"

#include <cstdlib>

namespace Mavo {

namespace {

struct StartTokens {
    int newSyntax;
    int oldSyntax;
};

// Start token of each fragment part, indexed by the part number.
constexpr StartTokens startTokens[] = {
    {T_NEW, T_OLD},
    {T_NEW_DECLARATION, T_OLD_DECLARATION},
    {T_NEW_LOCAL_DECL, T_OLD_LOCAL_DECL},
    {T_NEW_INST, T_OLD_INST},
    {T_NEW_SYSTEM, T_NEW_SYSTEM},
    {T_NEW_PARAMETERS, T_OLD_PARAMETERS},
    {T_NEW_INVARIANT, T_OLD_INVARIANT},
    {T_EXPONENTIALRATE, T_EXPONENTIALRATE},
    {T_NEW_SELECT, T_NEW_SELECT},
    {T_NEW_GUARD, T_OLD_GUARD},
    {T_NEW_SYNC, T_NEW_SYNC},
    {T_NEW_ASSIGN, T_OLD_ASSIGN},
    {T_EXPRESSION, T_EXPRESSION},
    {T_EXPRESSION_LIST, T_EXPRESSION_LIST},
    {T_PROPERTY, T_PROPERTY},
    {T_XTA_PROCESS, T_XTA_PROCESS},
    {T_PROBABILITY, T_PROBABILITY},
    {T_INSTANCELINE, T_INSTANCELINE},
    {T_MESSAGE, T_MESSAGE},
    {T_UPDATE, T_UPDATE},
    {T_CONDITION, T_CONDITION},
};

constexpr int32_t partCount = static_cast<int32_t>(sizeof startTokens / sizeof startTokens[0]);

// A part outside the table keeps the start token of the previous parse.
int32_t startTokenOf(int32_t part, bool newSyntax)
{
    // Parts 0 to 20 match the table rows; a part such as -1 or 21 reuses parseState().startToken,
    // the token of the last parse.
    if (part < 0 || part >= partCount) return parseState().startToken;
    return newSyntax ? startTokens[part].newSyntax : startTokens[part].oldSyntax;
}

// Both failure codes of runParser, 1 and 2, become -1.
int32_t resultOf(int parserResult) { return parserResult == 0 ? 0 : -1; }

} // namespace

int32_t parseModelFragment(const char* text, ParserBuilder& builder, bool newSyntax, int32_t part,
                           const std::string& path)
{
    // The input is built before runParser and destroyed after it returns, so the scanner buffer
    // lasts for the whole parse.
    ScannerInput input(text, builder, newSyntax ? SYNTAX_NEW : SYNTAX_OLD, startTokenOf(part, newSyntax), path);
    return resultOf(runParser());
}

int32_t parseModelText(const char* text, ParserBuilder& builder, bool newSyntax)
{
    return parseModelFragment(text, builder, newSyntax, PART_MODEL, std::string());
}

int32_t parseModelFile(std::FILE* stream, ParserBuilder& builder, bool newSyntax)
{
    // Uses part 0's start tokens directly rather than going through the table.
    ScannerInput input(stream, builder, newSyntax ? SYNTAX_NEW : SYNTAX_OLD, newSyntax ? T_NEW : T_OLD,
                       std::string());
    return resultOf(runParser());
}

int32_t parseQueryText(const char* text, ParserBuilder& builder, const std::string& path)
{
    ScannerInput input(text, builder, SYNTAX_PROPERTY, T_PROPERTY, path);
    return resultOf(runParser());
}

int32_t parseQueryFile(std::FILE* stream, ParserBuilder& builder)
{
    ScannerInput input(stream, builder, SYNTAX_PROPERTY, T_PROPERTY, std::string());
    return resultOf(runParser());
}

void beginFragment(ParserBuilder& builder, const std::string& path) { startFragment(builder, path); }

void advancePosition(ParserBuilder& builder, int32_t n)
{
    ParseState& s = parseState();
    // The range is marked from the old position, and then both counters move: at position 10 with
    // n = 3, the range is 10 to 13 and the position becomes 13.
    builder.markRange(s.position, advanced(s.position, n));
    s.fragmentOffset = advanced(s.fragmentOffset, n);
    s.position = advanced(s.position, n);
}

void advanceLines(ParserBuilder& builder, int32_t n)
{
    ParseState& s = parseState();
    s.line = advanced(s.line, n);
    // Registers the new line start under the current path, at the current position and fragment
    // offset.
    builder.notePosition(s.position, s.fragmentOffset, s.line, s.path);
}

void scannerFatalError(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(2);
}

} // namespace Mavo
