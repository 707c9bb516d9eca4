#pragma once

#include <exception>

namespace Mavo {

// Asking a root scope for its parent. Carries nothing of its own.
class NoParentException : public std::exception {};

} // namespace Mavo
