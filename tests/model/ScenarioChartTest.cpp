/*
 * Tests the scenario chart model: a chart template with three instance lines A, B and C gets
 * messages, conditions and updates appended, and buildRegions groups them into numbered regions.
 * Each message takes the condition and update found at its location, looking on its target line
 * and then its source line. Conditions and updates left over get regions of their own, numbered
 * after the message regions. The fixture maps line indices 0, 1 and 2 to the symbols declared for
 * A, B and C. The last tests build cuts straight from hand-made regions, with no chart, to check
 * comparison, removal and the prechart checks.
 */
#include "model/TimedAutomataSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Mavo;

class ScenarioChartTest : public ::testing::Test {
protected:
    // The chart reference binds to the template record that system declares, so system has to be
    // declared before chart among the members; members are initialised in declaration order. The
    // false argument marks the template as a chart, and "Invariant" is the mode text that
    // isInvariantMode reads.
    ScenarioChartTest() : chart(system.declareTemplate("Chart", scope_t::makeRoot(), false, "Universal", "Invariant"))
    {
        for (const char* name : {"A", "B", "C"}) {
            instance_line_rec_t& line = chart.appendInstanceLine();
            // The symbol points back at its line record and is stored in that record, so line(i)
            // can turn an index into the identifier that the append calls expect.
            line.symbol = chart.declarations.scope.declare(name, type_t::makeBasic(TYPE_INSTANCE_LINE), &line);
        }
    }

    // Index 0, 1 or 2 stands for A, B or C; nothing checks the range.
    const identifier_t& line(int i) const { return chart.instanceLines[i].symbol; }
    lsc_message_rec_t& message(int from, int to, int32_t location, bool prechart = false)
    {
        return chart.appendMessage(line(from), line(to), location, prechart);
    }
    // The anchor order is kept, and findUpdateOnAny depends on it, because a leftover condition
    // tries its lines in that order; the final false is the hot flag.
    lsc_condition_rec_t& condition(std::vector<int> anchors, int32_t location, bool prechart = false)
    {
        std::vector<identifier_t> symbols;
        for (int anchor : anchors) {
            symbols.push_back(line(anchor));
        }
        return chart.appendCondition(symbols, location, prechart, false);
    }
    lsc_update_rec_t& update(int anchor, int32_t location, bool prechart = false)
    {
        return chart.appendLscUpdate(line(anchor), location, prechart);
    }

    TimedAutomataSystem system;
    template_rec_t& chart;
};

// The region carries only an update record, whose inPrechart flag decides whether the region
// counts as prechart. The prechart default here is true, unlike the record helpers of the fixture.
lsc_region_t regionNumbered(int32_t number, bool prechart = true)
{
    lsc_region_t region;
    region.make();
    region.number = number;
    region.update.number = number;
    region.update.inPrechart = prechart;
    return region;
}

// The cut number is separate from the region numbers, and sameRegions ignores it.
lsc_cut_t cutOf(std::vector<int32_t> numbers, int32_t cutNumber = 0)
{
    lsc_cut_t cut;
    cut.number = cutNumber;
    for (int32_t number : numbers) {
        cut.regions.push_back(regionNumbered(number));
    }
    return cut;
}

// ---- records ----

TEST_F(ScenarioChartTest, AppendedRecordsAreNumberedInTheirOwnSequences)
{
    // Instance lines are numbered in append order, so C is 2. Messages count 0, 1, while
    // conditions and updates each start again at 0.
    EXPECT_EQ(chart.instanceLines[2].number, 2);
    lsc_message_rec_t& m0 = message(0, 1, 10, true);
    lsc_message_rec_t& m1 = message(1, 2, 20);
    // Called directly so that hot can be set to true; anchors are listed C then A, and that order
    // must survive.
    lsc_condition_rec_t& c0 = chart.appendCondition({line(2), line(0)}, 15, false, true);
    lsc_update_rec_t& u0 = update(1, 5);
    EXPECT_EQ(m0.number, 0);
    EXPECT_EQ(m1.number, 1);
    EXPECT_EQ(c0.number, 0);
    EXPECT_EQ(u0.number, 0);
    EXPECT_EQ(m0.source, &chart.instanceLines[0]);
    EXPECT_EQ(m0.target, &chart.instanceLines[1]);
    EXPECT_TRUE(m0.inPrechart);
    EXPECT_EQ(m1.location, 20);
    // A message appended without a label has a null label.
    EXPECT_TRUE(m1.label.isNull());
    ASSERT_EQ(c0.anchors.size(), 2u);
    EXPECT_EQ(c0.anchors[0], &chart.instanceLines[2]);
    EXPECT_EQ(c0.anchors[1], &chart.instanceLines[0]);
    EXPECT_TRUE(c0.hot);
    EXPECT_EQ(u0.anchor, &chart.instanceLines[1]);
    EXPECT_EQ(u0.location, 5);
}

