#pragma once
// Bad or inconsistent command input. The command loop answers it with an error
// reply and goes on with the next command. The message is formatted printf-style
// and cut at 255 characters; never pass outside text as the format: use ("%s", text).

#include <cstddef>
#include <exception>

#define KORVAN_PROTOCOL_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

class ProtocolError : public std::exception {
public:
    static constexpr std::size_t maxLength = 255;

    explicit ProtocolError(const char* fmt, ...) KORVAN_PROTOCOL_PRINTF(2, 3);

    const char* what() const noexcept override { return message; }

private:
    char message[maxLength + 1];
};
