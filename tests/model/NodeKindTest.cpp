// The kind numbering is shared by every subsystem: these tables are written out
// independently of the library's own and must agree with it code by code.
#include "model/Expression.h"
#include "model/NodeKind.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Mavo;

constexpr int V = -1; // count held in the value field

// One builtin function: its node code, printed name and argument count; the rows fill codes 34 to
// 94 without gaps.
struct builtin_row_t {
    int code;
    const char* name;
    int args;
};

const builtin_row_t builtinRows[] = {
    {34, "abs", 1},       {35, "fabs", 1},        {36, "fmod", 2},          {37, "fma", 3},
    {38, "fmax", 2},      {39, "fmin", 2},        {40, "fdim", 2},          {41, "exp", 1},
    {42, "exp2", 1},      {43, "expm1", 1},       {44, "ln", 1},            {45, "log", 1},
    {46, "log10", 1},     {47, "log2", 1},        {48, "log1p", 1},         {49, "pow", 2},
    {50, "sqrt", 1},      {51, "cbrt", 1},        {52, "hypot", 2},         {53, "sin", 1},
    {54, "cos", 1},       {55, "tan", 1},         {56, "asin", 1},          {57, "acos", 1},
    {58, "atan", 1},      {59, "atan2", 2},       {60, "sinh", 1},          {61, "cosh", 1},
    {62, "tanh", 1},      {63, "asinh", 1},       {64, "acosh", 1},         {65, "atanh", 1},
    {66, "erf", 1},       {67, "erfc", 1},        {68, "tgamma", 1},        {69, "lgamma", 1},
    {70, "ceil", 1},      {71, "floor", 1},       {72, "trunc", 1},         {73, "round", 1},
    {74, "fint", 1},      {75, "ldexp", 2},       {76, "ilogb", 1},         {77, "logb", 1},
    {78, "nextafter", 2}, {79, "copysign", 2},    {80, "fpclassify", 1},    {81, "isfinite", 1},
    {82, "isinf", 1},     {83, "isnan", 1},       {84, "isnormal", 1},      {85, "signbit", 1},
    {86, "isunordered", 1}, {87, "random", 1},    {88, "random_arcsine", 2}, {89, "random_beta", 2},
    {90, "random_gamma", 2}, {91, "random_normal", 2}, {92, "random_poisson", 1}, {93, "random_weibull", 2},
    {94, "random_tri", 3},
};

// Sub-expressions of every expression code outside the builtin functions, code by code.
std::map<int, int> expectedSubCounts()
{
    std::map<int, int> subs;
    // set fills an inclusive range of codes; the ranges used below never overlap, so no code is
    // written twice.
    auto set = [&](int first, int last, int count) {
        for (int k = first; k <= last; ++k) {
            subs[k] = count;
        }
    };
    set(0, 14, 2);
    set(15, 15, 1);
    set(16, 26, 2);
    set(27, 28, V);
    set(29, 29, 2);
    set(30, 30, 1);
    set(31, 33, 2);
    // Builtin codes take their argument counts from the shared rows, so this table and the name
    // test cannot drift apart.
    for (const auto& row : builtinRows) {
        subs[row.code] = row.args;
    }
    set(95, 105, 2);
    set(106, 109, 1);
    set(110, 112, 2);
    set(113, 114, 1);
    set(115, 115, 2);
    set(116, 116, 1);
    set(117, 120, 5);
    set(121, 121, 8);
    set(122, 122, 5);
    set(123, 124, V);
    set(125, 126, 0);
    subs[127] = 1;
    subs[128] = 2;
    subs[129] = 1;
    subs[130] = 3;
    subs[131] = 2;
    subs[132] = 1;
    subs[133] = 3;
    subs[134] = 2;
    subs[135] = 2;
    set(136, 137, 1);
    subs[138] = V;
    set(139, 140, 2);
    subs[141] = 1;
    subs[142] = 2;
    set(143, 144, 0);
    subs[145] = 2;
    set(146, 150, 1);
    subs[151] = V;
    subs[152] = 1;
    subs[153] = 3;
    subs[154] = 2;
    subs[155] = 1;
    subs[156] = 0;
    subs[157] = V;
    set(158, 195, 0);
    subs[196] = 1;
    set(197, 198, 4);
    set(199, 200, 2);
    set(201, 202, 1);
    set(203, 204, 3);
    subs[205] = V;
    subs[206] = 0;
    subs[207] = 1;
    set(208, 211, 3);
    subs[212] = 2;
    subs[213] = 0;
    return subs;
}

