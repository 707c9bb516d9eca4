// The curves of simulate queries: point thinning, colours, the plot block and the
// diagnostic text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/CannotEvaluateExpression.h"
#include "smc/records/SimulationTrajectories.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// Offers the points as the recorder does, keeping the LastPoint between offers.
Points offer(const Points& offers, double tolerance) {
    SimulationSeries series;
    series.text = "x";
    TrajectoryRun run;
    LastPoint last;
    // Starts as stored so the first offer has no earlier left-out point behind it.
    last.stored = true;
    for (const auto& [t, v] : offers) {
        // The returned flag tells the next call whether this offer made it into the run; together
        // with the time and value saved below, it is all the state carried between offers.
        last.stored = addTrajectoryPoint(run, t, v, tolerance, last, series, Mavo::source_range_t{3, 4});
        last.time = t;
        last.value = v;
    }
    // Reads the run back as plain pairs so each case compares against a list of points.
    Points result;
    for (const TrajectoryPoint& p : run)
        result.emplace_back(p.time, p.value);
    return result;
}

// In each case the expected run is what survives thinning; for instance (1, 0) sits on the flat
// line from (0, 0) to (1.5, 0), so (1.5, 0) takes its place before the jump to (2, 3).
TEST(AddTrajectoryPoint, ThinsAsTheOffersDemand) {
    const struct {
        const char* name;
        double tolerance;
        Points offers;
        Points expected;
    } cases[] = {
        {"collinear points keep the ends", 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{0, 0}, {3, 3}}},
        {"a vertical jump is no merge", 0, {{0, 0}, {1, 0}, {1, 5}}, {{0, 0}, {1, 0}, {1, 5}}},
        {"a point further on the line replaces the last",
         0,
         {{0, 0}, {1, 0}, {1.5, 0}, {2, 3}},
         {{0, 0}, {1.5, 0}, {2, 3}}},
        {"a dropped point comes back before the next change",
         0,
         {{0, 0}, {1, 1}, {1, 1 + 5e-10}, {2, 5}},
         {{0, 0}, {1, 1}, {1, 1 + 5e-10}, {2, 5}}},
        {"a point turning back within the tolerance moves the corner",
         1,
         {{0, 0}, {0.5, 2}, {0.6, -1}, {0.7, 3}},
         {{0, 0}, {0.6, -1}, {0.7, 3}}},
        {"a shorter step within the tolerance is dropped", 1, {{0, 0}, {0.2, 1}, {0.4, 0}, {0.6, 1}}, {{0, 0}, {0.6, 1}}},
        {"a turn beyond the tolerance is kept", 0.5, {{0, 0}, {1, 0}, {1, 5}, {1, -3}}, {{0, 0}, {1, 0}, {1, 5}, {1, -3}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(offer(c.offers, c.tolerance), c.expected) << c.name;
}

// Each of positive and negative infinity and NaN must raise the error rather than be stored.
TEST(AddTrajectoryPoint, ANonFiniteValueIsAnOverflowOfTheSeries) {
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        SimulationSeries series;
        series.text = "y + 1";
        TrajectoryRun run = {{0, 1}};
        // The last point is stored at time 0 with value 1, matching the single point already in
        // the run.
        LastPoint last{true, 0, 1};
        try {
            // The source range 10 to 15 and the series text are expected back in the exception,
            // with state number -1.
            addTrajectoryPoint(run, 1, bad, 0, last, series, Mavo::source_range_t{10, 15});
            FAIL() << "no exception for " << bad;
        } catch (const CannotEvaluateExpression& e) {
            EXPECT_STREQ(e.what(), "Overflow on observed variable: y + 1");
            EXPECT_EQ(e.start, 10);
            EXPECT_EQ(e.end, 15);
            EXPECT_EQ(e.stateNumber, -1);
            EXPECT_EQ(e.text, "y + 1");
        }
        // The rejected value leaves the run at its one earlier point.
        EXPECT_EQ(run.size(), 1u);
    }
}

// With three runs of the only series, each later run lightens red by 0x1e per channel; series 1 of
// 2 takes the opposite hue, cyan.
TEST(CurveColours, RunsFadeAndSeriesTakeTheirOwnHue) {
    EXPECT_EQ(curveColour(0, 1, 0, 3), 0xff0000u);
    EXPECT_EQ(curveColour(0, 1, 1, 3), 0xff1e1eu);
    EXPECT_EQ(curveColour(0, 1, 2, 3), 0xff3c3cu);
    EXPECT_EQ(curveColour(1, 2, 0, 1), 0x00ffffu);
}

// At value 0.5 each channel is 0.5 * 255 = 127.5, written as 0x7f, so out-of-range hues give an
// even grey.
TEST(HsvToRgb, CoversTheHueCircleAndItsEdges) {
    const struct {
        float h, s, v;
        uint32_t expected;
    } cases[] = {
        {120, 1, 1, 0x00ff00}, {240, 1, 1, 0x0000ff}, {60, 1, 1, 0xffff00},
        {360, 1, 1, 0xffffff},  // past the last sector: V everywhere
        {30, 2, 1, 0xff8000},   // saturation above 1 counts as 1
        {0, 0, 2, 0xffffff},    // value above 1 counts as 255
        {-1, 1, 0.5f, 0x7f7f7f}, {400, 1, 0.5f, 0x7f7f7f},
        {std::numeric_limits<float>::quiet_NaN(), 1, 0.5f, 0x7f7f7f},
        {0, 1, -3, 0x000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hsvToRgb(c.h, c.s, c.v), c.expected) << c.h << " " << c.s << " " << c.v;
}

// Series 0 has two runs of two and one points; series 1 has a single one-point run.
void twoSeries(SimulationTrajectories& t) {
    t.series.resize(2);
    t.series[0].text = "x";
    t.series[0].runs = {{{0, 0}, {1.5, 2}}, {{0, 1}}};
    t.series[1].text = "y + 1";
    t.series[1].runs = {{{0, 0.1}}};
}

// Each curve line holds its name, only on a series' first run, then colour, point count and the
// time and value pairs.
TEST(WriteSimulationsPlot, LabelsTheAxisByTheBoundKind) {
    SimulationTrajectories t;
    twoSeries(t);
    const std::string body =
        "' 'value'\\\n"
        "D 'x' l 0xff0000 2 0 0 1.5 2 \\\n"
        "D '' l 0xff2d2d 1 0 1 \\\n"
        "D 'y + 1' l 0x00ffff 1 0 0.1 \\\n";
    const struct {
        int32_t kind;
        const char* label;
    } cases[] = {{0, "steps"}, {1, "time"}, {2, "c + 2"}};
    for (const auto& c : cases) {
        std::ostringstream out;
        // A precision of 3 on the stream is set to check that writing the plot leaves it as it
        // was.
        out.precision(3);
        writeSimulationsPlot(t, out, c.kind, "c + 2");
        EXPECT_EQ(out.str(), std::string("P 'Simulations (2)' '") + c.label + body);
        EXPECT_EQ(out.precision(), 3);
    }
}

// Series that hold only empty runs count as no curves at all.
TEST(WriteSimulationsPlot, WritesNothingWithoutCurves) {
    SimulationTrajectories none;
    SimulationTrajectories noRuns;
    noRuns.series.resize(2);
    noRuns.series[1].runs.resize(1);
    for (const SimulationTrajectories* t : {&none, &noRuns}) {
        std::ostringstream out;
        writeSimulationsPlot(*t, out, 1, "");
        EXPECT_EQ(out.str(), "");
    }
}

TEST(SimulationTrajectories, DescribeListsEveryRunWithSixteenDigits) {
    SimulationTrajectories t;
    twoSeries(t);
    // One third needs all sixteen significant digits, showing that describe does not use the
    // stream's default precision of six.
    t.series[0].runs[1].push_back({1.0 / 3, 2});
    std::ostringstream out;
    t.describe(out);
    EXPECT_EQ(out.str(),
              "x:\n[0]: (0,0) (1.5,2)\n[1]: (0,1) (0.3333333333333333,2)\n"
              "y + 1:\n[0]: (0,0.1)\n");
}

}  // namespace
