// The summary of per-run values: bucket layout, counts, distinct values, the
// confidence half width of the mean and the diagnostic texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "smc/records/SampleHistogram.h"

namespace {

// The spacing of doubles just above 1. The expected widths use it as the width when the span is 0,
// and as a relative widening when the maximum is not whole.
constexpr double eps = 2.220446049250313e-16;

// Both ends are included, so range(0, 10) gives 11 values.
std::vector<double> range(int from, int to) {
    std::vector<double> values;
    for (int v = from; v <= to; ++v)
        values.push_back(v);
    return values;
}

// Copies bucketCount counters from the bucket array so a whole layout can be compared in one
// check.
std::vector<uint64_t> counts(const SampleHistogram& h) {
    return std::vector<uint64_t>(h.buckets.get(), h.buckets.get() + h.bucketCount);
}

// A count or width of 0 means that it was not requested.
struct LayoutCase {
    const char* name;
    bool real;
    uint64_t count;
    double width;
    std::vector<double> values;
    double expectedWidth;
    std::vector<uint64_t> expectedCounts;
};

// Worked case: whole values 0..10 with nothing requested get width 3 and buckets starting at 0, 3,
// 6 and 9, holding 3, 3, 3 and 2 of the 11 values. Read as real values, the same data gets width
// 2.5, and the whole maximum 10 lands alone in a fifth bucket. When the maximum is not whole, the
// width is widened by eps relative to itself instead.
TEST(SampleHistogram, BucketLayoutFollowsTheValueKindAndTheRequest) {
    const std::vector<LayoutCase> cases = {
        {"whole 0..10, nothing requested", false, 0, 0, range(0, 10), 3.0, {3, 3, 3, 2}},
        {"real 0..10, whole maximum gets its own bucket", true, 0, 0, range(0, 10), 2.5, {3, 2, 3, 2, 1}},
        {"real, maximum not whole", true, 0, 0, {0.5, 1.7}, (1.7 - 0.5) / 2 + (1.7 - 0.5) / 2 * eps, {1, 1}},
        {"real, all equal", true, 0, 0, {3.5, 3.5, 3.5}, eps, {3}},
        {"whole, all equal", false, 0, 0, {4, 4}, 1.0, {2}},
        {"whole, width larger than the span", false, 0, 10, {2, 3, 4}, 1.0, {3}},
        {"real, width larger than the span", true, 0, 5, {1.5, 2.0}, 5.0, {2}},
        {"real, width given, maximum not whole", true, 0, 1, {0, 1, 2.5}, 1.25 + 1.25 * eps, {2, 1}},
        {"real, width given, whole maximum", true, 0, 2, {0, 1, 4}, 2.0, {2, 0, 1}},
        {"real, count given, whole maximum", true, 3, 0, {0, 1, 2, 3, 4}, 2.0, {2, 2, 1}},
        {"real, count given, maximum not whole", true, 2, 0, {0, 0.9, 2.5}, 1.25 + 1.25 * eps, {2, 1}},
        {"real, one bucket asked, whole maximum", true, 1, 0, {0, 2, 4}, 4.0, {3}},
        {"real, one bucket asked, span 0", true, 1, 0, {2, 2}, eps, {2}},
        {"real, count given, span 0", true, 4, 0, {0.5, 0.5}, eps, {2}},
        {"whole, count given", false, 2, 0, range(0, 10), 5.0, {5, 5, 1}},
        {"whole, width given", false, 0, 2, range(0, 10), 2.0, {2, 2, 2, 2, 2, 1}},
        {"whole, rounded width below 1", false, 5, 0, {0, 1, 2}, 1.0, {1, 1, 1}},
        {"whole, width given but count also", false, 7, 3, range(0, 9), 3.0, {3, 3, 3, 1}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        SampleHistogram h;
        // Passing values.size() as the run count means every run has a value here.
        h.build(c.real, c.count, c.width, c.values, c.values.size(), "label");
        EXPECT_EQ(h.bucketWidth, c.expectedWidth);
        EXPECT_EQ(counts(h), c.expectedCounts);
        uint64_t largest = 0;
        for (uint64_t n : c.expectedCounts)
            largest = std::max(largest, n);
        EXPECT_EQ(h.maxBucketCount, largest);
        EXPECT_EQ(h.realValued, c.real);
    }
}

// Ten runs with four values leave 6 runs without one. The sum of squares is 4+16+81+1 = 102. The
// mean is 16/4 = 4, taken over the values and not over the runs.
TEST(SampleHistogram, SumsUpTheValuesAndCountsRunsWithoutOne) {
    SampleHistogram h;
    h.build(true, 0, 0, {2.0, 4.0, 9.0, 1.0}, 10, "run duration in time");
    EXPECT_EQ(h.label, "run duration in time");
    EXPECT_EQ(h.runCount, 10u);
    EXPECT_EQ(h.remainingRuns, 6u);
    EXPECT_EQ(h.minimum, 1.0);
    EXPECT_EQ(h.maximum, 9.0);
    EXPECT_EQ(h.sum, 16.0);
    EXPECT_EQ(h.sumOfSquares, 102.0);
    EXPECT_EQ(h.mean, 4.0);
}

TEST(SampleHistogram, KeepsTheFirstSixDistinctValuesInAscendingOrder) {
    SampleHistogram h;
    // In input order the first six distinct values are 7, 3, 9, 1, 5 and 2. The 0 comes seventh
    // and is dropped, and the set returns them sorted.
    h.build(false, 0, 0, {7, 3, 3, 9, 1, 5, 2, 0}, 8, "values");
    EXPECT_EQ(h.distinctValues, (std::set<double>{1, 2, 3, 5, 7, 9}));
}

TEST(SampleHistogram, AnEmptyValueListChangesNothing) {
    SampleHistogram h;
    // The count, width, run count and label are all ignored. The histogram keeps its default label
    // "values", and describe writes nothing.
    h.build(true, 3, 1.0, {}, 5, "other");
    EXPECT_EQ(h.label, "values");
    EXPECT_EQ(h.buckets, nullptr);
    EXPECT_EQ(h.bucketWidth, 0.0);
    EXPECT_EQ(h.bucketCount, 0u);
    EXPECT_EQ(h.runCount, 0u);
    std::ostringstream text;
    h.describe(text);
    EXPECT_EQ(text.str(), "");
}

TEST(SampleHistogram, ABucketCountBeyondMemoryIsExhaustedMemory) {
    // A tiny bar width or a huge bar count asks for more counters than any machine has.
    SampleHistogram byWidth;
    // A span of 1 divided by a width of 1e-300 needs about 1e300 counters. The failed build must
    // leave buckets null.
    EXPECT_THROW(byWidth.build(true, 0, 1e-300, {0.0, 1.0}, 2, "values"), std::bad_alloc);
    EXPECT_EQ(byWidth.buckets, nullptr);
    SampleHistogram byCount;
    // Asks for 2^62 counters outright.
    EXPECT_THROW(byCount.build(true, uint64_t(1) << 62, 0, {0.5, 1.5}, 2, "values"), std::bad_alloc);
    SampleHistogram whole;
    EXPECT_THROW(whole.build(false, 0, 1e-300, {0.0, 1e300}, 2, "values"), std::bad_alloc);
}

TEST(SampleHistogram, ConfidenceHalfWidthOfTheMean) {
    SampleHistogram one;
    // With a single value the sample variance is undefined, so the half width is NaN.
    one.build(true, 0, 0, {3.0}, 1, "values");
    EXPECT_TRUE(std::isnan(one.confidenceHalfWidth(0.05)));

    SampleHistogram equal;
    equal.build(true, 0, 0, {2.5, 2.5, 2.5, 2.5}, 4, "values");
    EXPECT_EQ(equal.confidenceHalfWidth(0.05), 0.0);

    // Values 1..5: s^2 = 2.5, t(0.975; 4) = 2.7764451051977987.
    SampleHistogram spread;
    spread.build(false, 0, 0, range(1, 5), 5, "values");
    const double expected = 2.7764451051977987 * std::sqrt(2.5) / std::sqrt(5.0);
    EXPECT_NEAR(spread.confidenceHalfWidth(0.05), expected, 1e-12);
    // The runs without a value do not count as values.
    SampleHistogram withMisses;
    // The run count is 12, but only the 5 values enter the half width, which is why it matches the
    // previous case.
    withMisses.build(false, 0, 0, range(1, 5), 12, "values");
    EXPECT_NEAR(withMisses.confidenceHalfWidth(0.05), expected, 1e-12);
    // An alpha of 3.0 is outside the range a confidence level can take, so it is rejected with a
    // domain error.
    EXPECT_THROW(spread.confidenceHalfWidth(3.0), std::domain_error);
}

TEST(SampleHistogram, DiagnosticTextsListRangeAndBuckets) {
    SampleHistogram h;
    h.build(false, 0, 0, range(0, 10), 11, "values");
    std::ostringstream text;
    h.describe(text);
    // The same layout as the first case: width 3 and counts 3 3 3 2, after the range and a mean of
    // 55/11 = 5.
    EXPECT_EQ(text.str(), "Values in [0,10] mean=5 steps=3: 3 3 3 2\n");
    std::ostringstream span;
    h.describeRange(span);
    EXPECT_EQ(span.str(), "[0,10] in steps of 3");
}

} // namespace
