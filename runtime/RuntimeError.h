#pragma once

#include <stdexcept>

// A model beyond what the runtime can hold, such as more locations than the table takes.
class RuntimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
