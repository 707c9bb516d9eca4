/*
 * Draws one spinner frame per call; TERM is read once, at static initialisation.
 */
#include "base/Console.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace base {

bool isDumbTerminal(const char* term)
{
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool dumbTerminalFlag = isDumbTerminal(std::getenv("TERM"));

namespace {

unsigned spinnerCounter = 0;

} // namespace

void drawSpinner(std::FILE* file)
{
    if (dumbTerminalFlag || !isatty(fileno(file)))
        return;
    std::fprintf(file, "%c\b", "|/-\\"[spinnerCounter % 4]);
    // Unsigned wrap at 2^32, a multiple of 4, keeps the cycle unbroken.
    ++spinnerCounter;
}

} // namespace base