TEST_F(ScenarioChartTest, InvariantModeIgnoresCaseAndNeedsAChart)
{
    EXPECT_TRUE(chart.isInvariantMode());
    // The comparison ignores case but matches the whole word, so "Invariant" passes and
    // "invariants" fails.
    chart.modeText = "invariants";
    EXPECT_FALSE(chart.isInvariantMode());
    // The true third argument declares an automaton rather than a chart; it reports false even
    // though its mode text is "invariant".
    template_rec_t& automaton = system.declareTemplate("T", scope_t::makeRoot(), true, "", "invariant");
    EXPECT_FALSE(automaton.isInvariantMode());
}

// ---- regions ----

TEST_F(ScenarioChartTest, EmptyChartHasNoRegions) { EXPECT_TRUE(chart.buildRegions().empty()); }

TEST_F(ScenarioChartTest, MessagesTakeTheConditionAndUpdateAtTheirLocation)
{
    // Message 0 runs A to B at 10 and message 1 runs B to C at 20. The condition on B at 10 sits
    // on message 0's target, and the update on C at 20 sits on message 1's target.
    message(0, 1, 10);
    message(1, 2, 20);
    condition({1}, 10);
    update(2, 20);
    const std::vector<lsc_region_t> regions = chart.buildRegions();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].number, 0);
    EXPECT_EQ(regions[0].message.number, 0);
    EXPECT_EQ(regions[0].condition.number, 0);
    EXPECT_FALSE(regions[0].hasUpdate());
    EXPECT_EQ(regions[1].number, 1);
    EXPECT_EQ(regions[1].message.number, 1);
    EXPECT_FALSE(regions[1].hasCondition());
    EXPECT_EQ(regions[1].update.number, 0);
    // The region's location is its message's location.
    EXPECT_EQ(regions[1].location(), 20);
}

TEST_F(ScenarioChartTest, ConditionIsSoughtOnTheTargetLineFirst)
{
    message(0, 1, 10);
    // Message 0 targets B. Searching B first skips condition 0 and takes condition 1, so condition
    // 0 is left over even though it comes earlier in the chart.
    condition({0}, 10);    // on the source only, first in the chart
    condition({0, 1}, 10); // on both lines
    const std::vector<lsc_region_t> regions = chart.buildRegions();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].condition.number, 1);
    // The condition on the source only was left over and got a region of its own.
    EXPECT_FALSE(regions[1].hasMessage());
    EXPECT_EQ(regions[1].condition.number, 0);
    EXPECT_EQ(regions[1].number, 1);
}

TEST_F(ScenarioChartTest, ConditionOnTheSourceOnlyIsFoundOnTheSecondPass)
{
    // Nothing lies on target B at 10, so the condition and update on source A are used instead,
    // giving a single region.
    message(0, 1, 10);
    condition({0}, 10);
    update(0, 10);
    const std::vector<lsc_region_t> regions = chart.buildRegions();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].condition.number, 0);
    EXPECT_EQ(regions[0].update.number, 0);
}

