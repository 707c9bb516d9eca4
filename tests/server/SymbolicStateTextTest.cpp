/*
 * Tests SymbolicStateText::read, which splits state text from a stream into raw pieces without
 * interpreting any numbers. The pieces are the locations line, a list of constraint entries each
 * held as a first line plus the lines after it, and the values line. Each section is closed by a
 * line holding only ".". Reading stops just after the state, so the next command stays unread in
 * the stream, and read returns false when the input ends first.
 */
#include "server/SymbolicStateText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Returns whatever read left in the stream, to show it consumed the state text and nothing more.
std::string unread(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SymbolicStateText, ReadsLocationsConstraintEntriesAndValues)
{
    // Two processes; x1 >= 3 and x2 - x1 < 3; two variables; then the next command.
    std::istringstream in("0 1\n.\n0\n1 -6\n.\n2\n1 7\n.\n.\n5 -3\n.\nversion\n");
    SymbolicStateText state;
    ASSERT_TRUE(state.read(in));
    EXPECT_EQ(state.locations, "0 1\n");
    ASSERT_EQ(state.constraints.size(), 2u);
    // An entry's first line is kept without its newline, while rest keeps the newline of each line
    // it holds.
    EXPECT_EQ(state.constraints[0].firstLine, "0");
    EXPECT_EQ(state.constraints[0].rest, "1 -6\n");
    EXPECT_EQ(state.constraints[1].firstLine, "2");
    EXPECT_EQ(state.constraints[1].rest, "1 7\n");
    EXPECT_EQ(state.values, "5 -3\n");
    EXPECT_EQ(unread(in), "version\n");
}

TEST(SymbolicStateText, ConstraintListOfOnlyTheEndLineIsEmpty)
{
    // A "." right after the locations ends the constraint list at once, and the values section is
    // empty.
    std::istringstream in("3\n.\n.\n.\nrest");
    SymbolicStateText state;
    ASSERT_TRUE(state.read(in));
    EXPECT_EQ(state.locations, "3\n");
    EXPECT_TRUE(state.constraints.empty());
    EXPECT_EQ(state.values, "");
    EXPECT_EQ(unread(in), "rest");
}

TEST(SymbolicStateText, ExtraTextOnALineIsKeptForTheInterpreter)
{
    // A dot inside the text takes the next character along and ends nothing.
    std::istringstream in("0 1 extra.text\n.\n1 trailing words\n0 4\n.\n.\n.\n");
    SymbolicStateText state;
    ASSERT_TRUE(state.read(in));
    EXPECT_EQ(state.locations, "0 1 extra.text\n");
    ASSERT_EQ(state.constraints.size(), 1u);
    // The whole first line, trailing words included, is kept for the interpreter to read.
    EXPECT_EQ(state.constraints[0].firstLine, "1 trailing words");
    EXPECT_EQ(state.constraints[0].rest, "0 4\n");
    EXPECT_EQ(unread(in), "");
}

TEST(SymbolicStateText, ReportsInputThatEndsInsideTheText)
{
    // Each input stops at a different point before the state's final "." line.
    const char* const inputs[] = {
        "",
        "0 1\n",
        "0 1\n.\n",
        "0 1\n.\n0\n1 -6\n",
        "0 1\n.\n0\n1 -6\n.\n",
        "0 1\n.\n.",
        "0 1\n.\n.\n5",
    };
    for (const char* input : inputs) {
        std::istringstream in(input);
        SymbolicStateText state;
        EXPECT_FALSE(state.read(in)) << input;
    }
}

} // namespace
