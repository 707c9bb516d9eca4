#pragma once

// The refusal of an expression nested deeper than the walks after the parser (type
// checking, analysing, compiling, printing) can follow within the stack of the server.
// The builders refuse it as soon as it is built, so that no such walk ever sees it, and
// the parser stops there with the message it gives when deep nesting exhausts its own
// stack.

#include "model/TypeException.h"

#include <cstdint>

namespace Mavo {

class ExpressionTooDeep : public TypeException {
public:
    // Levels of nesting that an expression may have, its leaves counting as one. The
    // deepest walks overflow an 8 MiB stack at about 4,500 levels in the sanitized build
    // and at about 24,000 in the optimised one; rewriting may deepen a tree a little
    // beyond what was parsed, so the limit keeps a wide margin below both.
    static constexpr uint32_t maxDepth = 1000;

    ExpressionTooDeep() : TypeException("$memory_exhausted") {}
};

} // namespace Mavo
