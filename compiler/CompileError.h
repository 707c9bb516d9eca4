#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A fault in a model's declarations found while compiling; the model checker records
// it in the document at the range of the offending declaration.
class CompileError : public std::runtime_error {
public:
    CompileError(const std::string& message, int32_t start, int32_t end)
        : std::runtime_error(message), start(start), end(end)
    {
    }
    ~CompileError() override;

    int32_t start;
    int32_t end;
};
