/*
 * Tests the static ChannelTable. addChannel appends a record and returns its number, counting from
 * 1, and urgent channels are counted in urgentCount. clear resets both the records and the count,
 * and print writes the count followed by one line per channel. Because every test shares the
 * table, the fixture clears it before and after each one.
 */
#include "runtime/ChannelTable.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class ChannelTableTest : public ::testing::Test {
protected:
    void SetUp() override { ChannelTable::clear(); }
    void TearDown() override { ChannelTable::clear(); }
};

TEST_F(ChannelTableTest, NumbersChannelsFromOneInOrderOfAddition)
{
    // The first flag is urgency and the second broadcast, as channel(2) in the next test confirms.
    EXPECT_EQ(ChannelTable::addChannel(false, false, "a"), 1);
    // A channel array gives one record per element.
    EXPECT_EQ(ChannelTable::addChannel(false, true, "b[0]"), 2);
    EXPECT_EQ(ChannelTable::addChannel(false, true, "b[1]"), 3);
    EXPECT_EQ(ChannelTable::addChannel(false, true, "b[2]"), 4);

    ASSERT_EQ(ChannelTable::channels.size(), 4u);
    for (int32_t number = 1; number <= 4; ++number) {
        // channel takes the channel's number, not a zero-based index.
        EXPECT_EQ(ChannelTable::channel(number).number, number);
    }
    EXPECT_EQ(ChannelTable::channel(1).name, "a");
    // The flags are stored as the integers 0 and 1.
    EXPECT_EQ(ChannelTable::channel(1).broadcast, 0);
    EXPECT_EQ(ChannelTable::channel(3).name, "b[1]");
    EXPECT_EQ(ChannelTable::channel(3).broadcast, 1);
}

TEST_F(ChannelTableTest, CountsOnlyUrgentChannels)
{
    ChannelTable::addChannel(false, false, "plain");
    EXPECT_EQ(ChannelTable::urgentCount, 0u);
    ChannelTable::addChannel(true, true, "urgentBroadcast");
    EXPECT_EQ(ChannelTable::urgentCount, 1u);
    EXPECT_EQ(ChannelTable::channel(2).urgent, 1);
    EXPECT_EQ(ChannelTable::channel(2).broadcast, 1);
    ChannelTable::addChannel(false, true, "broadcast");
    EXPECT_EQ(ChannelTable::urgentCount, 1u);
}

TEST_F(ChannelTableTest, ClearEmptiesTheTableAndRestartsNumbering)
{
    ChannelTable::addChannel(true, false, "a");
    ChannelTable::addChannel(false, false, "b");
    ChannelTable::clear();
    EXPECT_TRUE(ChannelTable::channels.empty());
    EXPECT_EQ(ChannelTable::urgentCount, 0u);
    // Numbering restarts at 1 after clear.
    EXPECT_EQ(ChannelTable::addChannel(false, false, "c"), 1);
    EXPECT_EQ(ChannelTable::channel(1).name, "c");
}

TEST_F(ChannelTableTest, AddingWithoutClearContinuesTheNumbering)
{
    ChannelTable::addChannel(false, false, "old");
    EXPECT_EQ(ChannelTable::addChannel(false, false, "new"), 2);
    EXPECT_EQ(ChannelTable::channel(1).name, "old");
}

TEST_F(ChannelTableTest, PrintWritesCountThenNameUrgencyAndPosition)
{
    std::ostringstream one;
    ChannelTable::addChannel(true, false, "c");
    ChannelTable::print(one);
    // Each line holds the name, the urgency as true or false, and a last value that is one below
    // the channel's number: 0 for c, 1 for d.
    EXPECT_EQ(one.str(), "Number of channels: 1\n  c (true, 0)\n");

    ChannelTable::addChannel(false, true, "d");
    std::ostringstream two;
    ChannelTable::print(two);
    EXPECT_EQ(two.str(), "Number of channels: 2\n  c (true, 0)\n  d (false, 1)\n");
}

TEST_F(ChannelTableTest, PrintOfEmptyTableWritesOnlyTheCount)
{
    std::ostringstream out;
    ChannelTable::print(out);
    EXPECT_EQ(out.str(), "Number of channels: 0\n");
}

} // namespace
