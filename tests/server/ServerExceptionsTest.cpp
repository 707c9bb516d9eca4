/*
 * Checks the what() text of the server's three exception types. ProtocolError formats its message
 * like printf, while InputError copies its message as it stands; both keep at most 255 characters.
 * OptionsException writes "$Invalid_value", then the value, "$used_for" and the key, or only the
 * key when it gets no value.
 */
#include "server/InputError.h"
#include "server/OptionsException.h"
#include "server/ProtocolError.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(ProtocolError, FormatsPrintfStyleAndCutsAt255Characters)
{
    EXPECT_STREQ(ProtocolError("%s: Unknown command", "Version").what(), "Version: Unknown command");
    const std::string longLine(300, 'x');
    // The formatted text is cut after 255 characters, so none of the suffix after the 300 x's
    // survives.
    EXPECT_EQ(std::string(ProtocolError("%s: Unknown command", longLine.c_str()).what()), std::string(255, 'x'));
}

TEST(InputError, CopiesTheMessageAsItStandsAndCutsAt255Characters)
{
    EXPECT_STREQ(InputError("50%s of $syntax_error").what(), "50%s of $syntax_error");
    // One character over the limit is enough to be cut.
    EXPECT_EQ(std::string(InputError(std::string(256, 'y')).what()), std::string(255, 'y'));
}

TEST(OptionsException, NamesTheRefusedValueAndItsKey)
{
    EXPECT_STREQ(OptionsException("$search_order", std::int32_t{7}).what(), "$Invalid_value 7 $used_for $search_order");
    EXPECT_STREQ(OptionsException("$state-space_optimization", std::int32_t{-1}).what(),
                 "$Invalid_value -1 $used_for $state-space_optimization");
    // The largest uint32_t is printed unsigned, not wrapped to a negative number.
    EXPECT_STREQ(OptionsException("$hash_table_size", std::numeric_limits<std::uint32_t>::max()).what(),
                 "$Invalid_value 4294967295 $used_for $hash_table_size");
    // A double value is printed in its short form, -0.5.
    EXPECT_STREQ(OptionsException("$sampling_time", -0.5).what(), "$Invalid_value -0.5 $used_for $sampling_time");
    EXPECT_STREQ(OptionsException("$Cannot_reuse_state_space_when_bit-state_hashing_is_used").what(),
                 "$Cannot_reuse_state_space_when_bit-state_hashing_is_used");
}

} // namespace