TEST_F(ScenarioChartTest, LeftoverConditionTakesTheUpdateOfItsFirstLineThatHasOne)
{
    message(0, 1, 10);
    // Located at 30, so message 0 at 10 does not take it; it becomes region 1.
    condition({1, 2}, 30);
    update(2, 30); // on the condition's second line, first in the chart
    update(1, 30); // on its first line
    const std::vector<lsc_region_t> regions = chart.buildRegions();
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_TRUE(regions[0].hasMessage());
    EXPECT_FALSE(regions[0].hasCondition());
    EXPECT_EQ(regions[1].number, 1);
    EXPECT_EQ(regions[1].condition.number, 0);
    // The condition tries B before C, so it takes update 1 on B, not the earlier update 0 on C.
    EXPECT_EQ(regions[1].update.number, 1);
    EXPECT_EQ(regions[1].location(), 30);
    // The update left over stands alone, numbered last.
    EXPECT_EQ(regions[2].number, 2);
    EXPECT_FALSE(regions[2].hasMessage());
    EXPECT_FALSE(regions[2].hasCondition());
    EXPECT_EQ(regions[2].update.number, 0);
}

TEST_F(ScenarioChartTest, MessagesSharingATargetShareItsCondition)
{
    message(0, 1, 10);
    message(2, 1, 10);
    // Both messages target B at 10, so the condition is claimed by both and is never left over,
    // leaving 2 regions.
    lsc_condition_rec_t& shared = condition({1}, 10);
    std::vector<lsc_region_t> regions = chart.buildRegions();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].condition.number, 0);
    EXPECT_EQ(regions[1].condition.number, 0);
    // Each region holds its own copy.
    regions[0].condition.hot = true;
    EXPECT_FALSE(regions[1].condition.hot);
    EXPECT_FALSE(shared.hot);
}

TEST_F(ScenarioChartTest, RegionsOfALineAreCopiesSortedByLocation)
{
    // Regions are numbered message 0 (30), message 1 (10), condition (20), update (40), but
    // regionsOf sorts by location. A gets the condition at 20 before message 0 at 30, and B gets
    // message 1, where B is the source, before message 0, where B is the target.
    message(0, 1, 30);
    message(1, 2, 10);
    condition({0}, 20);
    update(2, 40);
    const std::vector<lsc_region_t> regions = chart.buildRegions();
    ASSERT_EQ(regions.size(), 4u);

    const std::vector<lsc_region_t> ofA = chart.instanceLines[0].regionsOf(regions);
    ASSERT_EQ(ofA.size(), 2u);
    EXPECT_EQ(ofA[0].location(), 20);
    EXPECT_EQ(ofA[1].location(), 30);

    const std::vector<lsc_region_t> ofB = chart.instanceLines[1].regionsOf(regions);
    ASSERT_EQ(ofB.size(), 2u);
    EXPECT_EQ(ofB[0].location(), 10);
    EXPECT_EQ(ofB[1].location(), 30);

    const std::vector<lsc_region_t> ofC = chart.instanceLines[2].regionsOf(regions);
    ASSERT_EQ(ofC.size(), 2u);
    // C's regions are message 1 at 10, then the update at 40.
    EXPECT_EQ(ofC[1].update.number, 0);

    // Appended after buildRegions ran, so no region touches it.
    instance_line_rec_t& idle = chart.appendInstanceLine();
    EXPECT_TRUE(idle.regionsOf(regions).empty());
}

TEST_F(ScenarioChartTest, RegionTakesCopiesOfTheChartsRecords)
{
    message(0, 1, 10, true);
    condition({0}, 12);
    lsc_region_t region;
    region.make();
    // A region with no records has location -1 and is not prechart.
    EXPECT_EQ(region.location(), -1);
    EXPECT_FALSE(region.inPrechart());
    // Number 7 is out of range for the chart's single message, so nothing is taken.
    region.takeMessage(chart, 7); // no such message
    EXPECT_FALSE(region.hasMessage());
    region.takeCondition(chart, 0);
    EXPECT_EQ(region.location(), 12);
    EXPECT_FALSE(region.inPrechart());
    // The message's location (10) and prechart flag (true) replace the condition's location 12 and
    // its false prechart flag.
    region.takeMessage(chart, 0);
    EXPECT_EQ(region.location(), 10);
    EXPECT_TRUE(region.inPrechart());
}

