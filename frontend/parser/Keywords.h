#pragma once

// The keyword table of the model and query language: which words are keywords in
// which syntax, and their tokens.

#include <cstddef>
#include <cstdint>

namespace Mavo {

struct keyword_t {
    const char* word;
    int token;
    int32_t mask; // syntax flags (old 1, new 2, property 4), disabled 16
};

constexpr int32_t KEYWORD_DISABLED = 16;

// The entry whose word is exactly the given characters, or null.
const keyword_t* findKeyword(const char* word, size_t length);

} // namespace Mavo
