/*
 * Checks PositionTable, which maps an absolute position to the entry with the greatest position
 * not above it, reporting that entry's line and path. A column is the distance from that entry's
 * position. Entries must arrive in non-decreasing position order, with equal positions allowed.
 */
#include "model/PositionTable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

using Mavo::PositionTable;

// Unsigned subtraction: a position before the found entry wraps, so 9 - 10 gives 4294967295.
uint32_t column(const PositionTable& table, uint32_t position) { return position - table.find(position).position; }

struct PositionTableTest : ::testing::Test {
    void SetUp() override
    {
        table.add(1, 0, 1, "/nta/declaration");
        table.add(21, 20, 2, "/nta/declaration");
    }
    PositionTable table;
};

TEST_F(PositionTableTest, ResolvesLineAndColumn)
{
    struct {
        uint32_t position;
        uint32_t line;
        uint32_t column;
    } cases[] = {{25, 2, 4}, {21, 2, 0}, {20, 1, 19}, {1, 1, 0}, {4000000000u, 2, 3999999979u}};
    for (const auto& c : cases) {
        EXPECT_EQ(table.find(c.position).line, c.line) << c.position;
        EXPECT_EQ(column(table, c.position), c.column) << c.position;
    }
}

TEST_F(PositionTableTest, PositionBeforeEveryEntryResolvesToTheFirst)
{
    table = PositionTable();
    table.add(10, 0, 1, "a");
    table.add(30, 5, 2, "a");
    EXPECT_EQ(table.find(9).line, 1u);
    EXPECT_EQ(column(table, 9), 4294967295u);
}

TEST_F(PositionTableTest, EqualPositionsAreAcceptedAndTheLaterIsFound)
{
    table.add(21, 0, 1, "/nta/template[1]/name");
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.find(21).path, "/nta/template[1]/name");
    EXPECT_EQ(table.find(22).path, "/nta/template[1]/name");
    EXPECT_EQ(table.find(20).path, "/nta/declaration");
}

// The refused add must throw before storing anything, since size stays 1 and lookups still find x.
TEST(PositionTableOrderTest, DecreasingPositionIsRefusedAndTableUnchanged)
{
    PositionTable table;
    table.add(8, 0, 1, "x");
    try {
        table.add(7, 0, 1, "y");
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Positions must be monotonically increasing");
    }
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.find(100).path, "x");
}

TEST(PositionTableEmptyTest, LookingUpInAnEmptyTableThrows)
{
    PositionTable table;
    try {
        table.find(1);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "No positions have been added");
    }
}

// lookup takes a start index and an excluded end index: with end 2 the entry q at index 2 is
// ignored, and position 5, before the slice's first entry at 21, resolves to that entry.
TEST_F(PositionTableTest, LookupSearchesOnlyTheSlice)
{
    table.add(50, 0, 1, "q");
    EXPECT_EQ(table.lookup(60, 0, 3).path, "q");
    EXPECT_EQ(table.lookup(60, 0, 2).line, 2u);
    EXPECT_EQ(table.lookup(5, 1, 3).line, 2u);
}

// Each line holds the four add arguments in order, separated by spaces.
TEST_F(PositionTableTest, DumpWritesOneLinePerEntry)
{
    std::ostringstream out;
    table.dump(out);
    EXPECT_EQ(out.str(), "1 0 1 /nta/declaration\n21 20 2 /nta/declaration\n");
}

} // namespace
