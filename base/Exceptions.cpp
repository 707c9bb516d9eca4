/*
 * Fills the fixed message buffer of the exception classes, by printf-style formatting or by
 * copying a text, both cut to fit.
 */
#include "base/Exceptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// A negative return marks an encoding error, after which the buffer is set to the empty text.
void KorvanException::format(const char* fmt, va_list args)
{
    // vsnprintf cuts at the buffer and always terminates.
    if (std::vsnprintf(message, sizeof message, fmt, args) < 0)
        message[0] = '\0';
}

void KorvanException::setText(const char* text)
{
    std::strncpy(message, text, maxLength);
    // strncpy leaves no terminator when the text has maxLength or more characters, hence the
    // explicit one at maxLength.
    message[maxLength] = '\0';
}

// Defines a variadic constructor that passes its arguments to format.
#define KORVAN_FORMAT_CONSTRUCTOR(Class)                                                                               \
    Class::Class(const char* fmt, ...)                                                                                 \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, fmt);                                                                                           \
        format(fmt, args);                                                                                             \
        va_end(args);                                                                                                  \
    }

KORVAN_FORMAT_CONSTRUCTOR(SystemException)
KORVAN_FORMAT_CONSTRUCTOR(RuntimeException)
KORVAN_FORMAT_CONSTRUCTOR(InvalidOptionsException)

SuccessorException::SuccessorException(const std::string& state, const std::string& channel,
                                       const std::string& message)
    : stateText(state), channelText(channel)
{
    // The message is copied and cut at maxLength characters; state and channel keep their full
    // text.
    setText(message.c_str());
}
