#pragma once

#include <boost/format.hpp>
#include <stdexcept>
#include <string>

namespace Mavo {

// Refusal of a declaration or a type by the model library; carries only its text.
class TypeException : public std::runtime_error {
public:
    explicit TypeException(const std::string& text) : std::runtime_error(text) {}
    explicit TypeException(const boost::format& message) : std::runtime_error(message.str()) {}
};

} // namespace Mavo
