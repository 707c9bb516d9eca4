#pragma once
// A value of the options line that the server refuses. The command loop answers it
// with an error reply and goes on. With a key, the message names the refused value
// and the key that the front end translates: "$Invalid_value <value> $used_for <key>".

#include <cstdint>
#include <exception>
#include <string>

class OptionsException : public std::exception {
public:
    explicit OptionsException(std::string text);
    OptionsException(const std::string& key, std::int32_t value);
    OptionsException(const std::string& key, std::uint32_t value);
    // For values that are not whole numbers, written as the stream writes a double.
    OptionsException(const std::string& key, double value);

    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};
