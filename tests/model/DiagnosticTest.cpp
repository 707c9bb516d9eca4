/*
 * Checks that diag_entry_t::make ties two source positions to PositionTable entries and prints the
 * pair as a message. Each column is the position minus its entry's position, and the line and path
 * come from that entry. With no entries at all, make throws std::logic_error.
 */
#include "model/Diagnostic.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

using Mavo::diag_entry_t;
using Mavo::PositionTable;

// Uses the entry's stream operator, so each test can compare the whole written message.
std::string textOf(const diag_entry_t& entry)
{
    std::ostringstream out;
    out << entry;
    return out.str();
}

struct DiagnosticTest : ::testing::Test {
    void SetUp() override
    {
        table.add(1, 0, 1, "/nta/template[1]/label[1]");
        table.add(21, 20, 2, "/nta/template[1]/label[1]");
        table.add(40, 0, 1, "");
    }
    PositionTable table;
};

TEST_F(DiagnosticTest, FormsAndWritesARangeAcrossLines)
{
    const diag_entry_t d = diag_entry_t::make(table, 5, 25, "$syntax_error", "parse");
    EXPECT_EQ(d.start.position, 1u);
    EXPECT_EQ(d.end.position, 21u);
    EXPECT_EQ(d.startPos, 5u);
    EXPECT_EQ(d.endPos, 25u);
    EXPECT_EQ(d.context, "parse");
    EXPECT_EQ(textOf(d), "$syntax_error in /nta/template[1]/label[1] at line 1 column 4 to line 2 column 4");
}

TEST_F(DiagnosticTest, EmptyPathLeavesOutTheInPart)
{
    const diag_entry_t d = diag_entry_t::make(table, 41, 43, "$Unknown_identifier: x", "");
    EXPECT_EQ(textOf(d), "$Unknown_identifier: x at line 1 column 1 to line 1 column 3");
}

TEST_F(DiagnosticTest, UnpositionedNodeSpansFirstToLastEntry)
{
    const diag_entry_t d = diag_entry_t::make(table, 0, std::numeric_limits<int32_t>::max(), "m", "");
    EXPECT_EQ(d.start, table[0]);
    EXPECT_EQ(d.end, table[2]);
    // Position 0 lies before every entry, so the first entry is used and 0 - 1 comes out unsigned
    // as 4294967295; the end uses the last entry, giving column 2147483647 - 40 = 2147483607, and
    // the path shown is the start entry's.
    EXPECT_EQ(d.startColumn(), 4294967295u);
    EXPECT_EQ(textOf(d),
              "m in /nta/template[1]/label[1] at line 1 column 4294967295 to line 1 column 2147483607");
}

TEST(DiagnosticEmptyTableTest, NothingIsFormedWithoutPositions)
{
    PositionTable table;
    EXPECT_THROW(diag_entry_t::make(table, 1, 2, "m", "c"), std::logic_error);
}

} // namespace
