#pragma once

#include <exception>
#include <string>

namespace Mavo {

// An operation that the receiving object does not take; the text is kept as given.
class NotSupportedException : public std::exception {
public:
    explicit NotSupportedException(std::string text) : text(std::move(text)) {}

    const char* what() const noexcept override { return text.c_str(); }

private:
    std::string text;
};

} // namespace Mavo
