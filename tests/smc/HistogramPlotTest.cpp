// The plot blocks of statistical answers, written from hand-built histograms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "smc/records/HistogramPlot.h"
#include "smc/records/SampleHistogram.h"

namespace {

// A built histogram as build would leave it, with the values' statistics worked out
// from the values.
void fill(SampleHistogram& h, bool real, double minimum, double width, std::initializer_list<uint64_t> counters,
          uint64_t runCount, std::initializer_list<double> values) {
    h.realValued = real;
    h.bucketCount = counters.size();
    h.buckets.reset(new uint64_t[counters.size()]);
    uint64_t i = 0;
    h.maxBucketCount = 0;
    for (uint64_t c : counters) {
        h.buckets[i++] = c;
        h.maxBucketCount = std::max(h.maxBucketCount, c);
    }
    h.minimum = minimum;
    h.bucketWidth = width;
    h.runCount = runCount;
    // The runs not among the displayed values: with 10 runs and 4 values this is 6, which the
    // comment lines show as 60%.
    h.remainingRuns = runCount - values.size();
    h.sum = 0;
    h.sumOfSquares = 0;
    // The maximum starts from the first value, so values must not be empty.
    h.maximum = *values.begin();
    for (double v : values) {
        h.sum += v;
        h.sumOfSquares += v * v;
        h.maximum = std::max(h.maximum, v);
        // Values are added only while at most five are held, so distinctValues never grows past
        // six; the span test depends on this.
        if (h.distinctValues.size() <= 5)
            h.distinctValues.insert(v);
    }
    // The mean divides by the displayed values, not by runCount: for FourBuckets 7 / 4 = 1.75.
    h.mean = h.sum / static_cast<double>(values.size());
}

// Four buckets of width 0.5 from 1 holding 1, 2, 0 and 1 of the values 1, 1.5, 1.75
// and 2.75, out of ten runs.
class FourBuckets : public ::testing::Test {
protected:
    void SetUp() override { fill(h, true, 1, 0.5, {1, 2, 0, 1}, 10, {1, 1.5, 1.75, 2.75}); }
    SampleHistogram h;
};

// The comment lines that end every FourBuckets block at alpha 0.05 and epsilon 0.01: 4 of 10 runs
// displayed is 40%, and the mean 1.75 is taken over those four values.
const std::string comments =
    "C Parameters: \u03b1=0.05, \u03b5=0.01, bucket width=0.5, bucket count=4 \\\n"
    "C Runs: 10 in total, 4 (40%) displayed, 6 (60%) remaining \\\n"
    "C Displayed sample set: { 1, 1.5, 1.75, 2.75 } \\\n"
    "C Mean from displayed sample: 1.75 \u00b1 1.17 (95% CI) \\\n";

// Clopper-Pearson limits of k of 10 runs at 95%, worked out apart from the writers.
const std::string upper0 = "0.308497107818761";
const std::string upper1 = "0.445016117028195";
const std::string upper2 = "0.556095462307642";
const std::string upper3 = "0.652452850059997";
const std::string upper4 = "0.737621923393055";
const std::string lower1 = "0.00252857854446178";
const std::string lower2 = "0.0252107263268334";
const std::string lower3 = "0.0667395111777345";
const std::string lower4 = "0.121552258119827";

using Writer = void (*)(const SampleHistogram&, std::ostream&, double, double);
// These wrappers give every writer the one Writer signature, so the cases table can hold them as
// plain function pointers.
void density(const SampleHistogram& h, std::ostream& o, double a, double e) { writeDensityPlot(h, o, a, e); }
void densityCi(const SampleHistogram& h, std::ostream& o, double a, double e) { writeDensityConfidencePlot(h, o, a, e); }
void probability(const SampleHistogram& h, std::ostream& o, double a, double e) { writeProbabilityPlot(h, o, a, e); }
void probabilityCi(const SampleHistogram& h, std::ostream& o, double a, double e) {
    writeProbabilityConfidencePlot(h, o, a, e);
}
void cumulative(const SampleHistogram& h, std::ostream& o, double a, double e) { writeCumulativePlot(h, o, a, e); }
void cumulativeCi(const SampleHistogram& h, std::ostream& o, double a, double e) {
    writeCumulativeConfidencePlot(h, o, a, e);
}
void frequency(const SampleHistogram& h, std::ostream& o, double a, double e) { writeFrequencyHistogram(h, o, a, e); }

// Runs a writer into a fresh stream, by default with alpha 0.05 and epsilon 0.01, and returns the
// text.
std::string text(Writer writer, const SampleHistogram& h, double alpha = 0.05, double epsilon = 0.01) {
    std::ostringstream out;
    writer(h, out, alpha, epsilon);
    return out.str();
}

TEST_F(FourBuckets, EveryBlockHasItsExactText) {
    const struct {
        Writer writer;
        std::string expected;
    } cases[] = {
        {density,
         "P 'Probability Density Distribution' 'values' 'probability density'\\\n"
         "D 'density' b(0.5) 0x0000FF 4 1 0.2 1.5 0.4 2 0 2.5 0.2 \\\n"
         "D 'average' pl 0x00DD00 2 1.75 0 1.75 0.4 \\\n" + comments},
        {densityCi,
         "P 'Probability Density Confidence Intervals' 'values' 'probability density'\\\n"
         "D 'upper limit' b(0.5) 0xA0A0FF 4 1 0.890032234056391 1.5 1.11219092461528 2 0.616994215637522 "
         "2.5 0.890032234056391 \\\n"
         "D 'lower limit' b(0.5) 0x0000FF 4 1 0.00505715708892357 1.5 0.0504214526536667 2 0 "
         "2.5 0.00505715708892357 \\\n"
         "D 'average' pl 0x00DD00 2 1.75 0 1.75 1.11219092461528 \\\n" + comments},
        {probability,
         "P 'Probability Distribution' 'values' 'probability'\\\n"
         "D 'probability' b(0.5) 0x0000FF 4 1 0.1 1.5 0.2 2 0 2.5 0.1 \\\n"
         "D 'average' pl 0x00DD00 2 1.75 0 1.75 0.2 \\\n" + comments},
        {probabilityCi,
         "P 'Probability Confidence Intervals' 'values' 'probability'\\\n"
         "D 'upper limit' b(0.5) 0xA0A0FF 4 1 " + upper1 + " 1.5 " + upper2 + " 2 " + upper0 + " 2.5 " + upper1 +
             " \\\n"
             "D 'lower limit' b(0.5) 0x0000FF 4 1 " + lower1 + " 1.5 " + lower2 + " 2 0 2.5 " + lower1 + " \\\n"
             "D 'average' pl 0x00DD00 2 1.75 0 1.75 " + upper2 + " \\\n" + comments},
        {cumulative,
         "P 'Cumulative Probability Distribution' 'values' 'probability'\\\n"
         "D 'cumulative' l 0x000000 5 1 0 1.5 0.1 2 0.3 2.5 0.3 3 0.4 \\\n"
         "D 'average' pl 0x00DD00 2 1.75 0 1.75 0.4 \\\n" + comments},
        {cumulativeCi,
         "P 'Cumulative Probability Confidence Intervals' 'values' 'probability'\\\n"
         "D 'upper limit' k 0x0000DD 5 1 " + upper0 + " 1.5 " + upper1 + " 2 " + upper3 + " 2.5 " +
             upper3 + " 3 " + upper4 + " \\\n"
             "D 'cumulative probability' l 0x000000 5 1 0 1.5 0.1 2 0.3 2.5 0.3 3 0.4 \\\n"
             "D 'lower limit' k 0xDD0000 5 1 0 1.5 " + lower1 + " 2 " + lower3 + " 2.5 " + lower3 + " 3 " + lower4 +
             " \\\n"
             "D 'average' pl 0x00DD00 2 1.75 0 1.75 0.4 \\\n" + comments},
        {frequency,
         "P 'Frequency Histogram' 'values' 'count'\\\n"
         "D 'count' b(0.5) 0x0000FF 4 1 1 1.5 2 2 0 2.5 1 \\\n"
         "D 'average' pl 0x00DD00 2 1.75 0 1.75 2 \\\n" + comments},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.writer, h), c.expected);
}

