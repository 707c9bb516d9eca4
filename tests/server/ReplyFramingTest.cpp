/*
 * Tests the dot framing of the protocol's text blocks. writeReplyText doubles each dot and closes
 * the text with ".\n". readTextBlock copies lines until a line holding only a dot, which must
 * follow a newline, and turns CRLF into a plain newline. skipToBlockEnd consumes text up to a dot
 * followed by a newline, with each dot carrying the next character along. Each case checks the
 * return value, the collected text and what remains unread.
 */
#include "server/ReplyFraming.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(WriteReplyText, DoublesEveryDotAndClosesTheText)
{
    const struct {
        std::string text;
        std::string wire;
    } cases[] = {
        {"", ".\n"},
        {"a.b", "a..b.\n"},
        {"...", ".......\n"},
        {"No system received", "No system received.\n"},
        {"line\nnext.", "line\nnext...\n"},
    };
    // For example, "..." becomes six dots, then the closing ".\n", for seven dots in all.
    for (const auto& c : cases) {
        std::ostringstream out;
        writeReplyText(out, c.text);
        EXPECT_EQ(out.str(), c.wire) << "text: " << c.text;
    }
}

TEST(WriteReplyText, WritesOnlyTheGivenLength)
{
    std::ostringstream out;
    // The view ends before "c", so only "a.b" is framed.
    writeReplyText(out, std::string_view("a.bc", 3));
    EXPECT_EQ(out.str(), "a..b.\n");
}

struct BlockCase {
    const char* input;
    bool ended;
    const char* text;
    const char* unread;
};

TEST(ReadTextBlock, DeliversTheLinesBeforeTheTerminatingLine)
{
    const BlockCase cases[] = {
        {"text\n.\nfurther\n", true, "text\n", "further\n"},
        {"text\r\n.\r\nfurther\n", true, "text\n", "further\n"},
        // A "." line that does not follow a newline does not end the block.
        {".\nline\n.\nnext", true, ".\nline\n", "next"},
        {"a\nb.\n..\n.\n", true, "a\nb.\n..\n", ""},
        {"\n.\nrest", true, "\n", "rest"},
        {"one\ntwo\n", false, "o", ""},
        {"ab", false, "", ""},
        {"text\n.", false, "tex", ""},
    };
    // The text and unread fields are compared only for cases that end; for input that runs out
    // they are not checked.
    for (const BlockCase& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        EXPECT_EQ(readTextBlock(in, out), c.ended) << "input: " << c.input;
        if (c.ended) {
            EXPECT_EQ(out.str(), c.text) << "input: " << c.input;
            std::string rest(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(rest, c.unread) << "input: " << c.input;
        }
    }
}

TEST(ReadTextBlock, KeepsWhatWasReadWhenTheInputEnds)
{
    std::istringstream in("first\nsecond\n");
    std::ostringstream out;
    EXPECT_FALSE(readTextBlock(in, out));
    // When the input runs out, the text copied so far stays in out: here "first\nsecon", without
    // the final "d" and newline.
    EXPECT_EQ(out.str(), "first\nsecon");
}

TEST(SkipToBlockEnd, StopsAfterTheFirstDotFollowedByANewline)
{
    // In "...\nz" the first dot takes the second along, and the third, followed by a newline, ends
    // the block, leaving ".." skipped. The end marker itself is not included in the skipped text.
    const BlockCase cases[] = {
        {"1 2\n.\nrest", true, "1 2\n", "rest"},
        {"0 1 -6\n.\n", true, "0 1 -6\n", ""},
        // A dot takes the character after it along: "..\n" is no end marker.
        {"a..\nb.\nc", true, "a..\nb", "c"},
        {"...\nz", true, "..", "z"},
        {"x.y.\nz", true, "x.y", "z"},
        {"no end\n", false, "", ""},
        {"ends with a dot.", false, "", ""},
    };
    for (const BlockCase& c : cases) {
        std::istringstream in(c.input);
        std::string skipped;
        EXPECT_EQ(skipToBlockEnd(in, &skipped), c.ended) << "input: " << c.input;
        if (c.ended) {
            EXPECT_EQ(skipped, c.text) << "input: " << c.input;
            std::string rest(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(rest, c.unread) << "input: " << c.input;
        }
    }
}

} // namespace
