#pragma once
// The framing of the line protocol, shared by every command handler.
//
// A free text (a message, the version text, a description) is written with every
// "." doubled and closed by ".\n" directly behind its last character; the reader
// takes the text up to the first "." that is not doubled. A multi-line argument
// (a model, a query) ends at a line that holds only ".".

#include <iosfwd>
#include <string_view>

// Writes text with every "." doubled, then ".\n".
void writeReplyText(std::ostream& out, std::string_view text);

// Writes text unchanged (header lines such as "error\n" and fixed protocol lines).
void writeCString(std::ostream& out, const char* text);

// Reads a multi-line text block into out: the lines before the first line that
// holds only "." and follows a newline, each with its newline. Carriage returns are
// dropped; dots are not undoubled. Returns false when the input ends or fails
// before the terminating line (what was read so far stays in out).
bool readTextBlock(std::istream& in, std::ostream& out);

// Consumes input up to and including the next "." that is directly followed by a
// newline. A "." followed by any other character consumes that character too, so
// the scan goes on after it. Every consumed character before the ending "." is
// appended to skipped when given. Returns false when the input ends or fails first.
bool skipToBlockEnd(std::istream& in, std::string* skipped = nullptr);
