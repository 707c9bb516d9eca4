#pragma once

// Entry points of the model and query language parser, and the position bookkeeping
// that texts read without the parser (XML attributes and names) share with it.
//
// The scanner and the parser keep process-wide state (builder in use, syntax mode,
// start token, input, position counter, current path): one parse runs at a time, and
// no builder callback may start another parse.

#include "frontend/ParserBuilder.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace Mavo {

// What a text handed to parseModelFragment is; selects the grammar's start token.
enum fragment_part_t : int32_t {
    PART_MODEL = 0,           // a whole model; ends with ParserBuilder::done
    PART_DECLARATION = 1,     // a declaration list (global, template or scenario-chart template)
    PART_LOCAL_DECL = 2,      // local declarations of a template
    PART_INST = 3,            // instantiations
    PART_SYSTEM = 4,          // the system definition (declarations, system line, queries)
    PART_PARAMETERS = 5,      // a parameter list
    PART_INVARIANT = 6,       // an invariant
    PART_EXPONENTIALRATE = 7, // an exponential rate
    PART_SELECT = 8,          // a select list
    PART_GUARD = 9,           // a guard
    PART_SYNC = 10,           // a synchronisation
    PART_ASSIGN = 11,         // an assignment (update) list
    PART_EXPRESSION = 12,     // one expression
    PART_EXPRESSION_LIST = 13,// an expression list
    PART_PROPERTY = 14,       // a query list
    PART_XTA_PROCESS = 15,    // one template written as text
    PART_PROBABILITY = 16,    // a probability weight
    PART_INSTANCELINE = 17,   // the name of a scenario-chart instance line
    PART_MESSAGE = 18,        // the label of a scenario-chart message
    PART_UPDATE = 19,         // the label of a scenario-chart update
    PART_CONDITION = 20       // the label of a scenario-chart condition
};

// Syntax flags, as the scanner and isKeyword read them.
enum syntax_t : int32_t {
    SYNTAX_OLD = 1,
    SYNTAX_NEW = 2,
    SYNTAX_PROPERTY = 4
};

// Every entry point answers 0 when the parser accepted the text and -1 when it stopped
// early (failed recovery or exhausted stack). Errors are recorded through the builder.

// Parses one fragment held in memory (the characters up to the first NUL). The path
// names the fragment and is registered with each of its line starts.
int32_t parseModelFragment(const char* text, ParserBuilder& builder, bool newSyntax, int32_t part,
                           const std::string& path);
// A whole model text: parseModelFragment with part 0 and an empty path.
int32_t parseModelText(const char* text, ParserBuilder& builder, bool newSyntax);
// A whole model read from a stream, part 0, empty path.
int32_t parseModelFile(std::FILE* stream, ParserBuilder& builder, bool newSyntax);
// A query text in the property syntax.
int32_t parseQueryText(const char* text, ParserBuilder& builder, const std::string& path);
// A query text read from a stream in the property syntax, empty path.
int32_t parseQueryFile(std::FILE* stream, ParserBuilder& builder);

// Starts a fragment at the path without parsing: the position counter moves on by one,
// line 1 and offset 0 are registered with the builder.
void beginFragment(ParserBuilder& builder, const std::string& path);
// Marks the next n characters as the builder's current range and moves over them, as the
// scanner does for a lexeme of n characters.
void advancePosition(ParserBuilder& builder, int32_t n);
// Moves the line number on by n and registers the new line start.
void advanceLines(ParserBuilder& builder, int32_t n);

// Whether the word is a keyword of one of the given syntax flags (disabled entries count).
bool isKeyword(const char* word, int32_t flags);

// Unrecoverable scanner failure: writes the message and a newline to standard error and
// ends the process with status 2.
[[noreturn]] void scannerFatalError(const char* message);

} // namespace Mavo
