#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The start of a model violates an invariant: the range and text of the first one
// violated, in process order.
class InitialStateUndefinedException : public std::runtime_error {
public:
    InitialStateUndefinedException(int32_t start, int32_t end, std::string text)
        : std::runtime_error("Invalid invariant for this state"), start(start), end(end), text(std::move(text)) {}

    int32_t start;
    int32_t end;
    std::string text;
};
