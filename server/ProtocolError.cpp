#include "server/ProtocolError.h"

#include <cstdarg>
#include <cstdio>

ProtocolError::ProtocolError(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // vsnprintf cuts at the buffer and always terminates.
    if (std::vsnprintf(message, sizeof message, fmt, args) < 0)
        message[0] = '\0';
    va_end(args);
}