TEST_F(ScenarioChartTest, FindOperationsScanInChartOrder)
{
    condition({0}, 10);
    condition({1, 2}, 10);
    update(2, 10);
    update(1, 10);
    lsc_condition_rec_t foundCondition;
    // Only condition 1 lies on C; the location must match exactly, so 11 finds nothing.
    EXPECT_TRUE(chart.findConditionOn(chart.instanceLines[2], 10, foundCondition));
    EXPECT_EQ(foundCondition.number, 1);
    EXPECT_FALSE(chart.findConditionOn(chart.instanceLines[2], 11, foundCondition));

    lsc_update_rec_t foundUpdate;
    EXPECT_TRUE(chart.findUpdateOn(chart.instanceLines[1], 10, foundUpdate));
    EXPECT_EQ(foundUpdate.number, 1);
    EXPECT_FALSE(chart.findUpdateOn(chart.instanceLines[0], 10, foundUpdate));
    // The lines are tried one after the other, not the updates.
    EXPECT_TRUE(chart.findUpdateOnAny({&chart.instanceLines[0], &chart.instanceLines[1], &chart.instanceLines[2]}, 10,
                                      foundUpdate));
    EXPECT_EQ(foundUpdate.number, 1);
    EXPECT_FALSE(chart.findUpdateOnAny({&chart.instanceLines[0]}, 10, foundUpdate));
}

// ---- cuts ----

TEST(LscCutTest, SameRegionsComparesRegionNumbersAsMultisets)
{
    // Two empty cuts are equal; order and cut numbers are ignored, but each number's count and the
    // sizes must match.
    EXPECT_TRUE(cutOf({}).sameRegions(cutOf({})));
    EXPECT_TRUE(cutOf({1, 2}, 4).sameRegions(cutOf({2, 1}, 9)));
    EXPECT_FALSE(cutOf({1, 1}).sameRegions(cutOf({1, 2})));
    EXPECT_FALSE(cutOf({1, 2}).sameRegions(cutOf({1, 1})));
    EXPECT_FALSE(cutOf({1}).sameRegions(cutOf({1, 2})));
}

TEST(LscCutTest, RemoveRegionTakesTheFirstWithThatNumber)
{
    lsc_cut_t cut = cutOf({3, 1, 3, 2});
    // Removing a number that is absent leaves the cut unchanged.
    cut.removeRegion(5);
    EXPECT_EQ(cut.regions.size(), 4u);
    // Only the first 3 goes; the rest keep their order, and the second 3 still makes
    // containsRegion(3) true.
    cut.removeRegion(3);
    ASSERT_EQ(cut.regions.size(), 3u);
    EXPECT_EQ(cut.regions[0].number, 1);
    EXPECT_EQ(cut.regions[1].number, 3);
    EXPECT_EQ(cut.regions[2].number, 2);
    EXPECT_TRUE(cut.containsRegion(3));
    EXPECT_FALSE(cut.containsRegion(5));
}

TEST(LscCutTest, PrechartTests)
{
    // With no regions nothing breaks the rule, so an empty cut is all prechart.
    EXPECT_TRUE(cutOf({}).allInPrechart());
    lsc_cut_t cut = cutOf({0, 1});
    EXPECT_TRUE(cut.allInPrechart());
    // The region passed in is checked along with the cut's own regions, without being added to it.
    EXPECT_TRUE(cut.allInPrechartWith(regionNumbered(2)));
    EXPECT_FALSE(cut.allInPrechartWith(regionNumbered(2, false)));

    cut.regions.push_back(regionNumbered(3, false));
    EXPECT_FALSE(cut.allInPrechart());
    EXPECT_FALSE(cut.allInPrechartWith(regionNumbered(2)));

    lsc_cut_t hollow;
    lsc_region_t nothing;
    nothing.make();
    hollow.regions.push_back(nothing);
    // A region with no records at all counts as not in the prechart.
    EXPECT_FALSE(hollow.allInPrechart());
}

} // namespace
