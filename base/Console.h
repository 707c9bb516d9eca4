#pragma once
// The console spinner that shows a long computation is alive. It stays quiet when
// the file is not a terminal or the terminal is a dumb one (TERM=dumb), where a
// backspace would show as garbage.

#include <cstdio>

namespace base {

// True exactly when the environment variable TERM is set and equal to "dumb"; fixed
// during static initialisation, before the main routine runs.
extern bool dumbTerminalFlag;

// Whether a TERM value names a dumb terminal (null when TERM is not set).
bool isDumbTerminal(const char* term);

// Writes the next of "|/-\" followed by a backspace, when the file is a terminal
// and the terminal is not dumb.
void drawSpinner(std::FILE* file);

} // namespace base
