/*
 * Pins the shape of the options-information document. The first test checks its exact size, its
 * count of dots, that it is a single line, its XML header and closing tags, and its counts of
 * option, choice and parameter elements. The second test checks its wire form after
 * writeReplyText.
 */
#include "server/OptionsInfo.h"
#include "server/ReplyFraming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Restarts the search one character past each hit, so overlapping matches are also counted.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(OptionsInfo, DocumentHasTheAgreedShape)
{
    const std::string& document = optionsInfoDocument();
    EXPECT_EQ(document.size(), 3672u);
    EXPECT_EQ(std::count(document.begin(), document.end(), '.'), 9);
    EXPECT_EQ(document.find('\n'), std::string::npos);
    EXPECT_EQ(document.rfind("<?xml version='1.0' encoding='UTF-8'?><server>", 0), 0u);
    EXPECT_EQ(document.substr(document.size() - 18), "</option></server>");
    EXPECT_EQ(occurrences(document, "<option "), 10u);
    EXPECT_EQ(occurrences(document, "</option>"), 7u);
    EXPECT_EQ(occurrences(document, "<choice "), 27u);
    EXPECT_EQ(occurrences(document, "<parameter "), 11u);
}

TEST(OptionsInfo, WireFormDoublesTheNineDots)
{
    std::ostringstream wire;
    writeReplyText(wire, optionsInfoDocument());
    const std::string text = wire.str();
    // The framed size is the 3672 characters, plus one extra dot for each of the 9 dots, plus the
    // closing ".\n".
    EXPECT_EQ(text.size(), 3672u + 9 + 2);
    EXPECT_EQ(text.substr(0, 24), "<?xml version='1..0' enc");
    EXPECT_EQ(text.substr(text.size() - 11), "</server>.\n");
}

} // namespace