// A writer may change the stream's format but must restore it: after the block, 0.5 still prints
// as 0.5000 under the caller's fixed four-digit format.
TEST_F(FourBuckets, TheBlockGivesTheStreamItsFormatBack) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(4);
    writeCumulativeConfidencePlot(h, out, 0.05, 0.01);
    out << 0.5;
    const std::string s = out.str();
    EXPECT_EQ(s.substr(s.size() - 6), "0.5000");
}

// Alpha 0 leaves out the Parameters and Mean lines but keeps the Runs and sample lines.
TEST_F(FourBuckets, AlphaZeroLeavesOutTheParameterAndMeanLines) {
    EXPECT_EQ(text(frequency, h, 0, 0.01),
              "P 'Frequency Histogram' 'values' 'count'\\\n"
              "D 'count' b(0.5) 0x0000FF 4 1 1 1.5 2 2 0 2.5 1 \\\n"
              "D 'average' pl 0x00DD00 2 1.75 0 1.75 2 \\\n"
              "C Runs: 10 in total, 4 (40%) displayed, 6 (60%) remaining \\\n"
              "C Displayed sample set: { 1, 1.5, 1.75, 2.75 } \\\n");
}

// A single integer value gives no mean line. Percentages carry three decimals here, so 1 of 3 is
// written as 33.333%.
TEST(HistogramComments, OneDisplayedValueEndsAfterTheSampleLine) {
    SampleHistogram h;
    fill(h, false, 5, 1, {1}, 3, {5});
    std::ostringstream out;
    out.precision(15);
    writeHistogramComments(h, out, 0.05, 0.01);
    EXPECT_EQ(out.str(),
              "C Parameters: \u03b1=0.05, \u03b5=0.01, bucket width=1, bucket count=1 \\\n"
              "C Runs: 3 in total, 1 (33.333%) displayed, 2 (66.667%) remaining \\\n"
              "C Displayed sample set: { 5 } \\\n");
}

