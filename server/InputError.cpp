#include "server/InputError.h"

#include <algorithm>
#include <cstring>

// Longer text is cut at maxLength; the extra byte holds the terminator.
InputError::InputError(std::string_view text)
{
    const std::size_t length = std::min(text.size(), maxLength);
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
}
