#pragma once

// Token interface of the model and query language scanner. The parser pulls tokens
// through nextToken; ScannerInput sets up the input exactly as an entry point does, so
// the scanner can also be driven on its own.

#include "frontend/ParserBuilder.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace Mavo {

// The next token of the current input, 0 at its end. A pending start token is handed
// out first without reading input.
int nextToken();

// Grammar name of a token code ("T_ID", "';'", "end of file"), as syntax errors show it.
const char* tokenName(int token);

// Value of the last name or number token.
const char* tokenText();
int32_t tokenNatural();
double tokenFloating();
// Global positions of the last lexeme scanned, end exclusive.
int32_t tokenStart();
int32_t tokenEnd();

// The current input of one parse: sets the builder in use, the syntax mode and the start
// token, starts a fragment at the path and owns the scanner buffer until destroyed.
class ScannerInput {
public:
    // A text held in memory, up to its first NUL; it is copied.
    ScannerInput(const char* text, ParserBuilder& builder, int32_t syntax, int32_t startToken,
                 const std::string& path);
    // A stream, read in blocks.
    ScannerInput(std::FILE* stream, ParserBuilder& builder, int32_t syntax, int32_t startToken,
                 const std::string& path);
    ~ScannerInput();
    ScannerInput(const ScannerInput&) = delete;
    ScannerInput& operator=(const ScannerInput&) = delete;

private:
    void* buffer;
};

} // namespace Mavo