// Three equal values have no spread, shown as ± 0. The value is printed with fifteen significant
// digits although the stream was left at its default precision.
TEST(HistogramComments, EqualValuesPrintWithFifteenDigitsAndNoSpread) {
    SampleHistogram h;
    const double v = 0.123456789012345678;
    fill(h, true, v, 2.220446049250313e-16, {3}, 3, {v, v, v});
    std::ostringstream out;
    writeHistogramComments(h, out, 0.05, 0.01);
    const std::string s = out.str();
    EXPECT_NE(s.find("C Displayed sample set: { 0.123456789012346 } \\\n"), std::string::npos) << s;
    EXPECT_NE(s.find("C Mean from displayed sample: 0.123456789012346 \u00b1 0 (95% CI) \\\n"), std::string::npos)
        << s;
}

// The integer kind prints 1000000 in full and the real kind prints 1e+06, while the mean prints as
// 5e+05 for both.
TEST(HistogramComments, SampleValuesFollowTheValueKind) {
    const struct {
        bool real;
        const char* sample;
        const char* mean;
    } cases[] = {
        {false, "C Displayed sample set: { 0, 1000000 } \\\n", "C Mean from displayed sample: 5e+05 \u00b1 "},
        {true, "C Displayed sample set: { 0, 1e+06 } \\\n", "C Mean from displayed sample: 5e+05 \u00b1 "},
    };
    for (const auto& c : cases) {
        SampleHistogram h;
        fill(h, c.real, 0, 500000, {1, 1}, 2, {0, 1000000});
        std::ostringstream out;
        writeHistogramComments(h, out, 0.05, 0.01);
        const std::string s = out.str();
        EXPECT_NE(s.find(c.sample), std::string::npos) << s;
        EXPECT_NE(s.find(c.mean), std::string::npos) << s;
    }
}

// Seven values leave distinctValues at six, so the writer shows the span instead of the set. The
// span runs from the minimum passed to fill, 1, to the largest value, 7.
TEST(HistogramComments, SevenDistinctValuesAreShownAsTheirSpan) {
    SampleHistogram h;
    fill(h, false, 1, 2, {2, 2, 2, 1}, 7, {4, 1, 2, 3, 7, 5, 6});
    ASSERT_EQ(h.distinctValues.size(), 6u);
    std::ostringstream out;
    writeHistogramComments(h, out, 0, 0);
    EXPECT_NE(out.str().find("C Span of displayed sample: [1, 7] \\\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("Displayed sample set"), std::string::npos);
}

// Collects the title of each block, the text between the quotes on a line that starts with P '.
std::vector<std::string> titles(const std::string& blocks) {
    std::vector<std::string> found;
    std::istringstream in(blocks);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("P '", 0) == 0)
            found.push_back(line.substr(3, line.find('\'', 3) - 3));
    }
    return found;
}

// The kind selects the blocks: 9 writes none and 10 writes all seven. 7, 12 and 15 write five,
// leaving out the density and probability confidence blocks but keeping the cumulative one.
TEST_F(FourBuckets, TheKindChoosesTheBlocks) {
    const std::vector<std::string> withConfidence = {
        "Probability Density Distribution", "Probability Density Confidence Intervals",
        "Probability Distribution",         "Probability Confidence Intervals",
        "Cumulative Probability Distribution", "Cumulative Probability Confidence Intervals",
        "Frequency Histogram"};
    const std::vector<std::string> plain = {"Probability Density Distribution", "Probability Distribution",
                                            "Cumulative Probability Distribution",
                                            "Cumulative Probability Confidence Intervals", "Frequency Histogram"};
    const struct {
        int32_t kind;
        std::vector<std::string> expected;
    } cases[] = {{9, {}}, {10, withConfidence}, {7, plain}, {12, plain}, {15, plain}};
    for (const auto& c : cases) {
        std::ostringstream out;
        writeHistogramPlots(h, out, c.kind, 0.05, 0.01);
        EXPECT_EQ(titles(out.str()), c.expected) << "kind " << c.kind;
    }
}

