/*
 * Tests the free formatting functions that turn statistical records into protocol text, each
 * writing to a given stream. They cover probability bounds and their "R" line, a comparison block
 * built from a ComparisonCurve, the expectation line built from a SampleHistogram, and the filter
 * interval line built from run counts. The expected text is compared character for character.
 */
#include "server/StatisticalResultLines.h"
#include "smc/records/ComparisonCurve.h"
#include "smc/records/SampleHistogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

// Each case pairs raw bounds with the text expected after clamping them to [0,1]. A lower bound of
// 0 gives "≤ upper", an upper bound of 1 gives "≥ lower", and anything else gives an interval.
TEST(ProbabilityBounds, ChooseTheirFormAfterClampingToTheUnitInterval)
{
    const struct {
        double lower;
        double upper;
        const char* text;
    } cases[] = {
        {0.0, 0.3, "≤ 0..3"},
        {0.7, 1.0, "≥ 0..7"},
        {0.2, 0.25, "[0..2,0..25]"},
        {-0.1, 5.0, "≤ 1"},
        {-0.1, 0.4, "≤ 0..4"},
        {1.2, 1.5, "≥ 1"},
        {0.0001234567, 0.5, "[0..000123457,0..5]"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        // The stream is set to fixed format with 32 digits. The expected texts stay short, so the
        // writer's output does not follow these caller settings.
        out.precision(32);
        out << std::fixed;
        writeProbabilityBounds(out, c.lower, c.upper);
        // The case {-0.1, 5.0} clamps to 0 and 1 and prints "≤ 1", so the lower-bound test is made
        // first. The case {1.2, 1.5} clamps both bounds to 1 and prints "≥ 1".
        EXPECT_EQ(out.str(), c.text) << c.lower << " " << c.upper;
    }
    std::ostringstream line;
    // writeBoundsLine wraps the same bounds text in "R " and a trailing backslash-newline.
    writeBoundsLine(line, 0.2, 0.25);
    EXPECT_EQ(line.str(), "R [0..2,0..25]\\\n");
}

TEST(ComparisonBlock, ListsEveryBucketWithItsLowerEnd)
{
    ComparisonCurve curve;
    curve.label = "x.y";
    curve.bucketCount = 2;
    curve.lowerEnd = 0.0;
    curve.bucketWidth = 5.0;
    curve.values = std::make_unique<double[]>(2);
    curve.values[0] = 1.0;
    curve.values[1] = 0.5;
    std::ostringstream plot;
    // The data line lists the bucket count, then one lower end and value per bucket: 0 with 1,
    // then 5 with 0.5, since the width is 5 from 0.
    writeComparisonBlock(plot, curve);
    EXPECT_EQ(plot.str(), "P 'Probability comparison' 'x.y' 'probability'\\\n"
                          "D 'comparison' b 0xA0A0A0 2 0 1 5 0.5 \\\n"
                          "C value 0.0 means less-than is true.\\\n"
                          "C value 0.5 means probabilities are indistuinguishable.\\\n"
                          "C value 1.0 means greater-than is true.\\\n");
}

TEST(ExpectationLine, OneValueIsApproximateAndEqualValuesHaveNoSpread)
{
    SampleHistogram one;
    one.runCount = 1;
    one.sum = 2.5;
    one.sumOfSquares = 6.25;
    one.mean = 2.5;
    one.minimum = one.maximum = 2.5;
    std::ostringstream single;
    // A single run has no spread to report, so the line is written as approximate with "≈".
    writeExpectationLine(single, one, 2.5, 0.05);
    EXPECT_EQ(single.str(), "R ≈ 2..5\\\n");

    SampleHistogram equal;
    equal.runCount = 4;
    equal.remainingRuns = 1;
    // The sum 6 and the sum of squares 12 fit three values of 2.0, which gives zero variance and
    // the "± 0" form.
    equal.sum = 6.0;
    equal.sumOfSquares = 12.0;
    equal.mean = 2.0;
    equal.minimum = equal.maximum = 2.0;
    std::ostringstream same;
    writeExpectationLine(same, equal, 2.0, 0.05);
    EXPECT_EQ(same.str(), "R 2 ± 0\\\n");
}

TEST(FilterIntervalLine, IsOneSidedWhenNoneOrAllRunsPass)
{
    const double alpha = 0.05;
    // Closed forms of the exact bounds at the ends: alpha^(1/n).
    std::ostringstream all;
    // When all 10 runs pass, only a lower bound is written: 0.05^(1/10).
    writeFilterIntervalLine(all, 10, 10, alpha);
    std::ostringstream expectedAll;
    expectedAll << "R ≥ " << std::pow(alpha, 0.1) << "\\\n";
    EXPECT_EQ(all.str(), expectedAll.str());

    std::ostringstream none;
    // When no run passes, only an upper bound is written: 1 - 0.05^(1/10).
    writeFilterIntervalLine(none, 0, 10, alpha);
    std::ostringstream expectedNone;
    expectedNone << "R ≤ " << 1.0 - std::pow(alpha, 0.1) << "\\\n";
    EXPECT_EQ(none.str(), expectedNone.str());

    std::ostringstream some;
    writeFilterIntervalLine(some, 5, 10, alpha);
    // Unlike the bounds line, these numbers keep single decimal points.
    EXPECT_EQ(some.str(), "R [0.187086,0.812914]\\\n");
}
