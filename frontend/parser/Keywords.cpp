/*
 * Holds the keyword table and looks words up through a perfect hash built at compile time. A seed
 * is searched until every word gets a slot of its own among 4096, and a slot array maps each slot
 * back to its table row. A lookup hashes once and then confirms the word with a string compare.
 * isKeyword adds the syntax test on the row's mask.
 */
#include "frontend/parser/Keywords.h"
#include "frontend/parser/Parser.h"

#include "Grammar.hpp"

#include <array>
#include <cstring>
#include <string_view>

namespace Mavo {

namespace {

// One-letter shorthands for the mask bits keep each row on one line; a row is a keyword of every
// syntax whose bit is in its mask.
constexpr int32_t O = SYNTAX_OLD;
constexpr int32_t N = SYNTAX_NEW;
constexpr int32_t P = SYNTAX_PROPERTY;
constexpr int32_t D = KEYWORD_DISABLED;

// The row order fixes each entry's index, which is what the slot array stores; adding or removing
// a row changes both the count checked below and the seed found for the table.
constexpr keyword_t keywords[] = {
    {"and", T_KW_AND, O | N | P},
    {"or", T_KW_OR, O | N | P},
    {"imply", T_KW_IMPLY, O | N | P},
    {"not", T_KW_NOT, O | N | P},
    {"true", T_TRUE, O | N | P},
    {"false", T_FALSE, O | N | P},
    {"system", T_SYSTEM, O | N | P},
    {"int", T_INT, O | N | P},
    {"scalar", T_SCALAR, O | N | P},

    {"priority", T_PRIORITY, O | N},
    {"const", T_CONST, O | N},
    {"urgent", T_URGENT, O | N},
    {"broadcast", T_BROADCAST, O | N},
    {"process", T_PROCESS, O | N},
    {"state", T_STATE, O | N},
    {"branchpoint", T_BRANCHPOINT, O | N},
    {"commit", T_COMMIT, O | N},
    {"init", T_INIT, O | N},
    {"trans", T_TRANS, O | N},
    {"guard", T_GUARD, O | N},
    {"sync", T_SYNC, O | N},
    {"assign", T_ASSIGN, O | N},
    {"probability", T_PROBABILITY, O | N},
    {"bool", T_BOOL, O | N},
    {"chan", T_CHAN, O | N},
    {"clock", T_CLOCK, O | N},
    {"void", T_VOID, O | N},
    {"double", T_DOUBLE, O | N},

    {"xor", T_KW_XOR, N},
    {"for", T_FOR, N},
    {"while", T_WHILE, N},
    {"do", T_DO, N},
    {"if", T_IF, N},
    {"else", T_ELSE, N},
    {"default", T_DEFAULT, N},
    {"return", T_RETURN, N},
    {"assert", T_ASSERT, N},
    {"typedef", T_TYPEDEF, N},
    {"struct", T_STRUCT, N},
    {"meta", T_META, N},
    {"select", T_SELECT, N},
    {"before_update", T_BEFORE, N},
    {"after_update", T_AFTER, N},
    {"progress", T_PROGRESS, N},
    {"IO", T_IO, N},
    {"query", T_QUERY, N},
    {"gantt", T_GANTT, N},
    {"dynamic", T_DYNAMIC, N},
    {"hybrid", T_HYBRID, N},
    {"spawn", T_SPAWN, N},
    {"exit", T_EXIT, N},

    {"abs", T_ABS, N | P},
    {"fabs", T_FABS, N | P},
    {"fmod", T_FMOD, N | P},
    {"fma", T_FMA, N | P},
    {"fmax", T_FMAX, N | P},
    {"fmin", T_FMIN, N | P},
    {"fdim", T_FDIM, N | P},
    {"exp", T_EXP, N | P},
    {"exp2", T_EXP2, N | P},
    {"expm1", T_EXPM1, N | P},
    {"ln", T_LN, N | P},
    {"log", T_LOG, N | P},
    {"log10", T_LOG10, N | P},
    {"log2", T_LOG2, N | P},
    {"log1p", T_LOG1P, N | P},
    {"pow", T_POW, N | P},
    {"sqrt", T_SQRT, N | P},
    {"cbrt", T_CBRT, N | P},
    {"hypot", T_HYPOT, N | P},
    {"sin", T_SIN, N | P},
    {"cos", T_COS, N | P},
    {"tan", T_TAN, N | P},
    {"asin", T_ASIN, N | P},
    {"acos", T_ACOS, N | P},
    {"atan", T_ATAN, N | P},
    {"atan2", T_ATAN2, N | P},
    {"sinh", T_SINH, N | P},
    {"cosh", T_COSH, N | P},
    {"tanh", T_TANH, N | P},
    {"asinh", T_ASINH, N | P},
    {"acosh", T_ACOSH, N | P},
    {"atanh", T_ATANH, N | P},
    {"erf", T_ERF, N | P},
    {"erfc", T_ERFC, N | P},
    {"tgamma", T_TGAMMA, N | P},
    {"lgamma", T_LGAMMA, N | P},
    {"ceil", T_CEIL, N | P},
    {"floor", T_FLOOR, N | P},
    {"trunc", T_TRUNC, N | P},
    {"round", T_ROUND, N | P},
    {"fint", T_FINT, N | P},
    {"ldexp", T_LDEXP, N | P},
    {"ilogb", T_ILOGB, N | P},
    {"logb", T_LOGB, N | P},
    {"nextafter", T_NEXTAFTER, N | P},
    {"copysign", T_COPYSIGN, N | P},
    {"fpclassify", T_FPCLASSIFY, N | P},
    {"isfinite", T_ISFINITE, N | P},
    {"isinf", T_ISINF, N | P},
    {"isnan", T_ISNAN, N | P},
    {"isnormal", T_ISNORMAL, N | P},
    {"signbit", T_SIGNBIT, N | P},
    {"isunordered", T_ISUNORDERED, N | P},
    {"random", T_RANDOM, N | P},
    {"random_arcsine", T_RANDOM_ARCSINE, N | P},
    {"random_beta", T_RANDOM_BETA, N | P},
    {"random_gamma", T_RANDOM_GAMMA, N | P},
    {"random_normal", T_RANDOM_NORMAL, N | P},
    {"random_poisson", T_RANDOM_POISSON, N | P},
    {"random_tri", T_RANDOM_TRI, N | P},
    {"random_weibull", T_RANDOM_WEIBULL, N | P},
    {"forall", T_FORALL, N | P},
    {"exists", T_EXISTS, N | P},
    {"sum", T_SUM, N | P},

    {"sup", T_SUP, P},
    {"inf", T_INF, P},
    {"foreach", T_FOREACH, P},
    {"deadlock", T_DEADLOCK, P},
    {"sat", T_SCENARIO, P},
    {"simulate", T_SIMULATE, P},
    {"Pr", T_PROBA, P},
    {"Pmax", T_PMAX, P},
    {"X", T_MITL_NEXT, P},
    {"numOf", T_NUMOF, P},

    // Reserved for query forms that are not offered; words in every syntax.
    {"control", T_CONTROL, P | D},
    {"control_t", T_CONTROL_T, P | D},
    {"simulation", T_SIMULATION, P | D},
    {"consistency", T_CONSISTENCY, P | D},
    {"spec" "ification", T_SPECIFICATION, P | D},
    {"implementation", T_IMPLEMENTATION, P | D},
    {"refinement", T_REFINEMENT, P | D},
};

constexpr size_t keywordCount = sizeof keywords / sizeof keywords[0];
// Adding or dropping a row stops compilation until this count is updated.
static_assert(keywordCount == 132);

// The longest words in the table, such as "random_poisson" and "implementation", have 14
// characters, so longer input is refused before hashing.
constexpr size_t maxKeywordLength = 14;
constexpr size_t slotCount = 4096;

// Mixes the length into the seed, then for each character xors its unsigned value and multiplies
// with wrap-around in 32 bits, and finally reduces the result to a slot. Equal words under the
// same seed always meet in one slot.
constexpr uint32_t hashWord(std::string_view word, uint32_t seed)
{
    uint32_t h = seed ^ static_cast<uint32_t>(word.size());
    for (char c : word) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h % slotCount;
}

// Places all 132 words under the seed and answers false at the first slot that is taken twice.
constexpr bool collisionFree(uint32_t seed)
{
    std::array<bool, slotCount> used{};
    for (const keyword_t& k : keywords) {
        uint32_t slot = hashWord(k.word, seed);
        if (used[slot]) return false;
        used[slot] = true;
    }
    return true;
}

// The first seed under which every word has a slot of its own: a perfect hash.
constexpr uint32_t findSeed()
{
    // Tries seeds one after another from this start value; the search runs during constant
    // evaluation, so lookups at run time pay nothing for it.
    for (uint32_t seed = 2166136261u;; ++seed) {
        if (collisionFree(seed)) return seed;
    }
}

constexpr uint32_t seed = findSeed();

struct KeywordSlots {
    // -1 marks an empty slot; any other value is the index of the one row hashed there, and
    // int16_t easily holds 131.
    std::array<int16_t, slotCount> index{};
    constexpr KeywordSlots()
    {
        for (auto& i : index) i = -1;
        for (size_t k = 0; k < keywordCount; ++k) {
            index[hashWord(keywords[k].word, seed)] = static_cast<int16_t>(k);
        }
    }
};

constexpr KeywordSlots slots;

} // namespace

const keyword_t* findKeyword(const char* word, size_t length)
{
    // Empty and overlong words cannot be keywords, so they skip the hash.
    if (length == 0 || length > maxKeywordLength) return nullptr;
    std::string_view w(word, length);
    int16_t k = slots.index[hashWord(w, seed)];
    // A word outside the table can still hash onto an occupied slot, so the row is returned only
    // when its word equals all length characters; "andx" is refused even if it lands on a
    // keyword's slot.
    if (k < 0 || w != keywords[k].word) return nullptr;
    return &keywords[k];
}

bool isKeyword(const char* word, int32_t flags)
{
    // The word must be NUL-terminated, and one shared flag bit is enough. "xor" with SYNTAX_OLD
    // gives 2 & 1 = 0, so false; "sup" with SYNTAX_PROPERTY gives 4 & 4, so true; passing
    // KEYWORD_DISABLED matches only the disabled rows.
    const keyword_t* k = findKeyword(word, std::strlen(word));
    return k != nullptr && (k->mask & flags) != 0;
}

} // namespace Mavo
