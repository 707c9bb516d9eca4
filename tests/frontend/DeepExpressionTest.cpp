// Expressions nested too deeply for the recursive walks after the parser are refused
// while they are built, at their position, and the parse stops there.

#include "frontend/ExpressionTooDeep.h"

#include "BuilderProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Mavo {
namespace {

using testing::BuilderProbe;

// Tied to ExpressionTooDeep::maxDepth, so the at-limit and limit-plus-one cases follow whatever
// depth the builder enforces.
constexpr int32_t limit = static_cast<int32_t>(ExpressionTooDeep::maxDepth);
// Far beyond the builder's limit, and deep enough for the right-nested texts to exhaust the
// parser's own stack.
constexpr int32_t farTooDeep = 50000;

// Joins count copies of piece. Reserving first keeps the 50000-copy texts from growing step by
// step. A count of 0 gives the empty string, so text(1) is just the single operand.
std::string repeated(const std::string& piece, int32_t count)
{
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Each text is an expression whose tree has exactly the given number of levels.
struct chain_case_t {
    // Used as the gtest parameter name, so it holds only identifier characters.
    const char* name;
    // Builds a text of the given depth. For example, Sum at depth 3 gives "1+1+1", which is
    // plus(plus(1, 1), 1), three levels deep.
    std::string (*text)(int32_t depth);
};

// Left-associative chains: the parser reduces them as it goes, so only the builder
// sees how deep they grow.
const chain_case_t leftChains[] = {
    {"Sum", [](int32_t depth) { return "1" + repeated("+1", depth - 1); }},
    {"Conjunction", [](int32_t depth) { return "b" + repeated(" && b", depth - 1); }},
    {"Subscripts", [](int32_t depth) { return "a" + repeated("[0]", depth - 1); }},
};

// Right-nested forms: the parser's own stack ends them long before the builder's limit.
const chain_case_t rightNestings[] = {
    {"InlineIf", [](int32_t depth) { return repeated("b ? 1 : ", depth - 1) + "0"; }},
    {"NestedIndex", [](int32_t depth) { return repeated("a[", depth - 1) + "0" + std::string(depth - 1, ']'); }},
    {"Negation", [](int32_t depth) { return repeated("!", depth - 1) + "b"; }},
    {"UnaryMinus", [](int32_t depth) { return repeated("- ", depth - 1) + "1"; }},
};

class DeepExpression : public ::testing::TestWithParam<chain_case_t> {
protected:
    // Declares the b and a that the chains refer to. parseText returns 0 on success and -1 once
    // the parse has stopped.
    void SetUp() override { ASSERT_EQ(builder.parseText("bool b; int a[2];"), 0); }

    // Messages only, in the order the document recorded them.
    std::vector<std::string> errors()
    {
        std::vector<std::string> texts;
        for (const diag_entry_t& entry : document.errorList()) {
            texts.push_back(entry.message);
        }
        return texts;
    }

    // The initialiser of the global of that name, or the empty handle.
    expression_t initialiserOf(const std::string& name)
    {
        // Looks the name up among the global declarations; every test here declares its variables
        // at global level.
        for (const variable_rec_t& variable : document.globalDeclarations().variables) {
            if (variable.symbol.name() == name) {
                return variable.initialiser;
            }
        }
        return {};
    }

    // Checks whether the name resolves, which shows whether the parse ever reached the declaration
    // after a failing one.
    bool declared(const std::string& name) const
    {
        identifier_t symbol;
        return builder.resolve(name, symbol);
    }

    TimedAutomataSystem document;
    // Builds into document, which is declared above it and so exists before the probe is
    // constructed.
    BuilderProbe builder{document};
};

using DeepLeftChain = DeepExpression;
using DeepRightNesting = DeepExpression;

TEST_P(DeepLeftChain, InitialiserAtTheLimitIsAccepted)
{
    // Exactly maxDepth levels: accepted without errors, and the stored tree has exactly that
    // depth.
    const std::string chain = GetParam().text(limit);
    ASSERT_EQ(builder.parseText("int v = " + chain + "; int w;"), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{});
    EXPECT_EQ(initialiserOf("v").depth(), static_cast<uint32_t>(limit));
    EXPECT_TRUE(declared("w"));
}

TEST_P(DeepLeftChain, InitialiserOneLevelTooDeepIsRefusedAtItsRangeAndEndsTheParse)
{
    // One level over the limit. The builder refuses it, reporting "$memory_exhausted", and
    // parseText returns -1.
    const std::string chain = GetParam().text(limit + 1);
    EXPECT_EQ(builder.parseText("int v = " + chain + "; int w;"), -1);
    ASSERT_EQ(errors(), std::vector<std::string>{"$memory_exhausted"});
    const diag_entry_t& error = document.errorList().front();
    EXPECT_EQ(error.startLine(), 1u);
    // Column 8 is where the chain begins, since "int v = " is eight characters long. The range
    // ends after the last character of the chain.
    EXPECT_EQ(error.startColumn(), 8u);
    EXPECT_EQ(error.endColumn(), 8u + chain.size());
    // The parse stops at the refused initialiser, so w is never declared.
    EXPECT_FALSE(declared("w")) << "the parse goes no further";
}

TEST_P(DeepLeftChain, FarTooDeepInitialiserGivesOneErrorWhereTheLimitWasPassed)
{
    const std::string chain = GetParam().text(farTooDeep);
    EXPECT_EQ(builder.parseText("int v = " + chain + ";"), -1);
    ASSERT_EQ(errors(), std::vector<std::string>{"$memory_exhausted"});
    // Left chains grow by appending, so the first limit+1 levels of the 50000-level text are the
    // same as text(limit + 1). The single error ends exactly there, and nothing past that point is
    // built.
    EXPECT_EQ(document.errorList().front().endColumn(), 8u + GetParam().text(limit + 1).size());
}

TEST_P(DeepLeftChain, QueryFormulaCountsItsQuantifierLevel)
{
    // "E<>" is one more level above the chain.
    ASSERT_EQ(builder.parseQueries("E<> " + GetParam().text(limit - 1) + "\n"), 0);
    // At limit - 1 levels, the query formula plus its quantifier has exactly limit levels and is
    // accepted.
    EXPECT_EQ(errors(), std::vector<std::string>{});
    ASSERT_EQ(builder.formulas.size(), 1u);
    EXPECT_EQ(builder.formulas.front().depth(), static_cast<uint32_t>(limit));

    builder.formulas.clear();
    // One level more is refused. The parse stops there, so the following "E<> b" query is not
    // built either.
    EXPECT_EQ(builder.parseQueries("E<> " + GetParam().text(limit) + "\nE<> b\n"), -1);
    EXPECT_EQ(errors(), std::vector<std::string>{"$memory_exhausted"});
    EXPECT_TRUE(builder.formulas.empty()) << "neither query is built";
}

TEST_P(DeepLeftChain, FarTooDeepQueryIsRefused)
{
    // The 50000-level formula gives one error and no formula at all.
    EXPECT_EQ(builder.parseQueries("E<> " + GetParam().text(farTooDeep) + "\n"), -1);
    EXPECT_EQ(errors(), std::vector<std::string>{"$memory_exhausted"});
    EXPECT_TRUE(builder.formulas.empty());
}

TEST_P(DeepRightNesting, ShallowNestingIsAcceptedAndDeepNestingExhaustsTheParser)
{
    // 30 levels is within both limits. The builder still records the full depth, because nesting
    // depth equals tree depth.
    ASSERT_EQ(builder.parseText("int v = " + GetParam().text(30) + ";"), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{});
    EXPECT_EQ(initialiserOf("v").depth(), 30u);

    // At 50000 levels the parser runs out of stack first and reports the same "$memory_exhausted"
    // as the builder does.
    EXPECT_EQ(builder.parseText("int w = " + GetParam().text(farTooDeep) + ";"), -1);
    EXPECT_EQ(errors(), std::vector<std::string>{"$memory_exhausted"});
}

// Uses each case's name as its gtest parameter name. gtest accepts only letters, digits and
// underscores, which the names meet.
const auto caseName = [](const ::testing::TestParamInfo<chain_case_t>& info) { return std::string(info.param.name); };

// The Builder and Parser prefixes tell which limit stops each group: the builder's depth check or
// the parser's stack.
INSTANTIATE_TEST_SUITE_P(Builder, DeepLeftChain, ::testing::ValuesIn(leftChains), caseName);
INSTANTIATE_TEST_SUITE_P(Parser, DeepRightNesting, ::testing::ValuesIn(rightNestings), caseName);

} // namespace
} // namespace Mavo
