/*
 * Checks the exception classes. Messages are formatted printf style and cut at 255 characters.
 * `SuccessorException` keeps its own copies of the state and channel texts and takes its message
 * as given, unformatted. `Bug` is built from a string or a `boost::format` and can be caught as a
 * `std::logic_error`.
 */
#include "base/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(KorvanException, FormatsPrintfStyle)
{
    SystemException e("%s at %d (%g)", "overflow", 12, 0.5);
    EXPECT_STREQ(e.what(), "overflow at 12 (0.5)");
}

TEST(KorvanException, EmptyTextGivesEmptyMessage)
{
    EXPECT_STREQ(SystemException("%s", "").what(), "");
}

TEST(KorvanException, MessageIsCutAt255Characters)
{
    const std::string exact(255, 'a');
    // A 255-character message is kept whole, while 300 characters are cut to 255.
    EXPECT_EQ(std::string(RuntimeException("%s", exact.c_str()).what()), exact);

    const std::string longer(300, 'b');
    EXPECT_EQ(std::string(InvalidOptionsException("%s", longer.c_str()).what()), std::string(255, 'b'));
}

TEST(KorvanException, CopyKeepsMessage)
{
    RuntimeException original("%d", 42);
    RuntimeException copy = original;
    EXPECT_STREQ(copy.what(), "42");
}

TEST(SuccessorException, KeepsCopiesOfItsTextsAndDoesNotFormatTheMessage)
{
    auto* state = new std::string("(P.idle) x>0");
    auto* channel = new std::string("go");
    // The source strings are deleted before being read back, so the exception must hold copies.
    // The %s stays literal because the message is not formatted.
    SuccessorException e(*state, *channel, "$Combinatorial_%s_overflow");
    delete state;
    delete channel;
    EXPECT_EQ(e.state(), "(P.idle) x>0");
    EXPECT_EQ(e.channel(), "go");
    EXPECT_STREQ(e.what(), "$Combinatorial_%s_overflow");
    // Through the `RuntimeException` base the same unformatted text is reported.
    const RuntimeException& base = e;
    EXPECT_STREQ(base.what(), "$Combinatorial_%s_overflow");
}

TEST(SuccessorException, MessageIsCut)
{
    SuccessorException e("s", "c", std::string(400, 'm'));
    EXPECT_EQ(std::string(e.what()).size(), 255u);
}

TEST(Bug, FromStringAndFromFormat)
{
    EXPECT_STREQ(Bug("Internal error").what(), "Internal error");
    EXPECT_STREQ(Bug(boost::format("Unknown %1% id") % "statistics").what(), "Unknown statistics id");
    // `Bug` must also be catchable as a `std::logic_error` with the same message.
    const std::logic_error& asLogic = Bug("x");
    EXPECT_STREQ(asLogic.what(), "x");
}

} // namespace
