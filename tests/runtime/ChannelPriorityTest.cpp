/*
 * Tests how System closes declared channel priorities. ChannelTable is filled with n channels and
 * the "a < b" relations are added to a cleared ChannelPriorityMatrix. The channels named alongside
 * the default level are then marked. closeChannelPriorities either reports a contradiction in its
 * message or succeeds, setting priorityLevels when the order forms levels. ChannelTable is static,
 * so the fixture clears it before each build and in TearDown.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/ChannelPriority.h"
#include "runtime/ChannelTable.h"
#include "runtime/System.h"

namespace {

// "a < b" declarations over n channels, b higher than a; 0 is the default level.
struct Declarations {
    uint32_t channels;
    std::vector<std::pair<int32_t, int32_t>> lowerHigher;
    std::vector<int32_t> named;  // for the default level; empty: not named
};

class ChannelPriorities : public ::testing::Test {
protected:
    void TearDown() override { ChannelTable::clear(); }

    bool close(const Declarations& d, std::string& message)
    {
        ChannelTable::clear();
        // Channel numbers start at 1, so the names c1 to cn match the numbers used in the
        // declarations.
        for (uint32_t c = 0; c < d.channels; ++c)
            ChannelTable::addChannel(false, false, "c" + std::to_string(c + 1));
        system = std::make_unique<System>();
        system->usesPriorities = true;
        system->channelPriorities = ChannelPriorityMatrix::cleared(d.channels);
        for (auto [lower, higher] : d.lowerHigher)
            system->addChannelPriority({higher}, {lower});
        if (!d.named.empty()) {
            // Indexed by channel number, with index 0 for the default level, which is why it has
            // channels + 1 entries.
            std::vector<bool> named(d.channels + 1, false);
            for (int32_t c : d.named)
                named[std::size_t(c)] = true;
            system->setDefaultChannelPriority(named);
        }
        return system->closeChannelPriorities(message);
    }

    bool higher(uint32_t a, uint32_t b)
    {
        // Builds a view of the stored matrix sized by the current channel count. test(a, b)
        // answers whether a is above b, as the checks below show.
        return ChannelPriorityMatrix(system->channelPriorities, uint32_t(ChannelTable::channels.size())).test(a, b);
    }

    std::unique_ptr<System> system;
};

TEST_F(ChannelPriorities, ContradictingDeclarationsNameTheFirstChannelAboveItself)
{
    std::string message;
    EXPECT_FALSE(close({2, {{1, 2}, {2, 1}}, {}}, message));
    // The message names the first channel found above itself; here c1 < c2 < c1 gives channel 1
    // twice.
    EXPECT_EQ(message, "$Inconsistent_priorities_for_channels 1 $and 1");
    // On failure no levels are recorded.
    EXPECT_FALSE(system->priorityLevels);

    // The cycle 2 < 3 < 0 < 2 passes through the default level and is reported as 0.
    EXPECT_FALSE(close({3, {{2, 3}, {3, 0}, {0, 2}}, {0, 2, 3}}, message));
    EXPECT_EQ(message, "$Inconsistent_priorities_for_channels 0 $and 0");
}

TEST_F(ChannelPriorities, LevelsAreFoundOnlyWhenEveryPairOfLevelsIsOrdered)
{
    struct Case {
        const char* what;
        Declarations declarations;
        bool levels;
    };
    // In the first case the default level is not marked, and no levels are found although the
    // order is consistent.
    const Case cases[] = {
        {"c1 < c2, default not named", {2, {{1, 2}}, {}}, false},
        {"c1 < default < c2, c3 named nowhere", {3, {{1, 0}, {0, 2}}, {0, 1, 2}}, true},
        {"no relation declared", {3, {}, {}}, true},
        {"c1 < c2 < c3, default below all", {3, {{0, 1}, {1, 2}, {2, 3}}, {0, 1, 2, 3}}, true},
    };
    for (const Case& c : cases) {
        // Success must leave the message unchanged.
        std::string message = "untouched";
        EXPECT_TRUE(close(c.declarations, message)) << c.what;
        EXPECT_EQ(message, "untouched") << c.what;
        EXPECT_EQ(system->priorityLevels, c.levels) << c.what;
    }
}

TEST_F(ChannelPriorities, AnUnnamedChannelTakesTheDefaultLevelsPlace)
{
    std::string message;
    ASSERT_TRUE(close({3, {{1, 0}, {0, 2}}, {0, 1, 2}}, message));
    // c3 was not named, so it takes the default level's place: above c1 and below c2.
    EXPECT_TRUE(higher(3, 1));
    EXPECT_TRUE(higher(2, 3));
    EXPECT_FALSE(higher(1, 3));
    EXPECT_FALSE(higher(3, 2));
    // Follows from c1 < default < c2 through the closure; it was never declared directly.
    EXPECT_TRUE(higher(2, 1));  // closed
}

TEST_F(ChannelPriorities, EmptyGroupsDeclareNothing)
{
    std::string message;
    ASSERT_TRUE(close({2, {}, {}}, message));
    // An empty group on either side adds no relation, so no pair is ordered, including pairs with
    // the default level at 0.
    system->addChannelPriority({}, {1});
    system->addChannelPriority({1}, {});
    for (uint32_t a = 0; a < 3; ++a)
        for (uint32_t b = 0; b < 3; ++b)
            EXPECT_FALSE(higher(a, b));
}

} // namespace
