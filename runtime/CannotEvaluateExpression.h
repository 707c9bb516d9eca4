#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// An expression that cannot be evaluated on a state. Guard and invariant checks
// overwrite the range with their own expression's and throw a copy, so the user sees
// the whole guard rather than the sub-expression that failed.
class CannotEvaluateExpression : public std::runtime_error {
public:
    CannotEvaluateExpression(const std::string& message, int32_t start, int32_t end, int32_t stateNumber = -1,
                             std::string text = std::string())
        : std::runtime_error(message), start(start), end(end), stateNumber(stateNumber), text(std::move(text))
    {
    }
    CannotEvaluateExpression(const CannotEvaluateExpression&) = default;

    int32_t start;
    int32_t end;
    int32_t stateNumber;  // -1 until the byte-code evaluation fills it in
    std::string text;
};
