/*
 * Builds, at compile time, one table entry per kind holding its sub-expression count and its
 * precedence, both taken from inclusive range lists. The lookups below read that table. A kind
 * outside it counts 0 subs and has no precedence. precedenceOfKind throws where a kind has none,
 * and builtinName maps builtin kinds to their names by offset.
 */
#include "model/NodeKind.h"

#include <array>
#include <stdexcept>

namespace Mavo {

namespace {

// Kinds 0 through TYPE_DYNAMIC_SUM have entries; any other kind is answered by the out-of-table
// defaults.
constexpr int32_t tableSize = TYPE_DYNAMIC_SUM + 1;
// A sentinel no real precedence uses, so the entries at 0 and -1 still count as having a
// precedence.
constexpr int16_t noPrecedence = INT16_MIN;

struct kind_range_t {
    int32_t first;
    int32_t last;
};

// Both ends of each range are inclusive, so {34, 35} matches kinds 34 and 35.
template <std::size_t N>
constexpr bool inRanges(int32_t kind, const kind_range_t (&ranges)[N])
{
    for (const auto& range : ranges) {
        if (kind >= range.first && kind <= range.last) {
            return true;
        }
    }
    return false;
}

// Sub-expression counts, grouped by count.
constexpr kind_range_t oneSub[] = {
    {15, 15}, {30, 30}, {34, 35}, {41, 48}, {50, 51}, {53, 58}, {60, 74}, {76, 77}, {80, 87},
    {92, 92}, {106, 109}, {113, 114}, {116, 116}, {127, 127}, {129, 129}, {132, 132}, {136, 137},
    {141, 141}, {146, 150}, {152, 152}, {155, 155}, {196, 196}, {201, 202}, {207, 207}};
constexpr kind_range_t twoSubs[] = {
    {0, 14}, {16, 26}, {29, 29}, {31, 33}, {36, 36}, {38, 40}, {49, 49}, {52, 52}, {59, 59},
    {75, 75}, {78, 79}, {88, 91}, {93, 93}, {95, 105}, {110, 112}, {115, 115}, {128, 128},
    {131, 131}, {134, 135}, {139, 140}, {142, 142}, {145, 145}, {154, 154}, {199, 200}, {212, 212}};
constexpr kind_range_t threeSubs[] = {{37, 37}, {94, 94}, {130, 130}, {133, 133}, {153, 153}, {203, 204}, {208, 211}};
constexpr kind_range_t fourSubs[] = {{197, 198}};
constexpr kind_range_t fiveSubs[] = {{117, 120}, {122, 122}};
constexpr kind_range_t eightSubs[] = {{121, 121}};
constexpr kind_range_t valueSubs[] = {{27, 28}, {123, 124}, {138, 138}, {151, 151}, {157, 157}, {205, 205}};

// The lists are tried in order and the first match wins; a kind in none of them has 0 subs. For
// example, kind 121 gives 8, and kind 5, inside {0, 14}, gives 2. Kinds in valueSubs get the
// marker subCountFromValue instead of a number.
constexpr int8_t describeSubs(int32_t kind)
{
    if (inRanges(kind, oneSub)) return 1;
    if (inRanges(kind, twoSubs)) return 2;
    if (inRanges(kind, threeSubs)) return 3;
    if (inRanges(kind, fourSubs)) return 4;
    if (inRanges(kind, fiveSubs)) return 5;
    if (inRanges(kind, eightSubs)) return 8;
    if (inRanges(kind, valueSubs)) return subCountFromValue;
    return 0;
}

struct precedence_range_t {
    int16_t precedence;
    int32_t first;
    int32_t last;
};

// The first matching range wins, and a higher value binds tighter, since the printer adds
// parentheses when an operand's value is lower than its parent's. Kind 5 matches only {37, 5, 5},
// so its precedence is 37; kinds such as 116 or 121 match no range and get noPrecedence.
constexpr precedence_range_t precedenceRanges[] = {
    {110, 143, 144}, {110, 156, 157},
    {100, 15, 15}, {100, 34, 94}, {100, 145, 149}, {100, 152, 152},
    {90, 30, 30}, {90, 150, 150},
    {80, 2, 4},
    {70, 0, 1},
    {60, 8, 9}, {60, 135, 135},
    {55, 13, 14},
    {50, 17, 18}, {50, 21, 26}, {50, 123, 123},
    {40, 19, 20},
    {37, 5, 5},
    {35, 7, 7},
    {30, 6, 6},
    {25, 10, 10},
    {22, 11, 11},
    {20, 12, 12},
    {15, 153, 153},
    {14, 16, 16},
    {10, 95, 105},
    {8, 31, 33},
    {7, 27, 29}, {7, 111, 112}, {7, 115, 115}, {7, 134, 134}, {7, 136, 138},
    {6, 106, 109}, {6, 113, 114},
    {5, 110, 110}, {5, 141, 142},
    {4, 154, 154},
    {3, 117, 120}, {3, 122, 122}, {3, 127, 133}, {3, 139, 140},
    {0, 155, 155},
    {-1, 151, 151}, {-1, 196, 202}, {-1, 205, 213},
};

constexpr int16_t describePrecedence(int32_t kind)
{
    for (const auto& range : precedenceRanges) {
        if (kind >= range.first && kind <= range.last) {
            return range.precedence;
        }
    }
    return noPrecedence;
}

struct kind_info_t {
    int8_t subs;
    int16_t precedence;
};

// Evaluated while compiling, because kindTable is constexpr; every entry is filled, so the
// value-initialised zeros never survive.
constexpr std::array<kind_info_t, tableSize> makeKindTable()
{
    std::array<kind_info_t, tableSize> table{};
    for (int32_t kind = 0; kind < tableSize; ++kind) {
        table[kind] = {describeSubs(kind), describePrecedence(kind)};
    }
    return table;
}

constexpr std::array<kind_info_t, tableSize> kindTable = makeKindTable();

// Indexed by kind minus FIRST_BUILTIN, so the order of the names must follow the order of the
// builtin kinds.
constexpr const char* builtinNames[LAST_BUILTIN - FIRST_BUILTIN + 1] = {
    "abs", "fabs", "fmod", "fma", "fmax", "fmin", "fdim", "exp", "exp2", "expm1", "ln",
    "log", "log10", "log2", "log1p", "pow", "sqrt", "cbrt", "hypot", "sin", "cos", "tan",
    "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "erf",
    "erfc", "tgamma", "lgamma", "ceil", "floor", "trunc", "round", "fint", "ldexp", "ilogb",
    "logb", "nextafter", "copysign", "fpclassify", "isfinite", "isinf", "isnan", "isnormal",
    "signbit", "isunordered", "random", "random_arcsine", "random_beta", "random_gamma",
    "random_normal", "random_poisson", "random_weibull", "random_tri"};

// Rejects negative kinds as well as those past the table.
bool inTable(int32_t kind) { return kind >= 0 && kind < tableSize; }

} // namespace

int32_t subCountOfKind(int32_t kind) { return inTable(kind) ? kindTable[kind].subs : 0; }

bool hasPrecedence(int32_t kind) { return inTable(kind) && kindTable[kind].precedence != noPrecedence; }

// Callers that cannot accept a throw should check hasPrecedence first.
int32_t precedenceOfKind(int32_t kind)
{
    if (!hasPrecedence(kind)) {
        throw std::runtime_error("Strange expression");
    }
    return kindTable[kind].precedence;
}

// Returns null for any kind that is not a builtin; the printer calls this only after
// isBuiltinKind, so it never gets null back.
const char* builtinName(int32_t kind) { return isBuiltinKind(kind) ? builtinNames[kind - FIRST_BUILTIN] : nullptr; }

} // namespace Mavo