// A default histogram has no buckets, so nothing is written even for the kind that writes every
// block.
TEST(HistogramPlots, AHistogramWithoutBucketsHasNoBlocks) {
    SampleHistogram h;
    std::ostringstream out;
    writeHistogramPlots(h, out, 10, 0.05, 0.01);
    EXPECT_EQ(out.str(), "");
}

// Two buckets of width 1 from 0 with counters 1 and 2 out of four runs: the
// cumulative probabilities 0, 0.25 and 0.75.
class TwoBuckets : public ::testing::Test {
protected:
    void SetUp() override { fill(h, true, 0, 1, {1, 2}, 4, {0.5, 1.25, 1.5}); }

    template <typename F>
    std::string series(F writer, double parameter) {
        // The expected texts depend on the fifteen-digit precision set here.
        std::ostringstream out;
        out.precision(15);
        writer(h, out, parameter);
        return out.str();
    }

    SampleHistogram h;
};

// Each series starts with its point count. The Wald series add or subtract the parameter times
// sqrt(p(1 - p) / n) from each cumulative value: at p = 0.25 with n = 4 that is 0.25 ± 0.2165,
// giving 0.4665 and 0.0335. The Wilson upper series stays above zero even where the cumulative
// value is 0.
TEST_F(TwoBuckets, TheSeriesNoBlockWritesFollowTheirFormulas) {
    EXPECT_EQ(series(writeProbabilityBandSeries, 0.3), "4 0 0 1 0.55 1 0.2 2 0.8");
    EXPECT_EQ(series(writeCumulativeWaldUpperSeries, 1), "3 0 0 1 0.46650635094611 2 0.96650635094611");
    EXPECT_EQ(series(writeCumulativeWaldLowerSeries, 1), "3 0 0 1 0.0334936490538904 2 0.53349364905389");
    EXPECT_EQ(series(writeCumulativeWilsonUpperSeries, 1),
              "3 0 0.36583123951777 1 0.617944947177034 2 0.96583123951777");
    EXPECT_EQ(series(writeCumulativeWilsonLowerSeries, 1), "3 0 0 1 0.03416876048223 2 0.382055052822966");
}

TEST_F(TwoBuckets, ShiftedCurvesAreClippedAtTheirCrossingPoints) {
    // 0.5, 0.75, 1.25: the last point moves back to where the line crosses 1.
    EXPECT_EQ(series(writeCumulativeShiftedUpSeries, 0.5), "3 0 0.5 1 0.75 1.5 1");
    // -0.5, -0.25, 0.25: the first stays at 0, the second moves on to the crossing.
    EXPECT_EQ(series(writeCumulativeShiftedDownSeries, 0.5), "3 0 0 1.5 0 2 0.25");
    // Wholly inside [0, 1]: unchanged.
    EXPECT_EQ(series(writeCumulativeShiftedUpSeries, 0.1), "3 0 0.1 1 0.35 2 0.85");
    // A shift of 0 leaves the plain cumulative values 0, 0.25 and 0.75.
    EXPECT_EQ(series(writeCumulativeShiftedDownSeries, 0), "3 0 0 1 0.25 2 0.75");
}

// At k = 0 the lower limit is exactly 0, and at k = n the upper limit is exactly 1. For 2 of 4 the
// interval lies on both sides of 0.5. An alpha of 3 makes the upper limit throw std::domain_error.
TEST_F(TwoBuckets, ClopperPearsonLimitsSpanTheWholeRangeAtTheEnds) {
    EXPECT_EQ(clopperPearsonLower(0, 4, 0.05), 0.0);
    EXPECT_EQ(clopperPearsonUpper(4, 4, 0.05), 1.0);
    EXPECT_LT(clopperPearsonLower(2, 4, 0.05), 0.5);
    EXPECT_GT(clopperPearsonUpper(2, 4, 0.05), 0.5);
    EXPECT_THROW(clopperPearsonUpper(2, 4, 3.0), std::domain_error);
}

}  // namespace
