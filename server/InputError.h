#pragma once
// An error in the text of a query. The command loop answers it with an error reply
// and goes on. The message is copied as it stands and cut at 255 characters.

#include <cstddef>
#include <exception>
#include <string_view>

class InputError : public std::exception {
public:
    static constexpr std::size_t maxLength = 255;

    explicit InputError(std::string_view text);

    const char* what() const noexcept override { return message; }

private:
    char message[maxLength + 1];
};