// Precedences as listed: number, then its kinds with ranges.
std::map<int, int> expectedPrecedences()
{
    // Each row is a precedence followed by a space-separated list of codes or inclusive a-b
    // ranges.
    const std::vector<std::pair<int, std::string>> rows = {
        {110, "143 144 156 157"},
        {100, "15 34-94 145 146-149 152"},
        {90, "30 150"},
        {80, "2 3 4"},
        {70, "0 1"},
        {60, "8 9 135"},
        {55, "13 14"},
        {50, "17 18 21 22 23-26 123"},
        {40, "19 20"},
        {37, "5"},
        {35, "7"},
        {30, "6"},
        {25, "10"},
        {22, "11"},
        {20, "12"},
        {15, "153"},
        {14, "16"},
        {10, "95-105"},
        {8, "31-33"},
        {7, "27 28 29 111 112 115 134 136 137 138"},
        {6, "106-109 113 114"},
        {5, "110 141 142"},
        {4, "154"},
        {3, "117-120 122 127-133 139 140"},
        {0, "155"},
        {-1, "151 196-202 205-213"},
    };
    std::map<int, int> precedences;
    for (const auto& [precedence, kinds] : rows) {
        std::istringstream in(kinds);
        std::string item;
        // For item 23-26, dash is at index 2, first is 23 and last is 26; for 123 there is no
        // dash, so last equals first.
        while (in >> item) {
            const auto dash = item.find('-');
            const int first = std::stoi(item.substr(0, dash));
            const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
            for (int k = first; k <= last; ++k) {
                // A code listed twice would silently take the later precedence, so duplicates are
                // reported instead.
                EXPECT_EQ(precedences.count(k), 0u) << "kind listed twice: " << k;
                precedences[k] = precedence;
            }
        }
    }
    return precedences;
}

TEST(NodeKindTest, SubCountsMatchTheKindTable)
{
    const auto expected = expectedSubCounts();
    // The scan runs from -3 to 300, past the highest listed code 213, so every unlisted code must
    // report zero sub-expressions rather than fail.
    for (int kind = -3; kind <= 300; ++kind) {
        const auto found = expected.find(kind);
        const int want = found == expected.end() ? 0 : found->second;
        EXPECT_EQ(subCountOfKind(kind), want) << "kind " << kind;
    }
}

TEST(NodeKindTest, BuiltinNamesAreIndexedByCode)
{
    for (const auto& row : builtinRows) {
        // ASSERT stops at the first missing name before its text is compared.
        ASSERT_NE(builtinName(row.code), nullptr) << row.code;
        EXPECT_STREQ(builtinName(row.code), row.name);
        EXPECT_TRUE(isBuiltinKind(row.code));
    }
    // 33 and 95 are the codes just outside the builtin range 34 to 94.
    EXPECT_EQ(builtinName(33), nullptr);
    EXPECT_EQ(builtinName(95), nullptr);
    EXPECT_FALSE(isBuiltinKind(95));
}

TEST(NodeKindTest, PrecedencesMatchThePrinterTable)
{
    const auto expected = expectedPrecedences();
    // Every unlisted code must both report no precedence and throw from precedenceOfKind, so the
    // two functions cannot disagree.
    for (int kind = -3; kind <= 300; ++kind) {
        const auto found = expected.find(kind);
        if (found == expected.end()) {
            EXPECT_FALSE(hasPrecedence(kind)) << "kind " << kind;
            EXPECT_THROW(precedenceOfKind(kind), std::runtime_error) << "kind " << kind;
        } else {
            ASSERT_TRUE(hasPrecedence(kind)) << "kind " << kind;
            EXPECT_EQ(precedenceOfKind(kind), found->second) << "kind " << kind;
        }
    }
}

TEST(NodeKindTest, KindWithoutPrecedenceIsAStrangeExpression)
{
    // Codes from gaps in the table, such as 116, 121 and 125, and 214 just past the last code,
    // must throw with the exact message the printer uses.
    for (int kind : {116, 121, 124, 125, 126, 158, 195, 203, 204, 214}) {
        try {
            expression_t::precedenceOfKind(kind);
            ADD_FAILURE() << "no error for kind " << kind;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Strange expression");
        }
    }
    // The table gives precedence 4 only to code 154, so a COMMA node must resolve to that code.
    EXPECT_EQ(expression_t::makeNode(COMMA, {0, 1}).precedence(), 4);
}

TEST(NodeKindTest, DynamicKindsAreSpawnToSum)
{
    for (int kind = 0; kind <= 214; ++kind) {
        EXPECT_EQ(isDynamicKind(kind), kind >= 205 && kind <= 210) << kind;
    }
}

} // namespace
