/*
 * Checks the text of `printByteSize`. Below 1000 bytes the count is exact with "B". Above that,
 * each unit is 1024 of the one before and shown with one decimal. A value of 1000 or more moves up
 * a unit, so 999 * 1024 is "999.0kB" but 1000 * 1024 is "1.0MB".
 */
#include "base/ByteSize.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string text(uint64_t bytes)
{
    std::ostringstream out;
    base::printByteSize(out, bytes);
    return out.str();
}

TEST(ByteSize, Texts)
{
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0B"},
        {999, "999B"},
        {1000, "1.0kB"},
        {1024, "1.0kB"},
        {1536, "1.5kB"},
        {2047, "2.0kB"},
        {999 * 1024, "999.0kB"},
        {1000 * 1024, "1.0MB"},
        {1048576, "1.0MB"},
        {uint64_t(3) << 30, "3.0GB"},
        {uint64_t(5) << 40, "5.0TB"},
        // Beyond terabytes the units go on.
        {uint64_t(1000) << 40, "1.0PB"},
        {UINT64_MAX, "16.0EB"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(text(bytes), expected) << bytes;
}

} // namespace
