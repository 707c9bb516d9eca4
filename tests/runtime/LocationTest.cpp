/*
 * Checks how locations are stored and numbered, how channel bit pairs and live-variable sets
 * behave, and which clocks a location counts as active. The LocationTable tests always reserve
 * before creating, because creating without a reservation, or reserving after creation, throws
 * Bug. The limit tests pin both the RuntimeError text and that a refused reservation changes
 * nothing. Location tests drive the per-location sets directly. The ActiveClocks fixture builds a
 * System with four clocks and one process so that computeActiveClocks and isClockActive can be
 * checked against local bounds.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "runtime/BitSetPair.h"
#include "runtime/ChannelTable.h"
#include "runtime/Location.h"
#include "runtime/LocationTable.h"
#include "runtime/Process.h"
#include "runtime/RuntimeError.h"
#include "runtime/System.h"
#include "runtime/Variable.h"
#include "TestExpression.h"

namespace {

// Both the table test and the System test use this text, since System::reserveLocations passes the
// same error through.
const char* const limitMessage = "Cannot handle systems with more than 16777216 locations";

TEST(LocationTable, SeparateLocationsAreNumberedAfterTheContiguousOnes)
{
    LocationTable table;
    // Three contiguous slots are reserved, and the two locations created with the last argument
    // true do not use them. They still get indices 3 and 4 in creation order, while size() counts
    // only the three contiguous ones and totalSize() counts all five.
    table.reserve(3);
    std::vector<Location*> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(table.create(0, i, "c" + std::to_string(i), false, false, false));
    made.push_back(table.create(1, 0, "s0", false, false, true));
    made.push_back(table.create(1, 1, "s1", true, false, true));

    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.totalSize(), 5u);
    for (uint32_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i]->index, int32_t(i));
        EXPECT_EQ(table.get(i), made[i]);
    }
    // The fourth create argument reaches the committed field, as s1 shows.
    EXPECT_EQ(table.get(4)->name, "s1");
    EXPECT_TRUE(table.get(4)->committed);
    // Storage reads an index as the distance from entry 0.
    EXPECT_EQ(table.get(2) - table.get(0), 2);
}

TEST(LocationTable, LocationsKeepTheirAddressesUpToTheReservation)
{
    LocationTable table;
    table.reserve(100);
    // first is taken before the other 99 are created, and with the whole hundred reserved up front
    // none of those creations may move it.
    Location* first = table.create(0, 0, "a", false, false, false);
    for (int i = 1; i < 100; ++i)
        table.create(0, i, "l", false, false, false);
    EXPECT_EQ(table.get(0), first);
    EXPECT_EQ(first->name, "a");
}

TEST(LocationTable, ALocationBeyondTheReservationIsRefusedWithoutMovingTheOthers)
{
    LocationTable table;
    // Nothing is reserved yet, so even the first create is refused.
    EXPECT_THROW(table.create(0, 0, "unreserved", false, false, false), Bug);
    table.reserve(1);
    Location* only = table.create(0, 0, "a", false, false, false);
    // A second contiguous location would exceed the single reserved slot.
    EXPECT_THROW(table.create(0, 1, "b", false, false, false), Bug);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.get(0), only);
    // Growing the array under existing locations would move them.
    EXPECT_THROW(table.reserve(2), Bug);
    EXPECT_EQ(table.get(0), only);
}

TEST(LocationTable, ReservationAboveTheLimitIsRefusedAndReservesNothing)
{
    LocationTable table;
    table.reserve(2);
    try {
        table.reserve(LocationTable::maxLocations + 1);
        FAIL() << "no RuntimeError";
    } catch (const RuntimeError& error) {
        EXPECT_STREQ(error.what(), limitMessage);
    }
    // The refused reservation leaves the earlier one of 2 in place, including its overflow reserve
    // of 10 * 2 = 20.
    EXPECT_EQ(table.reserved(), 2u);
    EXPECT_EQ(table.overflowReserve, 20u);
}

TEST(LocationTable, ExactlyTheLimitCanBeReserved)
{
    LocationTable table;
    // The bound is inclusive: maxLocations itself is accepted, and only maxLocations + 1 is
    // refused.
    EXPECT_NO_THROW(table.reserve(LocationTable::maxLocations));
    EXPECT_EQ(table.reserved(), LocationTable::maxLocations);
    EXPECT_EQ(table.overflowReserve, 10 * LocationTable::maxLocations);
    // Only a few pointers are set aside for the rare dynamic locations.
    EXPECT_LE(table.overflowReserved(), 1024u);
}

TEST(LocationTable, SystemReservationForwardsTheLimit)
{
    System system;
    try {
        system.reserveLocations(LocationTable::maxLocations + 1);
        FAIL() << "no RuntimeError";
    } catch (const RuntimeError& error) {
        EXPECT_STREQ(error.what(), limitMessage);
    }
    // After the refusal the System can still reserve normally.
    system.reserveLocations(2);
    EXPECT_EQ(system.locations.reserved(), 2u);
}

TEST(BitSetPair, SizesAndIntersections)
{
    // wordCount uses 32-bit words, so 0 bits need none, 32 fit in one and 33 need a second.
    EXPECT_EQ(BitSetPair(0).wordCount(), 0u);
    EXPECT_EQ(BitSetPair(32).wordCount(), 1u);
    EXPECT_EQ(BitSetPair(33).wordCount(), 2u);

    struct Case {
        const char* what;
        bool firstA, secondA, firstB, secondB;
        bool intersects;
    };
    // Per the case names, the first set holds receives and the second holds sends. intersects is
    // true only when one side sends and the other receives on the same channel, and any() reflects
    // whether a holds any bit. Bit 35 lies in the second word of the 40-bit sets.
    const Case cases[] = {
        {"both only send", false, true, false, true, false},
        {"both only receive", true, false, true, false, false},
        {"a sends, b receives", false, true, true, false, true},
        {"a receives, b sends", true, false, false, true, true},
        {"nothing", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        BitSetPair a(40), b(40);
        if (c.firstA) a.setFirst(35);
        if (c.secondA) a.setSecond(35);
        if (c.firstB) b.setFirst(35);
        if (c.secondB) b.setSecond(35);
        EXPECT_EQ(a.intersects(b), c.intersects) << c.what;
        EXPECT_EQ(a.any(), c.firstA || c.secondA) << c.what;
    }

    BitSetPair a(40), b(40);
    a.setSecond(3);
    b.setFirst(4);
    EXPECT_FALSE(a.intersects(b));  // different channels
    // Clearing the only bit makes any() false again.
    a.clearSecond(3);
    EXPECT_FALSE(a.any());
}

TEST(Location, LiveVariablesAreAddedOnceAndReportedAsChanges)
{
    Location location(0, 0, 0, "l", false, false);
    // The test expression always yields 1, and only its reads list matters here, because
    // setInvariant takes the invariant's reads, 2 and 40, as live variables.
    auto invariant = ExpressionRef(new TestExpression([](PublicState*) { return 1; }));
    invariant->reads = {2, 40};
    location.setInvariant(invariant, "x <= 5");
    EXPECT_EQ(location.liveVariables, (std::set<uint32_t>{2, 40}));

    // The buffer starts as all ones to show that getLiveVariables overwrites it rather than OR-ing
    // into it. Variable 2 lands in word 0 at bit 2, and 40 lands in word 1 at bit 40 - 32 = 8.
    std::vector<uint32_t> words(2, 0xffffffffu);
    location.getLiveVariables(words.data(), words.size());
    EXPECT_EQ(words[0], 1u << 2);
    EXPECT_EQ(words[1], 1u << 8);

    // The result is true only when at least one number is new, and new numbers also get their bit
    // set in the buffer, as 7 does.
    EXPECT_FALSE(location.addLiveVariables({2, 40}, words.data(), words.size()));
    EXPECT_TRUE(location.addLiveVariables({2, 7}, words.data(), words.size()));
    EXPECT_EQ(location.liveVariables, (std::set<uint32_t>{2, 7, 40}));
    EXPECT_NE(words[0] & (1u << 7), 0u);

    // Only what the second set does not hold.
    EXPECT_FALSE(location.addLiveDifference({9}, {9}, words.data(), words.size()));
    EXPECT_TRUE(location.addLiveDifference({9, 10}, {9}, words.data(), words.size()));
    EXPECT_EQ(location.liveVariables, (std::set<uint32_t>{2, 7, 10, 40}));

    // A number beyond the buffer is kept all the same.
    EXPECT_TRUE(location.addLiveVariables({1u << 30}, words.data(), words.size()));
    EXPECT_FALSE(location.addLiveVariables({1u << 30}, words.data(), words.size()));
    EXPECT_EQ(location.liveVariables.count(1u << 30), 1u);
}

TEST(Location, InvariantText)
{
    // Without an invariant the braces enclose a single space; with one, the text given to
    // setInvariant follows "{ " directly.
    Location without(0, 0, 0, "l", false, false);
    std::ostringstream a;
    without.printInvariant(a);
    EXPECT_EQ(a.str(), "{ }\n");

    Location with(0, 0, 0, "l", false, false);
    with.setInvariant(ExpressionRef(new TestExpression([](PublicState*) { return 1; })), "x <= 5");
    std::ostringstream b;
    with.printInvariant(b);
    EXPECT_EQ(b.str(), "{ x <= 5}\n");
}

TEST(Location, ChannelSetsAreSizedToTheChannelTable)
{
    // ChannelTable is global state, so it is cleared before and after to keep these 33 channels
    // out of other tests. 33 channels need two 32-bit words in both channel sets.
    ChannelTable::clear();
    for (int i = 0; i < 33; ++i)
        ChannelTable::addChannel(false, false, "c");
    Location location(0, 0, 0, "l", false, false);
    location.resizeChannelSets();
    EXPECT_EQ(location.channels.wordCount(), 2u);
    EXPECT_EQ(location.urgentChannels.wordCount(), 2u);
    ChannelTable::clear();
}

// The tests below treat x, y and z as clocks 1, 2 and 3 and clock 0 as the reference clock. The
// single location is created after reserving exactly one slot.
class ActiveClocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        system.addClock("t(0)", 0, false);
        x = system.addClock("x", 0, false);
        y = system.addClock("y", 0, false);
        system.addClock("z", 0, false);
        system.addProcess(new Process(1, "P"), false);
        system.reserveLocations(1);
        location = system.locations.create(0, 0, "l", false, false, false);
    }

    System system;
    ClockVariable* x = nullptr;
    ClockVariable* y = nullptr;
    Location* location = nullptr;
};

TEST_F(ActiveClocks, AClockIsActiveWhereItHasABound)
{
    // An upper bound on clock 1 and a lower bound on clock 2 each make that clock active.
    location->localBounds.addUpperBound(1, 5);
    location->localBounds.addLowerBound(2, 0);
    location->computeActiveClocks(system);
    EXPECT_TRUE(location->isClockActive(0));  // the reference clock always
    EXPECT_TRUE(location->isClockActive(1));
    EXPECT_TRUE(location->isClockActive(2));
    EXPECT_FALSE(location->isClockActive(3));  // in neither map
}

TEST_F(ActiveClocks, AnActiveHybridClockIsRefusedAndAnInactiveOneIsNot)
{
    // y is hybrid, but at first only clock 1 has a bound, so the computation passes. Once clock 2
    // (y) gets a bound it is active, and computeActiveClocks throws a message naming the clock and
    // the process.
    y->hybrid = true;
    location->localBounds.addUpperBound(1, 5);
    EXPECT_NO_THROW(location->computeActiveClocks(system));

    location->localBounds.addUpperBound(2, 3);
    try {
        location->computeActiveClocks(system);
        FAIL() << "no RuntimeException";
    } catch (const RuntimeException& error) {
        EXPECT_STREQ(error.what(), "Hybrid clock y should not be active in P");
    }
    // What was marked before the refusal stays marked.
    EXPECT_TRUE(location->isClockActive(1));
}

} // namespace
