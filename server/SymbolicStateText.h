#pragma once
// The text of a symbolic state as the front end sends it back: a block of location
// numbers, a list of constraint entries and a block of variable values, each closed
// by a "." line. The whole text is read before any of it is interpreted, so that a
// state refused for any reason (no model, a bad number, an index out of range)
// never leaves its lines behind to be read as commands.
//
// The blocks are delimited exactly as the interpreting reader consumes them:
// a block ends at the first "." that is directly followed by a newline (a "."
// followed by another character takes that character along); the constraint list
// ends at a line that is exactly "."; an entry is its first line followed by the
// text up to the end of the entry's block.

#include <iosfwd>
#include <string>
#include <vector>

struct SymbolicStateText {
    struct Constraint {
        std::string firstLine; // holds the first clock index
        std::string rest;      // holds the second clock index and the bound
    };

    std::string locations;
    std::vector<Constraint> constraints;
    std::string values;

    // Reads the three parts; false when the input ended first.
    bool read(std::istream& in);
};
