/*
 * Tests the default behaviour of the abstract builder through RecordingBuilder, the smallest
 * concrete subclass. RecordingBuilder stores each emitted error and warning, and for each error it
 * also stores the range that was current when the error arrived. Any operation the subclass does
 * not override throws a NotSupportedException that names the operation, and rejectionOf turns that
 * exception into its message text. handleError and handleWarning format their arguments
 * printf-style, cut the result to 255 characters and pass it on to emitError or emitWarning.
 */
#include "frontend/AbstractBuilder.h"

#include "model/NotSupportedException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The least builder: records what reaches the document.
class RecordingBuilder : public Mavo::AbstractBuilder {
public:
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // Holds one entry per emitError, taken from currentRange at that moment, so a test can see
    // which range a formatted error was tied to.
    std::vector<range_t> errorRanges;

    // Overridden to do nothing, like the three expression operations below, so the recorder has
    // these operations without keeping any position table.
    void notePosition(int32_t, int32_t, int32_t, const std::string&) override {}
    void emitError(const std::string& message) override
    {
        errors.push_back(message);
        errorRanges.push_back(currentRange);
    }
    void emitWarning(const std::string& message) override { warnings.push_back(message); }
    void exprBuiltinFunction3(int32_t) override {}
    void exprMitlEventually(int32_t, int32_t) override {}
    void exprMitlAlways(int32_t, int32_t) override {}
};

// Runs the call on a fresh builder and returns the exception text, or "<accepted>" when nothing is
// thrown, so a failed expectation shows which call got through. Only NotSupportedException is
// caught; any other exception escapes and fails the test.
std::string rejectionOf(void (*call)(RecordingBuilder&))
{
    RecordingBuilder builder;
    try {
        call(builder);
    } catch (const Mavo::NotSupportedException& e) {
        return e.what();
    }
    return "<accepted>";
}

TEST(AbstractBuilder, RejectsOperationsItDoesNotTakeWithTheirNames)
{
    EXPECT_EQ(rejectionOf([](RecordingBuilder& b) { b.declVar("x", false); }), "declVar is not supported");
    EXPECT_EQ(rejectionOf([](RecordingBuilder& b) { b.typeBool(0); }), "typeBool is not supported");
    EXPECT_EQ(rejectionOf([](RecordingBuilder& b) { b.procMessage(1); }), "procMessage is not supported");
    EXPECT_EQ(rejectionOf([](RecordingBuilder& b) { b.procMessage("a", "b", 0, false); }),
              "procMessage is not supported");
    // The operation's own wording comes before the common " is not supported" suffix, so the
    // expected text keeps both parts.
    EXPECT_EQ(rejectionOf([](RecordingBuilder& b) { b.queryBegin(); }),
              "queryBegin not implemented is not supported");
}

TEST(AbstractBuilder, DefaultsThatDoNotReject)
{
    RecordingBuilder builder;
    EXPECT_FALSE(builder.namesType("int"));
    EXPECT_FALSE(builder.namesType("T"));
    EXPECT_NO_THROW(builder.done());
    EXPECT_NO_THROW(builder.expectText("E<> x"));
}

TEST(AbstractBuilder, ErrorBeforeAnyRangeIsUnpositioned)
{
    RecordingBuilder builder;
    // No markRange has been called yet, so the error gets the range from 0 to 2147483647, the
    // largest int32_t.
    builder.handleError("%s", "first");
    ASSERT_EQ(builder.errorRanges.size(), 1u);
    EXPECT_EQ(builder.errorRanges[0].start, 0);
    EXPECT_EQ(builder.errorRanges[0].end, 2147483647);
    builder.markRange(7, 3);  // stored unchecked
    // The second error takes the range from the markRange just before it, with start 7 and end 3
    // kept in the order given.
    builder.handleError("%s", "second");
    EXPECT_EQ(builder.errorRanges[1].start, 7);
    EXPECT_EQ(builder.errorRanges[1].end, 3);
}

TEST(AbstractBuilder, HandledMessagesAreCutTo255Characters)
{
    RecordingBuilder builder;
    std::string longText(300, 'a');
    // 300 characters go in and 255 come out.
    builder.handleError("%s", longText.c_str());
    // "%d%%" with 42 formats to "42%", which shows the message goes through printf-style
    // formatting before it reaches emitWarning.
    builder.handleWarning("%d%%", 42);
    ASSERT_EQ(builder.errors.size(), 1u);
    EXPECT_EQ(builder.errors[0], std::string(255, 'a'));
    ASSERT_EQ(builder.warnings.size(), 1u);
    EXPECT_EQ(builder.warnings[0], "42%");
}

} // namespace
